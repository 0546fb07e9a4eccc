/*
 * Runs the sandbox game server as a line protocol over TCP on the local host. Each accepted socket
 * feeds readLines on readyRead, which hands each complete line to handleLine, and a socket that
 * does not join in time is denied. A socket counts as joined once the dynamic property
 * kGameProperty holds its game id; handleLine, the disconnect handler and the join timer all read
 * that property. players_ counts open sessions per game: a successful HELLO adds one and a
 * disconnect of a joined socket takes one away. listen must succeed before any connection arrives.
 */
#include "game/game_server.h"

#include "http/sandbox_log.h"
#include "services/moderation_service.h"

#include <QTcpSocket>
#include <QTimer>

namespace tessora::sandbox {

namespace {
constexpr qint64 kMaxLineBytes = 4096;
constexpr int kHelloTimeoutMs = 15000;
// The property name on each socket; an empty value means the socket has not joined a game.
const char* const kGameProperty = "tessoraGameId";
}  // namespace

GameServer::GameServer(SandboxContext& context, QObject* parent)
    : QObject(parent), ctx_(context), games_(context.db) {
  connect(&server_, &QTcpServer::newConnection, this, &GameServer::accept);
}

bool GameServer::listen(quint16 port, QString* error) {
  if (!server_.listen(QHostAddress::LocalHost, port)) {
    *error = server_.errorString();
    return false;
  }
  return true;
}

void GameServer::accept() {
  // One newConnection signal can stand for several queued sockets, so the loop drains them all.
  while (QTcpSocket* socket = server_.nextPendingConnection()) {
    connect(socket, &QTcpSocket::readyRead, this, [this, socket] { readLines(socket); });
    // Only a joined socket with a positive count lowers the count, so a socket denied before HELLO
    // leaves players_ untouched.
    connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
      const QString gameId = socket->property(kGameProperty).toString();
      if (!gameId.isEmpty() && players_.value(gameId) > 0) {
        players_[gameId] -= 1;
        logLine(QStringLiteral("game server: a player left ") + gameId);
      }
      socket->deleteLater();
    });
    // The timer is a child of the socket, so it goes away with it; after 15 s a socket still
    // without a game id is denied.
    QTimer::singleShot(kHelloTimeoutMs, socket, [this, socket] {
      if (socket->property(kGameProperty).toString().isEmpty()) deny(socket, "no HELLO in time");
    });
  }
}

void GameServer::readLines(QTcpSocket* socket) {
  while (socket->canReadLine()) {
    const QByteArray line = socket->readLine(kMaxLineBytes).trimmed();
    // Once a line has led to deny or QUIT the socket is no longer connected, so the lines still
    // buffered behind it are dropped.
    if (socket->state() != QAbstractSocket::ConnectedState) return;
    handleLine(socket, line);
  }
  // Bytes left over without a newline beyond the limit count as an overlong line, and the socket
  // is closed rather than allowed to buffer more.
  if (socket->bytesAvailable() > kMaxLineBytes) deny(socket, "line too long");
}

void GameServer::deny(QTcpSocket* socket, const QByteArray& reason) {
  socket->write("DENIED " + reason + "\n");
  socket->disconnectFromHost();
}

void GameServer::handleLine(QTcpSocket* socket, const QByteArray& line) {
  // Words are split on single spaces, so "HELLO u t  g s" with a double space yields six words and
  // is denied.
  const QList<QByteArray> words = line.split(' ');
  const QByteArray command = words.value(0).toUpper();
  const QString joinedGame = socket->property(kGameProperty).toString();
  if (command == "HELLO") {
    if (!joinedGame.isEmpty()) return deny(socket, "already joined");
    if (words.size() != 5) return deny(socket, "expected HELLO <userId> <accessToken> <gameId> <serverId>");
    const QString userId = QString::fromUtf8(words[1]);
    const auto account = ctx_.accounts.authenticate(userId, QString::fromUtf8(words[2]));
    if (!account) {
      logLine(QStringLiteral("game server: refused a session for user ") + userId + QStringLiteral(" (token not valid)"));
      return deny(socket, "the access token is not valid for this player");
    }
    const auto game = games_.game(QString::fromUtf8(words[3]));
    // An unknown game and a game this account may not view get the same answer.
    if (!game || !games_.canView(*game, &*account)) return deny(socket, "no such game");
    const QString serverId = QString::fromUtf8(words[4]);
    // The server id "review" goes through the moderation check instead of the game_servers lookup.
    const bool reviewServer = serverId == QLatin1String("review");
    if (reviewServer && !ModerationService::mayJoinReviewServer(ctx_, *account, game->id)) {
      return deny(socket, "the review server is for moderators while a version is pending");
    }
    if (!reviewServer && !ctx_.db.scalar(QStringLiteral("SELECT 1 FROM game_servers WHERE game_id = ? AND server_id = ?"),
                                         {game->id, serverId})) {
      return deny(socket, "no such server for this game");
    }
    // Setting the property is what marks the socket as joined for PING, QUIT and the disconnect
    // count.
    socket->setProperty(kGameProperty, game->id);
    players_[game->id] += 1;
    logLine(QStringLiteral("game server: ") + account->login + QStringLiteral(" joined ") + game->id +
            QStringLiteral(" on server ") + QString::fromUtf8(words[4]));
    socket->write("WELCOME " + game->clientMode.toUtf8() + ' ' + account->login.toUtf8() + "\n");
    return;
  }
  // Any command other than HELLO on a socket that has not joined closes the connection.
  if (joinedGame.isEmpty()) return deny(socket, "say HELLO first");
  if (command == "PING") {
    socket->write("PONG " + QByteArray::number(players_.value(joinedGame)) + "\n");
  } else if (command == "QUIT") {
    socket->write("BYE\n");
    socket->disconnectFromHost();
  } else {
    // An unknown command on a joined socket answers an error but keeps the session open.
    socket->write("ERROR unknown command\n");
  }
}

}  // namespace tessora::sandbox
