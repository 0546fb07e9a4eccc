#pragma once

// The launcher's account in a throw-away home folder, talking to a local stand-in for the auth and
// launcher services (the games service under /games, payments under /payments, users under /users), with an in-memory
// credential vault, fake platform services, a recording window and a clock that fast-forwards every
// wait. The stand-in answers every auth request with success until a test scripts something else.
//
//   SessionHarness h;                     // HOME points at a temporary folder while it lives
//   h.writeSavedSession(R"({"login":"neo","userId":"42","accessToken":"tok"})");
//   runTask(h.account->restoreSavedCredentials(true));
//   h.catalog().games();                  // the signed-in user's controllers (throws when signed out)

#include "state/account.h"
#include "state/account_security_controller.h"
#include "state/catalog_controller.h"
#include "state/downloads_controller.h"
#include "state/friends_controller.h"
#include "state/launch_controller.h"
#include "state/notice_centre.h"
#include "state/profile_controller.h"
#include "state/settings_controller.h"
#include "state/user_session.h"
#include "state/wallet_controller.h"
#include "support/fake_platform_bootstrap.h"
#include "support/fast_forward_clock.h"
#include "support/local_http_server.h"
#include "support/memory_credential_vault.h"
#include "support/recording_window_manager.h"

#include <QByteArray>
#include <QTemporaryDir>

#include <memory>
#include <optional>

namespace tessora::test {

class SessionHarness {
 public:
  static constexpr char kUserId[] = "42";
  static constexpr char kToken[] = "tok+1";

  SessionHarness();
  ~SessionHarness();

  // A new account (the old one is deleted first), e.g. for a second start of the launcher.
  void restart();

  // The signed-in user's session and its controllers; std::logic_error while nobody is signed in.
  UserSession& session() const;
  CatalogController& catalog() const { return session().catalog(); }
  LaunchController& launch() const { return session().launch(); }
  AccountSecurityController& security() const { return session().security(); }
  WalletController& wallet() const { return session().wallet(); }
  FriendsController& friends() const { return session().friends(); }
  ProfileController& profile() const { return session().profile(); }
  SettingsController& settings() const { return account->settings(); }
  DownloadsController& downloads() const { return account->downloads(); }
  NoticeCentre& notices() const { return account->notices(); }
  // The text of the newest pending error or success notice; none when there is none.
  std::optional<QString> errorText() const;
  std::optional<QString> successText() const;

  QString home() const { return home_.path(); }
  QString dataRoot() const { return home_.path() + QStringLiteral("/Tessora"); }
  QString credentialsFile() const { return dataRoot() + QStringLiteral("/auth_session.json"); }

  void writeSavedSession(const QByteArray& json) const;
  // The saved-session file as JSON text, empty when there is none.
  QByteArray savedSessionText() const;

  Account::Options options() const;

  QTemporaryDir home_;
  std::optional<QByteArray> previousHome_;
  LocalHttpServer server;
  std::shared_ptr<MemoryCredentialVault> vault = std::make_shared<MemoryCredentialVault>();
  FakePlatformBootstrap platform;
  // The session's time: every wait it asks for passes at once.
  mutable FastForwardClock clock;
  std::shared_ptr<RecordingWindowManager> window = std::make_shared<RecordingWindowManager>();
  std::unique_ptr<Account> account;
};

}  // namespace tessora::test
