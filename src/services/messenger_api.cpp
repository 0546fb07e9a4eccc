/*
 * Implements MessengerApi as a set of free coroutines. Each receives a shared pointer to one
 * immutable Shared block holding the configuration, clock, HTTP transport and JSON reader, and the
 * public methods only build the request body and hand that pointer on. Every request takes one
 * path: a POST through postJson, postForMessages or, for the avatar, a multipart send. answerError
 * turns HTTP and parse failures into MessengerApiException, checkedResult turns the service's
 * refusals into exceptions, and the reader reads the remaining object into dialogs or messages.
 * Message lists are parsed on a worker thread.
 */
#include "services/messenger_api.h"

#include "models/catalog_records.h"
#include "services/http_transport.h"
#include "services/json_answer.h"
#include "services/service_endpoints.h"
#include "utils/json_values.h"

#include <QFile>
#include <QtConcurrent/QtConcurrentRun>

#include <QCoroFuture>

#include <variant>

#include <array>

namespace tessora {

// Built once in the constructor and never changed afterwards. Each running request holds its own
// shared pointer to it, so it stays alive until the last request finishes, even when the
// MessengerApi is destroyed first.
struct MessengerApi::Shared {
  Config config;
  Clock* clock;
  http::Transport transport;
  MessengerJsonReader reader;

  QDateTime now() const {
    // Converts the injected clock's time point to a QDateTime through milliseconds since the
    // epoch, so the injected clock alone decides the times given to the reader.
    return QDateTime::fromMSecsSinceEpoch(std::chrono::duration_cast<std::chrono::milliseconds>(
                                              clock->now().time_since_epoch())
                                              .count());
  }
};

namespace {

namespace tv = tolerant;
using Json = nlohmann::ordered_json;
using SharedPtr = std::shared_ptr<const MessengerApi::Shared>;
using E = MessengerApiError;

const QString kService = QStringLiteral("Messenger service");
const QString kRequestFailed = QStringLiteral("Messenger request failed.");
const QString kDialogMissing = QStringLiteral("Dialog was not returned.");
const QString kMessageMissing = QStringLiteral("Message was not returned.");

struct Refusal {
  const char* text;
  MessengerApiError code;
};

// The index of each entry is the refusal code the service sends, 0 to 19, in the same order as the
// matching MessengerApiError values. Inserting or reordering an entry shifts the meaning of every
// code after it.
constexpr std::array<Refusal, 20> kRefusals{{
    {"Session expired. Sign in again.", E::sessionExpired},
    {"You do not have access to this dialog.", E::noAccess},
    {"Message text is empty.", E::emptyText},
    {"Message text is too long.", E::textTooLong},
    {"Dialog was not found.", E::dialogNotFound},
    {"Messenger server error.", E::serverError},
    {"Message was not found.", E::messageNotFound},
    {"You can edit or delete only your own messages.", E::notOwnMessage},
    {"Message was already deleted.", E::alreadyDeleted},
    {"Only friends can be added to a conference.", E::onlyFriends},
    {"Select at least one friend.", E::noFriendsSelected},
    {"You do not have permission for this action.", E::noPermission},
    {"Conference title must contain 1-120 characters.", E::badGroupTitle},
    {"Conference description must be 500 characters or shorter.", E::badGroupDescription},
    {"Conference avatar does not match requirements.", E::badGroupAvatar},
    {"Conference member limit has been reached.", E::memberLimit},
    {"The conference owner cannot be removed.", E::ownerCannotBeRemoved},
    {"Conference must keep at least two members.", E::tooFewMembers},
    {"The user has blocked this action in privacy settings.", E::blockedByPrivacy},
    {"Limit reached: no more than 50 messages per 5 minutes.", E::rateLimited},
}};

MessengerApiException refusalOf(std::optional<qint64> code) {
  // An absent, negative or too-large code falls back to the generic failure. For example, code 14
  // selects the avatar refusal with badGroupAvatar, while code 20 or -1 gives requestFailed.
  if (code && *code >= 0 && *code < qint64(kRefusals.size())) {
    const Refusal& refusal = kRefusals[size_t(*code)];
    return MessengerApiException(QString::fromUtf8(refusal.text), refusal.code);
  }
  return MessengerApiException(kRequestFailed, E::requestFailed);
}

const http::AnswerErrorMapper& answerError() {
  // One mapper is created on first use and shared by every request. It turns each kind of answer
  // failure into the exception the caller receives.
  static const http::AnswerErrorMapper mapper = [](const http::AnswerFailure& failure) {
    switch (failure.problem) {
      case http::AnswerProblem::transport:
        // The transport's detail is passed through as the message text.
        return std::make_exception_ptr(MessengerApiException(failure.detail, E::unavailable));
      case http::AnswerProblem::status:
        return std::make_exception_ptr(MessengerApiException(
            QStringLiteral("Messenger service returned HTTP %1.").arg(failure.status), E::httpStatus));
      case http::AnswerProblem::invalidUtf8:
      case http::AnswerProblem::malformed:
        return std::make_exception_ptr(MessengerApiException(failure.detail, E::invalidAnswer));
      // Oversized, too deeply nested and non-object answers have no case of their own, and end at
      // the generic invalid-JSON text below.
      case http::AnswerProblem::tooLarge:
      case http::AnswerProblem::tooDeep:
      case http::AnswerProblem::notObject:
        break;
    }
    return std::make_exception_ptr(
        MessengerApiException(QStringLiteral("Messenger service returned invalid JSON."), E::invalidAnswer));
  };
  return mapper;
}

http::TimeLimits requestLimits() { return http::TimeLimits::uniform(MessengerApi::kRequestTimeout); }

Json bodyFor(const LauncherUser& user) {
  // Every JSON body begins with these two fields, and each operation adds its own keys to the
  // returned object.
  return Json{{"userId", user.userId().toStdString()}, {"accessToken", user.accessToken().toStdString()}};
}

Json idList(const QStringList& ids) {
  Json list = Json::array();
  for (const QString& id : ids) list.push_back(id.toStdString());
  return list;
}

// A "type" of "error" is a numbered refusal, "error_message" a refusal in words; anything else is
// the result.
Json checkedResult(Json answer) {
  // A missing or non-text type reads as an empty string, and the answer then passes through as the
  // result.
  const QString type = tv::scalarTextOf(tv::field(answer, "type")).value_or(QString());
  // The refusal code is read through the keys error and message and looked up in kRefusals. An
  // unreadable code gives requestFailed.
  if (type == u"error") throw refusalOf(tv::intOf(answer, {"error", "message"}));
  if (type == u"error_message") {
    // The service's own words become the message when present; otherwise the generic failure text
    // is used.
    throw MessengerApiException(tv::scalarTextOf(answer, {"error", "message"}).value_or(kRequestFailed), E::requestFailed);
  }
  return answer;
}

QCoro::Task<Json> postJson(SharedPtr d, QString path, Json body) {
  const QUrl url = http::joinPath(d->config.baseUri, path);
  // The parameters are taken by value so that they live in the coroutine frame across the
  // suspension. The answer must be a JSON object before refusals are checked.
  Json answer = co_await http::jsonObjectAnswer(d->transport.postJson(url, std::move(body), requestLimits()), answerError());
  co_return checkedResult(std::move(answer));
}

MessengerDialog requiredDialog(const SharedPtr& d, const Json& answer, const QString& missing) {
  auto dialog = d->reader.dialogFromJson(tv::field(answer, "dialog"));
  // A missing or unreadable dialog becomes recordMissing with the caller's text, so a dialog
  // operation yields either a dialog or an exception.
  if (!dialog) throw MessengerApiException(missing, E::recordMissing);
  return std::move(*dialog);
}

// `now`: the time taken when the request was sent (the clock is not touched once an answer may
// arrive after its owner is gone).
MessengerApi::MessageAnswer messageAnswer(const SharedPtr& d, const Json& answer, const QString& missing,
                                          bool wholeAnswerMayBeTheMessage, const QDateTime& now) {
  auto message = d->reader.messageFromJson(tv::field(answer, "message"), now);
  // Only pinning passes true here. When the answer has no usable message field, the whole answer
  // object is tried as the message itself.
  if (!message && wholeAnswerMayBeTheMessage) message = d->reader.messageFromJson(answer, now);
  if (!message) throw MessengerApiException(missing, E::recordMissing);
  // The dialog is optional, and its absence does not fail the operation.
  return {std::move(*message), d->reader.dialogFromJson(tv::field(answer, "dialog"))};
}

// A dialog's messages can come by the thousand: the answer is read on a worker thread, so the
// interface does not stall while it is parsed.
QCoro::Task<MessengerSnapshot> postForMessages(SharedPtr d, QString path, Json body, const char* hasMoreField,
                                               bool withDialogs) {
  // Taken before the request, so the time given to the reader does not depend on when the answer
  // arrives, and the clock is not used after suspension.
  const QDateTime now = d->now();
  const QUrl url = http::joinPath(d->config.baseUri, path);
  // Only the raw response is awaited here. Turning it into JSON is left to the worker thread.
  http::Response response =
      co_await http::receivedAnswer(d->transport.postJson(url, std::move(body), requestLimits()), answerError());
  using Outcome = std::variant<MessengerSnapshot, std::exception_ptr>;
  // The lambda captures copies of the response and the reader plus plain values, so the worker
  // thread touches nothing in Shared. Any exception, including a refusal from checkedResult, is
  // caught and carried back as an exception_ptr inside the variant.
  const auto read = [response = std::move(response), reader = d->reader, now, hasMoreField, withDialogs]() -> Outcome {
    try {
      const Json answer = checkedResult(http::jsonObjectOf(response, answerError()));
      MessengerSnapshot snapshot;
      if (withDialogs) snapshot.dialogs = reader.dialogsFrom(tv::field(answer, "dialogs"));
      snapshot.messages = reader.messagesFrom(tv::field(answer, "messages"), now);
      // The name of the has-more field differs by endpoint. A missing or non-boolean value is
      // taken as false.
      snapshot.hasMore = tv::boolOf(tv::field(answer, hasMoreField)).value_or(false);
      return snapshot;
    } catch (...) {
      return std::current_exception();
    }
  };
  Outcome outcome = co_await QtConcurrent::run(read);
  // The coroutine resumes once the worker has finished. A caught exception is rethrown here, on
  // the awaiting side, so the caller sees it as if it had been thrown directly.
  if (auto* error = std::get_if<std::exception_ptr>(&outcome)) std::rethrow_exception(*error);
  co_return std::get<MessengerSnapshot>(std::move(outcome));
}

QCoro::Task<MessengerSnapshot> fetchMessengerRun(SharedPtr d, qint64 dialogId, LauncherUser user) {
  // Not a coroutine itself: the body is built at the call, and the returned task is
  // postForMessages, which here also reads dialogs.
  Json body = bodyFor(user);
  body["dialogId"] = dialogId;
  body["messagesLimit"] = MessengerApi::kMessagesPageSize;
  return postForMessages(std::move(d), QStringLiteral("/messenger"), std::move(body), "messagesHasMore", true);
}

QCoro::Task<MessengerSnapshot> fetchPageRun(SharedPtr d, QString beforeMessageId, qint64 dialogId, LauncherUser user) {
  Json body = bodyFor(user);
  body["dialogId"] = dialogId;
  body["beforeMessageId"] = beforeMessageId.toStdString();
  // Pages use a different endpoint, whose size key is limit rather than messagesLimit and whose
  // has-more flag is hasMore. Dialogs are not read.
  body["limit"] = MessengerApi::kMessagesPageSize;
  return postForMessages(std::move(d), QStringLiteral("/message/list"), std::move(body), "hasMore", false);
}

QCoro::Task<std::optional<MessengerDialog>> markReadRun(SharedPtr d, qint64 dialogId, LauncherUser user) {
  Json body = bodyFor(user);
  body["dialogId"] = dialogId;
  const Json answer = co_await postJson(d, QStringLiteral("/dialog/read"), std::move(body));
  // Unlike the other dialog operations, a missing dialog is not an error here and gives an empty
  // optional.
  co_return d->reader.dialogFromJson(tv::field(answer, "dialog"));
}

// An operation whose answer is a dialog.
QCoro::Task<MessengerDialog> dialogRun(SharedPtr d, QString path, Json body, QString missing) {
  const Json answer = co_await postJson(d, path, std::move(body));
  co_return requiredDialog(d, answer, missing);
}

// An operation whose answer is a message and possibly its dialog.
QCoro::Task<MessengerApi::MessageAnswer> messageRun(SharedPtr d, QString path, Json body, QString missing,
                                                    bool wholeAnswerMayBeTheMessage) {
  // Read before sending, for the same reason as in postForMessages.
  const QDateTime now = d->now();
  const Json answer = co_await postJson(d, path, std::move(body));
  co_return messageAnswer(d, answer, missing, wholeAnswerMayBeTheMessage, now);
}

QByteArray multipartField(const QByteArray& boundary, const QByteArray& name, const QByteArray& value) {
  // Each part is the boundary line, a form-data header naming the field, a blank line, the value
  // and a closing CRLF. For example, name userId with value 42 gives "--" plus the boundary, the
  // Content-Disposition line for "userId", an empty line, then 42.
  return "--" + boundary + "\r\nContent-Disposition: form-data; name=\"" + name + "\"\r\n\r\n" + value + "\r\n";
}

QCoro::Task<MessengerDialog> uploadAvatarRun(SharedPtr d, qint64 dialogId, QString filePath, LauncherUser user) {
  QFile file(filePath);
  // A file that cannot be opened, or whose reported size exceeds kMaxAvatarBytes (8388608 bytes),
  // is refused locally with the service's own avatar refusal text, before any request is sent.
  if (!file.open(QIODevice::ReadOnly) || file.size() > MessengerApi::kMaxAvatarBytes) {
    throw MessengerApiException(refusalOf(14).message(), E::badGroupAvatar);
  }
  // Reading one byte past the limit detects a file that grew after the size check: up to 8388609
  // bytes are read, and more than 8388608 is refused. Read errors and an empty file are refused
  // too.
  const QByteArray bytes = file.read(MessengerApi::kMaxAvatarBytes + 1);
  if (file.error() != QFileDevice::NoError || bytes.isEmpty() || bytes.size() > MessengerApi::kMaxAvatarBytes) {
    throw MessengerApiException(refusalOf(14).message(), E::badGroupAvatar);
  }
  // The boundary includes the clock's current time in microseconds, so boundaries vary between
  // requests.
  const QByteArray boundary = "----tessora-launcher-" + QByteArray::number(microsecondsSinceEpoch(d->clock->now()));
  QByteArray body = multipartField(boundary, "userId", user.userId().toUtf8()) +
                    multipartField(boundary, "accessToken", user.accessToken().toUtf8()) +
                    multipartField(boundary, "dialogId", QByteArray::number(dialogId));
  // The file part is always labelled group-avatar.jpg with type image/jpeg, whatever the file's
  // own name is.
  body += "--" + boundary +
          "\r\nContent-Disposition: form-data; name=\"file\"; filename=\"group-avatar.jpg\"\r\n"
          "Content-Type: image/jpeg\r\n\r\n";
  body += bytes;
  // The closing boundary carries two trailing hyphens, which end the form.
  body += "\r\n--" + boundary + "--\r\n";

  http::Request request;
  request.url = http::joinPath(d->config.baseUri, QStringLiteral("/dialog/group/avatar/upload"));
  request.method = "POST";
  request.body = std::move(body);
  request.contentType = "multipart/form-data; boundary=" + boundary;
  request.announceLength = false;
  request.limits = requestLimits();
  request.maxBodyBytes = http::kMaxJsonAnswerBytes;
  Json answer = co_await http::jsonObjectAnswer(d->transport.send(std::move(request)), answerError());
  // This path bypasses postJson, so refusals are checked here explicitly before the dialog is
  // required.
  co_return requiredDialog(d, checkedResult(std::move(answer)), kDialogMissing);
}

}  // namespace

MessengerApi::Config MessengerApi::Config::forBuild() {
  const ServiceEndpoints& endpoints = ServiceEndpoints::current();
  return {.baseUri = endpoints.messengerBaseUri, .webSocketUri = endpoints.messengerWebSocketUri};
}

MessengerApi::MessengerApi(Config config, Clock& clock, QNetworkAccessManager* network) {
  MessengerJsonReader reader(config.baseUri);
  // The reader is built from config.baseUri before config is moved into Shared. Reversing these
  // steps would build it from a moved-from URL.
  d_ = std::make_shared<const Shared>(Shared{std::move(config), &clock, http::Transport(network), std::move(reader)});
}

MessengerApi::~MessengerApi() = default;

const MessengerApi::Config& MessengerApi::config() const { return d_->config; }

const MessengerJsonReader& MessengerApi::reader() const { return d_->reader; }

// Uses the same table as the exceptions, so the text matches what an exception carries for the
// same code.
QString MessengerApi::refusalText(std::optional<qint64> code) { return refusalOf(code).message(); }

QCoro::Task<MessengerSnapshot> MessengerApi::fetchMessenger(qint64 dialogId, LauncherUser user) const {
  // Passing a copy of d_ keeps Shared alive for the whole request, independently of this object.
  return fetchMessengerRun(d_, dialogId, std::move(user));
}

QCoro::Task<MessengerSnapshot> MessengerApi::fetchMessagesPage(QString beforeMessageId, qint64 dialogId,
                                                               LauncherUser user) const {
  return fetchPageRun(d_, std::move(beforeMessageId), dialogId, std::move(user));
}

QCoro::Task<std::optional<MessengerDialog>> MessengerApi::markDialogRead(qint64 dialogId, LauncherUser user) const {
  return markReadRun(d_, dialogId, std::move(user));
}

QCoro::Task<MessengerDialog> MessengerApi::getDialogByUserId(LauncherUser user, QString userId2) const {
  Json body = bodyFor(user);
  // The other user's id goes in as userId2, next to the signed-in user's own userId.
  body["userId2"] = userId2.toStdString();
  return dialogRun(d_, QStringLiteral("/message/getDialogId/byUserId2"), std::move(body), kDialogMissing);
}

QCoro::Task<MessengerDialog> MessengerApi::openOfficialDialog(QString language, LauncherUser user) const {
  Json body = bodyFor(user);
  body["language"] = language.toStdString();
  return dialogRun(d_, QStringLiteral("/official/dialog"), std::move(body), QStringLiteral("Official dialog was not returned."));
}

QCoro::Task<MessengerApi::MessageAnswer> MessengerApi::sendMessage(QString clientMessageId, qint64 dialogId, QString text,
                                                                   LauncherUser user) const {
  Json body = bodyFor(user);
  body["text"] = text.toStdString();
  body["dialogId"] = dialogId;
  body["clientMessageId"] = clientMessageId.toStdString();
  // false: an answer to a send must carry its message in the message field.
  return messageRun(d_, QStringLiteral("/message/send"), std::move(body), kMessageMissing, false);
}

QCoro::Task<MessengerApi::MessageAnswer> MessengerApi::editMessage(QString messageId, QString text, LauncherUser user) const {
  Json body = bodyFor(user);
  body["messageId"] = messageId.toStdString();
  body["text"] = text.toStdString();
  return messageRun(d_, QStringLiteral("/message/edit"), std::move(body), kMessageMissing, false);
}

QCoro::Task<MessengerApi::MessageAnswer> MessengerApi::deleteMessage(QString messageId, LauncherUser user) const {
  Json body = bodyFor(user);
  body["messageId"] = messageId.toStdString();
  return messageRun(d_, QStringLiteral("/message/delete"), std::move(body), kMessageMissing, false);
}

QCoro::Task<MessengerApi::MessageAnswer> MessengerApi::pinMessage(QString messageId, bool pinned, LauncherUser user) const {
  Json body = bodyFor(user);
  body["messageId"] = messageId.toStdString();
  body["pinned"] = pinned;
  // The only operation that accepts the whole answer as the message.
  return messageRun(d_, QStringLiteral("/message/pin"), std::move(body), kMessageMissing, true);
}

QCoro::Task<MessengerApi::MessageAnswer> MessengerApi::sendGameInvite(QString clientMessageId, qint64 dialogId,
                                                                      LauncherGame game, LauncherGameServer server,
                                                                      LauncherUser user) const {
  Json body = bodyFor(user);
  body["dialogId"] = dialogId;
  body["gameId"] = game.id().toStdString();
  body["serverId"] = server.id().toStdString();
  body["instance"] = server.instance();
  body["requestId"] = server.requestId().toStdString();
  body["clientMessageId"] = clientMessageId.toStdString();
  return messageRun(d_, QStringLiteral("/message/game-invite/send"), std::move(body),
                    QStringLiteral("Game invite was not returned."), false);
}

QCoro::Task<MessengerDialog> MessengerApi::createGroupDialog(QStringList memberIds, QString title, LauncherUser user) const {
  Json body = bodyFor(user);
  // The title is trimmed before sending. Its length is not checked here, so a bad title comes back
  // as the service's badGroupTitle refusal.
  body["title"] = title.trimmed().toStdString();
  body["memberIds"] = idList(memberIds);
  return dialogRun(d_, QStringLiteral("/dialog/group/create"), std::move(body), kDialogMissing);
}

QCoro::Task<MessengerDialog> MessengerApi::updateGroupDialog(QString description, qint64 dialogId, QString title,
                                                             LauncherUser user) const {
  Json body = bodyFor(user);
  body["dialogId"] = dialogId;
  body["title"] = title.trimmed().toStdString();
  // The title and the description are both trimmed, so a whitespace-only description is sent as an
  // empty string.
  body["description"] = description.trimmed().toStdString();
  return dialogRun(d_, QStringLiteral("/dialog/group/update"), std::move(body), kDialogMissing);
}

QCoro::Task<MessengerDialog> MessengerApi::addGroupMembers(qint64 dialogId, QStringList memberIds, LauncherUser user) const {
  Json body = bodyFor(user);
  body["dialogId"] = dialogId;
  body["memberIds"] = idList(memberIds);
  return dialogRun(d_, QStringLiteral("/dialog/group/members/add"), std::move(body), kDialogMissing);
}

QCoro::Task<MessengerDialog> MessengerApi::removeGroupMembers(qint64 dialogId, QStringList memberIds,
                                                              LauncherUser user) const {
  Json body = bodyFor(user);
  body["dialogId"] = dialogId;
  body["memberIds"] = idList(memberIds);
  return dialogRun(d_, QStringLiteral("/dialog/group/members/remove"), std::move(body), kDialogMissing);
}

QCoro::Task<MessengerDialog> MessengerApi::updateGroupAdmins(QStringList adminIds, qint64 dialogId, LauncherUser user) const {
  Json body = bodyFor(user);
  body["dialogId"] = dialogId;
  body["adminIds"] = idList(adminIds);
  return dialogRun(d_, QStringLiteral("/dialog/group/admins/update"), std::move(body), kDialogMissing);
}

QCoro::Task<MessengerDialog> MessengerApi::uploadGroupAvatar(qint64 dialogId, QString filePath, LauncherUser user) const {
  return uploadAvatarRun(d_, dialogId, std::move(filePath), std::move(user));
}

}  // namespace tessora
