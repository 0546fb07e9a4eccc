// The scripted test server, checked byte for byte with a raw socket: every other network test trusts it.

#include "support/local_http_server.h"

#include <QSignalSpy>
#include <QTcpSocket>
#include <QTemporaryFile>
#include <QtTest/QTest>

#include <memory>

using tessora::test::LocalHttpServer;
using tessora::test::ServerReply;

namespace {

// A raw client: writes bytes and collects whatever comes back until the server closes or a condition.
class RawClient {
 public:
  // Every readyRead is appended to received_, so bytes arrive only while events run, as inside
  // qWaitFor.
  explicit RawClient(quint16 port) {
    socket_.connectToHost(QHostAddress::LocalHost, port);
    QObject::connect(&socket_, &QTcpSocket::readyRead, [this] { received_ += socket_.readAll(); });
  }
  void send(const QByteArray& bytes) { socket_.write(bytes); }
  // Polls the condition on all bytes received so far for up to ten seconds; false on timeout.
  bool waitFor(const std::function<bool(const QByteArray&)>& done) {
    return QTest::qWaitFor([&] { return done(received_); }, 10000);
  }
  bool waitForClose() {
    return QTest::qWaitFor([&] { return socket_.state() == QAbstractSocket::UnconnectedState; }, 10000);
  }
  QByteArray received() const { return received_; }
  // Hands back what arrived so far and empties the buffer, so later checks see only new replies.
  QByteArray take() { return std::exchange(received_, {}); }

 private:
  QTcpSocket socket_;
  QByteArray received_;
};

// True once the needle occurs at least `times` times, e.g. four status lines for four pipelined
// answers.
auto containsTimes(const QByteArray& needle, int times) {
  return [needle, times](const QByteArray& bytes) { return bytes.count(needle) >= times; };
}

}  // namespace

class TestLocalHttpServer : public QObject {
  Q_OBJECT

 private slots:
  // One connection carries a Content-Length body to a scripted route, then a chunked body to an
  // unscripted one answered with 404; both are recorded, with the query kept raw.
  void recordsTheRequestAndKeepsTheConnection() {
    LocalHttpServer server;
    server.reply("POST", "/api/login", ServerReply::json(R"({"type":"success"})"));
    RawClient client(server.port());
    client.send("POST /api/login?token=a%2Bb&x=1 HTTP/1.1\r\nHost: h\r\nUser-Agent: T/1\r\n"
                "Content-Length: 5\r\n\r\nhello");
    QVERIFY(client.waitFor(containsTimes(R"({"type":"success"})", 1)));
    QVERIFY(client.received().startsWith("HTTP/1.1 200 OK\r\n"));
    // 18 is the length of {"type":"success"}; header names come back in lower case.
    QVERIFY(client.received().contains("content-length: 18\r\n"));

    // A chunked request body on the same connection, to a route nobody scripted.
    client.send("PUT /other HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n3\r\nabc\r\n2\r\nde\r\n0\r\n\r\n");
    QVERIFY(client.waitFor(containsTimes("HTTP/1.1 404", 1)));

    QCOMPARE(server.connectionsAccepted(), 1);
    const auto requests = server.requests();
    QCOMPARE(requests.size(), 2);
    QCOMPARE(requests[0].method, QByteArray("POST"));
    QCOMPARE(requests[0].path, QByteArray("/api/login"));
    QCOMPARE(requests[0].query, QByteArray("token=a%2Bb&x=1"));
    // %2B decodes to +, so queryValue gives a+b while query keeps the escaped form.
    QCOMPARE(requests[0].queryValue("token"), QString("a+b"));
    QCOMPARE(requests[0].header("user-agent"), QByteArray("T/1"));
    QCOMPARE(requests[0].body, QByteArray("hello"));
    QCOMPARE(requests[1].body, QByteArray("abcde"));
  }

  void answersInScriptedOrder() {
    LocalHttpServer server;
    // Two 503 replies first, then the data reply; the starred route matched the DELETE below.
    server.failFirst("GET", "/file", 2, ServerReply::withStatus(503), ServerReply::bytes("data"));
    server.enqueue("*", "/any", ServerReply::withStatus(201));
    RawClient client(server.port());
    // All four requests are written before any answer, so replies must come back in request order
    // on one connection.
    for (int i = 0; i < 3; ++i) client.send("GET /file HTTP/1.1\r\n\r\n");
    client.send("DELETE /any HTTP/1.1\r\n\r\n");
    QVERIFY(client.waitFor(containsTimes("HTTP/1.1 ", 4)));
    const QByteArray all = client.received();
    QVERIFY(all.indexOf("503") < all.indexOf("200 OK"));
    QCOMPARE(all.count("HTTP/1.1 503"), 2);
    QVERIFY(all.endsWith("HTTP/1.1 201 Created\r\ncontent-length: 0\r\n\r\n"));
  }

  void bodyFaults_data() {
    QTest::addColumn<ServerReply>("reply");
    QTest::addColumn<QByteArray>("expected");  // everything after the head until the server closes

    ServerReply declared = ServerReply::withStatus(200, "abcdef");
    // The head promises 10 bytes but only 6 are sent before the close.
    declared.declaredLength = 10;
    declared.closeConnection = true;
    QTest::newRow("declared length larger than the body") << declared << QByteArray("abcdef");

    ServerReply closing = ServerReply::withStatus(200, "abcdefghij");
    // Of the 10-byte body only the first 4 arrive before the connection drops.
    closing.closeAfterBytes = 4;
    QTest::newRow("closed after four bytes") << closing << QByteArray("abcd");

    ServerReply chunked = ServerReply::withStatus(200, "abcdefg");
    chunked.chunked = true;
    chunked.pieceSize = 3;
    chunked.closeConnection = true;
    // pieceSize 3 splits seven bytes into chunks of 3, 3 and 1, then the zero-length last chunk.
    QTest::newRow("chunked") << chunked << QByteArray("3\r\nabc\r\n3\r\ndef\r\n1\r\ng\r\n0\r\n\r\n");

    ServerReply pausing = ServerReply::withStatus(200, "abcdef");
    pausing.pauseAfterBytes = 2;
    // Two bytes, a 20 ms stop, then the other four one byte per millisecond; the client still gets
    // all six.
    pausing.pauseFor = std::chrono::milliseconds(20);
    pausing.pieceInterval = std::chrono::milliseconds(1);
    pausing.pieceSize = 1;
    pausing.closeConnection = true;
    QTest::newRow("pause then the rest, trickled") << pausing << QByteArray("abcdef");

    ServerReply unbounded = ServerReply::withStatus(200, "abc");
    // Without a length the close marks the end of the body, so no closeConnection is set.
    unbounded.omitContentLength = true;
    QTest::newRow("no length: closes after the body") << unbounded << QByteArray("abc");
  }

  void bodyFaults() {
    QFETCH(ServerReply, reply);
    QFETCH(QByteArray, expected);
    LocalHttpServer server;
    server.reply("GET", "/x", reply);
    RawClient client(server.port());
    client.send("GET /x HTTP/1.1\r\n\r\n");
    QVERIFY(client.waitForClose());
    const QByteArray all = client.received();
    // Everything after the first blank line, i.e. the body bytes exactly as sent.
    QCOMPARE(all.mid(all.indexOf("\r\n\r\n") + 4), expected);
  }

  // A delayed head and a stalled body are served together: if either blocked the thread, the other
  // client would get nothing, and the server counts two requests in flight.
  void stallsUseTheEventLoop() {
    LocalHttpServer server;
    ServerReply late = ServerReply::bytes("late");
    late.headDelay = std::chrono::milliseconds(50);
    server.reply("GET", "/late", late);
    ServerReply silent = ServerReply::bytes("0123456789");
    silent.pauseAfterBytes = 3;
    server.reply("GET", "/silent", silent);

    RawClient lateClient(server.port());
    RawClient silentClient(server.port());
    lateClient.send("GET /late HTTP/1.1\r\n\r\n");
    silentClient.send("GET /silent HTTP/1.1\r\n\r\n");
    QVERIFY(silentClient.waitFor([](const QByteArray& b) { return b.endsWith("\r\n\r\n012"); }));
    QVERIFY(lateClient.waitFor([](const QByteArray& b) { return b.endsWith("late"); }));
    QCOMPARE(server.maxRequestsInFlight(), 2);
  }

  void servesAFileAndManyConnectionsAtOnce() {
    QTemporaryFile file;
    QVERIFY(file.open());
    // 3*1024*1024+7 = 3145735, the length checked in each reply's head.
    QByteArray content(3 * 1024 * 1024 + 7, '\0');
    for (qsizetype i = 0; i < content.size(); ++i) content[i] = char(i * 31 % 251);
    file.write(content);
    file.close();

    LocalHttpServer server;
    server.reply("GET", "/big", ServerReply::file(file.fileName()));
    std::vector<std::unique_ptr<RawClient>> clients;
    for (int i = 0; i < 8; ++i) {
      clients.push_back(std::make_unique<RawClient>(server.port()));
      // Connection: close makes the server end each connection after the file, so waitForClose
      // marks each download's end.
      clients.back()->send("GET /big HTTP/1.1\r\nConnection: close\r\n\r\n");
    }
    for (auto& client : clients) {
      QVERIFY(client->waitForClose());
      const QByteArray all = client->received();
      QVERIFY(all.contains("content-length: 3145735\r\nconnection: close\r\n"));
      QVERIFY(all.mid(all.indexOf("\r\n\r\n") + 4) == content);
    }
    QCOMPARE(server.connectionsAccepted(), 8);
    QCOMPARE(server.openConnections(), 0);
  }
};

QTEST_GUILESS_MAIN(TestLocalHttpServer)
#include "test_local_http_server.moc"
