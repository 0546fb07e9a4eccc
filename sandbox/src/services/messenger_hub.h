#pragma once

// The messenger's real-time side: the websocket connections of signed-in users. A connection
// counts for a user once its first frame authenticated it ({"type":"auth","userId","accessToken"});
// the HTTP handlers then publish events to every open connection of each recipient. For tests and
// developers it can list the connections and drop them (as a network loss would).

#include "sandbox_context.h"

#include <QHash>
#include <QObject>
#include <QStringList>

#include <functional>
#include <memory>

class QWebSocket;

namespace tessora::sandbox {

class MessengerHub : public QObject {
  Q_OBJECT
 public:
  static constexpr char kPath[] = "/messenger/websocket";

  explicit MessengerHub(SandboxContext& context, QObject* parent = nullptr);
  ~MessengerHub() override;

  // Takes a connection the HTTP server upgraded; one to another path is closed.
  void adopt(std::unique_ptr<QWebSocket> socket);

  // Sends the event built for each recipient to all of that recipient's connections.
  void publish(const QStringList& userIds, const std::function<Json(const QString& userId)>& eventFor);
  void publish(const QStringList& userIds, const Json& event);

  // Authenticated connections per user id.
  Json connections() const;
  // Aborts the connections of one user (every user when empty); returns how many.
  int drop(const QString& userId);

 private:
  void onFrame(QWebSocket* socket, const QString& frame);
  void forget(QWebSocket* socket);

  SandboxContext& ctx_;
  QHash<QWebSocket*, QString> sockets_;  // every open connection -> its user id (empty until authenticated)
};

}  // namespace tessora::sandbox
