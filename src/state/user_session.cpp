#include "state/user_session.h"

#include "state/account_security_controller.h"
#include "state/catalog_controller.h"
#include "state/friends_controller.h"
#include "state/launch_controller.h"
#include "state/profile_controller.h"

namespace tessora {

UserSession::UserSession(Account& account, LauncherUser user, bool showCharacterOnboarding)
    : account_(account), user_(std::move(user)), showCharacterOnboarding_(showCharacterOnboarding) {
  catalog_ = new CatalogController(*this, this);
  launch_ = new LaunchController(*this, this);
  security_ = new AccountSecurityController(*this, this);
  profile_ = new ProfileController(*this, this);
  friends_ = new FriendsController(*this, this);
}

void UserSession::clearCharacterOnboarding() {
  if (!showCharacterOnboarding_) return;
  showCharacterOnboarding_ = false;
  emit characterOnboardingChanged();
}

UserSession::~UserSession() = default;

void UserSession::_setUser(LauncherUser user) {
  user_ = std::move(user);
  emit userChanged();
}

void UserSession::_silence() {
  blockSignals(true);
  catalog_->blockSignals(true);
  launch_->blockSignals(true);
  security_->blockSignals(true);
  profile_->blockSignals(true);
  friends_->blockSignals(true);
}

}  // namespace tessora
