#pragma once

// The launcher's process-wide state: the saved sign-in, the start-up restore, sign-in, registration and
// sign-out, and the connection/checking states of the start-up. It owns what belongs to the machine
// rather than to a user (the settings and language, the downloads of the game files, the notice
// centre) and the `UserSession` of whoever is signed in. Signing out destroys that session with every
// per-sign-in controller, so an answer that arrives for a user who has gone finds nothing to change.
//
// `register` is a C++ keyword; the registration operation is `registerAccount`.

#include "l10n/app_strings.h"
#include "services/auth_api.h"
#include "services/credential_store.h"
#include "services/launcher_data_store.h"
#include "services/launcher_user.h"
#include "services/payments_api.h"
#include "services/platform_bootstrap.h"
#include "services/registration_email_api.h"

#include <QFuture>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <QCoroTask>

#include <memory>
#include <optional>

namespace tessora {

class Clock;
class TessoraWebConfig;
class DownloadsController;
class NoticeCentre;
class ScreenshotGalleryController;
class ScreenshotGalleryDataSource;
class SettingsController;
class UserSession;
class WindowManager;
struct StateServices;

// Where the launcher's clients go and what holds the password; the defaults are the build's service
// addresses and the system's credential vault.
struct SessionOptions {
  QUrl authBaseUri = AuthApi::defaultBaseUri();
  http::TimeLimits authLimits = http::TimeLimits::uniform(AuthApi::kStepLimit);
  QUrl launcherBaseUri;  // empty: the launcher service address (LauncherBackendConfig)
  http::TimeLimits registrationEmailLimits = http::TimeLimits::uniform(RegistrationEmailApi::kStepLimit);
  std::shared_ptr<CredentialVault> vault;  // none: the system's credential vault
  // Game launch
  QUrl gamesBaseUri;                             // empty: the games service address
  Clock* clock = nullptr;                        // the system clock when null; must outlive the account
  std::shared_ptr<WindowManager> windowManager;  // none: window calls do nothing
  // Messenger
  QUrl messengerBaseUri;                          // empty: the messenger service address
  std::optional<QUrl> messengerWebSocketUri;      // none: the build's address; an empty address:
                                                  // no real-time connection at all
  Clock* messengerClock = nullptr;                // reconnects and socket limits; `clock` when null
  // Wallet
  QUrl paymentsBaseUri;  // empty: the payments service address
  http::TimeLimits paymentsLimits = http::TimeLimits::uniform(PaymentsApi::kStepLimit);
  // Friends and profiles
  QUrl usersBaseUri;       // empty: the users service address
  QUrl usersImageBaseUri;  // empty: the users image host
  // Where the screenshot gallery lists the player's screenshots; none: no gallery (the messenger
  // window has none).
  std::shared_ptr<ScreenshotGalleryDataSource> screenshotSource;
  // Website pages opened inside the launcher (the character editor)
  QUrl websiteBaseUri;  // empty: the website address (TessoraWebConfig::standard())
};

class Account : public QObject {
  Q_OBJECT

 public:
  using Options = SessionOptions;

  // The platform services must outlive the account.
  Account(bool isPrimaryWindow, PlatformBootstrap& platform, Options options = Options(), QObject* parent = nullptr);
  ~Account() override;

  Account(const Account&) = delete;
  Account& operator=(const Account&) = delete;

  // --- State -----------------------------------------------------------------------------------
  bool isPrimaryWindow() const { return isPrimaryWindow_; }
  // The signed-in user's session; none while signed out.
  UserSession* session() const { return session_.get(); }
  // The signed-in user; none while signed out.
  const LauncherUser* user() const;
  const std::optional<SavedCredentials>& savedCredentials() const { return savedCredentials_; }
  bool isCheckingSavedSession() const { return isCheckingSavedSession_; }
  bool isAuthServiceUnavailable() const { return isAuthServiceUnavailable_; }
  // A sign-in, registration or sign-out is under way.
  bool isBusy() const { return isBusy_; }
  const std::optional<QString>& pendingGameInviteId() const { return pendingGameInviteId_; }
  // A friend invitation token from a link, waiting for the signed-in user's confirmation.
  const std::optional<QString>& pendingFriendInviteToken() const { return pendingFriendInviteToken_; }
  bool isDisposed() const { return disposed_; }

  NoticeCentre& notices() const { return *notices_; }
  SettingsController& settings() const { return *settings_; }
  DownloadsController& downloads() const { return *downloads_; }
  // The gallery of the player's screenshots; none without a screenshot source.
  ScreenshotGalleryController* screenshots() const { return screenshots_; }
  LauncherDataStore& dataStore() const;
  PlatformBootstrap& platform() const { return platform_; }
  // The string table for the current language, made anew on every call.
  AppStrings strings() const;

  // --- Start-up and sign-in ------------------------------------------------------------------
  // Loads the settings and starts the background preparation.
  QCoro::Task<void> initializeLocalEnvironment();
  // Loads the saved credentials once and, with autoSignIn, signs in by the saved token. A call while
  // a token sign-in runs joins it. Throws only on unexpected failures of those two steps.
  QCoro::Task<void> restoreSavedCredentials(bool autoSignIn = false);
  QCoro::Task<void> signIn(QString login, QString password);
  QCoro::Task<void> registerAccount(QString email, QString password, QString login);
  // Always ends signed out with busy cleared; a saved-file failure becomes an error notice.
  QCoro::Task<void> signOut();

  // --- Game invitations ------------------------------------------------------------------------
  // An invite id that came from outside (the command line, a link handed to the running launcher),
  // possibly before anyone signed in. Trimmed; a blank id is ignored. The id is kept as
  // `pendingGameInviteId` (replacing an older one): once someone is signed in and the launcher's
  // data is loaded, the main screen asks whether to join, and the answer takes it
  // (takePendingGameInvite) or drops it (clearPendingGameInvite). Sign-out forgets it.
  QCoro::Task<void> acceptGameInviteById(QString inviteId);
  std::optional<QString> takePendingGameInvite();
  void clearPendingGameInvite();

  // --- Friend invitations ----------------------------------------------------------------------
  // A token from a link (the command line, a link handed to the running launcher), kept until the
  // signed-in user answers the question about it. Trimmed; blank is ignored; sign-out forgets it.
  void queueFriendInvite(QString token);
  void clearPendingFriendInvite();

  // End of life: no more signals; long-running operations stop at their next step.
  void dispose();

  // --- For the controllers of the state layer ------------------------------------------------
  const std::shared_ptr<StateServices>& services() const { return services_; }
  // The website whose pages the launcher shows inside its window.
  const TessoraWebConfig& website() const;
  // Remembers the sign-in (login, password, token) for the next start; a failure only reaches the log.
  QCoro::Task<void> _saveCredentials(QString login, QString password, LauncherUser user);
  QString _technicalProblemsText() const;

 signals:
  // A sign-in ended with a user signed in, or the signed-in user's session ended (session() tells
  // which). The session exists from the moment the user is known; it is announced once its data
  // is loaded.
  void sessionChanged();
  // The session is about to be destroyed: views that use its controllers let go of them now.
  void sessionEnding();
  void busyChanged();
  void savedCredentialsChanged();
  // The checking screen or the connection screen comes or goes.
  void connectionStateChanged();
  void gameInviteChanged();
  void friendInviteChanged();

 private:
  QCoro::Task<void> _ensureCredentialsLoaded();
  QCoro::Task<void> _restoreSessionFromToken();
  QCoro::Task<void> _runTokenSignIn();
  QCoro::Task<void> _loadLauncherData(QPointer<UserSession> session);
  QPointer<UserSession> _startSession(LauncherUser user, bool showCharacterOnboarding);
  void _announceSession();
  void _clearAuthenticatedState();
  // The end of a sign-in or registration: the failure's notice, then no longer busy.
  QCoro::Task<void> _finishAccountRequest(std::optional<AuthException> authFailure, bool otherFailure, bool fromSignIn);
  QCoro::Task<void> _handleAuthException(AuthException exception, bool fromSignIn);
  QCoro::Task<void> _sendRegistrationEmail(QString email, QString login, QString password);
  void _setBusy(bool value);
  void _setCheckingSavedSession(bool value);
  void _setSavedCredentials(std::optional<SavedCredentials> credentials);

  const bool isPrimaryWindow_;
  PlatformBootstrap& platform_;
  std::shared_ptr<StateServices> services_;
  // Process-wide parts, made before and destroyed after the session.
  NoticeCentre* notices_;
  SettingsController* settings_;
  DownloadsController* downloads_;
  ScreenshotGalleryController* screenshots_ = nullptr;
  std::unique_ptr<UserSession> session_;
  const UserSession* announcedSession_ = nullptr;

  std::optional<SavedCredentials> savedCredentials_;
  bool _savedCredentialsLoaded = false;
  bool isCheckingSavedSession_ = false;
  bool isAuthServiceUnavailable_ = false;
  bool isBusy_ = false;
  std::optional<QString> pendingGameInviteId_;
  std::optional<QString> pendingFriendInviteToken_;
  bool disposed_ = false;

  // The runs in flight that later callers join instead of starting their own.
  std::optional<QFuture<void>> credentialsLoad_;
  std::optional<QFuture<void>> tokenSignIn_;
};

}  // namespace tessora
