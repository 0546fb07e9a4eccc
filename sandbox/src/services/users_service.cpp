/*
 * Serves the user routes for friends, search, friend requests, invite links, presence, profiles,
 * settings and picture uploads. They are backed by one social store over the shared database and
 * by the context's account directory. handle authenticates once and then dispatches on method and
 * path. The invite preview and the two upload routes are matched before that, because they need no
 * account or carry their credentials in the multipart form. Records are assembled by entryOf,
 * imageOf and presenceOf, which apply the privacy settings the store holds. Refusals are HTTP 200
 * answers with "type":"error" and either a text or a numeric code.
 */
#include "services/users_service.h"

#include "http/multipart_upload.h"

#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QRegularExpression>
#include <QSaveFile>

namespace tessora::sandbox {

namespace {

// Seven days in milliseconds (7*24*3600*1000 = 604,800,000), added to the current time to give an
// invite's expiresAt.
constexpr qint64 kInviteLifetimeMs = 7LL * 24 * 3600 * 1000;
// Maximum redemptions handed to the store with each new invite and echoed in the answer as
// maxUses.
constexpr int kInviteMaxUses = 20;
// Upper bound on accounts asked of the store per search. Skipping the studio account can leave
// fewer in the answer.
constexpr int kSearchLimit = 30;

qint64 nowMs() { return QDateTime::currentMSecsSinceEpoch(); }

// Copies the body's keys next to "type":"success" instead of nesting them, so callers pass only
// their own fields. success() with no argument answers just {"type":"success"}.
Response success(Json body = Json::object()) {
  Json out = Json::object();
  out["type"] = "success";
  for (auto it = body.begin(); it != body.end(); ++it) out[it.key()] = it.value();
  return Response::json(out);
}

// Text refusals carry a message. Code refusals carry a number from the enums below, or -1 where no
// enum value fits.
Response refusal(const QString& text) { return Response::json(Json{{"type", "error"}, {"error", toStd(text)}}); }
Response refusalCode(int code) { return Response::json(Json{{"type", "error"}, {"error", code}}); }

// Settings, presence and profile codes.
enum SettingsCode { sessionExpired = 0, loginUsed = 1, realNameLong = 2, birthInvalid = 3, genderInvalid = 4, loginInvalid = 5,
                    statusLong = 6 };
// Upload codes.
enum UploadCode { uploadSession = 0, uploadTooLarge = 1, uploadNotImage = 2, uploadForbidden = 11, uploadWrongSize = 14 };

// Gives the state word used in search results. none, and any value outside the listed cases, falls
// through to "none".
const char* relationName(Relation relation) {
  switch (relation) {
    case Relation::friends: return "friends";
    case Relation::incoming: return "incoming";
    case Relation::outgoing: return "outgoing";
    case Relation::self: return "self";
    case Relation::none: break;
  }
  return "none";
}

// Accepts only the three audience words, trimmed and in any letter case. Anything else, including
// a missing key, keeps the current value, so one change request may update some settings and leave
// the rest.
QString audience(const Json& body, const char* key, const QString& current) {
  const QString value = jsonText(body, key).trimmed().toLower();
  if (value == u"everyone" || value == u"friends" || value == u"nobody") return value;
  return current;
}

// Decimal text or a JSON number; nullopt for anything else.
std::optional<qint64> integerOf(const Json& body, const char* key) {
  // toLongLong fails on empty or non-decimal text. For example "12a" gives nullopt, while " 42 "
  // gives 42 after trimming.
  bool ok = false;
  const qint64 value = jsonText(body, key).trimmed().toLongLong(&ok);
  return ok ? std::optional<qint64>(value) : std::nullopt;
}

}  // namespace

// The store's schema is ensured before any request can reach it, and seeding is given the account
// directory.
UsersService::UsersService(SandboxContext& context) : ctx_(context), store_(context.db) {
  store_.ensureSchema();
  store_.seedIfEmpty(ctx_.accounts);
}

std::optional<Response> UsersService::handle(const Request& request) {
  const QString& p = request.path;
  // The invite preview needs no session and is answered from the token alone.
  if (request.isGet() && p == u"/friends/invite/preview") return previewInvite(request);
  const bool upload = request.isPost() && (p == u"/avatar/upload" || p == u"/header/upload");
  // Uploads authenticate from multipart form fields, not from the request, so they are dispatched
  // before authenticateRequest.
  if (upload) return this->upload(request, p == u"/avatar/upload");

  // These routes answer with numeric settings codes. A missing session is refused there with code
  // 0 (sessionExpired) instead of the text message the friends routes use.
  const bool settingsLike = p == u"/presence/friends" || p == u"/profile" || p.startsWith(QLatin1String("/settings/"));
  // Authentication runs for every remaining route, including requests that match nothing and end
  // in nullopt.
  const auto account = ctx_.accounts.authenticateRequest(request);
  const auto refuseStranger = [&] {
    return settingsLike ? refusalCode(sessionExpired) : refusal(QStringLiteral("Session expired. Sign in again."));
  };
  if (request.isGet()) {
    if (p == u"/friends") return account ? friends(request, *account) : refuseStranger();
    if (p == u"/friends/search") return account ? search(request, *account) : refuseStranger();
    if (p == u"/presence/friends") return account ? presence(*account) : refuseStranger();
    if (p == u"/profile") return account ? profile(request, *account) : refuseStranger();
    if (p == u"/settings/info") return account ? settingsInfo(*account) : refuseStranger();
    if (p == u"/settings/privacy") return account ? privacy(*account) : refuseStranger();
    return std::nullopt;
  }
  if (!request.isPost()) return std::nullopt;
  // A body that is not an object is refused only after a route matches and the account is known,
  // so a stranger gets the session refusal first.
  const auto body = request.jsonObject();
  using Handler = Response (UsersService::*)(const Json&, const Account&);
  struct Route {
    const char* path;
    Handler handler;
  };
  // POST routes sharing the same checks in this order: session, then JSON body, then the handler
  // with both.
  static const Route routes[] = {
      {"/friends/request/create", &UsersService::createRequest},
      {"/friends/request/cancel", &UsersService::cancelRequest},
      {"/friends/delete", &UsersService::removeFriend},
      {"/friends/invite/redeem", &UsersService::redeemInvite},
      {"/settings/info/change", &UsersService::changeSettingsInfo},
      {"/settings/privacy/change", &UsersService::changePrivacy},
  };
  for (const Route& route : routes) {
    if (p != QLatin1String(route.path)) continue;
    if (!account) return refuseStranger();
    if (!body) return refusal(QStringLiteral("Invalid request."));
    return (this->*route.handler)(*body, *account);
  }
  // Accept and decline share one handler that differs only by a flag, so they sit outside the
  // table, whose handlers take no extra argument.
  if (p == u"/friends/request/accept" || p == u"/friends/request/decline") {
    if (!account) return refuseStranger();
    if (!body) return refusal(QStringLiteral("Invalid request."));
    return answerRequest(*body, *account, p == u"/friends/request/accept");
  }
  // Invite creation reads no body, so it is answered even when the body is missing or not JSON.
  if (p == u"/friends/invite/create") return account ? createInvite(*account) : refuseStranger();
  return std::nullopt;
}

// --- Records ---------------------------------------------------------------------------------------

Json UsersService::imageOf(const QString& relativeFile, const QString& painted) {
  // An uploaded file gives both URLs under /cdn/. Without one, the painted fallback path gives
  // only originalUrl. An empty fallback, as passed for headers, gives JSON null.
  if (!relativeFile.isEmpty()) {
    const QString url = ctx_.url(QStringLiteral("/cdn/") + relativeFile);
    return Json{{"originalUrl", toStd(url)}, {"thumbnailUrl", toStd(url)}};
  }
  if (painted.isEmpty()) return Json();
  return Json{{"originalUrl", toStd(ctx_.url(painted))}};
}

Json UsersService::presenceOf(const QString& userId) {
  // A presence setting of nobody hides the record entirely, and callers leave a null out. The
  // friends and everyone settings are treated alike here.
  if (store_.privacy(userId).presence == u"nobody") return Json();
  const Presence p = store_.presence(userId);
  Json out = Json{{"userId", toStd(userId)}, {"state", toStd(p.state)}, {"gameId", toStd(p.gameId)}};
  if (!p.mapName.isEmpty()) out["mapName"] = toStd(p.mapName);
  if (p.joinedAt > 0) out["joinedAt"] = p.joinedAt;
  if (p.lastSeenAt > 0) out["lastSeenAt"] = p.lastSeenAt;
  return out;
}

// With withRelationship, the state and any request id are nested under "relationship", as search
// uses. Otherwise only a pending request's id is put at top level.
Json UsersService::entryOf(const Account& account, const QString& viewerId, bool withRelationship) {
  const SocialProfile social = store_.profile(account.id);
  Json profile = Json{{"userId", toStd(account.id)}, {"login", toStd(account.login)}, {"realName", toStd(account.realName)},
                      {"status", toStd(social.status)}};
  profile["avatar"] = imageOf(social.avatarFile, QStringLiteral("/cdn/avatars/") + account.id + QStringLiteral(".png"));
  Json entry = Json{{"profile", profile}};
  std::optional<FriendRequest> pending;
  const Relation relation = store_.relation(viewerId, account.id, &pending);
  if (withRelationship) {
    Json rel = Json{{"state", relationName(relation)}};
    if (pending) rel["requestId"] = pending->id;
    entry["relationship"] = rel;
  } else if (pending) {
    entry["requestId"] = pending->id;
  }
  // addedDate here is the pending request's creation time. friends() overwrites it with the time
  // the friendship began.
  if (pending) entry["addedDate"] = pending->createdAt;
  return entry;
}

// --- Friends -------------------------------------------------------------------------------------

Response UsersService::friends(const Request&, const Account& user) {
  // All four maps are keyed by user id, so a repeated id keeps only its last entry.
  Json list = Json::object(), toMe = Json::object(), fromMe = Json::object(), presence = Json::object();
  for (const auto& [id, since] : store_.friendsOf(user.id)) {
    const auto other = ctx_.accounts.byId(id);
    // Friend ids whose account no longer resolves are skipped, as are requests from or to such ids
    // below.
    if (!other) continue;
    Json entry = entryOf(*other, user.id, false);
    entry["addedDate"] = since;
    list[toStd(id)] = entry;
    const Json p = presenceOf(id);
    if (!p.is_null()) presence[toStd(id)] = p;
  }
  for (const FriendRequest& r : store_.requestsTo(user.id)) {
    if (const auto other = ctx_.accounts.byId(r.fromId)) toMe[toStd(r.fromId)] = entryOf(*other, user.id, false);
  }
  for (const FriendRequest& r : store_.requestsFrom(user.id)) {
    if (const auto other = ctx_.accounts.byId(r.toId)) fromMe[toStd(r.toId)] = entryOf(*other, user.id, false);
  }
  return success(Json{{"presence", presence}, {"list", list}, {"requestsToMe", toMe}, {"requestsFromMe", fromMe}});
}

Response UsersService::search(const Request& request, const Account& user) {
  const QString query = request.queryValue(QStringLiteral("query")).trimmed();
  // Queries shorter than two characters return empty maps without touching the store.
  if (query.size() < 2) return success(Json{{"items", Json::object()}, {"presence", Json::object()}});
  Json items = Json::object(), presence = Json::object();
  for (const Account& found : store_.search(query, kSearchLimit)) {
    if (found.id == QLatin1String("1000")) continue;  // the studio account is not a player
    items[toStd(found.id)] = entryOf(found, user.id, true);
    // Presence is added only for results who are friends of the caller, and is still subject to
    // their presence setting.
    if (store_.areFriends(user.id, found.id)) {
      const Json p = presenceOf(found.id);
      if (!p.is_null()) presence[toStd(found.id)] = p;
    }
  }
  return success(Json{{"items", items}, {"presence", presence}});
}

Response UsersService::createRequest(const Json& body, const Account& user) {
  const QString toId = jsonText(body, "toUserId").trimmed();
  const auto other = ctx_.accounts.byId(toId);
  // The studio account id 1000 is refused exactly like an unknown player.
  if (!other || toId == QLatin1String("1000")) return refusal(QStringLiteral("Player not found."));
  std::optional<FriendRequest> pending;
  // The relation decides before privacy. Already friends or already sent answers success without
  // writing anything. An incoming request is turned into a friendship whatever the other player's
  // friend request setting.
  switch (store_.relation(user.id, toId, &pending)) {
    case Relation::self: return refusal(QStringLiteral("You cannot add yourself."));
    case Relation::friends: return success(Json{{"status", "already_friends"}});
    case Relation::outgoing: return success(Json{{"status", "already_sent"}});
    case Relation::incoming:
      // Both asked: they are friends now.
      store_.removeRequest(pending->id);
      store_.addFriendship(user.id, toId, nowMs());
      return success(Json{{"status", "accepted"}});
    case Relation::none: break;
  }
  // Only "everyone" admits a request. Here the two are never friends, so "friends" refuses just as
  // "nobody" does.
  if (store_.privacy(toId).friendRequests != u"everyone") {
    return refusal(QStringLiteral("This player does not accept friend requests."));
  }
  store_.addRequest(user.id, toId, nowMs());
  return success(Json{{"status", "created"}});
}

Response UsersService::answerRequest(const Json& body, const Account& user, bool accept) {
  // A requestId that is not an integer, is unknown, or names a request addressed to someone else
  // gets the same refusal.
  const auto id = integerOf(body, "requestId");
  const auto pending = id ? store_.request(*id) : std::nullopt;
  if (!pending || pending->toId != user.id) return refusal(QStringLiteral("Friend request not found."));
  store_.removeRequest(pending->id);
  // Declining only deletes the request. Accepting also records the friendship with the current
  // time.
  if (accept) store_.addFriendship(user.id, pending->fromId, nowMs());
  return success();
}

Response UsersService::cancelRequest(const Json& body, const Account& user) {
  std::optional<FriendRequest> pending;
  // The lookup is by id first, falling back to the request from the caller to toUserId. The sender
  // check below rejects a request found by id that someone else sent.
  if (const auto id = integerOf(body, "requestId")) pending = store_.request(*id);
  if (!pending) pending = store_.requestBetween(user.id, jsonText(body, "toUserId").trimmed());
  if (!pending || pending->fromId != user.id) return refusal(QStringLiteral("Friend request not found."));
  store_.removeRequest(pending->id);
  return success();
}

Response UsersService::removeFriend(const Json& body, const Account& user) {
  const QString friendId = jsonText(body, "friendUserId").trimmed();
  // Removal is guarded by areFriends, so an empty or unknown friendUserId is refused.
  if (!store_.areFriends(user.id, friendId)) return refusal(QStringLiteral("This player is not your friend."));
  store_.removeFriendship(user.id, friendId);
  return success();
}

Response UsersService::createInvite(const Account& user) {
  // For example, a current time of 1,000,000 ms gives expiresAt 605,800,000.
  const qint64 expiresAt = nowMs() + kInviteLifetimeMs;
  const QString token = store_.createInvite(user.id, expiresAt, kInviteMaxUses);
  // The token is appended unchanged to the site's add-friend address.
  const QString url = ctx_.url(QStringLiteral("/site/friends/add?invite=")) + token;
  return success(Json{{"token", toStd(token)}, {"url", toStd(url)}, {"expiresAt", expiresAt}, {"maxUses", kInviteMaxUses}});
}

Response UsersService::previewInvite(const Request& request) {
  const auto owner = store_.inviteOwner(request.queryValue(QStringLiteral("token")));
  const auto account = owner ? ctx_.accounts.byId(*owner) : std::nullopt;
  // An unknown token and an owner whose account no longer resolves get the same refusal.
  if (!account) return refusal(QStringLiteral("Invite link is invalid or expired."));
  const SocialProfile social = store_.profile(account->id);
  Json profile = Json{{"userId", toStd(account->id)}, {"login", toStd(account->login)},
                      {"realName", toStd(account->realName)}, {"status", toStd(social.status)}};
  profile["avatar"] = imageOf(social.avatarFile, QStringLiteral("/cdn/avatars/") + account->id + QStringLiteral(".png"));
  return success(Json{{"profile", profile}});
}

Response UsersService::redeemInvite(const Json& body, const Account& user) {
  const QString token = jsonText(body, "token").trimmed();
  const auto owner = store_.inviteOwner(token);
  if (!owner) return refusal(QStringLiteral("Invite link is invalid or expired."));
  if (*owner == user.id) return refusal(QStringLiteral("This is your own invite link."));
  // Being friends already answers success before countInviteUse, so such a visit spends no use of
  // the invite.
  if (store_.areFriends(user.id, *owner)) return success(Json{{"status", "already_friends"}});
  // A use is counted before the friendship is written, on every redemption that gets past the
  // checks above.
  store_.countInviteUse(token);
  // The inviter asked for it: the invitation makes them friends at once, as accepting a request does.
  if (auto pending = store_.requestBetween(*owner, user.id)) store_.removeRequest(pending->id);
  // Pending requests in both directions are deleted, so neither side keeps a stale request once
  // they are friends.
  if (auto pending = store_.requestBetween(user.id, *owner)) store_.removeRequest(pending->id);
  store_.addFriendship(user.id, *owner, nowMs());
  return success(Json{{"status", "created"}});
}

Response UsersService::presence(const Account& user) {
  Json items = Json::object();
  for (const auto& entry : store_.friendsOf(user.id)) {
    const Json p = presenceOf(entry.first);
    if (!p.is_null()) items[toStd(entry.first)] = p;
  }
  return success(Json{{"items", items}});
}

// --- Profiles and settings -----------------------------------------------------------------------

Response UsersService::profile(const Request& request, const Account& user) {
  QString id = request.queryValue(QStringLiteral("profileUserId")).trimmed();
  // No profileUserId means the caller's own profile.
  if (id.isEmpty()) id = user.id;
  const auto account = ctx_.accounts.byId(id);
  if (!account) return refusalCode(-1);
  const SocialProfile social = store_.profile(id);
  std::optional<FriendRequest> pending;
  const Relation relation = store_.relation(user.id, id, &pending);
  // A private profile hides status and friends from anyone who is neither the owner nor a friend.
  // Login, real name and pictures stay visible.
  const bool hidden = relation != Relation::self && relation != Relation::friends && store_.privacy(id).privateProfile;
  Json out = Json{{"type", "success"}, {"userId", toStd(id)}, {"login", toStd(account->login)},
                  {"realName", toStd(account->realName)}, {"status", hidden ? "" : toStd(social.status)}};
  out["avatar"] = imageOf(social.avatarFile, QStringLiteral("/cdn/avatars/") + id + QStringLiteral(".png"));
  out["header"] = imageOf(social.headerFile, QString());
  Json friendsOut = Json::object();
  if (!hidden) {
    for (const auto& entry : store_.friendsOf(id)) {
      const auto other = ctx_.accounts.byId(entry.first);
      if (!other) continue;
      const SocialProfile otherSocial = store_.profile(other->id);
      friendsOut[toStd(other->id)] =
          Json{{"userId", toStd(other->id)}, {"login", toStd(other->login)},
               {"avatar", imageOf(otherSocial.avatarFile, QStringLiteral("/cdn/avatars/") + other->id + QStringLiteral(".png"))}};
    }
  }
  out["friends"] = friendsOut;
  // friendsStatus carries the Relation value's integer, so the enum's order is part of the answer.
  Json auth = Json{{"isMyAccount", relation == Relation::self}, {"friendsStatus", int(relation)}};
  if (pending) {
    auth["requestId"] = pending->id;
    auth["addedDate"] = pending->createdAt;
  }
  out["auth"] = auth;
  return Response::json(out);
}

Response UsersService::settingsInfo(const Account& user) {
  const SocialProfile social = store_.profile(user.id);
  Json out = Json{{"type", "success"},       {"login", toStd(user.login)},      {"status", toStd(social.status)},
                  {"realName", toStd(user.realName)}, {"gender", social.gender},       {"birthDay", social.birthDay},
                  {"birthMonth", social.birthMonth},  {"birthYear", social.birthYear}};
  out["avatar"] = imageOf(social.avatarFile, QStringLiteral("/cdn/avatars/") + user.id + QStringLiteral(".png"));
  out["header"] = imageOf(social.headerFile, QString());
  return Response::json(out);
}

Response UsersService::changeSettingsInfo(const Json& body, const Account& user) {
  static const QRegularExpression loginPattern(QStringLiteral("^[A-Za-z0-9_]{3,15}$"));
  const QString login = jsonText(body, "login").trimmed();
  const QString realName = jsonText(body, "realName").trimmed();
  const QString status = jsonText(body, "status").trimmed();
  // Missing or non-numeric fields become -1 so the range checks reject them. A gender of -1 gives
  // genderInvalid, and a -1 date part makes the date invalid.
  const int gender = int(integerOf(body, "gender").value_or(-1));
  const int day = int(integerOf(body, "birthDay").value_or(-1));
  const int month = int(integerOf(body, "birthMonth").value_or(-1));
  const int year = int(integerOf(body, "birthYear").value_or(-1));
  // The checks run in this order, so the first failing field decides the code returned.
  if (!loginPattern.match(login).hasMatch()) return refusalCode(loginInvalid);
  // Keeping one's own login in another letter case skips the taken check.
  if (login.compare(user.login, Qt::CaseInsensitive) != 0 && ctx_.accounts.loginTaken(login)) return refusalCode(loginUsed);
  if (realName.size() > 30) return refusalCode(realNameLong);
  if (status.size() > 150) return refusalCode(statusLong);
  if (gender < 0 || gender > 2) return refusalCode(genderInvalid);
  // All three parts zero means no birth date is given. A partial date such as 0/5/2000, or day 31
  // of month 2, makes an invalid QDate and gives birthInvalid, as does a year more than 120 before
  // the current one.
  const bool noDate = day == 0 && month == 0 && year == 0;
  const QDate date(year, month, day);
  if (!noDate && (!date.isValid() || year > QDate::currentDate().year() || year < QDate::currentDate().year() - 120)) {
    return refusalCode(birthInvalid);
  }
  // The users row and the social profile are written inside one database transaction.
  ctx_.db.transaction([&] {
    ctx_.db.exec(QStringLiteral("UPDATE users SET login = ?, real_name = ? WHERE id = ?"), {login, realName, user.id});
    SocialProfile social = store_.profile(user.id);
    social.status = status;
    social.gender = gender;
    social.birthDay = day;
    social.birthMonth = month;
    social.birthYear = year;
    store_.saveProfile(social);
  });
  return success();
}

Response UsersService::privacy(const Account& user) {
  const PrivacySettings s = store_.privacy(user.id);
  return success(Json{{"privateProfile", s.privateProfile}, {"messages", toStd(s.messages)},
                      {"gameInvites", toStd(s.gameInvites)}, {"groupInvites", toStd(s.groupInvites)},
                      {"friendRequests", toStd(s.friendRequests)}, {"presence", toStd(s.presence)}});
}

Response UsersService::changePrivacy(const Json& body, const Account& user) {
  PrivacySettings s = store_.privacy(user.id);
  // Only true/1 or false/0 change the flag. Any other value, or none, keeps it.
  const QString privateText = jsonText(body, "privateProfile").trimmed().toLower();
  if (privateText == u"true" || privateText == u"1") s.privateProfile = true;
  if (privateText == u"false" || privateText == u"0") s.privateProfile = false;
  s.messages = audience(body, "messages", s.messages);
  s.gameInvites = audience(body, "gameInvites", s.gameInvites);
  s.groupInvites = audience(body, "groupInvites", s.groupInvites);
  s.friendRequests = audience(body, "friendRequests", s.friendRequests);
  s.presence = audience(body, "presence", s.presence);
  store_.savePrivacy(user.id, s);
  // Answers with the settings read back from the store after saving.
  return privacy(user);
}

// --- Pictures ------------------------------------------------------------------------------------

Response UsersService::upload(const Request& request, bool avatar) {
  const auto form = parseUploadForm(request);
  // A body that does not parse as a form is reported as not an image, code 2.
  if (!form) return refusalCode(uploadNotImage);
  const auto account = ctx_.accounts.authenticate(form->fields.value(QStringLiteral("userId")),
                                                  form->fields.value(QStringLiteral("accessToken")));
  if (!account) return refusalCode(uploadSession);
  const auto file = form->files.constFind(QStringLiteral("file"));
  if (file == form->files.constEnd()) return refusalCode(uploadNotImage);
  // Size is checked on the raw bytes before decoding, with separate limits for avatars and
  // headers.
  if (file->data.size() > (avatar ? kAvatarMaxBytes : kHeaderMaxBytes)) return refusalCode(uploadTooLarge);
  QImage picture;
  // Only JPEG data decodes here. A PNG of the right size is still refused as not an image.
  if (!picture.loadFromData(file->data, "JPEG")) return refusalCode(uploadNotImage);
  const QSize expected = avatar ? QSize(512, 512) : QSize(1600, 400);
  // Dimensions must match exactly: 512x512 for an avatar, 1600x400 for a header.
  if (picture.size() != expected) return refusalCode(uploadWrongSize);

  // The millisecond stamp gives each upload its own file, for example uploads/42/avatar-123.jpg,
  // so a changed picture gets a new URL.
  const QString relative = QStringLiteral("uploads/%1/%2-%3.jpg")
                               .arg(account->id, avatar ? QStringLiteral("avatar") : QStringLiteral("header"))
                               .arg(nowMs());
  const QString path = ctx_.paths.media + QLatin1Char('/') + relative;
  QDir().mkpath(QFileInfo(path).absolutePath());
  // QSaveFile writes to a temporary file and replaces the target only on commit, so a short or
  // failed write leaves no partial picture and answers -1.
  QSaveFile out(path);
  if (!out.open(QIODevice::WriteOnly) || out.write(file->data) != file->data.size() || !out.commit()) {
    return refusalCode(-1);
  }
  // Only the chosen picture field is replaced in the profile. The earlier file is not removed
  // here.
  SocialProfile social = store_.profile(account->id);
  (avatar ? social.avatarFile : social.headerFile) = relative;
  store_.saveProfile(social);
  return success();
}

}  // namespace tessora::sandbox
