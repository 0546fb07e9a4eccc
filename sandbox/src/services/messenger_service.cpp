/*
 * Handles the messenger requests: a GET for a group avatar, a multipart avatar upload, and JSON
 * POSTs authenticated from their body fields. route maps each path to a MessengerStore call and
 * then builds the answer with messageAnswer or dialogAnswer. Those helpers also push events to
 * members through the hub, with each dialog rendered for its recipient. A MessengerRefusal thrown
 * during handling becomes an error answer carrying its code, and a path route does not know falls
 * through as unhandled. MessengerControlService exposes the hub's connection list and drop to
 * tests.
 */
#include "services/messenger_service.h"

#include "http/multipart_form.h"

#include <QBuffer>
#include <QImage>
#include <QImageReader>

namespace tessora::sandbox {

namespace {

namespace err = messenger_error;

// Upload limits: 5 MiB for the file and 4096 pixels for either side of the image.
constexpr qint64 kMaxAvatarBytes = 5 * 1024 * 1024;
constexpr int kMaxAvatarSide = 4096;

Response refusal(int code) { return Response::json(Json{{"type", "error"}, {"error", code}}); }

// The trimmed text is parsed as a 64-bit integer. A missing key or text that is not a number gives
// 0.
qint64 idOf(const Json& body, const char* key) { return jsonText(body, key).trimmed().toLongLong(); }

// String and integer entries are both kept as strings, and other entries are skipped. A missing or
// non-array value gives an empty list.
QStringList idsOf(const Json& body, const char* key) {
  QStringList ids;
  if (!body.contains(key) || !body[key].is_array()) return ids;
  for (const Json& value : body[key]) {
    if (value.is_string()) ids << fromStd(value.get<std::string>());
    else if (value.is_number_integer()) ids << QString::number(value.get<qint64>());
  }
  return ids;
}

// A JSON boolean is used directly. Otherwise the text "true", "1" or "yes", in any case, counts as
// true, and anything else, including a missing key, counts as false.
bool boolOf(const Json& body, const char* key) {
  if (!body.contains(key)) return false;
  const Json& value = body[key];
  if (value.is_boolean()) return value.get<bool>();
  const QString text = jsonText(body, key).trimmed().toLower();
  return text == QLatin1String("true") || text == QLatin1String("1") || text == QLatin1String("yes");
}

}  // namespace

std::optional<Response> MessengerService::handle(const Request& request) {
  const QString& p = request.path;
  if (request.isGet() && p.startsWith(QLatin1String("/avatars/"))) {
    // mid(9) drops "/avatars/", and the text before the first dot is the dialog id. For example,
    // "/avatars/42.jpg" gives 42. The extension is not checked.
    const qint64 dialogId = p.mid(9).section(QLatin1Char('.'), 0, 0).toLongLong();
    const auto file = store_.groupAvatarFile(dialogId);
    // An avatar path with no stored avatar answers 404 here rather than falling through.
    if (!file) return Response::notFound();
    return Response::file(*file, "image/jpeg");
  }
  // Every other messenger path must be a POST.
  if (!request.isPost()) return std::nullopt;
  try {
    // The upload is checked before the JSON parse because its body is a multipart form.
    if (p == QLatin1String("/dialog/group/avatar/upload")) return uploadAvatar(request);
    const auto body = request.jsonObject();
    // A body that is not a JSON object is refused with the same code as a failed login.
    if (!body) return refusal(err::kSessionExpired);
    const auto user = ctx_.accounts.authenticate(jsonText(*body, "userId"), jsonText(*body, "accessToken"));
    if (!user) return refusal(err::kSessionExpired);
    Response response = route(p, *body, *user);
    // route answers 404 only for unknown paths, and those are reported as not handled by this
    // service.
    if (response.status == 404) return std::nullopt;
    return response;
  } catch (const MessengerRefusal& refused) {
    // A refusal thrown during routing becomes {"type":"error","error":code}.
    return refusal(refused.code);
  }
}

Response MessengerService::route(const QString& p, const Json& body, const Account& user) {
  const QString& me = user.id;
  // Returns every dialog of the user. When dialogId is positive, it also returns the latest page
  // of that dialog's messages, after checking membership, with messagesLimit defaulting to 50.
  if (p == QLatin1String("/messenger")) {
    Json out{{"type", "success"}};
    Json dialogs = Json::array();
    for (qint64 id : store_.dialogIdsOf(me)) dialogs.push_back(store_.dialogJson(id, me));
    out["dialogs"] = std::move(dialogs);
    const qint64 dialogId = idOf(body, "dialogId");
    if (dialogId > 0) {
      store_.requireMember(dialogId, me);
      bool hasMore = false;
      const int limit = int(body.contains("messagesLimit") ? idOf(body, "messagesLimit") : 50);
      out["messages"] = store_.messagesPage(dialogId, 0, limit, &hasMore);
      out["messagesHasMore"] = hasMore;
    } else {
      out["messages"] = Json::array();
    }
    return Response::json(out);
  }
  if (p == QLatin1String("/message/list")) {
    const qint64 dialogId = idOf(body, "dialogId");
    store_.requireMember(dialogId, me);
    bool hasMore = false;
    const int limit = int(body.contains("limit") ? idOf(body, "limit") : 50);
    Json messages = store_.messagesPage(dialogId, idOf(body, "beforeMessageId"), limit, &hasMore);
    return Response::json(Json{{"type", "success"}, {"messages", std::move(messages)}, {"hasMore", hasMore}});
  }
  // The answer carries the dialog as it reads after marking it read.
  if (p == QLatin1String("/dialog/read")) {
    const qint64 dialogId = idOf(body, "dialogId");
    store_.markRead(dialogId, me);
    return Response::json(Json{{"type", "success"}, {"dialog", store_.dialogJson(dialogId, me)}});
  }
  if (p == QLatin1String("/message/getDialogId/byUserId2")) {
    const qint64 dialogId = store_.directDialog(me, jsonText(body, "userId2"));
    return Response::json(Json{{"type", "success"}, {"dialog", store_.dialogJson(dialogId, me)}});
  }
  if (p == QLatin1String("/official/dialog")) {
    const qint64 dialogId = store_.officialDialog(me, jsonText(body, "language"));
    return Response::json(Json{{"type", "success"}, {"dialog", store_.dialogJson(dialogId, me)}});
  }
  // The sender's id comes from the authenticated account, not from the body.
  if (p == QLatin1String("/message/send")) {
    const qint64 id = store_.sendMessage(idOf(body, "dialogId"), me, jsonText(body, "text"), jsonText(body, "clientMessageId"));
    return messageAnswer(id, me, "message/notify");
  }
  if (p == QLatin1String("/message/game-invite/send")) {
    const qint64 id = store_.sendGameInvite(idOf(body, "dialogId"), me, jsonText(body, "gameId"), jsonText(body, "serverId"),
                                            idOf(body, "instance"), jsonText(body, "requestId"),
                                            jsonText(body, "clientMessageId"));
    return messageAnswer(id, me, "message/notify");
  }
  if (p == QLatin1String("/message/edit")) {
    return messageAnswer(store_.editMessage(jsonText(body, "messageId"), me, jsonText(body, "text")), me, "message/edited");
  }
  if (p == QLatin1String("/message/delete")) {
    return messageAnswer(store_.deleteMessage(jsonText(body, "messageId"), me), me, "message/deleted");
  }
  // A missing or false "pinned" unpins the message and publishes message/unpinned.
  if (p == QLatin1String("/message/pin")) {
    const bool pinned = boolOf(body, "pinned");
    return messageAnswer(store_.pinMessage(jsonText(body, "messageId"), me, pinned), me,
                         pinned ? "message/pinned" : "message/unpinned");
  }
  if (p == QLatin1String("/dialog/group/create")) {
    const qint64 id = store_.createGroup(me, jsonText(body, "title"), idsOf(body, "memberIds"));
    return dialogAnswer(id, me, "dialog/created");
  }
  if (p == QLatin1String("/dialog/group/update")) {
    const qint64 id = idOf(body, "dialogId");
    store_.updateGroup(id, me, jsonText(body, "title"), jsonText(body, "description"));
    return dialogAnswer(id, me, "dialog/updated");
  }
  // Newly added members get dialog/created. dialogAnswer then sends dialog/updated to every member
  // except the caller, so new members receive both events.
  if (p == QLatin1String("/dialog/group/members/add")) {
    const qint64 id = idOf(body, "dialogId");
    const QStringList before = store_.memberIds(id);
    store_.addMembers(id, me, idsOf(body, "memberIds"));
    QStringList added = store_.memberIds(id);
    // Removing the old members from the new list leaves only the ids this call added.
    for (const QString& member : before) added.removeAll(member);
    publishDialog(id, added, "dialog/created");
    return dialogAnswer(id, me, "dialog/updated");
  }
  if (p == QLatin1String("/dialog/group/members/remove")) {
    const qint64 id = idOf(body, "dialogId");
    const QStringList before = store_.memberIds(id);
    store_.removeMembers(id, me, idsOf(body, "memberIds"));
    // Removing the remaining members from the old list leaves only the ids this call removed. They
    // get dialog/removed, and dialogAnswer then reaches only the members who are left.
    QStringList removed = before;
    for (const QString& member : store_.memberIds(id)) removed.removeAll(member);
    hub_.publish(removed, Json{{"type", "dialog/removed"}, {"dialogId", id}});
    return dialogAnswer(id, me, "dialog/updated");
  }
  if (p == QLatin1String("/dialog/group/admins/update")) {
    const qint64 id = idOf(body, "dialogId");
    store_.updateAdmins(id, me, idsOf(body, "adminIds"));
    return dialogAnswer(id, me, "dialog/updated");
  }
  return Response::notFound();
}

// Authenticates from the form fields and limits the file's bytes and dimensions. The picture is
// decoded and then re-encoded as JPEG at quality 88 whatever its input format, which matches the
// image/jpeg type the avatar GET serves. A dialogId that does not parse reaches the store as 0.
Response MessengerService::uploadAvatar(const Request& request) {
  const auto form = MultipartForm::parse(request.header("content-type"), request.body);
  if (!form) return refusal(err::kBadGroupAvatar);
  const auto user = ctx_.accounts.authenticate(form->field(QStringLiteral("userId")), form->field(QStringLiteral("accessToken")));
  if (!user) return refusal(err::kSessionExpired);
  const qint64 dialogId = form->field(QStringLiteral("dialogId")).trimmed().toLongLong();
  const MultipartPart* file = form->part(QStringLiteral("file"));
  // A missing, empty or oversized file part is refused before any decoding.
  if (!file || file->data.isEmpty() || file->data.size() > kMaxAvatarBytes) return refusal(err::kBadGroupAvatar);
  QBuffer buffer;
  buffer.setData(file->data);
  QImageReader reader(&buffer);
  // The dimensions are read before the full decode, so an image too large in pixels is refused
  // without being decoded.
  const QSize size = reader.size();
  if (!size.isValid() || size.width() > kMaxAvatarSide || size.height() > kMaxAvatarSide) return refusal(err::kBadGroupAvatar);
  const QImage image = reader.read();
  if (image.isNull()) return refusal(err::kBadGroupAvatar);
  QByteArray jpeg;
  QBuffer out(&jpeg);
  out.open(QIODevice::WriteOnly);
  image.save(&out, "JPEG", 88);
  store_.setGroupAvatar(dialogId, user->id, jpeg);
  return dialogAnswer(dialogId, user->id, "dialog/updated");
}

Response MessengerService::messageAnswer(qint64 messageId, const QString& userId, const char* eventType) {
  // A message with no dialog falls back to dialog 0.
  const qint64 dialogId = store_.dialogOfMessage(messageId).value_or(0);
  const Json message = store_.messageJson(messageId);
  const QStringList members = store_.memberIds(dialogId);
  // Only message/notify is treated as a new message. For every other event type the sender stays
  // among the recipients.
  const bool isNew = QLatin1String(eventType) == QLatin1String("message/notify");
  QStringList others = members;
  // For a new message the sender is taken out of the notify list and gets message/my on their own
  // connections instead.
  if (isNew) others.removeAll(userId);
  hub_.publish(others, [&](const QString& recipient) {
    return Json{{"type", eventType}, {"message", message}, {"dialog", store_.dialogJson(dialogId, recipient)}};
  });
  if (isNew) {
    hub_.publish({userId}, Json{{"type", "message/my"}, {"message", message}, {"dialog", store_.dialogJson(dialogId, userId)}});
  }
  return Response::json(Json{{"type", "success"}, {"message", message}, {"dialog", store_.dialogJson(dialogId, userId)}});
}

void MessengerService::publishDialog(qint64 dialogId, const QStringList& userIds, const char* eventType) {
  hub_.publish(userIds, [&](const QString& recipient) {
    return Json{{"type", eventType}, {"dialog", store_.dialogJson(dialogId, recipient)}};
  });
}

// Publishes the event to every member except the caller, each with the dialog as that member sees
// it, and answers the caller with their own view of the dialog.
Response MessengerService::dialogAnswer(qint64 dialogId, const QString& userId, const char* eventType) {
  QStringList others = store_.memberIds(dialogId);
  others.removeAll(userId);
  publishDialog(dialogId, others, eventType);
  return Response::json(Json{{"type", "success"}, {"dialog", store_.dialogJson(dialogId, userId)}});
}

std::optional<Response> MessengerControlService::handle(const Request& request) {
  if (request.isGet() && request.path == QLatin1String("/sockets")) return Response::json(hub_.connections());
  if (request.isPost() && request.path == QLatin1String("/drop")) {
    // A missing or non-object body counts as {}. An empty userId then drops every connection.
    const Json body = request.jsonObject().value_or(Json::object());
    return Response::json(Json{{"dropped", hub_.drop(jsonText(body, "userId").trimmed())}});
  }
  return std::nullopt;
}

}  // namespace tessora::sandbox
