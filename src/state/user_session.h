#pragma once

// Everything that belongs to one sign-in: the signed-in user and one controller per domain, each a
// child of the session made in a fixed order (catalogue, launch, account security, moderation,
// messenger, wallet, profile, friends). The account destroys the session at sign-out; an operation
// still running then finds its controller gone and changes nothing.

#include "services/launcher_user.h"

#include <QObject>

#include <QCoroTask>

namespace tessora {

class Account;
class AccountSecurityController;
class CatalogController;
class FriendsController;
class LaunchController;
class ModerationController;
class MessengerController;
class WalletController;
class ProfileController;

class UserSession : public QObject {
  Q_OBJECT

 public:
  UserSession(Account& account, LauncherUser user, bool showCharacterOnboarding);
  ~UserSession() override;

  Account& account() const { return account_; }
  const LauncherUser& user() const { return user_; }
  // Just registered: the character page is offered first.
  bool showCharacterOnboarding() const { return showCharacterOnboarding_; }
  // The character step is over.
  void clearCharacterOnboarding();

  CatalogController& catalog() const { return *catalog_; }
  LaunchController& launch() const { return *launch_; }
  AccountSecurityController& security() const { return *security_; }
  ModerationController& moderation() const { return *moderation_; }
  MessengerController& messenger() const { return *messenger_; }
  // The messenger's unread messages (the Messages section's badge).
  qint64 unreadMessages() const;
  // A game is running on a known server, so it can be offered to the open dialog.
  bool canInviteCurrentGame() const;
  // Invites the open dialog into the running game; without one, an error notice.
  QCoro::Task<void> sendCurrentGameInvite();
  WalletController& wallet() const { return *wallet_; }
  ProfileController& profile() const { return *profile_; }
  FriendsController& friends() const { return *friends_; }

  // --- For the session's controllers -----------------------------------------------------------
  void _setUser(LauncherUser user);
  // No more signals from the session or its controllers (the launcher is closing).
  void _silence();

 signals:
  // The user's details changed (a confirmed e-mail address).
  void userChanged();
  void characterOnboardingChanged();

 private:
  Account& account_;
  LauncherUser user_;
  bool showCharacterOnboarding_;
  CatalogController* catalog_;
  LaunchController* launch_;
  AccountSecurityController* security_;
  ModerationController* moderation_;
  MessengerController* messenger_;
  WalletController* wallet_;
  ProfileController* profile_;
  FriendsController* friends_;
};

}  // namespace tessora
