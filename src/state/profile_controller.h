#pragma once

// The signed-in user's own profile: the public profile with its friends and their presence, the
// editable profile settings, the privacy settings, the avatar and header uploads, other users'
// profiles and the character page's address. Belongs to one sign-in: an answer that arrives after
// sign-out finds its controller gone and puts nobody back.

#include "services/user_records.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QUrl>

#include <QCoroTask>

#include <optional>

namespace tessora {

class Account;
class UserSession;

class ProfileController : public QObject {
  Q_OBJECT

 public:
  ProfileController(UserSession& session, QObject* parent = nullptr);

  const std::optional<LauncherUserProfile>& userProfile() const { return userProfile_; }
  const std::optional<LauncherProfileSettings>& profileSettings() const { return profileSettings_; }
  const std::optional<LauncherPrivacySettings>& privacySettings() const { return privacySettings_; }
  // A settings save, privacy save or picture upload is under way.
  bool isBusy() const { return isBusy_; }

  // The profile, the friends and the e-mail binding read again.
  QCoro::Task<void> refreshUserProfile();
  // Any user's profile; a failure is thrown.
  QCoro::Task<LauncherUserProfile> fetchUserProfile(QString profileUserId);
  // Checked here first (login, name, description); a refusal or failure becomes an error notice.
  QCoro::Task<void> updateProfileSettings(LauncherProfileSettings settings);
  QCoro::Task<void> updatePrivacySettings(LauncherPrivacySettings settings);
  // A JPEG already cropped and scaled.
  QCoro::Task<void> uploadProfileImageBytes(QByteArray jpeg, ProfileImageTarget target);
  // The website's character page for the user (it carries the user's token: never show or log it).
  QUrl characterSetupUri(bool onboarding) const;

  // --- For the account and the friends ---------------------------------------------------------
  // Reads the profile, settings, privacy and presence; failures keep what was there (the first
  // failure without any profile stores a stand-by profile). Does not throw.
  QCoro::Task<void> _loadUserProfile();
  // The friends list was read again: the profile shows those entries.
  void _replaceFriends(QList<LauncherFriend> friends);

 signals:
  void profileChanged();
  void settingsChanged();
  void privacyChanged();
  void busyChanged();

 private:
  Account& account() const;
  void _setBusy(bool value);
  void _postFailure(std::exception_ptr failure);

  UserSession& session_;
  std::optional<LauncherUserProfile> userProfile_;
  std::optional<LauncherProfileSettings> profileSettings_;
  std::optional<LauncherPrivacySettings> privacySettings_;
  bool isBusy_ = false;
};

}  // namespace tessora
