/*
 * Holds one sign-in's user and its eight domain controllers, each created as a Qt child of the
 * session so it is destroyed with it. The unread count and the invite check are passed straight
 * through to the messenger and launch controllers. The user record and the onboarding flag live
 * here, and each announces its changes by signal.
 */
#include "state/user_session.h"

#include "state/account.h"
#include "state/account_security_controller.h"
#include "state/catalog_controller.h"
#include "state/friends_controller.h"
#include "state/launch_controller.h"
#include "state/moderation_controller.h"
#include "state/notice_centre.h"
#include "state/messenger_controller.h"
#include "state/wallet_controller.h"
#include "state/profile_controller.h"

namespace tessora {

// Each controller receives the session by reference and as its Qt parent, and the default
// destructor relies on that parentage to delete all eight.
UserSession::UserSession(Account& account, LauncherUser user, bool showCharacterOnboarding)
    : account_(account), user_(std::move(user)), showCharacterOnboarding_(showCharacterOnboarding) {
  catalog_ = new CatalogController(*this, this);
  launch_ = new LaunchController(*this, this);
  security_ = new AccountSecurityController(*this, this);
  moderation_ = new ModerationController(*this, this);
  messenger_ = new MessengerController(*this, this);
  wallet_ = new WalletController(*this, this);
  profile_ = new ProfileController(*this, this);
  friends_ = new FriendsController(*this, this);
}

void UserSession::clearCharacterOnboarding() {
  // Emits only on a real change, so a second call does nothing.
  if (!showCharacterOnboarding_) return;
  showCharacterOnboarding_ = false;
  emit characterOnboardingChanged();
}

UserSession::~UserSession() = default;

qint64 UserSession::unreadMessages() const { return messenger_->unreadCount(); }

bool UserSession::canInviteCurrentGame() const { return launch_->canInviteCurrentGame(); }

QCoro::Task<void> UserSession::sendCurrentGameInvite() {
  if (!canInviteCurrentGame() || !launch_->runningGame()) {
    // A fixed text of the platform, the same in every language.
    account_.notices().postError(NoticeDomain::launch, NoticeCode::message, QStringLiteral("Сначала войдите в игру."));
    co_return;
  }
  // The coroutine ends when the messenger's send ends, and it uses the game and server that the
  // launch controller reports at that moment.
  co_await messenger_->sendGameInvite(*launch_->runningGame(), *launch_->runningServer());
}

void UserSession::_setUser(LauncherUser user) {
  user_ = std::move(user);
  // Emitted on every call, even when the new user equals the old one.
  emit userChanged();
}

void UserSession::_silence() {
  // Blocks the session and each of its eight controllers by name; blockSignals does not reach any
  // objects those controllers own.
  blockSignals(true);
  catalog_->blockSignals(true);
  launch_->blockSignals(true);
  security_->blockSignals(true);
  moderation_->blockSignals(true);
  messenger_->blockSignals(true);
  wallet_->blockSignals(true);
  profile_->blockSignals(true);
  friends_->blockSignals(true);
}

}  // namespace tessora
