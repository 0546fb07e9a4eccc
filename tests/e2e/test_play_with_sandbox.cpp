// The session without screens against the real tessora-sandbox: a new player registers and is signed
// in, finds the games, and presses Play. The Java runtime and the game client come from the sandbox's
// launcher service and are verified, the games service allocates a server, the demo game client joins
// it with the player's token, plays for a moment and exits, and the session is idle again. A second
// Play reuses the installed files; the crash-test game ends in a diagnosed failure.
#include "../sandbox/sandbox_harness.h"

#include "services/desktop/desktop_platform_bootstrap.h"
#include "services/desktop/game_client_failure_diagnostics.h"
#include "services/desktop/game_client_launcher.h"
#include "services/desktop/game_process.h"
#include "state/session_controller.h"
#include "support/fast_forward_clock.h"
#include "support/manual_clock.h"
#include "support/memory_credential_vault.h"
#include "support/scoped_environment.h"
#include "support/task_runner.h"

#include <QDateTime>
#include <algorithm>
#include <QProcessEnvironment>
#include <QtTest/QTest>

using namespace std::chrono_literals;
using namespace tessora;
using tessora::test::runTask;

namespace {

QString fileText(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

QDateTime modified(const QString& path) { return QFileInfo(path).lastModified(); }

}  // namespace

class PlayWithSandboxTest : public QObject {
  Q_OBJECT

 private:
  test::Sandbox sandbox_;
  QTemporaryDir home_;
  test::ScopedEnvironment environment_;
  test::FastForwardClock sessionClock_;
  test::ManualClock launcherClock_;  // the launcher's two-second start window passes when the test says so
  std::unique_ptr<DesktopPlatformBootstrap> platform_;
  std::unique_ptr<SessionController> session_;

  // The game record from the session's catalogue, as the games service lists it for the player.
  LauncherGame game(const QString& id) {
    for (const LauncherGame& listed : session_->games()) {
      if (listed.id() == id) return listed;
    }
    qFatal("game %s is not in the session's catalogue", qPrintable(id));
  }

  QString jarPath() const { return session_->dataStore().gameClientDirectory() + QStringLiteral("/Tessora-client.jar"); }
  QString logPath() const { return GameClientLauncher::launchLogPathForJar(jarPath()); }

  // Play a game that joins its server and plays to the end.
  void playToTheEnd(const LauncherGame& game) {
    QFile::remove(logPath());
    auto launch = session_->launchGame(game);
    QVERIFY(session_->isLaunchingGame(game.id()));
    const QString joined = QStringLiteral("Joined ") + game.title() + QStringLiteral(" on server ");
    QTRY_VERIFY_WITH_TIMEOUT(fileText(logPath()).contains(joined), 240000);
    launcherClock_.advance(GameClientLauncher::kImmediateExitWindow);
    QCOMPARE(runTask(std::move(launch), 60s), std::nullopt);
    QCOMPARE(session_->errorMessage(), std::nullopt);
    QCOMPARE(session_->successMessage(), session_->strings().gameLaunched());
    QVERIFY(session_->runningProcess());
    QCOMPARE(session_->runningGame()->id(), game.id());
    QCOMPARE(session_->launchingGameId(), std::nullopt);
    // The games service allocated a server of the sandbox's game server.
    QVERIFY(session_->runningServer());
    QCOMPARE(session_->runningServer()->host().value_or(QString()), QStringLiteral("127.0.0.1"));
    QCOMPARE(session_->runningServer()->port().value_or(0), qint64(sandbox_.gamePort()));

    QTRY_VERIFY_WITH_TIMEOUT(!session_->runningProcess(), 60000);
    runTask(sessionClock_.sleep(1ms));
    QCOMPARE(session_->gameFailureDetails(), std::nullopt);
    QCOMPARE(session_->errorMessage(), std::nullopt);
    QCOMPARE(session_->launchingGameId(), std::nullopt);
    const QString log = fileText(logPath());
    QVERIFY2(log.contains(QStringLiteral("Demo game finished.")), qPrintable(log));
    QVERIFY(!log.contains(session_->user()->accessToken()));
  }

 private slots:
  void initTestCase() {
    if (!test::Sandbox::available()) QSKIP("built without tessora-sandbox");
    QVERIFY2(sandbox_.start(), "tessora-sandbox did not start");
    QVERIFY(home_.isValid());
    environment_.set("HOME", home_.path().toUtf8());

    // The demo game runs without a window and plays for two seconds.
    QProcessEnvironment game = QProcessEnvironment::systemEnvironment();
    game.remove(QStringLiteral("DISPLAY"));
    game.remove(QStringLiteral("WAYLAND_DISPLAY"));
    game.remove(QStringLiteral("TESSORA_DEMO_CLIENT_MODE"));
    game.insert(QStringLiteral("HOME"), home_.path());
    game.insert(QStringLiteral("TESSORA_DEMO_PLAY_SECONDS"), QStringLiteral("2"));
    QDir().mkpath(home_.filePath(QStringLiteral("tmp")));
    auto launcher = std::make_shared<GameClientLauncher>(
        GameClientLauncher::Options{&launcherClock_, home_.filePath(QStringLiteral("tmp")), game.toStringList()});
    DesktopPlatformBootstrap::Options managers;
    managers.runtime.baseUrl = sandbox_.url(QStringLiteral("/launcher"));
    managers.client.baseUrl = sandbox_.url(QStringLiteral("/launcher"));
    managers.update.baseUrl = sandbox_.url(QStringLiteral("/launcher"));
    managers.installsLauncherUpdates = false;  // a test never replaces the program that runs it
    platform_ = std::make_unique<DesktopPlatformBootstrap>(launcher, RuntimePlatform::current(), managers);

    SessionController::Options options;
    options.authBaseUri = sandbox_.url(QStringLiteral("/auth"));
    options.launcherBaseUri = sandbox_.url(QStringLiteral("/launcher"));
    options.gamesBaseUri = sandbox_.url(QStringLiteral("/games"));
    options.vault = std::make_shared<test::MemoryCredentialVault>();
    options.clock = &sessionClock_;
    session_ = std::make_unique<SessionController>(true, *platform_, options);
  }

  void cleanupTestCase() {
    session_.reset();
    platform_.reset();
  }

  void registerSignInAndPlay() {
    runTask(session_->initializeLocalEnvironment());
    runTask(session_->restoreSavedCredentials(true));
    QVERIFY(!session_->user());

    runTask(session_->registerAccount(QStringLiteral("E2E.Player@Example.test"), QStringLiteral("e2e-secret-1"),
                                      QStringLiteral("e2eplayer")));
    QVERIFY2(session_->user(), qPrintable(session_->errorMessage().value_or(QString())));
    QCOMPARE(session_->user()->login(), QStringLiteral("e2eplayer"));
    QCOMPARE(session_->errorMessage(), std::nullopt);

    // The catalogue is the sandbox's (the built-in demo catalogue has no crash-test game).
    QVERIFY(std::any_of(session_->games().cbegin(), session_->games().cend(),
                        [](const LauncherGame& listed) { return listed.id() == u"crash-test"; }));
    const LauncherGame survival = game(QStringLiteral("survival"));
    QCOMPARE(survival.title(), QStringLiteral("Tessora Survival"));
    playToTheEnd(survival);

    // Downloaded and verified from the sandbox.
    QStringList complete;
    for (const DownloadTask& task : session_->downloads()) {
      if (task.status == DownloadStatus::complete) complete << task.id;
    }
    complete.sort();
    QCOMPARE(complete, (QStringList{download_ids::gameClient, download_ids::javaRuntime}));
    QVERIFY(QFileInfo(jarPath()).isFile());
  }

  void playAgainReusesTheInstalledFiles() {
    const QString java = session_->dataStore().javaRuntimeDirectory(RuntimePlatform::current().arch) +
                         QStringLiteral("/bin/java");
    QVERIFY(QFileInfo(java).isExecutable());
    const QDateTime javaBefore = modified(java);
    const QDateTime jarBefore = modified(jarPath());

    playToTheEnd(game(QStringLiteral("survival")));
    QCOMPARE(modified(java), javaBefore);
    QCOMPARE(modified(jarPath()), jarBefore);
  }

  void crashTestGameIsDiagnosed() {
    const LauncherGame crash = game(QStringLiteral("crash-test"));
    QFile::remove(logPath());
    // The game dies while starting: the launch itself reports it, with the game's output.
    QCOMPARE(runTask(session_->launchGame(crash), 120s), std::nullopt);
    QVERIFY(!session_->runningProcess());
    QCOMPARE(session_->launchingGameId(), std::nullopt);
    QVERIFY(session_->gameFailureDetails());
    QCOMPARE(session_->errorMessage(), session_->gameFailureDetails());
    QCOMPARE(session_->gameFailureLogPath(), logPath());
    const QString expected = gameFailureReport(
        session_->strings(), GameClientFailureDiagnosis{GameClientFailureKind::outOfMemory, 1, logPath(), std::nullopt,
                                                        QStringLiteral("outofmemoryerror")});
    QCOMPARE(*session_->gameFailureDetails(), expected);
    QVERIFY(fileText(logPath()).contains(QStringLiteral("Failure kind: outOfMemory")));

    session_->clearErrorMessage();
    QCOMPARE(session_->gameFailureDetails(), std::nullopt);
  }
};

QTEST_GUILESS_MAIN(PlayWithSandboxTest)
#include "test_play_with_sandbox.moc"
