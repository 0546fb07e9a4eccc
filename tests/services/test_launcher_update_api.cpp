/*
 * Tests the client for the launcher's update backend: turning its JSON answer into
 * LauncherUpdateInfo, the rule for which download addresses are allowed, cleaning of downloaded
 * file names, and the two network calls fetchCurrent and downloadFile. The parsing cases call
 * fromJson and the free functions directly against a fixed base address. The network cases start a
 * LocalHttpServer, register one reply per method and path, run the task with runTask, then check
 * the result, the exception message, the requests the server recorded and the files written. Each
 * test makes its own server and temporary folder, so nothing is shared between tests.
 */
#include "services/launcher_update_api.h"
#include "support/local_http_server.h"
#include "support/task_runner.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest/QTest>

using tessora::LauncherUpdateApi;
using tessora::LauncherUpdateException;
using tessora::LauncherUpdateInfo;
using tessora::RuntimePlatform;
using tessora::test::expectThrow;
using tessora::test::LocalHttpServer;
using tessora::test::runTask;
using tessora::test::ServerReply;
using Json = nlohmann::ordered_json;

namespace {

// Base address for the parsing cases; relative download addresses are resolved against it.
const QUrl kBase(QStringLiteral("https://updates.example/launcher/"));

// Parses the text and builds the info; parse errors and refused addresses reach the caller as
// exceptions.
LauncherUpdateInfo read(const char* json) { return LauncherUpdateInfo::fromJson(Json::parse(json), kBase); }

// Empty text when the address is allowed, otherwise the refusal message, so allowed and refused
// rows can be compared as plain text.
QString refusal(const QUrl& url) {
  try {
    tessora::ensureAllowedLauncherUpdateUrl(url);
    return {};
  } catch (const LauncherUpdateException& error) {
    return error.message();
  }
}

}  // namespace

class LauncherUpdateApiTest : public QObject {
  Q_OBJECT

 private slots:
  void readsTheAnswer_data() {
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QString>("channel");
    QTest::addColumn<QString>("version");
    QTest::addColumn<bool>("available");
    QTest::addColumn<bool>("mandatory");
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<qint64>("size");
    QTest::addColumn<QString>("sha256");
    QTest::addColumn<QString>("url");

    // Lenient values: "yes" as mandatory, the size as text "2048", and a hash in upper case that
    // is read back in lower case.
    QTest::newRow("full") << QByteArray("{\"channel\":\"beta\",\"current_version\":\"1.3.0\",\"update_available\":true, \"mandatory\":\"yes\",\"artifact\":{\"file_name\":\"Launcher-1.3.0.zip\",\"size\":\"2048\",\"sha256\":\"ABCDEF\", \"download_url\":\"https://cdn.example/l.zip\"},\"release_notes\":\"x\"}")
                          << "beta" << "1.3.0" << true << true << "Launcher-1.3.0.zip" << qint64(2048) << "abcdef"
                          << "https://cdn.example/l.zip";
    // With only a "package" object and its download address, the defaults are: channel "stable",
    // empty version, both flags false, file name "launcher-update.bin" and size 0.
    QTest::newRow("defaults") << QByteArray("{\"package\":{\"download_url\":\"https://cdn.example/l.zip\"}}")
                              << "stable" << "" << false << false << "launcher-update.bin" << qint64(0) << ""
                              << "https://cdn.example/l.zip";
    // The number 1 and "TRUE" count as true, and "path" supplies the file name when "file_name" is
    // absent.
    QTest::newRow("lenient booleans") << QByteArray("{\"update_available\":1,\"mandatory\":\"TRUE\",\"package\": {\"path\":\"p.zip\",\"size\":12,\"download_url\":\"https://cdn.example/p.zip\"}}")
                                      << "stable" << "" << true << true << "p.zip" << qint64(12) << ""
                                      << "https://cdn.example/p.zip";
    // Other words are false: "on", and " yes" with its leading space, are not trimmed or accepted.
    QTest::newRow("other words are false") << QByteArray("{\"update_available\":\"on\",\"mandatory\":\" yes\", \"artifact\":{\"download_url\":\"https://cdn.example/l.zip\"}}")
                                           << "stable" << "" << false << false << "launcher-update.bin"
                                           << qint64(0) << "" << "https://cdn.example/l.zip";
    // A relative address beginning with "/" is still placed below the base's "launcher/" path, and
    // its query string is kept.
    QTest::newRow("relative address and its query")
        << QByteArray("{\"artifact\":{\"download_url\":\"/files/l.zip?sig=1\"}}") << "stable" << "" << false << false
        << "launcher-update.bin" << qint64(0) << "" << "https://updates.example/launcher/files/l.zip?sig=1";
  }

  void readsTheAnswer() {
    QFETCH(QByteArray, json);
    const LauncherUpdateInfo info = LauncherUpdateInfo::fromJson(Json::parse(json.toStdString()), kBase);
    // QTEST compares each value with the column of the same name in the current row.
    QTEST(info.channel, "channel");
    QTEST(info.currentVersion, "version");
    QTEST(info.updateAvailable, "available");
    QTEST(info.mandatory, "mandatory");
    QVERIFY(info.package.has_value());
    QTEST(info.package->fileName, "fileName");
    QTEST(info.package->size, "size");
    QTEST(info.package->sha256, "sha256");
    QTEST(info.package->downloadUrl.toString(), "url");
  }

  void packageMustBeAnObject() {
    // With no package key, or with an "artifact" that is text instead of an object, there is no
    // package at all.
    const bool none = !read("{\"update_available\":true}").package;
    const bool text = !read("{\"artifact\":\"https://cdn.example/l.zip\"}").package;
    // "artifact" wins over "package" whenever it is present.
    const bool list = !read("{\"artifact\":[],\"package\":{\"download_url\":\"https://cdn.example/l.zip\"}}").package;
    QVERIFY(none);
    QVERIFY(text);
    QVERIFY(list);
  }

  void allowedAddresses_data() {
    QTest::addColumn<QString>("url");
    QTest::addColumn<bool>("allowed");
    QTest::newRow("https") << "https://cdn.example/l.zip" << true;
    QTest::newRow("HTTPS upper case") << "HTTPS://cdn.example/l.zip" << true;
    QTest::newRow("http localhost") << "http://LOCALHOST:8765/l.zip" << true;
    QTest::newRow("http 127.0.0.1") << "http://127.0.0.1/l.zip" << true;
    QTest::newRow("http ::1") << "http://[::1]:9000/l.zip" << true;
    QTest::newRow("http public host") << "http://cdn.example/l.zip" << false;
    QTest::newRow("http other loopback") << "http://127.0.0.2/l.zip" << false;
    QTest::newRow("file") << "file:///tmp/l.zip" << false;
  }

  void allowedAddresses() {
    QFETCH(QString, url);
    QFETCH(bool, allowed);
    const QString message = refusal(QUrl(url));
    if (allowed) {
      QCOMPARE(message, QString());
    } else {
      // The refusal message is a fixed text followed by the address as QUrl writes it.
      QCOMPARE(message, "Launcher update URL must use HTTPS or localhost: " + QUrl(url).toString());
    }
  }

  void refusedAddressFailsTheAnswer() {
    try {
      // A refused address inside the answer fails the whole answer, rather than leaving the
      // package out.
      read("{\"update_available\":true,\"artifact\":{\"download_url\":\"http://cdn.example/l.zip\"}}");
      QFAIL("an http address on a public host was accepted");
    } catch (const LauncherUpdateException& error) {
      QCOMPARE(error.message(), QString("Launcher update URL must use HTTPS or localhost: http://cdn.example/l.zip"));
    }
  }

  void safeFileNames_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("safe");
    QTest::newRow("plain") << "Launcher.zip" << "Launcher.zip";
    // Only the last path component is kept, split at "/" or "\", so climbing parts are dropped;
    // surrounding spaces are trimmed.
    QTest::newRow("climbing") << "../../evil.bin" << "evil.bin";
    QTest::newRow("backslashes") << "..\\..\\evil.bin" << "evil.bin";
    QTest::newRow("trimmed") << "dir/ spaced.zip " << "spaced.zip";
    // An empty name, "..", or a name ending in a separator gives the default name
    // "launcher-update.bin".
    QTest::newRow("empty") << "" << "launcher-update.bin";
    QTest::newRow("dot dot") << "a/.." << "launcher-update.bin";
    QTest::newRow("trailing slash") << "a/b/" << "launcher-update.bin";
  }

  void safeFileNames() {
    QFETCH(QString, name);
    QTEST(tessora::safeUpdateFileName(name), "safe");
  }

  void fetchCurrentAsksForThisPlatformAndVersion() {
    LocalHttpServer server;
    // The request path is the base's "/launcher/" followed by "v1/launcher/current/", the system
    // and the architecture.
    server.reply("GET", "/launcher/v1/launcher/current/linux/x64",
                 ServerReply::json("{\"current_version\":\"1.3.0\",\"update_available\":true, \"artifact\":{\"file_name\":\"l.zip\",\"download_url\":\"/files/l.zip\"}}"));
    const LauncherUpdateApi api(server.url("/launcher/"));
    const LauncherUpdateInfo info =
        runTask(api.fetchCurrent(RuntimePlatform{"linux", "x64"}, QStringLiteral("1.2.0+5")));
    QCOMPARE(info.currentVersion, QString("1.3.0"));
    // The relative download address is resolved against the base given to the API, here the local
    // server's address.
    QCOMPARE(info.package->downloadUrl, server.url("/launcher/files/l.zip"));
    const auto request = server.lastRequest();
    // The version travels as the "version" query value, with the "+" still a plus once decoded.
    QCOMPARE(request.queryValue("version"), QString("1.2.0+5"));
    QCOMPARE(request.header("accept"), QByteArray("application/json"));
    // The API sends a JSON Accept header and a fixed User-Agent with its requests.
    QCOMPARE(request.header("user-agent"), QByteArray("TessoraLauncher/1.0"));
  }

  void fetchCurrentFailures_data() {
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("message");
    // Any answer that is not a success is reported by its status, a 302 included; the body of an
    // error answer is not used in the message.
    QTest::newRow("server error") << 503 << QByteArray("{\"detail\":\"down\"}")
                                  << "Launcher update backend returned HTTP 503.";
    QTest::newRow("redirect") << 302 << QByteArray() << "Launcher update backend returned HTTP 302.";
    // A successful answer must be a JSON object; a list is refused.
    QTest::newRow("not an object") << 200 << QByteArray("[1,2]")
                                   << "Launcher update backend returned an invalid response.";
    // A refused download address inside a successful answer fails the whole fetch with the refusal
    // message.
    QTest::newRow("refused address") << 200
                                     << QByteArray("{\"artifact\":{\"download_url\":\"http://cdn.example/l.zip\"}}")
                                     << "Launcher update URL must use HTTPS or localhost: http://cdn.example/l.zip";
  }

  void fetchCurrentFailures() {
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    LocalHttpServer server;
    server.reply("GET", "/v1/launcher/current/linux/x64", ServerReply::json(body, status));
    const LauncherUpdateApi api(server.url("/"));
    const auto error = expectThrow<LauncherUpdateException>(api.fetchCurrent({"linux", "x64"}, "1.0.0"));
    QTEST(error.message(), "message");
  }

  void bodyThatIsNotJsonFailsWithTheParserError() {
    LocalHttpServer server;
    server.reply("GET", "/v1/launcher/current/linux/x64", ServerReply::text("<html>"));
    const LauncherUpdateApi api(server.url("/"));
    const auto error = expectThrow<LauncherUpdateException>(api.fetchCurrent({"linux", "x64"}, "1.0.0"));
    // Text that is not JSON fails with the parser's own message, which contains "parse error".
    QVERIFY2(error.message().contains("parse error"), qPrintable(error.message()));
  }

  void downloadWritesTheBodyAndCountsBytes() {
    QTemporaryDir dir;
    LocalHttpServer server;
    // 300 KiB body, more than the stale 400 KiB file below is not, so leftover bytes would show at
    // the end of the file.
    const QByteArray body(300 * 1024, 'z');
    server.reply("GET", "/files/l.zip", ServerReply::bytes(body));
    const LauncherUpdateApi api(server.url("/"));
    const QString destination = dir.filePath("l.zip.part");
    QFile stale(destination);
    QVERIFY(stale.open(QIODevice::WriteOnly));
    stale.write(QByteArray(400 * 1024, 'o'));  // an older, longer attempt is overwritten from empty
    stale.close();

    qint64 counted = 0;
    // The progress callback receives byte counts whose sum must equal the body's size.
    runTask(api.downloadFile(server.url("/files/l.zip"), destination, [&](qint64 bytes) { counted += bytes; }));
    QCOMPARE(counted, body.size());
    QFile written(destination);
    QVERIFY(written.open(QIODevice::ReadOnly));
    QCOMPARE(written.readAll(), body);
    // Downloads send no Accept header, unlike fetchCurrent.
    QCOMPARE(server.lastRequest().header("accept"), QByteArray());
  }

  void downloadNeverWritesThroughAPlantedLink() {
    QTemporaryDir dir;
    LocalHttpServer server;
    server.reply("GET", "/files/l.zip", ServerReply::bytes("package"));
    const QString victim = dir.filePath("victim.txt");
    QFile original(victim);
    QVERIFY(original.open(QIODevice::WriteOnly));
    original.write("precious");
    original.close();
    const QString destination = dir.filePath("l.zip.part");
    // A link planted at the destination, pointing at a file that must not be overwritten.
    QVERIFY(QFile::link(victim, destination));

    runTask(LauncherUpdateApi(server.url("/")).downloadFile(server.url("/files/l.zip"), destination, {}));
    // The link is replaced by a regular file holding the download, and the file it pointed at
    // keeps its content.
    QVERIFY(!QFileInfo(destination).isSymLink());
    QFile written(destination);
    QVERIFY(written.open(QIODevice::ReadOnly));
    QCOMPARE(written.readAll(), QByteArray("package"));
    QVERIFY(original.open(QIODevice::ReadOnly));
    QCOMPARE(original.readAll(), QByteArray("precious"));
  }

  void downloadFailures() {
    QTemporaryDir dir;
    LocalHttpServer server;
    server.reply("GET", "/files/missing.zip", ServerReply::withStatus(404, "gone"));
    const LauncherUpdateApi api(server.url("/"));
    auto error = expectThrow<LauncherUpdateException>(
        api.downloadFile(server.url("/files/missing.zip"), dir.filePath("a.part"), {}));
    // A 404 gives the same status message as the backend's other non-success answers.
    QCOMPARE(error.message(), QString("Launcher update backend returned HTTP 404."));

    // The address is checked again when the download starts: nothing is requested.
    const int before = server.requests().size();
    error = expectThrow<LauncherUpdateException>(
        api.downloadFile(QUrl("http://cdn.example/l.zip"), dir.filePath("b.part"), {}));
    QCOMPARE(error.message(), QString("Launcher update URL must use HTTPS or localhost: http://cdn.example/l.zip"));
    QCOMPARE(server.requests().size(), before);
    // Nothing is written at the destination either.
    QVERIFY(!QFile::exists(dir.filePath("b.part")));
  }
};

// Provides main() with a QCoreApplication and no GUI, and runs every private slot of the class as
// a test.
QTEST_GUILESS_MAIN(LauncherUpdateApiTest)
#include "test_launcher_update_api.moc"
