/*
 * Loads and saves the signed-in user's profile, profile settings, privacy settings and profile
 * images through the account's user service, reporting outcomes as profile notices.
 * `_loadUserProfile` is the shared loader. It fetches profile and settings, then privacy, then
 * friend presence, each step failing on its own terms, and finally brings the session user's login
 * and display name in line with the profile. The save operations share one pattern: set busy,
 * withdraw earlier profile errors, await the service, reload or emit, post success or the failure
 * text, then clear busy. Results are applied only after a `QPointer` check, since the controller
 * may be destroyed while a request runs.
 */
#include "state/profile_controller.h"

#include "state/account.h"
#include "state/account_security_controller.h"
#include "state/catalog_controller.h"
#include "state/friends_controller.h"
#include "state/notice_centre.h"
#include "state/settings_controller.h"
#include "state/social_rules.h"
#include "state/state_services.h"
#include "state/user_session.h"

#include "services/tessora_web_config.h"

#include <QPointer>

namespace tessora {

ProfileController::ProfileController(UserSession& session, QObject* parent) : QObject(parent), session_(session) {}

Account& ProfileController::account() const { return session_.account(); }

void ProfileController::_setBusy(bool value) {
  if (isBusy_ == value) return;
  isBusy_ = value;
  emit busyChanged();
}

void ProfileController::_postFailure(std::exception_ptr failure) {
  account().notices().postError(NoticeDomain::profile, NoticeCode::message, sessionErrorText(failure));
}

QCoro::Task<void> ProfileController::_loadUserProfile() {
  QPointer<ProfileController> self(this);
  auto services = account().services();
  const LauncherUser user = session_.user();

  bool profileFailed = false;
  try {
    LauncherUserProfile profile = co_await services->users.fetchProfile(user.userId(), user);
    if (!self) co_return;
    // The profile is stored before the settings fetch, so a settings failure keeps the fresh
    // profile but skips `settingsChanged`.
    userProfile_ = std::move(profile);
    LauncherProfileSettings settings = co_await services->users.fetchSettingsInfo(user);
    if (!self) co_return;
    profileSettings_ = std::move(settings);
    emit settingsChanged();
  } catch (...) {
    profileFailed = true;
  }
  if (!self) co_return;

  try {
    LauncherPrivacySettings privacy = co_await services->users.fetchPrivacySettings(user);
    if (!self) co_return;
    privacySettings_ = std::move(privacy);
  } catch (...) {
    if (!self) co_return;
    // On failure the last loaded privacy settings stay. Defaults are used only when none ever
    // loaded, and `privacyChanged` is emitted either way.
    if (!privacySettings_) privacySettings_ = LauncherPrivacySettings{};
  }
  emit privacyChanged();

  try {
    const LauncherPresenceMap presence = co_await services->users.fetchFriendPresence(user);
    if (!self) co_return;
    // Presence is merged only into friends the profile already lists; a friend absent from the
    // presence map keeps its earlier presence.
    if (userProfile_ && !userProfile_->friends.isEmpty()) {
      for (LauncherFriend& entry : userProfile_->friends) {
        const auto found = presence.constFind(entry.userId);
        if (found != presence.constEnd()) entry.presence = *found;
      }
      // Game titles come from the catalog as it stands at this moment.
      userProfile_->friends = withGameTitles(std::move(userProfile_->friends), gameTitlesOf(session_.catalog().games()));
    }
  } catch (...) {
    // Presence is a nicety: the profile stands without it.
  }
  if (!self) co_return;

  if (userProfile_) {
    // Empty profile fields fall back to the session user's values, so an incomplete profile never
    // blanks the shown login or name.
    const QString login = userProfile_->login.isEmpty() ? user.login() : userProfile_->login;
    const QString name = userProfile_->displayName().isEmpty() ? user.displayName() : userProfile_->displayName();
    const LauncherUser& current = session_.user();
    // The session user is replaced only when login or name actually differ.
    if (current.login() != login || current.displayName() != name) {
      session_._setUser(current.copyWith(login, std::nullopt, name));
    }
  } else if (profileFailed) {
    LauncherUserProfile standBy;
    standBy.userId = user.userId();
    standBy.login = user.login();
    standBy.realName = user.displayName();
    standBy.isMyAccount = true;
    userProfile_ = std::move(standBy);
  }
  emit profileChanged();
}

void ProfileController::_replaceFriends(QList<LauncherFriend> friends) {
  if (!userProfile_) return;
  userProfile_->friends = std::move(friends);
  emit profileChanged();
}

QCoro::Task<void> ProfileController::refreshUserProfile() {
  QPointer<ProfileController> self(this);
  // The session is guarded too, because the steps that follow run on its friends and security
  // controllers.
  QPointer<UserSession> session(&session_);
  co_await _loadUserProfile();
  if (!self || !session) co_return;
  co_await session->friends()._loadFriends(false);
  if (!self || !session) co_return;
  co_await session->security()._loadEmailBinding();
}

QCoro::Task<LauncherUserProfile> ProfileController::fetchUserProfile(QString profileUserId) {
  auto services = account().services();
  co_return co_await services->users.fetchProfile(profileUserId, session_.user());
}

QCoro::Task<void> ProfileController::updateProfileSettings(LauncherProfileSettings settings) {
  QPointer<ProfileController> self(this);
  auto services = account().services();
  // The login is trimmed before validation, so surrounding spaces neither fail the check nor get
  // saved.
  settings.login = settings.login.trimmed();
  _setBusy(true);
  // Earlier profile errors are withdrawn so that only this attempt's outcome shows.
  account().notices().withdraw(NoticeDomain::profile, NoticeKind::error);
  const AppStrings text = account().strings();
  if (const auto problem = textFieldsProblem(settings)) {
    QString message;
    switch (*problem) {
      case ProfileProblem::loginLength: message = text.profileLoginError(); break;
      case ProfileProblem::loginCharacters: message = text.profileLoginAllowedError(); break;
      case ProfileProblem::realNameLength: message = text.profileRealNameError(); break;
      case ProfileProblem::statusLength: message = text.profileStatusError(); break;
      // Birth-date problems get no text here. The message stays empty, `post()` drops a blank
      // notice, and the save simply stops.
      case ProfileProblem::birthIncomplete:
      case ProfileProblem::birthInvalid: break;
    }
    account().notices().postError(NoticeDomain::profile, NoticeCode::message, message);
    _setBusy(false);
    co_return;
  }
  std::exception_ptr failure;
  try {
    LauncherProfileSettings saved = co_await services->users.saveSettingsInfo(settings, session_.user());
    if (!self) co_return;
    profileSettings_ = std::move(saved);
    emit settingsChanged();
    // After saving, the whole profile is reloaded so the accepted login and name reach the session
    // user. The success notice waits for that reload.
    co_await _loadUserProfile();
    if (!self) co_return;
    account().notices().postSuccess(NoticeDomain::profile, NoticeCode::profileSaved, text.profileSaved());
  } catch (...) {
    failure = std::current_exception();
  }
  if (!self) co_return;
  // A failure is posted in `sessionErrorText`'s wording. Busy clears after success and failure
  // alike, unless the controller is gone.
  if (failure) _postFailure(failure);
  _setBusy(false);
}

QCoro::Task<void> ProfileController::updatePrivacySettings(LauncherPrivacySettings settings) {
  QPointer<ProfileController> self(this);
  auto services = account().services();
  _setBusy(true);
  account().notices().withdraw(NoticeDomain::profile, NoticeKind::error);
  std::exception_ptr failure;
  try {
    LauncherPrivacySettings saved = co_await services->users.savePrivacySettings(settings, session_.user());
    if (!self) co_return;
    privacySettings_ = std::move(saved);
    emit privacyChanged();
    account().notices().postSuccess(NoticeDomain::profile, NoticeCode::privacySaved, account().strings().privacySaved());
  } catch (...) {
    failure = std::current_exception();
  }
  if (!self) co_return;
  if (failure) _postFailure(failure);
  _setBusy(false);
}

QCoro::Task<void> ProfileController::uploadProfileImageBytes(QByteArray jpeg, ProfileImageTarget target) {
  QPointer<ProfileController> self(this);
  auto services = account().services();
  _setBusy(true);
  account().notices().withdraw(NoticeDomain::profile, NoticeKind::error);
  std::exception_ptr failure;
  try {
    co_await services->users.uploadProfileImageBytes(jpeg, target, session_.user());
    if (!self) co_return;
    // The reload brings in the new avatar or header; nothing from the upload call itself is used.
    co_await _loadUserProfile();
    if (!self) co_return;
    const AppStrings text = account().strings();
    account().notices().postSuccess(NoticeDomain::profile, NoticeCode::profileImageUploaded,
                                    target == ProfileImageTarget::avatar ? text.avatarUpdated() : text.headerUpdated());
  } catch (...) {
    failure = std::current_exception();
  }
  if (!self) co_return;
  if (failure) _postFailure(failure);
  _setBusy(false);
}

QUrl ProfileController::characterSetupUri(bool onboarding) const {
  // The link is built from the current language setting and the session user at the moment of the
  // call.
  return account().website().characterUri(account().settings().language(), onboarding, &session_.user());
}

}  // namespace tessora
