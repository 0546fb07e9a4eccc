/*
 * Owns every websocket the HTTP server hands over and maps it to its user id. The id stays empty
 * until the socket's auth frame succeeds. A socket enters through adopt, is bound to a user in
 * onFrame, and receives events through publish, which selects sockets by that user id. A socket
 * leaves through forget when it disconnects, through drop, or in the destructor, and each of these
 * disconnects the hub's handlers before the socket is freed.
 */
#include "services/messenger_hub.h"

#include "http/sandbox_log.h"

#include <QWebSocket>

namespace tessora::sandbox {

MessengerHub::MessengerHub(SandboxContext& context, QObject* parent) : QObject(parent), ctx_(context) {}

// The keys are copied and the map is cleared before the sockets are deleted. Disconnecting first
// keeps the abort's disconnected signal from reaching the hub while it is being destroyed. The
// sockets are deleted at once because the hub will not outlive this call.
MessengerHub::~MessengerHub() {
  const auto sockets = sockets_.keys();
  sockets_.clear();
  for (QWebSocket* socket : sockets) {
    socket->disconnect(this);
    socket->abort();
    delete socket;
  }
}

void MessengerHub::adopt(std::unique_ptr<QWebSocket> owned) {
  // From here the hub owns the raw pointer until forget, drop or the destructor releases it.
  QWebSocket* socket = owned.release();
  if (socket->requestUrl().path() != QLatin1String(kPath)) {
    logLine(QStringLiteral("WS ") + socket->requestUrl().path() + QStringLiteral(" refused (no such socket)"));
    socket->close(QWebSocketProtocol::CloseCodePolicyViolated);
    socket->deleteLater();
    return;
  }
  // A new connection counts as unauthenticated until onFrame binds it to a user.
  sockets_.insert(socket, QString());
  connect(socket, &QWebSocket::textMessageReceived, this, [this, socket](const QString& frame) { onFrame(socket, frame); });
  // The socket is removed and freed when the peer goes away.
  connect(socket, &QWebSocket::disconnected, this, [this, socket] { forget(socket); });
}

void MessengerHub::forget(QWebSocket* socket) {
  // The guard ignores sockets that drop or the destructor has already taken out.
  if (!sockets_.contains(socket)) return;
  const QString user = sockets_.take(socket);
  if (!user.isEmpty()) logLine(QStringLiteral("WS ") + QString::fromLatin1(kPath) + QStringLiteral(" closed for user ") + user);
  socket->disconnect(this);
  // deleteLater is used because forget runs inside the socket's own disconnected signal.
  socket->deleteLater();
}

void MessengerHub::onFrame(QWebSocket* socket, const QString& frame) {
  const Json event = parseJsonOr(frame, Json());
  // Frames that are not JSON objects of type "auth" are ignored and leave the socket open.
  if (!event.is_object() || jsonText(event, "type") != QLatin1String("auth")) return;
  const QString userId = jsonText(event, "userId").trimmed();
  const auto account = ctx_.accounts.authenticate(userId, jsonText(event, "accessToken"));
  if (!account) {
    logLine(QStringLiteral("WS ") + QString::fromLatin1(kPath) + QStringLiteral(" authentication refused"));
    // On a failed login the socket is closed but stays in the map until its disconnected signal
    // calls forget.
    socket->sendTextMessage(QStringLiteral("{\"type\":\"auth\",\"auth\":\"error\"}"));
    socket->close(QWebSocketProtocol::CloseCodePolicyViolated);
    return;
  }
  // A later auth frame on the same socket rebinds it to whichever account that frame
  // authenticates.
  sockets_[socket] = account->id;
  logLine(QStringLiteral("WS ") + QString::fromLatin1(kPath) + QStringLiteral(" authenticated user ") + account->id);
  socket->sendTextMessage(QStringLiteral("{\"type\":\"auth\",\"auth\":\"success\"}"));
}

// Loops over the recipients and, for each one, over every socket. eventFor runs at most once per
// recipient, and only if the recipient has a socket. Its serialized text is then reused for all of
// that user's connections, and a recipient with no connection costs no event building.
void MessengerHub::publish(const QStringList& userIds, const std::function<Json(const QString&)>& eventFor) {
  for (const QString& userId : userIds) {
    QString frame;
    for (auto it = sockets_.cbegin(); it != sockets_.cend(); ++it) {
      if (it.value() != userId) continue;
      // Repeating a user id in the list sends the event to that user's sockets again.
      if (frame.isEmpty()) frame = fromStd(eventFor(userId).dump());
      it.key()->sendTextMessage(frame);
    }
  }
}

void MessengerHub::publish(const QStringList& userIds, const Json& event) {
  publish(userIds, [&event](const QString&) { return event; });
}

// Counts authenticated sockets per user id. For example, user "7" with two tabs and one
// unauthenticated socket gives {"7":2}.
Json MessengerHub::connections() const {
  Json out = Json::object();
  for (auto it = sockets_.cbegin(); it != sockets_.cend(); ++it) {
    if (it.value().isEmpty()) continue;
    const std::string key = toStd(it.value());
    out[key] = out.value(key, 0) + 1;
  }
  return out;
}

// Aborts without a close handshake, as a lost network would. The disconnect comes first so that
// forget does not run for the aborted sockets.
int MessengerHub::drop(const QString& userId) {
  QList<QWebSocket*> dropped;
  for (auto it = sockets_.cbegin(); it != sockets_.cend(); ++it) {
    // An empty user id selects every socket, including ones not yet authenticated.
    if (userId.isEmpty() || it.value() == userId) dropped << it.key();
  }
  // The sockets are collected first because the map cannot be changed while it is being iterated.
  for (QWebSocket* socket : dropped) {
    sockets_.remove(socket);
    socket->disconnect(this);
    socket->abort();
    socket->deleteLater();
  }
  return int(dropped.size());
}

}  // namespace tessora::sandbox
