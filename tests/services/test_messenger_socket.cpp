// The messenger's websocket keeps checking that its peer is there: a ping every 30 seconds on the
// socket's clock, and a connection whose pong does not come back within 10 seconds ends, while one
// that answers stays open however long it lives. The silent peer completes the opening handshake
// and then never answers anything, like a connection that died without a word.
#include "services/messenger_socket.h"
#include "support/manual_clock.h"

#include <QCryptographicHash>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QWebSocket>
#include <QWebSocketServer>
#include <QtTest/QtTest>

#include <memory>

using namespace tessora;
using namespace std::chrono_literals;

namespace {

// Accepts the websocket opening handshake and then stays silent: no pongs, no frames, no close.
class SilentPeer : public QObject {
 public:
  SilentPeer() {
    server_.listen(QHostAddress::LocalHost);
    connect(&server_, &QTcpServer::newConnection, this, [this] {
      while (QTcpSocket* socket = server_.nextPendingConnection()) {
        connect(socket, &QTcpSocket::readyRead, socket, [socket] {
          if (socket->property("open").toBool()) {
            socket->readAll();  // pings are read and ignored
            return;
          }
          const QByteArray request = socket->peek(64 * 1024);
          if (!request.contains("\r\n\r\n")) return;
          socket->readAll();
          QByteArray key;
          for (const QByteArray& line : request.split('\n')) {
            if (line.toLower().startsWith("sec-websocket-key:")) key = line.mid(line.indexOf(':') + 1).trimmed();
          }
          const QByteArray accept =
              QCryptographicHash::hash(QByteArray(key + "258EAFA5-E914-47DA-95CA-C5AB0DC85B11"), QCryptographicHash::Sha1).toBase64();
          socket->write(QByteArray("HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                                   "Sec-WebSocket-Accept: ") + accept + "\r\n\r\n");
          socket->setProperty("open", true);
        });
      }
    });
  }
  QUrl url() const { return QUrl(QStringLiteral("ws://127.0.0.1:%1/messenger/websocket").arg(server_.serverPort())); }

 private:
  QTcpServer server_;
};

}  // namespace

class MessengerSocketTest : public QObject {
  Q_OBJECT

  std::unique_ptr<test::ManualClock> clock_;

  // Lets the network events that are already on their way arrive.
  static void settle() {
    for (int i = 0; i < 20; ++i) QCoreApplication::processEvents();
  }

 private slots:
  void init() { clock_ = std::make_unique<test::ManualClock>(); }
  void cleanup() { clock_.reset(); }

  void anAnsweringPeerKeepsTheConnection() {
    QWebSocketServer server(QStringLiteral("messenger"), QWebSocketServer::NonSecureMode);
    QVERIFY(server.listen(QHostAddress::LocalHost));
    QList<QWebSocket*> accepted;  // owned by the server
    connect(&server, &QWebSocketServer::newConnection, this, [&] {
      while (QWebSocket* peer = server.nextPendingConnection()) accepted << peer;
    });
    MessengerSocket socket(*clock_);
    QSignalSpy ended(&socket, &MessengerSocket::ended);
    QSignalSpy opened(&socket, &MessengerSocket::opened);
    socket.open(QUrl(QStringLiteral("ws://127.0.0.1:%1/").arg(server.serverPort())), 12000ms);
    QTRY_COMPARE(opened.size(), 1);
    // Three rounds of ping and pong, each answered within its limit; the next ping follows 30
    // seconds after the last pong.
    for (int round = 1; round <= 3; ++round) {
      clock_->advance(round == 1 ? MessengerSocket::kPingInterval : MessengerSocket::kPingInterval - MessengerSocket::kPongTimeout);
      QTRY_COMPARE(socket.pongsReceived(), round);
      clock_->advance(MessengerSocket::kPongTimeout);
      settle();
      QVERIFY(socket.isOpen());
    }
    QCOMPARE(ended.size(), 0);
  }

  void aSilentPeerEndsTheConnectionAfterThePongTimeout() {
    SilentPeer peer;
    MessengerSocket socket(*clock_);
    QSignalSpy ended(&socket, &MessengerSocket::ended);
    QSignalSpy opened(&socket, &MessengerSocket::opened);
    socket.open(peer.url(), 12000ms);
    QTRY_COMPARE(opened.size(), 1);
    // Quiet time before the first ping is no loss.
    clock_->advance(MessengerSocket::kPingInterval - 1ms);
    settle();
    QVERIFY(socket.isOpen());
    clock_->advance(1ms);  // the ping goes out
    settle();
    clock_->advance(MessengerSocket::kPongTimeout - 1ms);
    settle();
    QCOMPARE(ended.size(), 0);
    clock_->advance(1ms);
    QCOMPARE(ended.size(), 1);
    QVERIFY(!socket.isOpen());
  }

  void aClosedSocketPingsNoMore() {
    SilentPeer peer;
    MessengerSocket socket(*clock_);
    QSignalSpy ended(&socket, &MessengerSocket::ended);
    QSignalSpy opened(&socket, &MessengerSocket::opened);
    socket.open(peer.url(), 12000ms);
    QTRY_COMPARE(opened.size(), 1);
    socket.close();
    clock_->advance(MessengerSocket::kPingInterval + MessengerSocket::kPongTimeout);
    settle();
    // Closed by its owner: it says nothing, not even that the pong never came.
    QCOMPARE(ended.size(), 0);
  }
};

QTEST_GUILESS_MAIN(MessengerSocketTest)
#include "test_messenger_socket.moc"
