#pragma once

// The game server behind every allocated server of the sandbox: a TCP listener on 127.0.0.1 that
// speaks a small line protocol (UTF-8 lines ending in "\n"):
//
//   client: HELLO <userId> <accessToken> <gameId> <serverId>
//   server: WELCOME <client mode> <login>      the session is open ("play", "crash-oom", ...)
//       or: DENIED <reason>                     and the connection is closed
//   client: PING          server: PONG <players of the game now>
//   client: QUIT          server: BYE, and the connection is closed
//
// A session opens only for the player the token belongs to, on a game that player may see and one
// of its servers, or on the server "review" of a game with a version awaiting review, for a moderator.

#include "sandbox_context.h"
#include "services/games_service.h"

#include <QHash>
#include <QObject>
#include <QTcpServer>

class QTcpSocket;

namespace tessora::sandbox {

class GameServer : public QObject {
  Q_OBJECT
 public:
  GameServer(SandboxContext& context, QObject* parent = nullptr);

  bool listen(quint16 port, QString* error);
  quint16 port() const { return server_.serverPort(); }
  int livePlayers(const QString& gameId) const { return players_.value(gameId); }

 private:
  void accept();
  void readLines(QTcpSocket* socket);
  void handleLine(QTcpSocket* socket, const QByteArray& line);
  void deny(QTcpSocket* socket, const QByteArray& reason);

  SandboxContext& ctx_;
  GameDirectory games_;
  QTcpServer server_;
  QHash<QString, int> players_;  // game id -> open sessions
};

}  // namespace tessora::sandbox
