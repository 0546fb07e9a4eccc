// The sandbox's launcher service: manifests whose files download with the declared size and
// SHA-256, a runtime that really runs, the update check and publish-update, and the injected faults.
#include "sandbox_harness.h"
#include "services/launcher_update_signature.h"
#include "tessora/build_config.h"

#include <QTemporaryDir>
#include <QtTest/QtTest>

using namespace tessora::test;

class SandboxLauncherServiceTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() {
    if (!Sandbox::available()) QSKIP("built without tessora-sandbox");
    QVERIFY2(sandbox_.start(), "tessora-sandbox did not start");
  }

  void runtimeManifestIsARunnableJava17() {
    // Same architecture rule as the game-client test: names containing "arm" map to aarch64, all
    // others to x64.
    const QString arch = QSysInfo::currentCpuArchitecture().contains(QLatin1String("arm")) ? QStringLiteral("aarch64")
                                                                                           : QStringLiteral("x64");
    const HttpResult answer = sandbox_.get(QStringLiteral("/launcher/v1/manifest/runtime/java17/linux/") + arch);
    QCOMPARE(answer.status, 200);
    const Json manifest = answer.json();
    // The manifest must name bin/java as the runtime's executable; the rest of this test starts
    // that path.
    QCOMPARE(text(manifest["metadata"]["runtime"], "executable"), QStringLiteral("bin/java"));
    QTemporaryDir install;
    // downloadManifestFiles returns an empty string on success and otherwise a description of what
    // went wrong, which becomes the failure message.
    const QString failure = downloadManifestFiles(sandbox_, manifest, install.path());
    QVERIFY2(failure.isEmpty(), qPrintable(failure));

    // What was downloaded is a whole runtime: it starts and says it is Java 17.
    QFile java(install.path() + QStringLiteral("/bin/java"));
    QVERIFY(java.setPermissions(java.permissions() | QFileDevice::ExeOwner));
    QProcess probe;
    probe.start(java.fileName(), {QStringLiteral("-version")});
    // The JVM gets up to 60 seconds to start. java -version prints to standard error, so the
    // version string is searched there.
    QVERIFY(probe.waitForFinished(60000));
    QCOMPARE(probe.exitCode(), 0);
    QVERIFY2(probe.readAllStandardError().contains("version \"17."), "the served runtime is not Java 17");
  }

  void otherPlatformsAreNotFound() {
    // Only linux runtimes are served; another operating system gets 404 with a non-empty detail
    // message.
    const HttpResult answer = sandbox_.get(QStringLiteral("/launcher/v1/manifest/runtime/java17/macos/x64"));
    QCOMPARE(answer.status, 404);
    QVERIFY(!text(answer.json(), "detail").isEmpty());
  }

  void gameManifestListsTheClient() {
    const QString version = text(sandbox_.get(QStringLiteral("/launcher/v1/game/current")).json(), "current_version");
    // The version becomes part of the URL paths below, so it must consist only of letters, digits,
    // dots, underscores and hyphens.
    QVERIFY(QRegularExpression(QStringLiteral("^[A-Za-z0-9._-]+$")).match(version).hasMatch());
    const Json manifest = sandbox_.get(QStringLiteral("/launcher/v1/manifest/game/") + version).json();
    // Both the manifest's target and its metadata version must repeat the version that was asked
    // for.
    QCOMPARE(text(manifest, "target"), QStringLiteral("game/") + version);
    QCOMPARE(text(manifest["metadata"], "version"), version);
    const QString entry = text(manifest["metadata"]["entrypoint"], "jar");
    QTemporaryDir install;
    const QString failure = downloadManifestFiles(sandbox_, manifest, install.path());
    QVERIFY2(failure.isEmpty(), qPrintable(failure));
    // The entrypoint jar named in the metadata must be among the downloaded files, at that
    // relative path.
    QVERIFY(QFileInfo(install.path() + QLatin1Char('/') + entry).isFile());
    QCOMPARE(sandbox_.get(QStringLiteral("/launcher/v1/manifest/game/0.0.0-unknown")).status, 404);
    // A path that climbs out of the version's files with ".." is answered with 404, the same as an
    // unknown version.
    QCOMPARE(sandbox_.get(QStringLiteral("/launcher/v1/files/game/") + version + QStringLiteral("/../../sandbox.sqlite")).status, 404);
  }

  void updateIsOfferedOnlyOncePublished() {
    const QString check = QStringLiteral("/launcher/v1/launcher/current/linux/x64?version=");
    // Before anything is published, 1.0.0+5 gets no offer. Percent-encoding keeps the '+' from
    // being read as a space in the query.
    const Json none = sandbox_.get(check + percent(QStringLiteral("1.0.0+5"))).json();
    QCOMPARE(none.value("update_available", true), false);
    QVERIFY(!none.contains("artifact"));

    QTemporaryDir work;
    QFile package(work.path() + QStringLiteral("/launcher-1.3.0.zip"));
    QVERIFY(package.open(QIODevice::WriteOnly));
    // A ZIP local-file header signature followed by 4000 bytes makes 4004 bytes in all, which the
    // offer's size field must match later.
    const QByteArray bytes = QByteArray("PK\x03\x04", 4) + QByteArray(4000, 'u');
    package.write(bytes);
    package.close();
    // publish-update writes into the running sandbox's data directory, so the next update check
    // sees the release. --mandatory marks the offer as mandatory.
    QCOMPARE(publish({QStringLiteral("--version"), QStringLiteral("1.3.0"), QStringLiteral("--file"), package.fileName(),
                      QStringLiteral("--os"), QStringLiteral("linux"), QStringLiteral("--arch"), QStringLiteral("x64"),
                      QStringLiteral("--mandatory")}),
             0);
    // A version written as "v1.4" is refused with exit code 1; the checks below still see 1.3.0 as
    // current.
    QCOMPARE(publish({QStringLiteral("--version"), QStringLiteral("v1.4"), QStringLiteral("--file"), package.fileName()}), 1);

    // Build 1.2.9+41 is older than 1.3.0, so it is offered the mandatory update.
    const Json offer = sandbox_.get(check + percent(QStringLiteral("1.2.9+41"))).json();
    QCOMPARE(offer.value("update_available", false), true);
    QCOMPARE(offer.value("mandatory", false), true);
    QCOMPARE(text(offer, "current_version"), QStringLiteral("1.3.0"));
    const Json artifact = offer["artifact"];
    QCOMPARE(artifact.value("size", qint64(0)), qint64(bytes.size()));
    const QUrl address(text(artifact, "download_url"));
    // The download URL points at the local sandbox over plain HTTP. Fetching it returns exactly
    // the published bytes, whose SHA-256 must equal the advertised digest.
    QCOMPARE(address.scheme(), QStringLiteral("http"));
    QCOMPARE(address.host(), QStringLiteral("127.0.0.1"));
    const HttpResult download = sandbox_.send("GET", address, {});
    QCOMPARE(download.body, bytes);
    QCOMPARE(QString::fromLatin1(QCryptographicHash::hash(download.body, QCryptographicHash::Sha256).toHex()), text(artifact, "sha256"));
    // Signed with the key this launcher build pins.
    const tessora::LauncherUpdateInfo info =
        tessora::LauncherUpdateInfo::fromJson(offer, sandbox_.url(QStringLiteral("/launcher/v1/")));
    const QByteArray key = tessora::pinnedUpdateKey(QString::fromLatin1(tessora::build::kUpdatePublicKey));
    // The update key pinned in the build configuration must decode to a non-empty key.
    QVERIFY(!key.isEmpty());
    tessora::verifyLauncherUpdateSignature(info, {QStringLiteral("linux"), QStringLiteral("x64")}, key);

    // No offer is made to 1.3.0 itself, to 1.3.1-beta.1, or to linux/aarch64, for which nothing
    // was published.
    QCOMPARE(sandbox_.get(check + QStringLiteral("1.3.0")).json().value("update_available", true), false);
    QCOMPARE(sandbox_.get(check + QStringLiteral("1.3.1-beta.1")).json().value("update_available", true), false);
    QCOMPARE(sandbox_.get(QStringLiteral("/launcher/v1/launcher/current/linux/aarch64?version=1.0.0")).json().value("update_available", true),
             false);
  }

  void faults_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("status");
    QTest::addColumn<bool>("connectionError");  // the connection ended early
    QTest::addColumn<bool>("wholeBody");
    QTest::addColumn<bool>("sameDigest");
    // "corrupt" keeps the length but changes the bytes. "truncate" and "drop" end the connection
    // early. "no-length" and "slow" deliver the file intact, the first without a declared length
    // and the second throttled to bytesPerSecond.
    QTest::newRow("503 once") << "status" << 503 << false << false << false;
    QTest::newRow("corrupt body") << "corrupt" << 200 << false << true << false;
    QTest::newRow("cut body") << "truncate" << 200 << true << false << false;
    QTest::newRow("dropped connection") << "drop" << 0 << true << false << false;
    QTest::newRow("no declared length") << "no-length" << 200 << false << true << true;
    QTest::newRow("slow body") << "slow" << 200 << false << true << true;
  }
  void faults() {
    QFETCH(QString, kind);
    QFETCH(int, status);
    QFETCH(bool, connectionError);
    QFETCH(bool, wholeBody);
    QFETCH(bool, sameDigest);
    const Json file = clientFile();
    const QUrl address(text(file, "download_url"));
    // A dropped request is sent again by Qt on a fresh connection, so that rule stays for every request.
    const int times = kind == QLatin1String("drop") ? 0 : 1;
    // The rule matches only the jar's URL path, so the other sandbox routes keep answering
    // normally. bytesPerSecond is sent with every kind.
    QVERIFY(sandbox_.addFault(Json{{"path", address.path().toStdString()}, {"kind", kind.toStdString()}, {"times", times},
                                   {"bytesPerSecond", 100000}}));
    const HttpResult faulty = sandbox_.send("GET", address, {});
    QCOMPARE(faulty.status, status);
    // The range between NoError and ProxyConnectionRefusedError covers QNetworkReply's
    // connection-level errors, so HTTP status and content errors do not count as an early end.
    QCOMPARE(faulty.error > QNetworkReply::NoError && faulty.error < QNetworkReply::ProxyConnectionRefusedError, connectionError);
    if (wholeBody) QCOMPARE(faulty.body.size(), qint64(file.value("size", 0)));
    const bool digestMatches =
        QString::fromLatin1(QCryptographicHash::hash(faulty.body, QCryptographicHash::Sha256).toHex()) == text(file, "sha256");
    QCOMPARE(digestMatches, sameDigest);
    // A declaredLength of -1 means the answer carried no Content-Length.
    if (kind == QLatin1String("no-length")) QCOMPARE(faulty.declaredLength, qint64(-1));

    // A rule for one request is gone after it; the next request is served normally.
    const Json left = sandbox_.get(QStringLiteral("/__sandbox/faults")).json()["faults"];
    // Rules limited to one request are used up, leaving none; the drop rule, set with times 0, is
    // still listed.
    QCOMPARE(left.size(), size_t(times == 1 ? 0 : 1));
    // Deleting all rules lets the next request, and the next test, get the whole file again.
    QCOMPARE(sandbox_.send("DELETE", sandbox_.url(QStringLiteral("/__sandbox/faults")), {}).status, 200);
    const HttpResult clean = sandbox_.send("GET", address, {});
    QCOMPARE(clean.status, 200);
    QCOMPARE(clean.body.size(), qint64(file.value("size", 0)));
  }

  void stallHoldsTheAnswer() {
    // With delayMs 0, the stall rule holds any answer under /launcher/v1/game/.
    QVERIFY(sandbox_.addFault(Json{{"path", "/launcher/v1/game/*"}, {"kind", "stall"}, {"delayMs", 0}}));
    // With 700 passed to get, the request ends without an answer: status 0 and a network error.
    const HttpResult stalled = sandbox_.get(QStringLiteral("/launcher/v1/game/current"), 700);
    QCOMPARE(stalled.status, 0);
    QVERIFY(stalled.error != QNetworkReply::NoError);
    // The stall rule has no times field and is still listed after the held request; once it is
    // deleted, the same request gets 200.
    QCOMPARE(sandbox_.get(QStringLiteral("/__sandbox/faults")).json()["faults"].size(), size_t(1));
    QCOMPARE(sandbox_.send("DELETE", sandbox_.url(QStringLiteral("/__sandbox/faults")), {}).status, 200);
    QCOMPARE(sandbox_.get(QStringLiteral("/launcher/v1/game/current")).status, 200);
  }

  void badFaultRulesAreRefused_data() {
    QTest::addColumn<QByteArray>("rule");
    QTest::newRow("not json") << QByteArray("stall everything");
    // A body that is not JSON, an unknown kind, a path without a leading slash and a status of 42
    // are each refused with 400.
    QTest::newRow("unknown kind") << QByteArray(R"({"path":"/x","kind":"explode"})");
    QTest::newRow("relative path") << QByteArray(R"({"path":"x","kind":"drop"})");
    QTest::newRow("status out of range") << QByteArray(R"({"path":"/x","kind":"status","status":42})");
  }
  void badFaultRulesAreRefused() {
    QFETCH(QByteArray, rule);
    QCOMPARE(sandbox_.send("POST", sandbox_.url(QStringLiteral("/__sandbox/faults")), rule).status, 400);
  }

 private:
  // Returns the first file in the current game manifest whose path ends in ".jar", or a null Json
  // if no file does; faults uses its download_url, size and sha256.
  Json clientFile() {
    const QString version = text(sandbox_.get(QStringLiteral("/launcher/v1/game/current")).json(), "current_version");
    const Json manifest = sandbox_.get(QStringLiteral("/launcher/v1/manifest/game/") + version).json();
    for (const auto& file : manifest["files"]) {
      if (text(file, "path").endsWith(QLatin1String(".jar"))) return file;
    }
    return Json();
  }

  // Runs the sandbox binary's publish-update command against the running sandbox's data directory.
  // Returns its exit code, or -1 if it has not finished within 30 seconds.
  int publish(const QStringList& arguments) {
    QProcess process;
    process.start(sandbox_.binary(), QStringList{QStringLiteral("publish-update"), QStringLiteral("--data"), sandbox_.dataDir()} + arguments);
    if (!process.waitForFinished(30000)) return -1;
    return process.exitCode();
  }

  Sandbox sandbox_;
};

QTEST_GUILESS_MAIN(SandboxLauncherServiceTest)
#include "test_launcher_service.moc"
