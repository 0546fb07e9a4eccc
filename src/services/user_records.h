#pragma once

// The records of other users and of the signed-in user's own profile, as the users service
// describes them: pictures, presence, friends list entries, profiles, the friends snapshot,
// invitations and the editable profile and privacy settings. All are plain values; lists are
// replaced whole, never changed in place.

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>
#include <QUrl>

#include <optional>

namespace tessora {

// A picture with its full-size and small address; never both absent.
struct LauncherUserImage {
  std::optional<QUrl> originalUrl;
  std::optional<QUrl> thumbnailUrl;

  // The full-size address when there is one, else the small one.
  std::optional<QUrl> bestUrl() const;
  bool operator==(const LauncherUserImage&) const = default;
};

enum class LauncherFriendRelationship { none, friends, incoming, outgoing, self };

struct LauncherFriendPresence {
  QString state = QStringLiteral("OFFLINE");  // compared in upper case
  QString gameId;                             // may be empty
  std::optional<QString> gameTitle;           // filled in from the catalogue by the session
  std::optional<QString> mapName;
  std::optional<QDateTime> joinedAt;
  std::optional<QDateTime> lastSeenAt;

  // Playing a known game: the state is "PLAYING" and there is a game id.
  bool isPlaying() const;
  // Playing, or the state is "ONLINE".
  bool isOnline() const;
  bool operator==(const LauncherFriendPresence&) const = default;
};

using LauncherPresenceMap = QHash<QString, LauncherFriendPresence>;

// One entry of the friends list, of a request list or of a search result.
struct LauncherFriend {
  QString userId;  // never empty
  QString login;   // "User <id>" when the service gave none
  QString realName;
  QString status;  // the profile description
  std::optional<LauncherUserImage> avatar;
  std::optional<LauncherFriendPresence> presence;
  LauncherFriendRelationship relationship = LauncherFriendRelationship::none;
  std::optional<qint64> requestId;  // of the pending request, for incoming and outgoing entries
  std::optional<qint64> addedDate;

  // The real name when it is not blank, else the login.
  QString displayName() const;
  bool isOnline() const { return presence && presence->isOnline(); }
  bool operator==(const LauncherFriend&) const = default;
};

struct LauncherUserProfile {
  QString userId;
  QString login;
  QString realName;
  QString status;
  std::optional<LauncherUserImage> avatar;
  std::optional<LauncherUserImage> header;
  QList<LauncherFriend> friends;  // relationship none and no presence as read; the session enriches them
  bool isMyAccount = false;
  std::optional<qint64> friendsStatus;
  std::optional<qint64> addedDate;
  std::optional<qint64> requestId;

  QString displayName() const;
  bool operator==(const LauncherUserProfile&) const = default;
};

struct LauncherFriendsSnapshot {
  QList<LauncherFriend> friends;
  QList<LauncherFriend> incoming;
  QList<LauncherFriend> outgoing;

  bool operator==(const LauncherFriendsSnapshot&) const = default;
};

struct LauncherFriendInvite {
  QUrl url;  // absolute, with a scheme: the link to share
  bool operator==(const LauncherFriendInvite&) const = default;
};

struct LauncherFriendInvitePreview {
  LauncherFriend inviter;
};

// The user's own editable profile.
struct LauncherProfileSettings {
  QString login;
  QString status;  // the profile description
  QString realName;
  int gender = 0;  // 0 unspecified, 1 male, 2 female
  int birthDay = 0;
  int birthMonth = 0;
  int birthYear = 0;  // 0: unset
  std::optional<LauncherUserImage> avatar;
  std::optional<LauncherUserImage> header;

  bool operator==(const LauncherProfileSettings&) const = default;
};

// Who may do something: "everyone", "friends" or "nobody".
struct LauncherPrivacySettings {
  bool privateProfile = false;
  QString messages = QStringLiteral("everyone");
  QString gameInvites = QStringLiteral("everyone");
  QString groupInvites = QStringLiteral("everyone");
  QString friendRequests = QStringLiteral("everyone");
  QString presence = QStringLiteral("everyone");

  bool operator==(const LauncherPrivacySettings&) const = default;
};

enum class ProfileImageTarget { avatar, header };

}  // namespace tessora
