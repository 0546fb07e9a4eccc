// The HTTP transport against a scripted local server: addresses, headers, the three time limits,
// failure kinds and texts, redirects, strict UTF-8 and streamed bodies.

#include "services/http_transport.h"
#include "support/local_http_server.h"
#include "support/task_runner.h"
#include "support/unanswered_port.h"

#include <QNetworkAccessManager>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryFile>
#include <QtTest/QTest>

#include <memory>

using namespace std::chrono_literals;
using tessora::http::FailureKind;
using tessora::http::QueryItems;
using tessora::http::Request;
using tessora::http::Response;
using tessora::http::StreamHandlers;
using tessora::http::TimeLimits;
using tessora::http::Transport;
using tessora::http::TransportError;
using tessora::test::expectThrow;
using tessora::test::LocalHttpServer;
using tessora::test::runTask;
using tessora::test::ServerReply;
using tessora::test::UnansweredPort;

// Registers FailureKind with Qt's meta-type system, which QTest needs before FailureKind can be a
// data column in failuresByKind_data and failuresBeforeAnyAnswer_data.
Q_DECLARE_METATYPE(tessora::http::FailureKind)

namespace {

// The token contains a plus sign, so its raw and percent-encoded forms differ; verifyNoAddressIn
// therefore searches failure texts for both forms.
constexpr char kToken[] = "s3cr3t+t0k3n";

// Answers every connection with bytes that are not a TLS handshake, then closes.
class NotTlsServer {
 public:
  // Listening on port 0 lets the system pick a free localhost port. Each accepted connection gets
  // a plain HTTP answer and is closed, so an https client receives bytes that cannot be a TLS
  // handshake. The while loop takes every pending connection, because one newConnection signal can
  // stand for several.
  NotTlsServer() {
    server_.listen(QHostAddress::LocalHost, 0);
    QObject::connect(&server_, &QTcpServer::newConnection, [this] {
      while (QTcpSocket* socket = server_.nextPendingConnection()) {
        socket->write("HTTP/1.1 200 OK\r\ncontent-length: 0\r\n\r\n");
        socket->disconnectFromHost();
      }
    });
  }
  // Valid only after listen succeeded in the constructor. It is read as the target port for the
  // https row of failuresBeforeAnyAnswer.
  quint16 port() const { return server_.serverPort(); }

 private:
  QTcpServer server_;
};

// Binds a system-chosen free port and closes it again at once. A later connect to that port finds
// no listener, so the connection is refused.
quint16 closedPort() {
  QTcpServer probe;
  probe.listen(QHostAddress::LocalHost, 0);
  const quint16 port = probe.serverPort();
  probe.close();
  return port;
}

// Adds a user id and the access token to the query. The timeout and failure tests can then check
// that no failure text leaks the query.
QUrl withSecret(const QUrl& url) {
  return tessora::http::withQuery(url, QueryItems{{"userId", "42"}, {"accessToken", kToken}});
}

// No failure text may reveal where the request went: its query can carry the access token.
void verifyNoAddressIn(const QString& message, const QUrl& url) {
  // An empty text would pass every contains check below, so it is rejected first.
  QVERIFY2(!message.isEmpty(), "empty failure text");
  // The candidates are the raw token, its percent-encoded form, the loopback address, the port and
  // the path. Any of these in a message would reveal the request's destination.
  for (const QString& secret : {QString::fromLatin1(kToken), QString::fromLatin1(QUrl::toPercentEncoding(kToken)),
                                QStringLiteral("127.0.0.1"), QString::number(url.port()), url.path()}) {
    // An empty string is contained in every string, and a lone slash may appear in harmless
    // wording, so both are skipped rather than reported.
    if (secret.isEmpty() || secret == QLatin1String("/")) continue;
    QVERIFY2(!message.contains(secret), qPrintable(message + " contains " + secret));
  }
}

// Deterministic test data: byte i is (i*131 + i/4096) mod 256. For example, i=1 gives 131 and i=2
// gives 262 mod 256 = 6. At i=4096, 4096*131 is a multiple of 256, so the byte is 1. The i/4096
// term shifts the pattern every 4 KiB, so a lost or repeated block changes the bytes and is
// caught.
QByteArray patternBytes(qsizetype size) {
  QByteArray data(size, '\0');
  for (qsizetype i = 0; i < size; ++i) data[i] = char((i * 131 + i / 4096) % 256);
  return data;
}

// A distinct exception type, so the tests can tell the handler's own exception apart from a
// TransportError raised by the transport.
struct ChunkFailure : std::runtime_error {
  using std::runtime_error::runtime_error;
};

}  // namespace

// Each private slot is one test case. A slot named X_data supplies the table of rows that QTest
// feeds, row by row, to the slot named X.
class TestHttpTransport : public QObject {
  Q_OBJECT

 private slots:
  // The rows fix the joining rule. At most one trailing slash is cut from the base, and a leading
  // slash is added to the operation when it is missing. The base's port and query are kept,
  // percent escapes pass through untouched, and the operation's own trailing slash stays.
  void joinPath_data() {
    QTest::addColumn<QString>("base");
    QTest::addColumn<QString>("operation");
    QTest::addColumn<QString>("expected");
    QTest::newRow("base path, no trailing slash") << "https://h.example/api" << "/games" << "https://h.example/api/games";
    QTest::newRow("one trailing slash removed") << "https://h.example/api/" << "/games" << "https://h.example/api/games";
    // Only one slash is removed, so "api//" joined with "/games" keeps a doubled slash:
    // "api//games".
    QTest::newRow("only one trailing slash removed") << "https://h.example/api//" << "/games" << "https://h.example/api//games";
    QTest::newRow("slash put in front") << "https://h.example/api/" << "files/a.bin" << "https://h.example/api/files/a.bin";
    QTest::newRow("host only") << "https://h.example" << "games" << "https://h.example/games";
    QTest::newRow("host with slash") << "https://h.example/" << "/games" << "https://h.example/games";
    QTest::newRow("port and query kept") << "http://127.0.0.1:8765/auth?x=1" << "/login" << "http://127.0.0.1:8765/auth/login?x=1";
    QTest::newRow("escapes kept") << "https://h.example/a%20b/" << "/c%2Fd" << "https://h.example/a%20b/c%2Fd";
    QTest::newRow("operation path with trailing slash") << "https://h.example/v1" << "/launcher/current/" << "https://h.example/v1/launcher/current/";
  }
  void joinPath() {
    QFETCH(QString, base);
    QFETCH(QString, operation);
    QFETCH(QString, expected);
    // The result is compared in FullyEncoded form, so escapes such as %2F must survive exactly as
    // given rather than be decoded.
    QCOMPARE(tessora::http::joinPath(QUrl(base), operation).toString(QUrl::FullyEncoded), expected);
  }

  // Each value holds characters that carry meaning in query syntax or need encoding. The server
  // must decode each one back to exactly the same text.
  void queryValuesArriveUnchanged_data() {
    QTest::addColumn<QString>("value");
    QTest::newRow("plus") << "a+b==";
    QTest::newRow("ampersand and equals") << "x&y=z";
    QTest::newRow("hash and question mark") << "#frag?q";
    QTest::newRow("spaces") << " two  spaces ";
    QTest::newRow("percent") << "100%25 %";
    QTest::newRow("cyrillic") << QStringLiteral("Привіт, світ");
    QTest::newRow("slash and semicolon") << "a/b;c";
  }
  void queryValuesArriveUnchanged() {
    QFETCH(QString, value);
    LocalHttpServer server;
    server.reply("GET", "/api/games", ServerReply::json("{}"));
    // The base carries its own query "?old=1". joinPath keeps it, as the "port and query kept" row
    // shows, and withQuery then replaces it with the two new items.
    const QUrl url = tessora::http::withQuery(tessora::http::joinPath(server.url("/api/?old=1"), "games"),
                                              QueryItems{{"gameId", value}, {"accessToken", kToken}});
    const Response response = runTask(Transport().get(url, TimeLimits::uniform(5s)));
    QCOMPARE(response.status, 200);
    const auto request = server.lastRequest();
    QCOMPARE(request.path, QByteArray("/api/games"));
    QCOMPARE(request.queryValue("gameId"), value);
    QCOMPARE(request.queryValue("accessToken"), QString::fromLatin1(kToken));
    // The first item is sent first, and the old "old=1" item is gone.
    QVERIFY(request.query.startsWith("gameId="));  // order kept, old query gone
    // Spaces must go out as %20 and plus signs as %2B. A raw '+' in the query would otherwise be
    // read back as a space.
    QVERIFY(!request.query.contains(' ') && !request.query.contains('+'));
  }

  void emptyQueryItemsRemoveTheQuery() {
    // An empty item list drops the query entirely, so no bare '?' is left behind.
    const QUrl url = tessora::http::withQuery(QUrl("https://h.example/a?x=1"), {});
    QCOMPARE(url.toString(QUrl::FullyEncoded), QString("https://h.example/a"));
  }

  void sendsExactHeaders_data() {
    QTest::addColumn<QByteArray>("method");
    QTest::addColumn<bool>("acceptJson");
    QTest::addColumn<QByteArray>("body");
    QTest::newRow("GET") << QByteArray("GET") << true << QByteArray();
    // The JSON body mixes Cyrillic text and a password with '+' and '&'. Its content-length must
    // count UTF-8 bytes, not characters.
    QTest::newRow("POST JSON with non-ASCII text")
        << QByteArray("POST") << true
        << tessora::http::jsonBody({{"login", "тест"}, {"password", "p+ss &"}, {"n", 1}});
    QTest::newRow("GET without accept") << QByteArray("GET") << false << QByteArray();
  }
  void sendsExactHeaders() {
    QFETCH(QByteArray, method);
    QFETCH(bool, acceptJson);
    QFETCH(QByteArray, body);
    LocalHttpServer server;
    server.reply(method, "/op", ServerReply::json("{}"));
    Request request;
    request.url = server.url("/op");
    request.method = method;
    request.acceptJson = acceptJson;
    request.body = body;
    // A content type is set only when there is a body. The checks below expect no content-type
    // header on a bodyless request.
    if (!body.isEmpty()) request.contentType = "application/json; charset=utf-8";
    request.limits = TimeLimits::uniform(5s);
    QCOMPARE(runTask(Transport().send(request)).status, 200);

    const auto received = server.lastRequest();
    QCOMPARE(received.method, method);
    // Exactly one user-agent header is expected, so a duplicated default header would fail here.
    QCOMPARE(received.headerCount("user-agent"), 1);
    QCOMPARE(received.header("user-agent"), QByteArray("TessoraLauncher/1.0"));
    // An accept header is expected only when acceptJson is set, and then exactly one.
    QCOMPARE(received.headerCount("accept"), acceptJson ? 1 : 0);
    if (acceptJson) QCOMPARE(received.header("accept"), QByteArray("application/json"));
    QCOMPARE(received.body, body);
    if (body.isEmpty()) {
      QCOMPARE(received.headerCount("content-type"), 0);
    } else {
      QCOMPARE(received.header("content-type"), QByteArray("application/json; charset=utf-8"));
      QCOMPARE(received.headerCount("content-length"), 1);
      // The declared length must equal the byte size of the body as sent.
      QCOMPARE(received.header("content-length").toLongLong(), body.size());
    }
  }

  void postJsonKeepsKeyOrderAndUtf8() {
    LocalHttpServer server;
    server.reply("POST", "/auth/login", ServerReply::json(R"({"type":"success"})"));
    nlohmann::ordered_json body;
    body["login"] = "Олег";
    body["password"] = "a\"b";
    body["remember"] = true;
    const Response response =
        runTask(Transport().postJson(tessora::http::joinPath(server.url("/auth/"), "/login"), body, TimeLimits::uniform(5s)));
    QCOMPARE(response.text(), QString(R"({"type":"success"})"));
    QCOMPARE(server.lastRequest().body, QByteArray("{\"login\":\"Олег\",\"password\":\"a\\\"b\",\"remember\":true}"));
  }

  // Every status, including 3xx, 4xx and 5xx, comes back as a Response rather than an exception.
  // Redirects are not followed.
  void answersWithEveryStatus_data() {
    QTest::addColumn<ServerReply>("reply");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::newRow("redirect is not followed") << ServerReply::redirect("/elsewhere", 302) << 302 << QByteArray();
    // The 308 points at port 1. A followed redirect would fail to connect there, so getting 308
    // back shows it was not followed.
    QTest::newRow("permanent redirect") << ServerReply::redirect("http://127.0.0.1:1/x", 308) << 308 << QByteArray();
    QTest::newRow("400 with body") << ServerReply::json(R"({"detail":"bad"})", 400) << 400 << QByteArray(R"({"detail":"bad"})");
    QTest::newRow("404 with body") << ServerReply::text("version not found", 404) << 404 << QByteArray("version not found");
    QTest::newRow("429") << ServerReply::withStatus(429) << 429 << QByteArray();
    QTest::newRow("503 with body") << ServerReply::text("busy", 503) << 503 << QByteArray("busy");
    QTest::newRow("204") << ServerReply::withStatus(204) << 204 << QByteArray();
    // The chunked row sends the JSON in 4-byte chunks. The next row has no content-length, so the
    // body ends only when the server closes.
    ServerReply chunked = ServerReply::json(R"({"a":[1,2,3]})");
    chunked.chunked = true;
    chunked.pieceSize = 4;
    QTest::newRow("chunked body") << chunked << 200 << QByteArray(R"({"a":[1,2,3]})");
    ServerReply unbounded = ServerReply::text("until close");
    unbounded.omitContentLength = true;
    QTest::newRow("body ended by close") << unbounded << 200 << QByteArray("until close");
  }
  void answersWithEveryStatus() {
    QFETCH(ServerReply, reply);
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    LocalHttpServer server;
    server.reply("GET", "/op", reply);
    // /elsewhere is served so that a followed 302 would succeed. The request count of 1 below is
    // what shows it was not fetched.
    server.reply("GET", "/elsewhere", ServerReply::text("followed"));
    const Response response = runTask(Transport().get(server.url("/op"), TimeLimits::uniform(5s)));
    QCOMPARE(response.status, status);
    QCOMPARE(response.body, body);
    // ok() holds only for 200 to 299. For example, 204 is ok, while 302 and 429 are not.
    QCOMPARE(response.ok(), status >= 200 && status < 300);
    if (status / 100 == 3) {
      // The header is looked up as "LOCATION", so the lookup must not depend on letter case.
      QVERIFY(!response.header("LOCATION").isEmpty());
      QCOMPARE(server.requests().size(), 1);
    }
  }

  void extraBodyBytesAreNotPartOfTheAnswer() {
    LocalHttpServer server;
    ServerReply longer = ServerReply::bytes("abcdef");
    // The server declares 3 bytes but sends 6 and then closes. The answer must stop at the
    // declared length, and contentLength must report 3.
    longer.declaredLength = 3;
    longer.closeConnection = true;
    server.reply("GET", "/op", longer);
    const Response response = runTask(Transport().get(server.url("/op"), TimeLimits::uniform(5s)));
    QCOMPARE(response.body, QByteArray("abc"));
    QCOMPARE(response.contentLength, 3);
  }

  // A compressed answer arrives decompressed, so its declared length must not be compared with it.
  void compressedBodyHasNoComparableLength() {
    // Two thousand spaces compress well, so the compressed size on the wire is far from the
    // 2000-odd bytes that arrive after decompression.
    const QByteArray text = QByteArray(R"({"files":[)") + QByteArray(2000, ' ') + "]}";
    LocalHttpServer server;
    server.reply("GET", "/manifest",
                 ServerReply::json(qCompress(text).mid(4)).withHeader("content-encoding", "deflate"));
    // The same answer is checked once collected and once streamed. Both must yield the
    // decompressed text, with contentLength set to -1.
    for (bool streamed : {false, true}) {
      Request request;
      request.url = server.url("/manifest");
      request.limits = TimeLimits::uniform(5s);
      QByteArray chunks;
      StreamHandlers handlers;
      handlers.onChunk = [&](const QByteArray& chunk) { chunks += chunk; };
      const Response response =
          runTask(streamed ? Transport().sendStreamed(request, handlers) : Transport().send(request));
      QCOMPARE(streamed ? chunks : response.body, text);
      QCOMPARE(response.contentLength, -1);
    }
  }

  void managerDestroyedMidRequest() {
    LocalHttpServer server;
    ServerReply never = ServerReply::json("{}");
    never.headDelay = ServerReply::kForever;
    server.reply("GET", "/op", never);
    // The manager is shared by all eight Transports and is deleted while they are in flight. No
    // answer ever comes, because headDelay is kForever.
    auto* manager = new QNetworkAccessManager;
    // More than one origin's worth of connections: some requests are on the wire, others wait.
    std::vector<QCoro::Task<Response>> tasks;
    for (int i = 0; i < 8; ++i) tasks.push_back(Transport(manager).get(server.url("/op"), TimeLimits::uniform(10s)));
    // The manager is deleted only after at least one request has reached the server. Some tasks
    // are then on the wire and others are still queued.
    QTRY_VERIFY(server.requests().size() >= 1);
    delete manager;
    for (auto& task : tasks) {
      // Each of the eight tasks, queued or sent, must fail within 5 s with the socket kind rather
      // than hang.
      const auto error = expectThrow<TransportError>(std::move(task), 5s);
      QCOMPARE(error.kind(), FailureKind::socket);
    }
  }

  void strictUtf8_data() {
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<QString>("text");
    QTest::newRow("ascii") << QByteArray("{}") << true << "{}";
    QTest::newRow("cyrillic and emoji") << QByteArray("Привет \xF0\x9F\x8E\xAE") << true << QStringLiteral("Привет 🎮");
    QTest::newRow("empty") << QByteArray() << true << "";
    // A leading byte order mark is kept as U+FEFF in the text rather than stripped.
    QTest::newRow("byte order mark kept") << QByteArray("\xEF\xBB\xBF{}") << true << QStringLiteral("\uFEFF{}");
    QTest::newRow("lone continuation byte") << QByteArray("a\x80z") << false << "";
    QTest::newRow("latin-1 byte") << QByteArray("caf\xE9") << false << "";
    QTest::newRow("overlong slash") << QByteArray("\xC0\xAF") << false << "";
    QTest::newRow("encoded surrogate") << QByteArray("\xED\xA0\x80") << false << "";
    QTest::newRow("beyond U+10FFFF") << QByteArray("\xF4\x90\x80\x80") << false << "";
    QTest::newRow("cut at the end") << QByteArray("ok \xD0") << false << "";
  }
  void strictUtf8() {
    QFETCH(QByteArray, body);
    QFETCH(bool, valid);
    QFETCH(QString, text);
    // The Response is built by hand with no network involved. Only text() decodes, and it decodes
    // strictly.
    Response response;
    response.body = body;
    if (valid) {
      QCOMPARE(response.text(), text);
      return;
    }
    // For invalid bytes, text() must throw a TransportError of kind invalidUtf8. Returning any
    // text at all fails the test.
    try {
      response.text();
      QFAIL("malformed UTF-8 was accepted");
    } catch (const TransportError& e) {
      QCOMPARE(e.kind(), FailureKind::invalidUtf8);
    }
  }

  // Each limit on its own: a short limit for the step under test, generous ones elsewhere.
  void timeLimits_data() {
    QTest::addColumn<ServerReply>("reply");
    // TimeLimits fields in order: opening the connection, waiting for the response head, and
    // reading the body. The rows below each shorten one of them.
    QTest::addColumn<TimeLimits>("limits");
    QTest::addColumn<bool>("streamed");
    QTest::addColumn<QString>("expected");  // part of the failure text

    ServerReply noHead = ServerReply::bytes("never");
    noHead.headDelay = ServerReply::kForever;
    // Only the 200 ms head limit can fire, because the server never sends a head.
    QTest::newRow("no response head") << noHead << TimeLimits{10s, 200ms, 10s} << false << "waiting for the server";

    ServerReply midBody = ServerReply::bytes(patternBytes(1000));
    // The server sends 300 of the 1000 bytes and then pauses, so the body limit fires mid-body.
    midBody.pauseAfterBytes = 300;
    QTest::newRow("stall in the body") << midBody << TimeLimits{10s, 10s, 200ms} << false << "reading the server";
    // The same stall in a streamed transfer reports "stalled". There the body limit measures
    // silence between chunks, not the whole body.
    QTest::newRow("stall in a streamed body") << midBody << TimeLimits{10s, 10s, 200ms} << true << "stalled";

    // A trickle keeps the connection busy, but the whole body must arrive within the limit.
    ServerReply trickle = ServerReply::bytes(patternBytes(40));
    trickle.pieceSize = 1;
    trickle.pieceInterval = 50ms;
    // Forty 1-byte pieces at 50 ms apart take about 2 s. Each gap is short, but a collected body
    // must finish within 300 ms in total, so this fails.
    QTest::newRow("trickled body over the limit") << trickle << TimeLimits{10s, 10s, 300ms} << false << "reading the server";

    ServerReply stalledError = ServerReply::text("partial error text", 500);
    stalledError.pauseAfterBytes = 5;
    // A streamed request whose status is 500 collects its body rather than streaming it. The pause
    // is therefore reported as "reading the server", not "stalled".
    QTest::newRow("stall in a streamed error body") << stalledError << TimeLimits{10s, 10s, 200ms} << true << "reading the server";
  }
  void timeLimits() {
    QFETCH(ServerReply, reply);
    QFETCH(TimeLimits, limits);
    QFETCH(bool, streamed);
    QFETCH(QString, expected);
    LocalHttpServer server;
    server.reply("GET", "/slow", reply);
    Request request;
    request.url = withSecret(server.url("/slow"));
    request.limits = limits;
    // Empty handlers are enough for the streamed rows, because each transfer fails before
    // finishing.
    const auto error = streamed ? expectThrow<TransportError>(Transport().sendStreamed(request, {}))
                                : expectThrow<TransportError>(Transport().send(request));
    QCOMPARE(error.kind(), FailureKind::timeout);
    QVERIFY2(error.message().contains(expected), qPrintable(error.message()));
    verifyNoAddressIn(error.message(), request.url);
    // After the timeout the server must see its connection closed.
    QTRY_COMPARE(server.openConnections(), 0);  // the abandoned transfer was aborted
  }

  // Separate limits: a slow step passes when its own limit allows it, whatever the others are.
  void limitsApplyToTheirOwnStep_data() {
    QTest::addColumn<ServerReply>("reply");
    QTest::addColumn<TimeLimits>("limits");
    QTest::addColumn<bool>("streamed");

    ServerReply lateHead = ServerReply::bytes(patternBytes(100));
    lateHead.headDelay = 600ms;
    // The head arrives after 600 ms while the open and body limits are 200 ms. The transfer still
    // passes because only the 10 s head limit covers that wait.
    QTest::newRow("late head, short open and body limits") << lateHead << TimeLimits{200ms, 10s, 200ms} << false;

    ServerReply trickle = ServerReply::bytes(patternBytes(16));
    trickle.pieceSize = 1;
    trickle.pieceInterval = 40ms;
    // Sixteen pieces 40 ms apart take about 640 ms in all, beyond the 400 ms limit. No single gap
    // comes near 400 ms, so the streamed transfer passes.
    QTest::newRow("streamed trickle longer than the silence limit") << trickle << TimeLimits{10s, 10s, 400ms} << true;
  }
  void limitsApplyToTheirOwnStep() {
    QFETCH(ServerReply, reply);
    QFETCH(TimeLimits, limits);
    QFETCH(bool, streamed);
    LocalHttpServer server;
    server.reply("GET", "/slow", reply);
    Request request;
    request.url = server.url("/slow");
    request.limits = limits;
    QByteArray received;
    StreamHandlers handlers;
    handlers.onChunk = [&](const QByteArray& chunk) { received += chunk; };
    const Response response =
        runTask(streamed ? Transport().sendStreamed(request, handlers) : Transport().send(request));
    QCOMPARE(response.status, 200);
    QCOMPARE(streamed ? received : response.body, reply.body);
  }

  void openLimitOnAnUnansweredConnect() {
    UnansweredPort unanswered;
    // A port of 0 means no such socket could be built, and the test is skipped instead of failing.
    if (unanswered.port() == 0) QSKIP("could not build a listening socket with a full queue");
    Request request;
    request.url = withSecret(QUrl(QStringLiteral("http://127.0.0.1:%1/games").arg(unanswered.port())));
    // Only the 200 ms opening limit is short, so the failure must name the connecting step.
    request.limits = TimeLimits{200ms, 10s, 10s};
    const auto error = expectThrow<TransportError>(Transport().send(request));
    QCOMPARE(error.kind(), FailureKind::timeout);
    QVERIFY2(error.message().contains("connecting"), qPrintable(error.message()));
    verifyNoAddressIn(error.message(), request.url);
  }

  void failuresByKind_data() {
    QTest::addColumn<ServerReply>("reply");
    QTest::addColumn<FailureKind>("kind");

    ServerReply cut = ServerReply::bytes(patternBytes(5000));
    // The server declares 5000 bytes but closes after 1000. The shortfall is a socket failure.
    cut.closeAfterBytes = 1000;
    QTest::newRow("closed before the declared length") << cut << FailureKind::socket;

    // Qt drops a connection whose answer does not start with a status line.
    ServerReply garbage;
    garbage.rawHead = "HELLO THERE\r\n\r\n";
    QTest::newRow("not HTTP") << garbage << FailureKind::socket;

    ServerReply badStatus;
    // A four-digit status is outside the valid range, so the answer is rejected with the protocol
    // kind.
    badStatus.rawHead = "HTTP/1.1 2000 OK\r\ncontent-length: 0\r\n\r\n";
    QTest::newRow("status out of range") << badStatus << FailureKind::protocol;

    ServerReply silentClose;
    // The server closes after zero bytes, so the client receives no byte of an answer at all.
    silentClose.closeAfterBytes = 0;
    silentClose.rawHead = " ";
    QTest::newRow("closed before any answer") << silentClose << FailureKind::socket;
  }
  void failuresByKind() {
    QFETCH(ServerReply, reply);
    QFETCH(FailureKind, kind);
    LocalHttpServer server;
    server.reply("GET", "/broken", reply);
    const QUrl url = withSecret(server.url("/broken"));
    const auto error = expectThrow<TransportError>(Transport().get(url, TimeLimits::uniform(5s)));
    // QVERIFY2 is used here so that a kind mismatch prints the failure text.
    QVERIFY2(error.kind() == kind, qPrintable(error.message()));
    verifyNoAddressIn(error.message(), url);
  }

  void failuresBeforeAnyAnswer_data() {
    QTest::addColumn<QString>("scheme");
    QTest::addColumn<FailureKind>("kind");
    QTest::newRow("refused connection") << "http" << FailureKind::socket;
    QTest::newRow("TLS to a plain server") << "https" << FailureKind::tls;
  }
  void failuresBeforeAnyAnswer() {
    QFETCH(QString, scheme);
    QFETCH(FailureKind, kind);
    NotTlsServer plain;
    // The https row connects to the plain server and must fail with the tls kind. The http row
    // connects to a port with no listener and must fail with the socket kind.
    const quint16 port = scheme == "https" ? plain.port() : closedPort();
    Request request;
    request.url = withSecret(QUrl(QStringLiteral("%1://127.0.0.1:%2/files/a.bin").arg(scheme).arg(port)));
    request.limits = TimeLimits::uniform(5s);
    int heads = 0;
    StreamHandlers handlers;
    // onHead is counted to check that a failure before any answer never reports a head.
    handlers.onHead = [&](int, qint64) { ++heads; };
    const auto error = expectThrow<TransportError>(Transport().sendStreamed(request, handlers));
    QVERIFY2(error.kind() == kind, qPrintable(error.message()));
    verifyNoAddressIn(error.message(), request.url);
    QCOMPARE(heads, 0);
  }

  void streamsALargeBody() {
    QTemporaryFile file;
    QVERIFY(file.open());
    // Seventeen bytes beyond 24 MiB, so the size is not a multiple of any power-of-two chunk size.
    const QByteArray content = patternBytes(24 * 1024 * 1024 + 17);
    file.write(content);
    file.close();
    LocalHttpServer server;
    server.reply("GET", "/files/runtime.zip", ServerReply::file(file.fileName()));

    Request request;
    request.url = server.url("/files/runtime.zip");
    request.acceptJson = false;
    request.limits = TimeLimits::uniform(10s);
    int headStatus = 0;
    qint64 headLength = 0;
    QByteArray received;
    StreamHandlers handlers;
    handlers.onHead = [&](int status, qint64 length) {
      headStatus = status;
      headLength = length;
    };
    handlers.onChunk = [&](const QByteArray& chunk) { received += chunk; };
    const Response response = runTask(Transport().sendStreamed(request, handlers));
    QCOMPARE(response.status, 200);
    QCOMPARE(headStatus, 200);
    // onHead is given the status and the declared length before any chunk arrives.
    QCOMPARE(headLength, content.size());
    QCOMPARE(response.contentLength, content.size());
    // A streamed 2xx body goes only to onChunk. The Response's body stays empty.
    QVERIFY(response.body.isEmpty());
    QVERIFY(received == content);
  }

  // Even when the request is streamed, a 404 body is collected into the Response, and onChunk is
  // never called.
  void streamedErrorBodyIsCollected() {
    LocalHttpServer server;
    server.reply("GET", "/files/missing", ServerReply::json(R"({"detail":"version not found"})", 404));
    Request request;
    request.url = server.url("/files/missing");
    request.limits = TimeLimits::uniform(5s);
    int chunks = 0;
    StreamHandlers handlers;
    handlers.onChunk = [&](const QByteArray&) { ++chunks; };
    const Response response = runTask(Transport().sendStreamed(request, handlers));
    QCOMPARE(response.status, 404);
    QCOMPARE(response.text(), QString(R"({"detail":"version not found"})"));
    QCOMPARE(chunks, 0);
  }

  // A collected body longer than the request's cap ends the transfer, whether its length was declared
  // or it came chunked; a streamed 2xx body goes to the handler and is never capped.
  void bodyCap_data() {
    QTest::addColumn<int>("status");
    QTest::addColumn<bool>("chunked");
    QTest::addColumn<bool>("streamed");
    QTest::addColumn<bool>("refused");
    // The cap is 1 MiB and the answer is 3 MiB. Only the streamed 2xx row may deliver it all.
    QTest::newRow("declared length over the cap") << 200 << false << false << true;
    QTest::newRow("chunked over the cap") << 200 << true << false << true;
    QTest::newRow("streamed error body over the cap") << 500 << true << true << true;
    QTest::newRow("streamed 2xx body is not capped") << 200 << true << true << false;
  }
  void bodyCap() {
    QFETCH(int, status);
    QFETCH(bool, chunked);
    QFETCH(bool, streamed);
    QFETCH(bool, refused);
    const QByteArray content = patternBytes(3 * 1024 * 1024);
    LocalHttpServer server;
    ServerReply reply = ServerReply::bytes(content, status);
    reply.chunked = chunked;
    // The body goes out in 64 KiB pieces, so the 1 MiB cap is crossed after 16 of them.
    reply.pieceSize = 64 * 1024;
    server.reply("GET", "/answer", reply);
    Request request;
    request.url = server.url("/answer");
    request.limits = TimeLimits::uniform(10s);
    request.maxBodyBytes = 1024 * 1024;
    QByteArray received;
    StreamHandlers handlers;
    handlers.onChunk = [&](const QByteArray& chunk) { received += chunk; };
    // Each call builds a new task from the same request and handlers.
    auto send = [&] { return streamed ? Transport().sendStreamed(request, handlers) : Transport().send(request); };
    if (refused) {
      const auto error = expectThrow<TransportError>(send());
      QCOMPARE(error.kind(), FailureKind::tooLarge);
    } else {
      const Response response = runTask(send());
      QCOMPARE(response.status, status);
      QVERIFY(received == content);
    }
  }

  void throwingHandlerStopsTheTransfer_data() {
    QTest::addColumn<bool>("inHead");
    QTest::newRow("chunk handler") << false;
    QTest::newRow("head handler") << true;
  }
  // Thirty-two MiB ensures that the transfer cannot have finished by the time a handler throws.
  void throwingHandlerStopsTheTransfer() {
    QTemporaryFile file;
    QVERIFY(file.open());
    file.write(patternBytes(32 * 1024 * 1024));
    file.close();
    LocalHttpServer server;
    server.reply("GET", "/files/big", ServerReply::file(file.fileName()));
    Request request;
    request.url = server.url("/files/big");
    request.limits = TimeLimits::uniform(10s);
    qint64 received = 0;
    StreamHandlers handlers;
    handlers.onHead = [&](int, qint64) {
      // In the "head handler" row the exception is thrown before any chunk arrives, so received
      // stays 0.
      if (inHead()) throw ChunkFailure("disk full");
    };
    handlers.onChunk = [&](const QByteArray& chunk) {
      received += chunk.size();
      // Throws on the first chunk. received records the bytes that arrived before the transfer
      // stopped.
      throw ChunkFailure("disk full");
    };
    // The handler's own exception type and text must come through, not a TransportError.
    const auto error = expectThrow<ChunkFailure>(Transport().sendStreamed(request, handlers));
    QCOMPARE(QString(error.what()), QString("disk full"));
    QVERIFY(received < 32 * 1024 * 1024);
    QTRY_COMPARE(server.openConnections(), 0);  // the transfer was aborted, not drained
  }

  // The Transport is destroyed before the answer arrives 50 ms later. The task must still finish
  // with 200, so it cannot depend on that Transport object.
  void outlivesTheTransportThatStartedIt() {
    LocalHttpServer server;
    ServerReply late = ServerReply::json("{}");
    late.headDelay = 50ms;
    server.reply("GET", "/op", late);
    auto transport = std::make_unique<Transport>();
    auto task = transport->get(server.url("/op"), TimeLimits::uniform(5s));
    transport.reset();
    QCOMPARE(runTask(std::move(task)).status, 200);
  }

  // More transfers than connections to one server: those that wait for a free connection are not
  // yet opening, so their opening limit has not started.
  void parallelRequestsGetTheirOwnAnswers() {
    LocalHttpServer server;
    // Each answer echoes its request's n and is delayed 600 ms, twice the 300 ms opening limit.
    // Eight requests exceed the connections Qt opens to one host, so some wait behind others. They
    // would time out if that waiting counted as opening.
    server.handle("GET", "/echo", [](const tessora::test::RecordedRequest& r) {
      ServerReply reply = ServerReply::text(r.queryValue("n"));
      reply.headDelay = 600ms;
      return reply;
    });
    std::vector<QCoro::Task<Response>> tasks;
    for (int i = 0; i < 8; ++i) {
      tasks.push_back(Transport().get(tessora::http::withQuery(server.url("/echo"), {{"n", QString::number(i)}}),
                                      TimeLimits{300ms, 10s, 10s}));
    }
    // Each task must get its own n back, so the answers are not mixed up between transfers.
    for (int i = 0; i < 8; ++i) QCOMPARE(runTask(std::move(tasks[i])).text(), QString::number(i));
    // More than one connection was open at once, so the requests really ran in parallel.
    QVERIFY(server.maxOpenConnections() > 1);
  }

  void sequentialRequestsShareAConnection() {
    LocalHttpServer server;
    server.reply("GET", "/op", ServerReply::json("{}"));
    // Three separate Transport objects send one after another. The server accepting only one
    // connection shows that the kept-alive connection is reused across them.
    for (int i = 0; i < 3; ++i) {
      QCOMPARE(runTask(Transport().get(server.url("/op"), TimeLimits::uniform(5s))).status, 200);
    }
    QCOMPARE(server.connectionsAccepted(), 1);
  }

 private:
  // The throwing onHead handler reads the current row's tag to decide whether to throw.
  bool inHead() const { return QTest::currentDataTag() == QByteArray("head handler"); }
};

// Runs the tests with a core application and no GUI. The .moc include supplies the meta-object
// code for the Q_OBJECT class defined in this file.
QTEST_GUILESS_MAIN(TestHttpTransport)
#include "test_http_transport.moc"
