// The manifest client against a real HTTP server on 127.0.0.1: JSON requests and their failures, the
// game manifest's two requests, and file downloads with retries, short bodies and cancellation.

#include "services/desktop/runtime_manifest_api.h"

#include "services/desktop/parallel_download.h"

#include "support/local_http_server.h"
#include "support/task_runner.h"

#include <QTemporaryDir>
#include <QtTest/QtTest>

// Registers ServerReply as a metatype so it, and QList of it, can serve as QTest data columns read
// by QFETCH.
Q_DECLARE_METATYPE(tessora::test::ServerReply)

using namespace tessora;
using tessora::test::LocalHttpServer;
using tessora::test::ServerReply;

namespace {

// The os and arch values become the last two segments of the runtime manifest request path.
const RuntimePlatform kPlatform{QStringLiteral("linux"), QStringLiteral("x64")};

// Deterministic lowercase letters, so the data function and the test body regenerate identical
// bytes separately; Qt::Uninitialized is enough because the loop writes every byte.
QByteArray payload(int size) {
  QByteArray data(size, Qt::Uninitialized);
  for (int i = 0; i < size; ++i) data[i] = static_cast<char>('a' + (i * 7 + i / 251) % 26);
  return data;
}

// A file that cannot be opened reads as empty, so a missing download fails the comparison with a
// non-empty body.
QByteArray readAll(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

}  // namespace

class RuntimeManifestApiTest : public QObject {
  Q_OBJECT

 private slots:
  // The message is the prefix plus the status, then ": " and detail text when there is any. A
  // string or number "detail" is used as that text. Otherwise the whole trimmed body is used, with
  // whitespace runs collapsed to one space, which also collapses blanks inside a JSON string. An
  // all-blank body adds nothing. Text beyond 300 characters is cut to 300 and followed by "...",
  // so exactly 300 stays whole.
  void httpFailureMessage_data() {
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("body");
    QTest::addColumn<QString>("expected");
    const QString prefix = QStringLiteral("Runtime backend request /v1/x returned HTTP ");
    QTest::newRow("empty body") << 502 << "  \n" << prefix + "502";
    QTest::newRow("detail with blanks")
        << 404 << "  {\"detail\": \"  version\\n\\nnot   found \"}  " << prefix + "404: version not found";
    QTest::newRow("numeric detail") << 400 << R"({"detail": 42})" << prefix + "400: 42";
    QTest::newRow("blank detail") << 400 << R"({"detail": "  "})" << prefix + R"(400: {"detail": " "})";
    QTest::newRow("null detail") << 400 << R"({"detail": null})" << prefix + R"(400: {"detail": null})";
    QTest::newRow("no detail") << 500 << R"({"error": "x"})" << prefix + R"(500: {"error": "x"})";
    QTest::newRow("list") << 500 << R"(["a",  "b"])" << prefix + R"(500: ["a", "b"])";
    QTest::newRow("plain text") << 503 << "Service\tUnavailable\r\n" << prefix + "503: Service Unavailable";
    QTest::newRow("long text") << 500 << QString(310, QLatin1Char('x')) << prefix + "500: " + QString(300, 'x') + "...";
    QTest::newRow("exactly 300") << 500 << QString(300, QLatin1Char('y')) << prefix + "500: " + QString(300, 'y');
  }

  void httpFailureMessage() {
    QFETCH(int, status);
    QFETCH(QString, body);
    QFETCH(QString, expected);
    // A static helper, so no server is needed for these rows.
    QCOMPARE(RuntimeManifestApi::httpFailureMessage(QStringLiteral("/v1/x"), status, body), expected);
  }

  // The request path is the base path followed by v1/manifest/runtime/java17/<os>/<arch>. The
  // relative download_url resolves against the same base, giving /launcher/files/java.
  void runtimeManifestRequest() {
    LocalHttpServer server;
    server.reply("GET", "/launcher/v1/manifest/runtime/java17/linux/x64",
                 ServerReply::json(R"({"files": [{"path": "bin/java", "size": 3, "download_url": "files/java"}]})"));
    const RuntimeManifestApi api(server.url("/launcher/"));
    const JavaRuntimeManifest manifest = test::runTask(api.fetchJava17Manifest(kPlatform));
    QCOMPARE(manifest.files.size(), std::size_t(1));
    QCOMPARE(manifest.files[0].downloadUrl, server.url("/launcher/files/java"));
    const auto request = server.lastRequest();
    QCOMPARE(request.header("accept"), QByteArray("application/json"));
    QCOMPARE(request.header("user-agent"), QByteArray("TessoraLauncher/1.0"));
  }

  // Messages are matched as prefixes, since the invalid-JSON text ends with the parser's own
  // explanation.
  void jsonRequestFailures_data() {
    QTest::addColumn<ServerReply>("reply");
    QTest::addColumn<QString>("message");  // a prefix of the expected message
    QTest::addColumn<bool>("retryable");
    const QString path = QStringLiteral("/v1/manifest/runtime/java17/linux/x64");
    const QString failed = QStringLiteral("Runtime backend request ") + path + QStringLiteral(" returned HTTP ");
    QTest::newRow("not found") << ServerReply::json(R"({"detail": "no runtime"})", 404) << failed + "404: no runtime"
                               << false;
    // Status 408, 429 and 5xx are flagged retryable; 404 and an unfollowed 302 redirect are not.
    QTest::newRow("timeout status") << ServerReply::withStatus(408) << failed + "408" << true;
    QTest::newRow("too many requests") << ServerReply::withStatus(429) << failed + "429" << true;
    QTest::newRow("server error") << ServerReply::text("down", 500) << failed + "500: down" << true;
    QTest::newRow("redirect") << ServerReply::redirect("/elsewhere") << failed + "302" << false;
    QTest::newRow("not json") << ServerReply::json("{oops") << "Runtime backend returned invalid JSON for " + path + ": "
                              << false;
    QTest::newRow("not an object") << ServerReply::json("[1, 2]")
                                   << "Runtime backend returned an invalid response for " + path + "." << false;
    QTest::newRow("unsafe file path") << ServerReply::json(R"({"files": [{"path": "../../.profile"}]})")
                                      << "Manifest file path is not a safe relative path: ../../.profile" << false;
    // Closing after 4 bytes truncates the JSON; the empty expected message matches any text, so
    // only the retryable flag is checked.
    ServerReply cut = ServerReply::json(R"({"files": []})");
    cut.closeAfterBytes = 4;
    QTest::newRow("connection closed mid-body") << cut << "" << false;
  }

  void jsonRequestFailures() {
    QFETCH(ServerReply, reply);
    QFETCH(QString, message);
    QFETCH(bool, retryable);
    LocalHttpServer server;
    server.reply("GET", "/v1/manifest/runtime/java17/linux/x64", reply);
    const RuntimeManifestApi api(server.url("/"));
    const auto error = test::expectThrow<RuntimeManifestException>(api.fetchJava17Manifest(kPlatform));
    QVERIFY2(error.message().startsWith(message), qPrintable(error.message()));
    QCOMPARE(error.retryable(), retryable);
    // The retryable flag is for callers: the manifest request itself is sent once.
    QCOMPARE(server.requests().size(), 1);  // JSON requests are never retried
  }

  // fetchGameManifest asks v1/game/current for current_version, then requests
  // v1/manifest/game/<version> and compares the result.
  void gameManifest_data() {
    QTest::addColumn<QByteArray>("current");
    QTest::addColumn<QByteArray>("manifest");  // served at /v1/manifest/game/1.4.0
    QTest::addColumn<QString>("error");        // empty: accepted

    const QByteArray good = R"({"target": "game/1.4.0", "files": []})";
    // The version is trimmed before it forms the second request's path; untrimmed it would miss
    // the registered path.
    QTest::newRow("accepted") << QByteArray(R"({"current_version": " 1.4.0 "})") << good << "";
    // With no target, the manifest's version() falls back to metadata.version and still matches.
    QTest::newRow("version from metadata") << QByteArray(R"({"current_version": "1.4.0"})")
                                           << QByteArray(R"({"metadata": {"version": "1.4.0"}})") << "";
    QTest::newRow("no current version") << QByteArray(R"({"other": 1})") << good
                                        << "The runtime backend has no current game version configured.";
    QTest::newRow("blank current version") << QByteArray(R"({"current_version": "  "})") << good
                                           << "The runtime backend has no current game version configured.";
    // A version containing a slash is refused before any path is built from it.
    QTest::newRow("version with a slash") << QByteArray(R"({"current_version": "1.4.0/../../x"})") << good
                                          << "The runtime backend returned an invalid game version: 1.4.0/../../x";
    QTest::newRow("mismatch") << QByteArray(R"({"current_version": "1.4.0"})")
                              << QByteArray(R"({"target": "game/1.3.9"})")
                              << "Game manifest version mismatch: expected 1.4.0, received 1.3.9.";
  }

  void gameManifest() {
    QFETCH(QByteArray, current);
    QFETCH(QByteArray, manifest);
    QFETCH(QString, error);
    LocalHttpServer server;
    server.reply("GET", "/api/v1/game/current", ServerReply::json(current));
    server.reply("GET", "/api/v1/manifest/game/1.4.0", ServerReply::json(manifest));
    // No trailing slash here, yet requests still go under /api/v1/..., so the API path is appended
    // to the base path.
    const RuntimeManifestApi api(server.url("/api"));
    if (error.isEmpty()) {
      QCOMPARE(test::runTask(api.fetchGameManifest()).version(), QStringLiteral("1.4.0"));
    } else {
      const auto e = test::expectThrow<RuntimeManifestException>(api.fetchGameManifest());
      QCOMPARE(e.message(), error);
      QVERIFY(!e.retryable());
    }
  }

  // How a download ends for a server that misbehaves in the first `faults` answers.
  void download_data() {
    // Each fault is served once, in order, before the standing good reply answers every later
    // request.
    QTest::addColumn<QList<ServerReply>>("faults");   // one-shot answers before the good one
    QTest::addColumn<bool>("succeeds");
    QTest::addColumn<int>("requests");  // negative: at least that many (Qt itself may send a GET again
                                        // when the server closed a kept-alive connection)
    QTest::addColumn<QString>("message");  // prefix of the failure message

    // The cut reply closes after 100 KiB of 300 KiB. shortBody declares 5000 bytes, sends 1000 and
    // closes, so both end early.
    const QByteArray body = payload(300 * 1024);
    ServerReply cut = ServerReply::bytes(body);
    cut.closeAfterBytes = 100 * 1024;
    ServerReply shortBody = ServerReply::bytes(body.left(1000));
    shortBody.declaredLength = 5000;
    shortBody.closeConnection = true;
    const QString failed = QStringLiteral("Runtime backend request /files/a.bin returned HTTP ");

    QTest::newRow("first answer") << QList<ServerReply>{} << true << 1 << "";
    // Two 503s then the file means three requests; three 503s end the download, with the last
    // answer's body in the message.
    QTest::newRow("503 twice then the file") << QList<ServerReply>{ServerReply::withStatus(503), ServerReply::withStatus(503)}
                                             << true << 3 << "";
    QTest::newRow("503 three times") << QList<ServerReply>{ServerReply::withStatus(503), ServerReply::withStatus(503),
                                                           ServerReply::text("busy", 503)}
                                     << false << 3 << failed + "503: busy";
    // A 404 is final at once, with no second request.
    QTest::newRow("404 at once") << QList<ServerReply>{ServerReply::json(R"({"detail": "gone"})", 404)} << false << 1
                                 << failed + "404: gone";
    QTest::newRow("closed mid-body, then the file") << QList<ServerReply>{cut} << true << -2 << "";
    // Six cuts are queued, but the download gives up after a bounded number of attempts, at least
    // three.
    QTest::newRow("closed mid-body every time") << QList<ServerReply>{cut, cut, cut, cut, cut, cut} << false << -3 << "";
    // A body shorter than its declared length counts as a failed attempt and is retried like a
    // cut.
    QTest::newRow("fewer bytes than declared, then the file") << QList<ServerReply>{shortBody, shortBody} << true << -3
                                                              << "";
  }

  void download() {
    QFETCH(QList<ServerReply>, faults);
    QFETCH(bool, succeeds);
    QFETCH(int, requests);
    QFETCH(QString, message);

    const QByteArray body = payload(300 * 1024);
    LocalHttpServer server;
    for (const ServerReply& fault : faults) server.enqueue("GET", "/files/a.bin", fault);
    server.reply("GET", "/files/a.bin", ServerReply::bytes(body));
    QTemporaryDir dir;
    // The nested folders do not exist yet, so the download must create them.
    const QString destination = dir.filePath("deep/folder/a.bin");
    const RuntimeManifestApi api(server.url("/"));
    qint64 reported = 0;
    auto onBytes = [&reported](qint64 bytes) { reported += bytes; };

    // A null token means the download cannot be cancelled.
    auto task = api.downloadFile(server.url("/files/a.bin"), destination, onBytes, nullptr);
    if (succeeds) {
      test::runTask(std::move(task));
      QCOMPARE(readAll(destination), body);
      // Progress is only ever added, so retries can push the reported total past the file size.
      QVERIFY(reported >= body.size());  // failed attempts' bytes are not taken back
    } else {
      const auto error = test::expectThrow<RuntimeManifestException>(std::move(task));
      QVERIFY2(error.message().startsWith(message), qPrintable(error.message()));
      // A failed download leaves no destination file behind.
      QVERIFY(!QFile::exists(destination));
    }
    if (requests >= 0) {
      QCOMPARE(server.requestCount("/files/a.bin"), requests);
    } else {
      QVERIFY(server.requestCount("/files/a.bin") >= -requests);
    }
    // Data goes first to a ".part" working file beside the destination, which must be gone whether
    // the download succeeded or failed.
    QVERIFY(!QFile::exists(destination + ".part"));
    const auto request = server.lastRequest();
    QCOMPARE(request.header("user-agent"), QByteArray("TessoraLauncher/1.0"));
    // Unlike JSON requests, downloads send no Accept header.
    QCOMPARE(request.header("accept"), QByteArray());
  }

  void downloadWithoutDeclaredLength_data() {
    QTest::addColumn<bool>("chunked");
    QTest::newRow("until the server closes") << false;
    QTest::newRow("chunked") << true;
  }

  void downloadWithoutDeclaredLength() {
    QFETCH(bool, chunked);
    const QByteArray body = payload(200 * 1024 + 5);
    LocalHttpServer server;
    ServerReply reply = ServerReply::bytes(body);
    reply.omitContentLength = !chunked;
    reply.chunked = chunked;
    // Without a length or chunking, the closed connection is what marks the end of the body.
    reply.closeConnection = !chunked;
    server.reply("GET", "/f", reply);
    QTemporaryDir dir;
    const RuntimeManifestApi api(server.url("/"));
    test::runTask(api.downloadFile(server.url("/f"), dir.filePath("f"), {}, nullptr));
    QCOMPARE(readAll(dir.filePath("f")), body);
  }

  // The old file is longer than the new body, so a result of exactly "new" shows it was replaced
  // rather than overwritten in place.
  void downloadReplacesAnOldFile() {
    LocalHttpServer server;
    server.reply("GET", "/f", ServerReply::bytes("new"));
    QTemporaryDir dir;
    QFile old(dir.filePath("f"));
    QVERIFY(old.open(QIODevice::WriteOnly));
    old.write("old and longer");
    old.close();
    test::runTask(RuntimeManifestApi(server.url("/")).downloadFile(server.url("/f"), dir.filePath("f"), {}, nullptr));
    QCOMPARE(readAll(dir.filePath("f")), QByteArray("new"));
  }

  // A symbolic link planted at the ".part" path must not be written through. The linked file keeps
  // its content, and the destination ends up a regular file.
  void plantedLinkAtTheWorkingFileIsNotFollowed() {
    LocalHttpServer server;
    server.reply("GET", "/f", ServerReply::bytes("downloaded"));
    QTemporaryDir dir;
    QFile victim(dir.filePath("victim.txt"));
    QVERIFY(victim.open(QIODevice::WriteOnly));
    victim.write("precious");
    victim.close();
    QVERIFY(QFile::link(dir.filePath("victim.txt"), dir.filePath("f.part")));

    test::runTask(RuntimeManifestApi(server.url("/")).downloadFile(server.url("/f"), dir.filePath("f"), {}, nullptr));
    QCOMPARE(readAll(dir.filePath("victim.txt")), QByteArray("precious"));
    QCOMPARE(readAll(dir.filePath("f")), QByteArray("downloaded"));
    QVERIFY(!QFileInfo(dir.filePath("f")).isSymLink());
  }

  // A token cancelled beforehand throws DownloadCancelledException before any request reaches the
  // server.
  void cancelledBeforeTheRequest() {
    LocalHttpServer server;
    server.reply("GET", "/f", ServerReply::bytes("x"));
    QTemporaryDir dir;
    auto token = std::make_shared<DownloadCancelToken>();
    token->cancel();
    const RuntimeManifestApi api(server.url("/"));
    const auto error =
        test::expectThrow<DownloadCancelledException>(api.downloadFile(server.url("/f"), dir.filePath("f"), {}, token));
    QCOMPARE(error.message(), QStringLiteral("Download cancelled."));
    QCOMPARE(server.requests().size(), 0);
  }

  // The progress callback cancels on the first chunk, so the download stops mid-body and removes
  // both the destination and its working file.
  void cancelledBetweenChunks() {
    const QByteArray body = payload(2 * 1024 * 1024);
    LocalHttpServer server;
    ServerReply reply = ServerReply::bytes(body);
    reply.pauseAfterBytes = 64 * 1024;  // the first chunk surely arrives alone
    reply.pauseFor = std::chrono::milliseconds(100);
    server.reply("GET", "/f", reply);
    QTemporaryDir dir;
    auto token = std::make_shared<DownloadCancelToken>();
    const RuntimeManifestApi api(server.url("/"));
    auto onBytes = [token](qint64) { token->cancel(); };
    test::expectThrow<DownloadCancelledException>(api.downloadFile(server.url("/f"), dir.filePath("f"), onBytes, token));
    QVERIFY(!QFile::exists(dir.filePath("f")));
    QVERIFY(!QFile::exists(dir.filePath("f.part")));
    // A cancellation is not treated as a failure to retry.
    QCOMPARE(server.requests().size(), 1);  // a cancel is not retried
  }

  // Every worker has a connection of its own, also beyond the six one network manager carries to an
  // origin: with as many slow files as workers, all requests are on the wire at the same moment.
  void parallelWorkersAllOnTheWire_data() {
    QTest::addColumn<int>("workers");
    QTest::newRow("six") << 6;
    QTest::newRow("eight") << 8;
    QTest::newRow("thirteen") << 13;
  }

  // Each reply waits a second before answering, so every worker must hold an open request at once;
  // 8 and 13 go beyond the six connections per origin.
  void parallelWorkersAllOnTheWire() {
    QFETCH(int, workers);
    LocalHttpServer server;
    QTemporaryDir dir;
    std::vector<PendingDownload> files;
    for (int i = 0; i < workers; ++i) {
      const QByteArray path = "/files/" + QByteArray::number(i);
      ServerReply reply = ServerReply::bytes(payload(1000 + i));
      reply.headDelay = std::chrono::milliseconds(1000);  // answers only once every request could arrive
      server.reply("GET", path, reply);
      files.push_back({server.url(QString::fromLatin1(path)), dir.filePath(QString::number(i)), 1000 + i});
    }
    // Shared as const because all workers use the same client.
    auto api = std::make_shared<const RuntimeManifestApi>(server.url("/"));
    // A fresh, never-cancelled token and an empty progress callback.
    test::runTask(downloadFilesInParallel(api, files, workers, std::make_shared<DownloadCancelToken>(), {}));
    QCOMPARE(server.maxRequestsInFlight(), workers);
    for (int i = 0; i < workers; ++i) QCOMPARE(readAll(dir.filePath(QString::number(i))), payload(1000 + i));
  }
};

// Runs without a GUI application; the moc include below is needed because the Q_OBJECT class lives
// in this .cpp file.
QTEST_GUILESS_MAIN(RuntimeManifestApiTest)
#include "test_runtime_manifest_api.moc"
