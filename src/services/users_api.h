#pragma once

// The client of the platform's users service: public profiles, the friends list with requests and
// presence, player search, friend invitations, the user's own profile and privacy settings, and the
// avatar and header uploads. GET requests carry the signed-in user's "userId" and "accessToken" in
// the query, POST requests as the first keys of the JSON body. Relative picture addresses in the
// answers are resolved against the users image host.
//
// Every failure is a UsersApiException whose message is what the user is shown. The readers of the
// answers never throw: unreadable entries are dropped.
//
// The operations keep no reference to the UsersApi: it may be destroyed while they run.

#include "services/http_transport.h"
#include "services/launcher_user.h"
#include "services/user_records.h"
#include "utils/service_exception.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QUrl>

#include <QCoroTask>

#include <chrono>
#include <memory>
#include <optional>

namespace tessora {

class Clock;

enum class UsersApiError {
  failed,          // the service refused; the message is its own text or the fallback
  unavailable,     // no answer: time-out, socket, TLS or protocol failure
  httpStatus,      // a status outside 200 to 299
  invalidAnswer,   // not UTF-8, not JSON, not an object, too large or too deeply nested
  invalidInvite,   // the invitation answer had no token or no usable link
  inviteUnavailable,  // the invitation preview named no inviter
  // Settings, presence and profile refusals (the service's integer code).
  sessionExpired,
  loginUsed,
  realNameTooLong,
  birthDateInvalid,
  genderInvalid,
  loginInvalid,
  statusTooLong,
  settingsFailed,
  // Upload refusals.
  imageRequirements,
  imageInvalid,
  uploadForbidden,
  uploadFailed,
};

class UsersApiException : public CodedServiceException<UsersApiError> {
 public:
  explicit UsersApiException(QString message, UsersApiError code = UsersApiError::failed)
      : CodedServiceException(std::move(message), code) {}
};

// The readers of the users service's records (exposed for the tests and the other clients that
// carry user records).
namespace users_json {
using Json = nlohmann::ordered_json;
// A picture address from a text: none for "null"-like names ("…/null", "thumbnailnull.", …), for
// schemes other than http(s) and for texts that are no URI; a relative one resolved against `base`.
std::optional<QUrl> imageAddress(const Json& value, const QUrl& base);
std::optional<LauncherUserImage> imageFromJson(const Json& value, const QUrl& base);
LauncherPresenceMap presenceMapFromJson(const Json& value);
std::optional<LauncherFriend> friendFromJson(const Json& value, const std::optional<QString>& fallbackId,
                                             const LauncherPresenceMap& presence,
                                             std::optional<LauncherFriendRelationship> fixed, const QUrl& base);
// Entries of an object keyed by user id, the key as fallback id; anything else gives no entries.
QList<LauncherFriend> friendListFromJson(const Json& value, const LauncherPresenceMap& presence,
                                         std::optional<LauncherFriendRelationship> fixed, const QUrl& base);
LauncherUserProfile profileFromJson(const Json& value, const QUrl& base);
LauncherProfileSettings settingsFromJson(const Json& value, const QUrl& base);
LauncherPrivacySettings privacySettingsFromJson(const Json& value);
}  // namespace users_json

class UsersApi {
 public:
  static constexpr std::chrono::milliseconds kStepLimit{12000};

  struct Config {
    QUrl baseUri;       // the users service
    QUrl imageBaseUri;  // the users image host
    http::TimeLimits limits = http::TimeLimits::uniform(kStepLimit);
    // The build's addresses.
    static Config forBuild();
  };

  // The clock names the upload boundaries; it must outlive every operation started.
  explicit UsersApi(Config config, Clock& clock, QNetworkAccessManager* network = nullptr);

  const Config& config() const;

  QCoro::Task<LauncherFriendsSnapshot> fetchFriends(LauncherUser user) const;
  // A trimmed query of fewer than 2 characters gives no players without a request.
  QCoro::Task<QList<LauncherFriend>> searchPlayers(QString query, LauncherUser user) const;
  // The service's "status", or "created".
  QCoro::Task<QString> sendFriendRequest(QString toUserId, LauncherUser user) const;
  QCoro::Task<void> acceptFriendRequest(qint64 requestId, LauncherUser user) const;
  QCoro::Task<void> declineFriendRequest(qint64 requestId, LauncherUser user) const;
  QCoro::Task<void> cancelFriendRequest(std::optional<qint64> requestId, QString toUserId, LauncherUser user) const;
  QCoro::Task<void> removeFriend(QString friendUserId, LauncherUser user) const;
  QCoro::Task<LauncherFriendInvite> createFriendInvite(LauncherUser user) const;
  // Needs no signed-in user: only the token is sent.
  QCoro::Task<LauncherFriendInvitePreview> previewFriendInvite(QString token) const;
  // The service's "status", or "created".
  QCoro::Task<QString> redeemFriendInvite(QString token, LauncherUser user) const;
  QCoro::Task<LauncherPresenceMap> fetchFriendPresence(LauncherUser user) const;
  QCoro::Task<LauncherUserProfile> fetchProfile(QString profileUserId, LauncherUser user) const;
  QCoro::Task<LauncherProfileSettings> fetchSettingsInfo(LauncherUser user) const;
  // Saves, then reads the settings again.
  QCoro::Task<LauncherProfileSettings> saveSettingsInfo(LauncherProfileSettings settings, LauncherUser user) const;
  QCoro::Task<LauncherPrivacySettings> fetchPrivacySettings(LauncherUser user) const;
  QCoro::Task<LauncherPrivacySettings> savePrivacySettings(LauncherPrivacySettings settings, LauncherUser user) const;
  // A prepared JPEG as the avatar or the header, sent as multipart/form-data.
  QCoro::Task<void> uploadProfileImageBytes(QByteArray jpeg, ProfileImageTarget target, LauncherUser user) const;

  // The texts of the integer refusal codes.
  static UsersApiException settingsError(const nlohmann::ordered_json& answer);
  static UsersApiException uploadError(const nlohmann::ordered_json& answer);

  struct Shared;

 private:
  std::shared_ptr<const Shared> d_;
};

}  // namespace tessora
