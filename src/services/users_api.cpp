/*
 * Client of the users service: friends, player search, friend requests, invites, presence,
 * profiles, profile and privacy settings, and image upload. Each public UsersApi method forwards
 * to a coroutine in the anonymous namespace, handing it its own reference to the immutable Shared
 * state. That coroutine builds the address or body with the user's id and access token, awaits a
 * JSON object answer and checks the answer's type marker. It then parses the answer with the
 * users_json readers. Transport and answer-shape failures become UsersApiException through
 * answerError(). Service refusals become exceptions through requireSuccess, settingsError or
 * uploadError.
 */
#include "services/users_api.h"

#include "services/clock.h"
#include "services/json_answer.h"
#include "services/service_endpoints.h"
#include "utils/json_values.h"

#include <utility>

namespace tessora {

// Built once as const and shared by every running request, so it outlives the UsersApi while any
// coroutine holds a reference. The clock is borrowed, not owned, and is read only by uploads.
struct UsersApi::Shared {
  Config config;
  Clock* clock;
  http::Transport transport;
};

namespace users_json {

namespace tv = tolerant;

std::optional<QUrl> imageAddress(const Json& value, const QUrl& base) {
  const auto text = tv::textOf(value);
  if (!text) return std::nullopt;
  const QString head = text->section(QLatin1Char('?'), 0, 0).toLower();
  if (head == u"null" || head.endsWith(QLatin1String("/null")) || head.contains(QLatin1String("thumbnailnull.")) ||
      head.contains(QLatin1String("originalnull."))) {
    return std::nullopt;
  }
  return tv::httpUrlOf(value, base);
}

// A bare value is read as the full-size address only. An object may name each address in two ways.
// The result is absent when neither address survives, which matches the rule on LauncherUserImage.
std::optional<LauncherUserImage> imageFromJson(const Json& value, const QUrl& base) {
  if (!value.is_object()) {
    auto original = imageAddress(value, base);
    if (!original) return std::nullopt;
    return LauncherUserImage{std::move(original), std::nullopt};
  }
  LauncherUserImage image{imageAddress(tv::firstPresent(value, {"originalUrl", "original"}), base),
                          imageAddress(tv::firstPresent(value, {"thumbnailUrl", "thumbnail"}), base)};
  if (!image.originalUrl && !image.thumbnailUrl) return std::nullopt;
  return image;
}

// The object's keys are user ids, but an entry's own userId field takes precedence over its key;
// the key is trimmed only when used as the fallback. Non-object entries and empty ids are skipped.
// For a duplicate id, the later entry replaces the earlier one. gameTitle is never set here.
LauncherPresenceMap presenceMapFromJson(const Json& value) {
  LauncherPresenceMap map;
  if (!value.is_object()) return map;
  for (auto it = value.begin(); it != value.end(); ++it) {
    const Json& entry = it.value();
    if (!entry.is_object()) continue;
    const QString id = tv::textOf(tv::field(entry, "userId")).value_or(QString::fromStdString(it.key()).trimmed());
    if (id.isEmpty()) continue;
    LauncherFriendPresence presence;
    presence.state = tv::textOf(tv::field(entry, "state")).value_or(QStringLiteral("OFFLINE"));
    presence.gameId = tv::textOf(tv::field(entry, "gameId")).value_or(QString());
    presence.mapName = tv::textOf(tv::field(entry, "mapName"));
    presence.joinedAt = tv::epochMillisOf(tv::field(entry, "joinedAt"));
    presence.lastSeenAt = tv::epochMillisOf(tv::field(entry, "lastSeenAt"));
    map.insert(id, std::move(presence));
  }
  return map;
}

namespace {
// The comparison ignores case. A missing or unknown state gives none.
LauncherFriendRelationship relationshipOf(const Json& relationship) {
  const QString state = tv::textOf(tv::field(relationship, "state")).value_or(QString()).toLower();
  if (state == u"friends") return LauncherFriendRelationship::friends;
  if (state == u"incoming") return LauncherFriendRelationship::incoming;
  if (state == u"outgoing") return LauncherFriendRelationship::outgoing;
  if (state == u"self") return LauncherFriendRelationship::self;
  return LauncherFriendRelationship::none;
}
}  // namespace

// The fields may sit under a nested "profile" object or directly in the entry. The id comes from
// userId or id, else from the trimmed fallback; without any id the entry is dropped. A fixed
// relationship overrides relationship.state. Example:
// {"relationship":{"state":"INCOMING","requestId":7},"profile":{"id":"42"}} with no fixed
// relationship gives id "42", incoming, login "User 42" and requestId 7.
std::optional<LauncherFriend> friendFromJson(const Json& value, const std::optional<QString>& fallbackId,
                                             const LauncherPresenceMap& presence,
                                             std::optional<LauncherFriendRelationship> fixed, const QUrl& base) {
  if (!value.is_object()) return std::nullopt;
  const Json& nested = tv::field(value, "profile");
  const Json& profile = nested.is_object() ? nested : value;
  std::optional<QString> id = tv::textOf(profile, {"userId", "id"});
  if (!id && fallbackId && !fallbackId->trimmed().isEmpty()) id = fallbackId->trimmed();
  if (!id) return std::nullopt;
  const Json& relationship = tv::field(value, "relationship");
  LauncherFriend entry;
  entry.userId = *id;
  entry.relationship = fixed ? *fixed : relationshipOf(relationship);
  entry.login = tv::textOf(tv::field(profile, "login")).value_or(QStringLiteral("User ") + *id);
  entry.realName = tv::textOf(tv::field(profile, "realName")).value_or(QString());
  entry.status = tv::textOf(tv::field(profile, "status")).value_or(QString());
  entry.avatar = imageFromJson(tv::field(profile, "avatar"), base);
  if (const auto it = presence.constFind(*id); it != presence.constEnd()) entry.presence = *it;
  // requestId and addedDate are read from the entry first and from its relationship object only
  // when the entry lacks them.
  entry.requestId = tv::intOf(tv::field(value, "requestId"));
  if (!entry.requestId) entry.requestId = tv::intOf(tv::field(relationship, "requestId"));
  entry.addedDate = tv::intOf(tv::field(value, "addedDate"));
  if (!entry.addedDate) entry.addedDate = tv::intOf(tv::field(relationship, "addedDate"));
  return entry;
}

// Each key is offered as the entry's fallback id. A Json::exception thrown while reading one entry
// skips only that entry. A non-object value gives an empty list.
QList<LauncherFriend> friendListFromJson(const Json& value, const LauncherPresenceMap& presence,
                                         std::optional<LauncherFriendRelationship> fixed, const QUrl& base) {
  QList<LauncherFriend> list;
  if (!value.is_object()) return list;
  for (auto it = value.begin(); it != value.end(); ++it) {
    try {
      if (auto entry = friendFromJson(it.value(), QString::fromStdString(it.key()), presence, fixed, base)) {
        list.append(std::move(*entry));
      }
    } catch (const Json::exception&) {
      // An entry of an unexpected shape: skipped.
    }
  }
  return list;
}

// The profile's friends keep only id, login and avatar. The key is the fallback for both id and
// login, unlike friendFromJson's "User <id>". A profile is returned even when the answer has no
// id; missing text fields are empty and a missing auth block means not my account.
LauncherUserProfile profileFromJson(const Json& value, const QUrl& base) {
  LauncherUserProfile profile;
  const Json& friends = tv::field(value, "friends");
  if (friends.is_object()) {
    for (auto it = friends.begin(); it != friends.end(); ++it) {
      const Json& entry = it.value();
      if (!entry.is_object()) continue;
      const QString key = QString::fromStdString(it.key()).trimmed();
      LauncherFriend item;
      item.userId = tv::textOf(entry, {"userId", "id"}).value_or(key);
      if (item.userId.isEmpty()) continue;
      item.login = tv::textOf(tv::field(entry, "login")).value_or(key);
      item.avatar = imageFromJson(tv::field(entry, "avatar"), base);
      profile.friends.append(std::move(item));
    }
  }
  profile.userId = tv::textOf(value, {"userId", "id"}).value_or(QString());
  profile.login = tv::textOf(tv::field(value, "login")).value_or(QString());
  profile.realName = tv::textOf(tv::field(value, "realName")).value_or(QString());
  profile.status = tv::textOf(tv::field(value, "status")).value_or(QString());
  profile.avatar = imageFromJson(tv::field(value, "avatar"), base);
  profile.header = imageFromJson(tv::field(value, "header"), base);
  const Json& auth = tv::field(value, "auth");
  profile.isMyAccount = tv::boolOf(tv::field(auth, "isMyAccount")).value_or(false);
  profile.friendsStatus = tv::intOf(tv::field(auth, "friendsStatus"));
  profile.addedDate = tv::intOf(tv::field(auth, "addedDate"));
  profile.requestId = tv::intOf(tv::field(auth, "requestId"));
  return profile;
}

LauncherProfileSettings settingsFromJson(const Json& value, const QUrl& base) {
  LauncherProfileSettings settings;
  settings.login = tv::textOf(tv::field(value, "login")).value_or(QString());
  settings.status = tv::textOf(tv::field(value, "status")).value_or(QString());
  settings.realName = tv::textOf(tv::field(value, "realName")).value_or(QString());
  // Missing numbers read as 0, which the settings record treats as unspecified or unset.
  const auto number = [&](const char* key) { return int(tv::intOf(tv::field(value, key)).value_or(0)); };
  settings.gender = number("gender");
  settings.birthDay = number("birthDay");
  settings.birthMonth = number("birthMonth");
  settings.birthYear = number("birthYear");
  settings.avatar = imageFromJson(tv::field(value, "avatar"), base);
  settings.header = imageFromJson(tv::field(value, "header"), base);
  return settings;
}

LauncherPrivacySettings privacySettingsFromJson(const Json& value) {
  // The text is lower-cased, and anything other than the three audiences falls back to "everyone".
  // For example "Friends" gives "friends", while "all" or a missing field gives "everyone".
  const auto audience = [&](const char* key) {
    const QString text = tv::textOf(tv::field(value, key)).value_or(QString()).toLower();
    return text == u"everyone" || text == u"friends" || text == u"nobody" ? text : QStringLiteral("everyone");
  };
  LauncherPrivacySettings settings;
  settings.privateProfile = tv::boolOf(tv::field(value, "privateProfile")).value_or(false);
  settings.messages = audience("messages");
  settings.gameInvites = audience("gameInvites");
  settings.groupInvites = audience("groupInvites");
  settings.friendRequests = audience("friendRequests");
  settings.presence = audience("presence");
  return settings;
}

}  // namespace users_json

namespace {

namespace tv = tolerant;
using Json = nlohmann::ordered_json;
using SharedPtr = std::shared_ptr<const UsersApi::Shared>;

const QString kRequestFailed = QStringLiteral("Users service request failed.");

// Built once. Transport failures map to unavailable with the transport's detail, and a bad status
// maps to httpStatus with the code. Bad UTF-8 and malformed JSON map to invalidAnswer with the
// detail. A too-large or too-deep answer, or one that is not an object, gets the generic
// invalid-JSON text, also as invalidAnswer.
const http::AnswerErrorMapper& answerError() {
  static const http::AnswerErrorMapper mapper = [](const http::AnswerFailure& failure) {
    switch (failure.problem) {
      case http::AnswerProblem::transport:
        return std::make_exception_ptr(UsersApiException(failure.detail, UsersApiError::unavailable));
      case http::AnswerProblem::status:
        return std::make_exception_ptr(UsersApiException(
            QStringLiteral("Users service returned HTTP %1.").arg(failure.status), UsersApiError::httpStatus));
      case http::AnswerProblem::invalidUtf8:
      case http::AnswerProblem::malformed:
        return std::make_exception_ptr(UsersApiException(failure.detail, UsersApiError::invalidAnswer));
      case http::AnswerProblem::tooLarge:
      case http::AnswerProblem::tooDeep:
      case http::AnswerProblem::notObject:
        break;
    }
    return std::make_exception_ptr(
        UsersApiException(QStringLiteral("Users service returned invalid JSON."), UsersApiError::invalidAnswer));
  };
  return mapper;
}

// Only an exact "type": "success" passes; a missing type does not.
bool isSuccess(const Json& answer) { return tv::textOf(tv::field(answer, "type")) == QStringLiteral("success"); }

// "Success required": anything but "type": "success" raises the service's own text.
void requireSuccess(const Json& answer) {
  if (isSuccess(answer)) return;
  // The service's error or message text is used when present, else kRequestFailed. The kind is
  // failed either way.
  const auto text = tv::textOf(answer, {"error", "message"});
  throw UsersApiException(text.value_or(kRequestFailed), UsersApiError::failed);
}

// The identity sent with GET requests; identityBody below sends the same pair in POST bodies.
http::QueryItems identityQuery(const LauncherUser& user) {
  return {{QStringLiteral("userId"), user.userId()}, {QStringLiteral("accessToken"), user.accessToken()}};
}

Json identityBody(const LauncherUser& user) {
  return Json{{"userId", user.userId().toStdString()}, {"accessToken", user.accessToken().toStdString()}};
}

// Both helpers either return a JSON object or throw the UsersApiException chosen by answerError().
QCoro::Task<Json> getJson(SharedPtr d, QString path, http::QueryItems query) {
  const QUrl url = http::withQuery(http::joinPath(d->config.baseUri, path), query);
  co_return co_await http::jsonObjectAnswer(d->transport.get(url, d->config.limits), answerError());
}

QCoro::Task<Json> postJson(SharedPtr d, QString path, Json body) {
  const QUrl url = http::joinPath(d->config.baseUri, path);
  co_return co_await http::jsonObjectAnswer(d->transport.postJson(url, std::move(body), d->config.limits), answerError());
}

QCoro::Task<LauncherFriendsSnapshot> friendsRun(SharedPtr d, LauncherUser user) {
  http::QueryItems query = identityQuery(user);
  // profileId is the user's own id: this is the user's own friends list.
  query.append({QStringLiteral("profileId"), user.userId()});
  const Json answer = co_await getJson(d, QStringLiteral("/friends"), query);
  requireSuccess(answer);
  const QUrl& base = d->config.imageBaseUri;
  const LauncherPresenceMap presence = users_json::presenceMapFromJson(tv::field(answer, "presence"));
  // All three lists share the answer's single presence map. Each list's relationship is fixed by
  // the list it came from, overriding whatever state its entries report.
  co_return LauncherFriendsSnapshot{
      users_json::friendListFromJson(tv::field(answer, "list"), presence, LauncherFriendRelationship::friends, base),
      users_json::friendListFromJson(tv::field(answer, "requestsToMe"), presence, LauncherFriendRelationship::incoming, base),
      users_json::friendListFromJson(tv::field(answer, "requestsFromMe"), presence, LauncherFriendRelationship::outgoing,
                                     base)};
}

QCoro::Task<QList<LauncherFriend>> searchRun(SharedPtr d, QString query, LauncherUser user) {
  const QString trimmed = query.trimmed();
  // Fewer than two characters after trimming returns an empty list without any request; for
  // example " a " is too short.
  if (trimmed.size() < 2) co_return QList<LauncherFriend>();
  http::QueryItems items = identityQuery(user);
  items.append({QStringLiteral("query"), trimmed});
  const Json answer = co_await getJson(d, QStringLiteral("/friends/search"), items);
  requireSuccess(answer);
  const LauncherPresenceMap presence = users_json::presenceMapFromJson(tv::field(answer, "presence"));
  // No fixed relationship is passed, so each result keeps the relationship its entry reports.
  co_return users_json::friendListFromJson(tv::field(answer, "items"), presence, std::nullopt, d->config.imageBaseUri);
}

// A POST whose answer must be a success; returns the answer.
QCoro::Task<Json> actionRun(SharedPtr d, QString path, LauncherUser user, Json keys) {
  Json body = identityBody(user);
  // The keys are written over the identity fields; the callers in this file pass no userId or
  // accessToken key.
  for (auto it = keys.begin(); it != keys.end(); ++it) body[it.key()] = it.value();
  Json answer = co_await postJson(d, path, std::move(body));
  requireSuccess(answer);
  co_return answer;
}

// An answer without a status reads as "created".
QString statusOf(const Json& answer) { return tv::textOf(tv::field(answer, "status")).value_or(QStringLiteral("created")); }

QCoro::Task<QString> sendRequestRun(SharedPtr d, QString toUserId, LauncherUser user) {
  Json keys = Json{{"toUserId", toUserId.toStdString()}};
  const Json answer =
      co_await actionRun(d, QStringLiteral("/friends/request/create"), user, keys);
  co_return statusOf(answer);
}

QCoro::Task<void> requestIdRun(SharedPtr d, QString path, qint64 requestId, LauncherUser user) {
  Json keys = Json{{"requestId", requestId}};
  co_await actionRun(d, path, user, keys);
}

QCoro::Task<void> cancelRun(SharedPtr d, std::optional<qint64> requestId, QString toUserId, LauncherUser user) {
  Json keys = Json::object();
  // requestId is sent only when known; toUserId is sent always.
  if (requestId) keys["requestId"] = *requestId;
  keys["toUserId"] = toUserId.toStdString();
  co_await actionRun(d, QStringLiteral("/friends/request/cancel"), user, std::move(keys));
}

QCoro::Task<void> removeRun(SharedPtr d, QString friendUserId, LauncherUser user) {
  Json keys = Json{{"friendUserId", friendUserId.toStdString()}};
  co_await actionRun(d, QStringLiteral("/friends/delete"), user, keys);
}

QCoro::Task<LauncherFriendInvite> createInviteRun(SharedPtr d, LauncherUser user) {
  const Json answer = co_await actionRun(d, QStringLiteral("/friends/invite/create"), user, Json::object());
  const Json& token = tv::field(answer, "token");
  const auto url = tv::textOf(tv::field(answer, "url"));
  // StrictMode rejects loosely formed addresses instead of repairing them.
  const QUrl link = url ? QUrl(*url, QUrl::StrictMode) : QUrl();
  // The token must be a non-empty string that textOf can read, and the link must be valid and have
  // a scheme. Only the link is returned; the token is only checked.
  if (!token.is_string() || !tv::textOf(token) || !link.isValid() || link.scheme().isEmpty()) {
    throw UsersApiException(QStringLiteral("Users service returned invalid invite."), UsersApiError::invalidInvite);
  }
  co_return LauncherFriendInvite{link};
}

QCoro::Task<LauncherFriendInvitePreview> previewRun(SharedPtr d, QString token) {
  // Needs no signed-in user: the token alone identifies the invite.
  const http::QueryItems query{{QStringLiteral("token"), token.trimmed()}};
  const Json answer = co_await getJson(d, QStringLiteral("/friends/invite/preview"), query);
  requireSuccess(answer);
  // There is no presence map and no fixed relationship, so the inviter has no presence and keeps
  // the relationship the answer reports.
  auto inviter =
      users_json::friendFromJson(tv::field(answer, "profile"), std::nullopt, {}, std::nullopt, d->config.imageBaseUri);
  if (!inviter) {
    throw UsersApiException(QStringLiteral("Friend invite profile is unavailable."), UsersApiError::inviteUnavailable);
  }
  co_return LauncherFriendInvitePreview{std::move(*inviter)};
}

QCoro::Task<QString> redeemRun(SharedPtr d, QString token, LauncherUser user) {
  Json keys = Json{{"token", token.trimmed().toStdString()}};
  const Json answer =
      co_await actionRun(d, QStringLiteral("/friends/invite/redeem"), user, keys);
  co_return statusOf(answer);
}

QCoro::Task<LauncherPresenceMap> presenceRun(SharedPtr d, LauncherUser user) {
  const Json answer = co_await getJson(d, QStringLiteral("/presence/friends"), identityQuery(user));
  // Refusals are mapped by settingsError; for example error 0 gives sessionExpired.
  if (!isSuccess(answer)) throw UsersApi::settingsError(answer);
  co_return users_json::presenceMapFromJson(tv::field(answer, "items"));
}

// Profile and settings answers carry no success marker, so only an explicit "error" type fails;
// any other answer is parsed as data.
bool isErrorType(const Json& answer) { return tv::textOf(tv::field(answer, "type")) == QStringLiteral("error"); }

QCoro::Task<LauncherUserProfile> profileRun(SharedPtr d, QString profileUserId, LauncherUser user) {
  // profileUserId is trimmed and placed before the identity items.
  http::QueryItems query{{QStringLiteral("profileUserId"), profileUserId.trimmed()}};
  query.append(identityQuery(user));
  const Json answer = co_await getJson(d, QStringLiteral("/profile"), query);
  if (isErrorType(answer)) throw UsersApi::settingsError(answer);
  co_return users_json::profileFromJson(answer, d->config.imageBaseUri);
}

QCoro::Task<LauncherProfileSettings> settingsRun(SharedPtr d, LauncherUser user) {
  const Json answer = co_await getJson(d, QStringLiteral("/settings/info"), identityQuery(user));
  if (isErrorType(answer)) throw UsersApi::settingsError(answer);
  co_return users_json::settingsFromJson(answer, d->config.imageBaseUri);
}

QCoro::Task<LauncherProfileSettings> saveSettingsRun(SharedPtr d, LauncherProfileSettings settings, LauncherUser user) {
  // Only the text and number fields are sent; avatar and header change only through uploads.
  Json body = identityBody(user);
  body["login"] = settings.login.toStdString();
  body["status"] = settings.status.toStdString();
  body["realName"] = settings.realName.toStdString();
  body["gender"] = settings.gender;
  body["birthDay"] = settings.birthDay;
  body["birthMonth"] = settings.birthMonth;
  body["birthYear"] = settings.birthYear;
  const Json answer = co_await postJson(d, QStringLiteral("/settings/info/change"), std::move(body));
  if (!isSuccess(answer)) throw UsersApi::settingsError(answer);
  // After a successful change the settings are fetched again, so the result is what the service
  // stored, at the cost of a second request.
  co_return co_await settingsRun(d, user);
}

QCoro::Task<LauncherPrivacySettings> privacyRun(SharedPtr d, LauncherUser user) {
  const Json answer = co_await getJson(d, QStringLiteral("/settings/privacy"), identityQuery(user));
  if (!isSuccess(answer)) throw UsersApi::settingsError(answer);
  co_return users_json::privacySettingsFromJson(answer);
}

QCoro::Task<LauncherPrivacySettings> savePrivacyRun(SharedPtr d, LauncherPrivacySettings settings, LauncherUser user) {
  Json body = identityBody(user);
  body["privateProfile"] = settings.privateProfile;
  body["messages"] = settings.messages.toStdString();
  body["gameInvites"] = settings.gameInvites.toStdString();
  body["groupInvites"] = settings.groupInvites.toStdString();
  body["friendRequests"] = settings.friendRequests.toStdString();
  body["presence"] = settings.presence.toStdString();
  const Json answer = co_await postJson(d, QStringLiteral("/settings/privacy/change"), std::move(body));
  if (!isSuccess(answer)) throw UsersApi::settingsError(answer);
  // Unlike the profile settings, the answer to a privacy change is itself parsed as the new
  // settings.
  co_return users_json::privacySettingsFromJson(answer);
}

// Two text parts (userId, accessToken) are followed by one image/jpeg file part. Each part starts
// with "--boundary" and CRLF lines, and the body ends with "--boundary--".
QByteArray multipartBody(const QByteArray& boundary, const LauncherUser& user, const QByteArray& fileName,
                         const QByteArray& jpeg) {
  QByteArray body;
  const auto field = [&](const QByteArray& name, const QString& value) {
    body += "--" + boundary + "\r\nContent-Disposition: form-data; name=\"" + name + "\"\r\n\r\n" + value.toUtf8() + "\r\n";
  };
  field("userId", user.userId());
  field("accessToken", user.accessToken());
  body += "--" + boundary + "\r\nContent-Disposition: form-data; name=\"file\"; filename=\"" + fileName +
          "\"\r\nContent-Type: image/jpeg\r\n\r\n";
  body += jpeg;
  body += "\r\n--" + boundary + "--\r\n";
  return body;
}

QCoro::Task<void> uploadRun(SharedPtr d, QByteArray jpeg, ProfileImageTarget target, LauncherUser user) {
  const bool avatar = target == ProfileImageTarget::avatar;
  // The boundary is derived from the clock's microseconds, so it differs from one upload to the
  // next.
  const QByteArray boundary = "----tessora-launcher-" + QByteArray::number(microsecondsSinceEpoch(d->clock->now()));
  http::Request request;
  request.url = http::joinPath(d->config.baseUri, avatar ? QStringLiteral("/avatar/upload") : QStringLiteral("/header/upload"));
  request.method = "POST";
  request.contentType = "multipart/form-data; boundary=" + boundary;
  request.announceLength = false;
  request.body = multipartBody(boundary, user, avatar ? "avatar.jpg" : "header.jpg", jpeg);
  request.limits = d->config.limits;
  // The answer is read up to kMaxJsonAnswerBytes, the same cap as other JSON answers.
  request.maxBodyBytes = http::kMaxJsonAnswerBytes;
  const Json answer = co_await http::jsonObjectAnswer(d->transport.send(std::move(request)), answerError());
  // A non-success answer is mapped by uploadError, not requireSuccess.
  if (!isSuccess(answer)) throw UsersApi::uploadError(answer);
}

}  // namespace

// Uses the build's users service address for requests and the service's CDN address for pictures.
UsersApi::Config UsersApi::Config::forBuild() {
  const ServiceEndpoints& endpoints = ServiceEndpoints::current();
  return Config{endpoints.usersBaseUri, endpoints.usersCdnBaseUri};
}

// The clock is kept by address and must outlive every upload that may still be running.
UsersApi::UsersApi(Config config, Clock& clock, QNetworkAccessManager* network)
    : d_(std::make_shared<const Shared>(Shared{std::move(config), &clock, http::Transport(network)})) {}

const UsersApi::Config& UsersApi::config() const { return d_->config; }

// Numeric error codes 0 to 6 map to specific kinds. A missing or non-numeric code reads as -1 and
// gives the generic settingsFailed. For example {"type":"error","error":5} gives loginInvalid.
UsersApiException UsersApi::settingsError(const Json& answer) {
  switch (tv::intOf(tv::field(answer, "error")).value_or(-1)) {
    case 0: return UsersApiException(QStringLiteral("Session expired. Sign in again."), UsersApiError::sessionExpired);
    case 1: return UsersApiException(QStringLiteral("Login is already used."), UsersApiError::loginUsed);
    case 2: return UsersApiException(QStringLiteral("Real name is too long."), UsersApiError::realNameTooLong);
    case 3: return UsersApiException(QStringLiteral("Birth date is invalid."), UsersApiError::birthDateInvalid);
    case 4: return UsersApiException(QStringLiteral("Gender is invalid."), UsersApiError::genderInvalid);
    case 5:
      return UsersApiException(QStringLiteral("Login must contain 3-15 letters, numbers, or underscores."),
                               UsersApiError::loginInvalid);
    case 6: return UsersApiException(QStringLiteral("Profile description is too long."), UsersApiError::statusTooLong);
    default: break;
  }
  return UsersApiException(QStringLiteral("Unable to save profile settings."), UsersApiError::settingsFailed);
}

// Codes 1 and 14 both mean the image failed the size or format requirements. Any other code, or
// none, gives uploadFailed.
UsersApiException UsersApi::uploadError(const Json& answer) {
  switch (tv::intOf(tv::field(answer, "error")).value_or(-1)) {
    case 0: return UsersApiException(QStringLiteral("Session expired. Sign in again."), UsersApiError::sessionExpired);
    case 1:
    case 14:
      return UsersApiException(QStringLiteral("Image does not match size or format requirements."),
                               UsersApiError::imageRequirements);
    case 2: return UsersApiException(QStringLiteral("Selected file is not a valid image."), UsersApiError::imageInvalid);
    case 11:
      return UsersApiException(QStringLiteral("You do not have permission to upload this image."),
                               UsersApiError::uploadForbidden);
    default: break;
  }
  return UsersApiException(QStringLiteral("Unable to upload image."), UsersApiError::uploadFailed);
}

// The public methods only forward: each moves its arguments into the matching coroutine, which
// gets its own copy of d_.
QCoro::Task<LauncherFriendsSnapshot> UsersApi::fetchFriends(LauncherUser user) const { return friendsRun(d_, std::move(user)); }
QCoro::Task<QList<LauncherFriend>> UsersApi::searchPlayers(QString query, LauncherUser user) const {
  return searchRun(d_, std::move(query), std::move(user));
}
QCoro::Task<QString> UsersApi::sendFriendRequest(QString toUserId, LauncherUser user) const {
  return sendRequestRun(d_, std::move(toUserId), std::move(user));
}
QCoro::Task<void> UsersApi::acceptFriendRequest(qint64 requestId, LauncherUser user) const {
  // Accept and decline differ only in their path; both send the request id alone.
  return requestIdRun(d_, QStringLiteral("/friends/request/accept"), requestId, std::move(user));
}
QCoro::Task<void> UsersApi::declineFriendRequest(qint64 requestId, LauncherUser user) const {
  return requestIdRun(d_, QStringLiteral("/friends/request/decline"), requestId, std::move(user));
}
QCoro::Task<void> UsersApi::cancelFriendRequest(std::optional<qint64> requestId, QString toUserId, LauncherUser user) const {
  return cancelRun(d_, requestId, std::move(toUserId), std::move(user));
}
QCoro::Task<void> UsersApi::removeFriend(QString friendUserId, LauncherUser user) const {
  return removeRun(d_, std::move(friendUserId), std::move(user));
}
QCoro::Task<LauncherFriendInvite> UsersApi::createFriendInvite(LauncherUser user) const {
  return createInviteRun(d_, std::move(user));
}
QCoro::Task<LauncherFriendInvitePreview> UsersApi::previewFriendInvite(QString token) const {
  return previewRun(d_, std::move(token));
}
QCoro::Task<QString> UsersApi::redeemFriendInvite(QString token, LauncherUser user) const {
  return redeemRun(d_, std::move(token), std::move(user));
}
QCoro::Task<LauncherPresenceMap> UsersApi::fetchFriendPresence(LauncherUser user) const {
  return presenceRun(d_, std::move(user));
}
QCoro::Task<LauncherUserProfile> UsersApi::fetchProfile(QString profileUserId, LauncherUser user) const {
  return profileRun(d_, std::move(profileUserId), std::move(user));
}
QCoro::Task<LauncherProfileSettings> UsersApi::fetchSettingsInfo(LauncherUser user) const {
  return settingsRun(d_, std::move(user));
}
QCoro::Task<LauncherProfileSettings> UsersApi::saveSettingsInfo(LauncherProfileSettings settings, LauncherUser user) const {
  return saveSettingsRun(d_, std::move(settings), std::move(user));
}
QCoro::Task<LauncherPrivacySettings> UsersApi::fetchPrivacySettings(LauncherUser user) const {
  return privacyRun(d_, std::move(user));
}
QCoro::Task<LauncherPrivacySettings> UsersApi::savePrivacySettings(LauncherPrivacySettings settings, LauncherUser user) const {
  return savePrivacyRun(d_, std::move(settings), std::move(user));
}
QCoro::Task<void> UsersApi::uploadProfileImageBytes(QByteArray jpeg, ProfileImageTarget target, LauncherUser user) const {
  return uploadRun(d_, std::move(jpeg), target, std::move(user));
}

}  // namespace tessora
