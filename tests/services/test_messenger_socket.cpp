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
#include <vector>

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
    std::vector<std::unique_ptr<QWebSocket>> accepted;  // the server hands its connections over
    connect(&server, &QWebSocketServer::newConnection, this, [&] {
      while (QWebSocket* peer = server.nextPendingConnection()) accepted.emplace_back(peer);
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

  void incomingMessagesAreBounded_data() {
    QTest::addColumn<qint64>("size");
    QTest::addColumn<bool>("inOneFrame");
    QTest::addColumn<bool>("received");
    const qint64 bound = qint64(MessengerSocket::kMaxIncomingMessageBytes);
    QTest::newRow("at the bound, in one frame") << bound << true << true;
    QTest::newRow("at the bound, in many frames") << bound << false << true;
    QTest::newRow("over the bound, in one frame") << bound + 1 << true << false;
    QTest::newRow("over the bound, in many frames") << bound + 1 << false << false;
  }

  // A peer sending more than the bound ends the connection instead of having it held in memory.
  void incomingMessagesAreBounded() {
    QFETCH(qint64, size);
    QFETCH(bool, inOneFrame);
    QFETCH(bool, received);
    QWebSocketServer server(QStringLiteral("messenger"), QWebSocketServer::NonSecureMode);
    QVERIFY(server.listen(QHostAddress::LocalHost));
    std::unique_ptr<QWebSocket> peer;  // the server hands its connections over
    connect(&server, &QWebSocketServer::newConnection, this, [&] { peer.reset(server.nextPendingConnection()); });
    MessengerSocket socket(*clock_);
    QSignalSpy ended(&socket, &MessengerSocket::ended);
    QSignalSpy opened(&socket, &MessengerSocket::opened);
    QSignalSpy frames(&socket, &MessengerSocket::frameReceived);
    socket.open(QUrl(QStringLiteral("ws://127.0.0.1:%1/").arg(server.serverPort())), 12000ms);
    QTRY_COMPARE(opened.size(), 1);
    QTRY_VERIFY(peer);
    // Qt sends a message in frames of 512 KiB unless told otherwise.
    if (inOneFrame) peer->setOutgoingFrameSize(quint64(size));
    peer->sendTextMessage(QString(qsizetype(size), u'x'));
    peer->sendTextMessage(QStringLiteral("{}"));  // a small message after it
    if (received) {
      QTRY_COMPARE(frames.size(), 2);
      QCOMPARE(frames.at(0).at(0).toString().size(), size);
      QVERIFY(socket.isOpen());
      QCOMPARE(ended.size(), 0);
    } else {
      QTRY_COMPARE(ended.size(), 1);
      QCOMPARE(frames.size(), 0);
      QVERIFY(!socket.isOpen());
    }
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
