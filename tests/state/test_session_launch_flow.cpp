// Play from end to end with the real desktop platform services: the Java runtime and the game client
// are downloaded from a local manifest server and verified, the games service allocates a server, and
// a real Java program stands in for the game (it reports what it was started with and exits when told).
#include "services/desktop/desktop_platform_bootstrap.h"
#include "services/desktop/game_client_failure_diagnostics.h"
#include "services/desktop/game_client_launcher.h"
#include "services/desktop/game_process.h"
#include "support/manifest_fixture.h"
#include "support/manual_clock.h"
#include "support/session_harness.h"
#include "support/stand_in_games.h"
#include "support/task_runner.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest/QTest>

using namespace std::chrono_literals;
using namespace tessora;
using tessora::test::ManifestEntry;
using tessora::test::ManualClock;
using tessora::test::runTask;
using tessora::test::ServerReply;
using tessora::test::SessionHarness;
using tessora::test::skyIslandsGame;

namespace {

// Returns the whole file, or an empty array when it cannot be opened. Callers treat empty as
// missing.
QByteArray readAll(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}


enum class Ending { playsThenExits, exitsAtOnce };

}  // namespace

// Registered so that Ending can serve as a QTest data column.
Q_DECLARE_METATYPE(Ending)

class LaunchFlowTest : public QObject {
  Q_OBJECT

 private slots:
  // Two runs play and then exit with 0 or 1; the third exits inside the immediate-exit window.
  void playFromDownloadToExit_data() {
    QTest::addColumn<Ending>("ending");
    QTest::addColumn<int>("exitCode");
    QTest::newRow("plays, exits with 0") << Ending::playsThenExits << 0;
    QTest::newRow("plays, exits with 1") << Ending::playsThenExits << 1;
    QTest::newRow("exits within two seconds") << Ending::exitsAtOnce << 1;
  }

  void playFromDownloadToExit() {
    QFETCH(Ending, ending);
    QFETCH(int, exitCode);

    SessionHarness h;
    QTemporaryDir work;
    const QString report = work.filePath(QStringLiteral("report.txt"));
    const QString release = work.filePath(QStringLiteral("release"));
    QDir().mkpath(work.filePath(QStringLiteral("tmp")));

    // The launcher service: a runtime whose java hands over to the machine's Java 17, and the client.
    const QByteArray java = "#!/bin/sh\nexec '" TESSORA_TEST_JAVA "' \"$@\"\n";
    // Published for linux/x64, which matches the RuntimePlatform given to the bootstrap below.
    test::publishRuntimeManifest(h.server, QStringLiteral("linux"), QStringLiteral("x64"),
                                 {{QStringLiteral("bin/java"), java}});
    const QByteArray jar = readAll(QStringLiteral(TESSORA_FAKE_GAME_JAR));
    QVERIFY(!jar.isEmpty());
    test::publishGameManifest(h.server, QStringLiteral("1.4.0"), {{QStringLiteral("Tessora-client.jar"), jar}});
    // The connect answer chooses srv-7 at 127.0.0.1. Both values show up later in the game's
    // arguments and in runningServer.
    h.server.reply("POST", "/games/launcher/games/connect",
                   ServerReply::json(R"({"code":"success","connectable":true,"serverId":"srv-7","ip":"127.0.0.1","port":25565})"));

    // The game sees only what the launcher hands over; the stand-in game is steered by its environment.
    QStringList environment{QStringLiteral("PATH=/usr/bin:/bin"), QStringLiteral("HOME=") + h.home(),
                            QStringLiteral("FAKE_GAME_REPORT=") + report,
                            QStringLiteral("FAKE_GAME_EXIT_CODE=") + QString::number(exitCode)};
    // Only the playing run gets a release file path; the test creates that file later to make the
    // game exit.
    if (ending == Ending::playsThenExits) {
      environment << QStringLiteral("FAKE_GAME_RELEASE_FILE=") + release;
    } else {
      // Otherwise the game writes an out-of-memory error to stderr, which the failure diagnosis
      // must classify as outOfMemory.
      environment << QStringLiteral("FAKE_GAME_STDERR=Exception in thread \"main\" java.lang.OutOfMemoryError: Java heap space");
    }
    ManualClock launcherClock;  // the game launcher's two-second window passes when the test says so
    auto launcher = std::make_shared<GameClientLauncher>(
        GameClientLauncher::Options{&launcherClock, work.filePath(QStringLiteral("tmp")), environment});
    DesktopPlatformBootstrap::Options services;
    services.runtime.baseUrl = h.server.url(QStringLiteral("/launcher"));
    services.client.baseUrl = h.server.url(QStringLiteral("/launcher"));
    services.update.baseUrl = h.server.url(QStringLiteral("/launcher"));  // publishes no update
    services.installsLauncherUpdates = false;
    DesktopPlatformBootstrap platform(launcher, RuntimePlatform{QStringLiteral("linux"), QStringLiteral("x64")}, services);

    // The account uses the platform above: it goes first.
    h.account = std::make_unique<Account>(true, platform, h.options());
    // Resets the account on scope exit. It is declared after platform, so it is destroyed before
    // it, and the account never outlives the platform it uses.
    struct AccountFirst {
      SessionHarness& harness;
      ~AccountFirst() { harness.account.reset(); }
    } accountFirst{h};
    runTask(h.account->initializeLocalEnvironment());
    runTask(h.account->signIn(QStringLiteral("neo"), QStringLiteral("secret1")));
    QVERIFY(h.account->user());

    // The launch task is started now and awaited only in the branch that matches the ending.
    auto launch = h.launch().launchGame(skyIslandsGame());
    const QString jarPath = h.account->dataStore().gameClientDirectory() + QStringLiteral("/Tessora-client.jar");
    // The launch log path is derived from the jar path inside the client directory.
    const QString logPath = GameClientLauncher::launchLogPathForJar(jarPath);

    if (ending == Ending::exitsAtOnce) {
      // An immediate exit ends the launch with nullopt and leaves no running process. The failure
      // details become the error text shown.
      QCOMPARE(runTask(std::move(launch), 60s), std::nullopt);
      QVERIFY(!h.launch().runningProcess());
      QCOMPARE(h.launch().launchingGameId(), std::nullopt);
      QVERIFY(h.launch().gameFailureDetails());
      QCOMPARE(h.errorText(), h.launch().gameFailureDetails());
      QCOMPARE(h.launch().gameFailureLogPath(), logPath);
      // Built from the account's own strings, so the report wording is not repeated in the test.
      const QString expected = gameFailureReport(
          h.account->strings(), GameClientFailureDiagnosis{GameClientFailureKind::outOfMemory, 1, logPath, std::nullopt,
                                                        QStringLiteral("outofmemoryerror")});
      QCOMPARE(*h.launch().gameFailureDetails(), expected);
      QVERIFY(readAll(logPath).contains("Failure kind: outOfMemory"));
      return;
    }

    // The game started with the verified files and the player's identity, then the window passes.
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(report) || !h.launch().launchingGameId(), 60000);
    QVERIFY2(QFile::exists(report), qPrintable(h.errorText().value_or(QStringLiteral("no report, no error"))));
    // Advancing the manual clock past the window lets the launch task finish as a success.
    launcherClock.advance(GameClientLauncher::kImmediateExitWindow);
    QCOMPARE(runTask(std::move(launch), 60s), std::nullopt);
    QCOMPARE(h.successText(), h.account->strings().gameLaunched());
    QVERIFY(h.launch().runningProcess());
    QCOMPARE(h.launch().runningServer()->id(), QStringLiteral("srv-7"));
    const QString lines = QString::fromUtf8(readAll(report));
    QVERIFY2(lines.contains(QStringLiteral("cwd=") + QFileInfo(jarPath).absolutePath()), qPrintable(lines));
    QVERIFY(lines.contains(QStringLiteral("arg=--tessoraServerIp\narg=127.0.0.1")));
    QVERIFY(lines.contains(QStringLiteral("arg=--tessoraGameVersionId\narg=v-main")));
    // The harness's token must appear in the report as a JSON accessToken value.
    QVERIFY(lines.contains(QStringLiteral("\"accessToken\":\"") + QString(SessionHarness::kToken) + u'"'));
    QVERIFY(lines.contains(QStringLiteral("env.JAVA_HOME=") + h.account->dataStore().javaRuntimeDirectory("x64")));
    QStringList complete;
    // Both the client and the runtime downloads must be complete; sorting makes the comparison
    // independent of order.
    for (const DownloadTask& task : h.downloads().downloads()) {
      if (task.status == DownloadStatus::complete) complete << task.id;
    }
    complete.sort();
    QCOMPARE(complete, (QStringList{download_ids::gameClient, download_ids::javaRuntime}));

    QFile(release).open(QIODevice::WriteOnly);
    QTRY_VERIFY_WITH_TIMEOUT(!h.launch().runningProcess(), 30000);
    if (exitCode == 0) {
      // Awaits a 1 ms sleep on the harness clock before checking that a clean exit reported no
      // failure.
      runTask(h.clock.sleep(1ms));
      QCOMPARE(h.launch().gameFailureDetails(), std::nullopt);
      QCOMPARE(h.errorText(), std::nullopt);
    } else {
      // A non-zero exit after the window is diagnosed with kind unknown and the same log path.
      QTRY_VERIFY(h.launch().gameFailureDetails());
      QCOMPARE(*h.launch().gameFailureDetails(),
               gameFailureReport(h.account->strings(), GameClientFailureDiagnosis{GameClientFailureKind::unknown, 1, logPath,
                                                                               std::nullopt, std::nullopt}));
      QCOMPARE(h.launch().gameFailureLogPath(), logPath);
    }
  }
};

// Runs without a GUI application object; the moc include supplies the Q_OBJECT meta-object.
QTEST_GUILESS_MAIN(LaunchFlowTest)
#include "test_session_launch_flow.moc"
