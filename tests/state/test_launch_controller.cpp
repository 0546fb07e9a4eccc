// The game operations of the session with fake platform services: every refusal and message of Play,
// the launch itself against a local games service, the watch on a real child process, cancelling,
// reinstalling, moving the install folder, and a sign-out in the middle of a launch.
#include "services/desktop/game_client_failure_diagnostics.h"
#include "services/desktop/game_process.h"
#include "services/desktop/java_runtime_manager.h"
#include "support/session_harness.h"
#include "support/stand_in_games.h"
#include "support/task_runner.h"

#include <QCoroFuture>
#include <QDir>
#include <QFile>
#include <QPointer>
#include <QPromise>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest/QTest>

#include <nlohmann/json.hpp>

#include <csignal>
#include <functional>

#include <unistd.h>

using namespace std::chrono_literals;
using namespace tessora;
using tessora::test::ReplyGate;
using tessora::test::runTask;
using tessora::test::ServerReply;
using tessora::test::SessionHarness;
using Json = nlohmann::ordered_json;
using tessora::test::skyIslandsGame;
using tessora::test::waitingChildGame;

namespace {

// The games service's connect endpoint. init answers every POST here with kConnected, and tests
// read the requests recorded on this path to check request bodies and count connect attempts.
const QByteArray kConnectPath = "/games/launcher/games/connect";
const QByteArray kConnected =
    R"({"code":"success","status":"game_ready","connectable":true,"serverId":"srv-7","ip":"10.0.0.5","port":25565,"requestId":"req-1"})";

LauncherGame skyIslands() {
  LauncherGameServer::Fields listed;
  listed.id = QStringLiteral("listed");
  listed.host = QStringLiteral("10.9.9.9");
  return skyIslandsGame({LauncherGameServer(listed)});
}


// Signal 0 sends nothing, but kill still reports whether the pid exists and can be signalled. A
// pid of 0 or below is rejected first, because kill would then address a process group instead of
// one process.
bool processAlive(qint64 pid) { return pid > 0 && ::kill(static_cast<pid_t>(pid), 0) == 0; }

// Creates any missing parent folders, then writes one byte. Only the file's existence matters: it
// ends waiting child games, stands in for an installed client.jar, and gives the failure report a
// log to append to. A failed open records a test failure and returns from touch only, so the
// caller keeps running.
void touch(const QString& path) {
  QDir().mkpath(QFileInfo(path).absolutePath());
  QFile file(path);
  QVERIFY(file.open(QIODevice::WriteOnly));
  file.write("x");
}

// Builds a download record whose title equals its id, with a fixed progress of 0.25. Because every
// field is fixed, tests can compare whole records, as with cancelledDownload(record(...)).
DownloadTask record(const QString& id, DownloadStatus status) {
  DownloadTask task;
  task.id = id;
  task.title = id;
  task.status = status;
  task.progress = 0.25;
  return task;
}

// A preparation that reports progress and then waits until the test (or a cancel) ends it.
class HeldRun {
 public:
  // The promise is started at once, so its future stays unfinished until finish or cancel is
  // called.
  HeldRun() { reset(); }
  // Earlier run() lambdas keep their own copy of the old promise. A reset therefore affects only
  // later run() calls. cleanup resets after cancelling so the next test gets a fresh, unfinished
  // promise.
  void reset() {
    promise_ = std::make_shared<QPromise<std::optional<QString>>>();
    promise_->start();
  }
  // Returns early when the future has already finished, so a later finish or cancel is ignored.
  // This lets cleanup cancel a run that the test already ended.
  void finish(std::optional<QString> path) {
    if (promise_->future().isFinished()) return;
    promise_->addResult(path);
    promise_->finish();
  }
  void cancel() {
    if (promise_->future().isFinished()) return;
    // Ends the future with DownloadCancelledException instead of a result, so the waiting
    // preparation ends as a cancelled download.
    promise_->setException(std::make_exception_ptr(DownloadCancelledException()));
    promise_->finish();
  }
  // Returns a factory suitable for the platform's javaRun or clientRun. The lambda holds its own
  // shared_ptr to the current promise, so every call it makes reports the given progress once and
  // then waits on that same promise, even after a reset.
  std::function<QCoro::Task<std::optional<QString>>(PlatformBootstrap::TaskCallback)> run(DownloadTask progress) {
    auto promise = promise_;
    return [promise, progress](PlatformBootstrap::TaskCallback onTask) { return wait(promise, progress, onTask); };
  }

 private:
  // Reporting through onTask before the co_await puts the record into the downloads list while the
  // run is still held. The run then resumes with whatever finish or cancel put into the future.
  static QCoro::Task<std::optional<QString>> wait(std::shared_ptr<QPromise<std::optional<QString>>> promise,
                                                  DownloadTask progress, PlatformBootstrap::TaskCallback onTask) {
    onTask(progress);
    co_return co_await promise->future();
  }
  // Shared between this object and every lambda made by run(). A finish or cancel therefore
  // reaches all runs started from the current promise.
  std::shared_ptr<QPromise<std::optional<QString>>> promise_;
};

using Setup = std::function<void(SessionHarness&)>;
using Expected = std::function<QString(const AppStrings&)>;

}  // namespace

// Registering the std::function aliases as metatypes lets QTest::addColumn and QFETCH carry setup
// and message callbacks as data columns.
Q_DECLARE_METATYPE(Setup)
Q_DECLARE_METATYPE(Expected)

class LaunchControllerTest : public QObject {
  Q_OBJECT

 private:
  // The session under test. It is rebuilt in init for every test function and data row, and
  // destroyed in cleanup before the temporary directory.
  std::unique_ptr<SessionHarness> h_;
  // Holds the release file and the client jar path for one test. It is recreated in init.
  std::unique_ptr<QTemporaryDir> dir_;
  // The held Java preparation used by startHeldLaunch. It is a member so that cleanup can cancel
  // it even when the test failed early.
  HeldRun heldJava_;
  // The unawaited launch from startHeldLaunch. cleanup runs it to its end after cancelling the
  // held Java preparation, so the coroutine is never left suspended.
  std::optional<QCoro::Task<std::optional<LauncherWorldGenerationRequest>>> heldLaunch_;
  // Expected messages are built from the account's own strings, so the comparisons follow whatever
  // text the account produces.
  AppStrings strings() { return h_->account->strings(); }
  QString release() const { return dir_->filePath(QStringLiteral("release")); }
  QString jarPath() const { return dir_->filePath(QStringLiteral("install/clients/tessora/client.jar")); }
  // The log path that failure reports are expected to name. It lies in the game folder next to the
  // client jar given as the platform's client path.
  QString logPath() const { return dir_->filePath(QStringLiteral("install/clients/tessora/game/logs/launcher-latest.log")); }

  // From now on, every start gives a real child process that waits until the release file appears
  // and then ends with exitCode.
  void useChildGame(int exitCode) {
    const QString file = release();
    h_->platform.startGame = [file, exitCode](GameLaunchInputs) { return waitingChildGame(file, exitCode); };
  }
  // Its QVERIFYs return from signIn only on failure. A test that calls it goes on, and its own
  // later checks show the failure.
  void signIn() {
    runTask(h_->account->signIn(QStringLiteral("neo"), QStringLiteral("secret1")));
    QVERIFY(h_->account->user());
    QVERIFY(h_->settings().settings());
  }
  // Signed in with a game running (until the release file appears).
  void startRunningGame(int exitCode = 0) {
    useChildGame(exitCode);
    signIn();
    runTask(h_->launch().launchGame(skyIslands()));
    QVERIFY2(h_->launch().runningProcess(), qPrintable(h_->errorText().value_or(QString())));
  }
  void releaseGame() { touch(release()); }
  // Signed in with Play pressed and the launch waiting for Java 17 (until the test ends it).
  void startHeldLaunch() {
    signIn();
    h_->platform.javaRun = heldJava_.run(record(download_ids::javaRuntime, DownloadStatus::downloading));
    heldLaunch_.emplace(h_->launch().launchGame(skyIslands()));
    QTRY_VERIFY(h_->launch().launchingGameId());
    h_->platform.calls.clear();
  }
  // An update check that leaves a launcher update downloading.
  void startUpdateDownload() {
    // The check reports a downloading launcher-update record and returns without ever finishing
    // it. The update therefore stays in the downloading state, which is the condition that blocks
    // Play, reinstall and install folder moves.
    h_->platform.updateCheck = [](PlatformBootstrap::TaskCallback onTask, PlatformBootstrap::UpdateAnnouncementCallback)
        -> QCoro::Task<void> {
      onTask(record(download_ids::launcherUpdate, DownloadStatus::downloading));
      co_return;
    };
    runTask(h_->account->initializeLocalEnvironment());
    QVERIFY(h_->downloads().launcherUpdateBootstrapStarted());
  }

 private slots:
  // The client path points inside the fresh temporary directory. Every connect succeeds by
  // default; rows override this with reply, and tests use enqueue for a one-off answer.
  void init() {
    dir_ = std::make_unique<QTemporaryDir>();
    h_ = std::make_unique<SessionHarness>();
    h_->platform.clientPath = jarPath();
    h_->server.reply("POST", kConnectPath, ServerReply::json(kConnected));
  }
  // The order matters. The release file ends child games first. Cancelling the held Java run lets
  // the held launch finish, and runTask drives it to its end. heldJava_ is reset so the next test
  // starts with an unfinished promise. The harness is destroyed before the directory it points
  // into.
  void cleanup() {
    if (dir_) touch(release());  // lets every stand-in game end
    heldJava_.cancel();
    if (heldLaunch_) runTask(std::move(*heldLaunch_));
    heldLaunch_.reset();
    heldJava_.reset();
    h_.reset();
    dir_.reset();
  }

  // --- Play ----------------------------------------------------------------------------------

  void playStartsAndWatchesTheGame_data() {
    QTest::addColumn<int>("exitCode");
    QTest::newRow("exit code 0") << 0;
    QTest::newRow("exit code 1") << 1;
  }
  // Runs once per exit code. Both rows must launch and clear the running state, but only a nonzero
  // exit may leave a failure report.
  void playStartsAndWatchesTheGame() {
    QFETCH(int, exitCode);
    useChildGame(exitCode);
    signIn();
    QSignalSpy changed(&h_->launch(), &tessora::LaunchController::runningGameChanged);

    // launchGame yields a world generation request only when the service asks for a world type. A
    // plain successful launch yields nullopt.
    const auto worldRequest = runTask(h_->launch().launchGame(skyIslands()));
    QCOMPARE(worldRequest, std::nullopt);
    QCOMPARE(h_->successText(), strings().gameLaunched());
    QCOMPARE(h_->errorText(), std::nullopt);
    QCOMPARE(h_->launch().launchingGameId(), std::nullopt);
    QVERIFY(!h_->launch().isLaunchingGame(QStringLiteral("sky")));
    QVERIFY(h_->launch().runningProcess());
    QCOMPARE(h_->launch().runningGame()->id(), QStringLiteral("sky"));
    QCOMPARE(h_->launch().runningServer()->id(), QStringLiteral("srv-7"));
    QCOMPARE(*h_->launch().runningProcessId(), h_->launch().runningProcess()->processId());
    QVERIFY(h_->launch().canInviteCurrentGame());
    // Launching minimizes the window. When the game ends, the window is restored and then focused,
    // as checked below.
    QCOMPARE(h_->window->calls, QStringList{"minimize"});
    QVERIFY(!changed.isEmpty());

    // What the game was started with: the connect answer's server, the main version, the signed-in user.
    QCOMPARE(h_->platform.launches.size(), 1);
    // Java comes from the platform's javaPath and the jar from the client path set in init. The
    // user id and token are the harness's signed-in values.
    const GameLaunchInputs& inputs = h_->platform.launches[0];
    QCOMPARE(inputs.javaPath, *h_->platform.javaPath);
    QCOMPARE(inputs.jarPath, jarPath());
    QCOMPARE(inputs.server->id, QStringLiteral("srv-7"));
    QCOMPARE(inputs.server->host, QStringLiteral("10.0.0.5"));
    QCOMPARE(inputs.server->port.value_or(0), qint64(25565));
    QCOMPARE(inputs.version->id, QStringLiteral("v-main"));
    QCOMPARE(inputs.userId, QString(SessionHarness::kUserId));
    QCOMPARE(inputs.accessToken, QString(SessionHarness::kToken));
    QCOMPARE(inputs.maxMemoryMb, qint64(1024));
    QCOMPARE(inputs.windowSize->width, 1440);
    QCOMPARE(inputs.windowSize->height, 810);
    // Exactly one connect request is made. Its JSON body names the game, the signed-in user and
    // token, and a gameType of 10.
    const auto connect = h_->server.requests(kConnectPath);
    QCOMPARE(connect.size(), 1);
    const Json body = Json::parse(connect[0].body.toStdString());
    QCOMPARE(QString::fromStdString(body.value("gameId", std::string())), QString("sky"));
    QCOMPARE(QString::fromStdString(body.value("userId", std::string())), QString(SessionHarness::kUserId));
    QCOMPARE(QString::fromStdString(body.value("accessToken", std::string())), QString(SessionHarness::kToken));
    QCOMPARE(body.value("gameType", 0), 10);

    // Creating the release file ends the child. The controller then drops the running process,
    // game, server and pid, and invite is no longer offered.
    releaseGame();
    QTRY_VERIFY(!h_->launch().runningProcess());
    QTRY_COMPARE(h_->window->calls, (QStringList{"minimize", "restore", "showAndFocus"}));
    QVERIFY(!h_->launch().runningGame() && !h_->launch().runningServer() && !h_->launch().runningProcessId());
    QVERIFY(!h_->launch().canInviteCurrentGame());
    // A clean exit must leave no report. Sleeping 1 ms on the harness clock lets any delayed
    // diagnosis run before the check.
    if (exitCode == 0) {
      runTask(h_->clock.sleep(1ms));  // a report would be made after the diagnosis' pause
      QCOMPARE(h_->launch().gameFailureDetails(), std::nullopt);
      QCOMPARE(h_->errorText(), std::nullopt);
      return;
    }
    // With exit code 1 and nothing else known, the expected report has kind unknown, code 1, the
    // game log path, and both optional fields empty. It is shown both as failure details and as
    // the error notice.
    QTRY_VERIFY(h_->launch().gameFailureDetails());
    const QString expected = gameFailureReport(
        strings(), GameClientFailureDiagnosis{GameClientFailureKind::unknown, 1, logPath(), std::nullopt, std::nullopt});
    QCOMPARE(*h_->launch().gameFailureDetails(), expected);
    QCOMPARE(h_->errorText(), expected);
    QCOMPARE(h_->launch().gameFailureLogPath(), logPath());
    // Dismissing the notice puts the report away with it.
    h_->notices().dismiss(h_->notices().latest(tessora::NoticeKind::error)->id);
    // Dismissing the latest error notice clears the error text, the failure details and the
    // failure log path together.
    QVERIFY(!h_->errorText() && !h_->launch().gameFailureDetails() && !h_->launch().gameFailureLogPath());
  }

  // Each row leaves the session in a state where Play must be refused with the row's message and
  // nothing may start.
  void refusals_data() {
    QTest::addColumn<Setup>("setup");
    QTest::addColumn<Expected>("message");
    QTest::newRow("a game runs") << Setup([this](SessionHarness&) { startRunningGame(); })
                                 << Expected([](const AppStrings& s) { return s.gameAlreadyRunning("Sky Islands"); });
    // The update download is started before sign-in, so the block comes from the downloads state
    // and not from the sign-in.
    QTest::newRow("a launcher update downloads") << Setup([this](SessionHarness&) {
      startUpdateDownload();
      signIn();
    }) << Expected([](const AppStrings& s) { return s.launcherUpdateBlocked(); });
    QTest::newRow("a mandatory update was announced") << Setup([this](SessionHarness& h) {
      h.platform.updateCheck = [](PlatformBootstrap::TaskCallback, PlatformBootstrap::UpdateAnnouncementCallback announce)
          -> QCoro::Task<void> {
        announce(true);
        co_return;
      };
      runTask(h_->account->initializeLocalEnvironment());
      QVERIFY(h_->downloads().launcherUpdateRequired());
      signIn();
    }) << Expected([](const AppStrings& s) { return s.launcherUpdateBlocked(); });
    // The check announces a mandatory update and then throws. The refusal must show the
    // exception's text exactly as thrown, instead of the generic update message.
    QTest::newRow("a mandatory update that cannot be installed") << Setup([this](SessionHarness& h) {
      h.platform.updateCheck = [](PlatformBootstrap::TaskCallback, PlatformBootstrap::UpdateAnnouncementCallback announce)
          -> QCoro::Task<void> {
        announce(true);
        throw std::runtime_error("The launcher must be updated by hand: download version 9.0.0 from https://example.org");
        co_return;
      };
      runTask(h_->account->initializeLocalEnvironment());
      // The thrown check ends up as a launcher-update download record. QTRY waits for that record
      // before signing in.
      QTRY_VERIFY(h_->downloads().download(tessora::download_ids::launcherUpdate));
      signIn();
    }) << Expected([](const AppStrings&) {
      return QStringLiteral("The launcher must be updated by hand: download version 9.0.0 from https://example.org");
    });
    QTest::newRow("no settings") << Setup([this](SessionHarness& h) {
      // A settings file that cannot be read: signed in, but without settings.
      QDir().mkpath(h.dataRoot() + "/settings.json");
      runTask(h_->account->signIn(QStringLiteral("neo"), QStringLiteral("secret1")));
      // Both parts are checked here, so the row really tests a signed-in user without settings.
      QVERIFY(h_->account->user() && !h_->settings().settings());
    }) << Expected([](const AppStrings& s) { return s.settingsSaveFailed(); });
  }
  // The launch serial, start count and connect count are recorded before Play. A refusal must post
  // a notice but leave all three unchanged, and no launching game id may appear.
  void refusals() {
    QFETCH(Setup, setup);
    QFETCH(Expected, message);
    setup(*h_);
    const quint64 serial = h_->launch().launchSerial();
    const int launches = h_->platform.launches.size();
    const int connects = h_->server.requestCount(kConnectPath);
    QSignalSpy changed(&h_->notices(), &tessora::NoticeCentre::posted);

    QCOMPARE(runTask(h_->launch().launchGame(skyIslands())), std::nullopt);
    QCOMPARE(h_->errorText(), message(strings()));
    QVERIFY(!changed.isEmpty());
    QCOMPARE(h_->launch().launchSerial(), serial);
    QCOMPARE(h_->launch().launchingGameId(), std::nullopt);
    QCOMPARE(h_->platform.launches.size(), launches);
    QCOMPARE(h_->server.requestCount(kConnectPath), connects);
  }

  // The first launch is left unawaited while it waits for the games service, so a launch is in
  // flight when Play is pressed again.
  void playTwiceQuicklyStartsOneLaunch() {
    useChildGame(0);
    signIn();
    auto first = h_->launch().launchGame(skyIslands());  // now waiting for the games service
    QVERIFY(h_->launch().isLaunchingGame(QStringLiteral("sky")));
    QSignalSpy changed(&h_->launch(), &tessora::LaunchController::launchingGameChanged);
    QSignalSpy posted(&h_->notices(), &tessora::NoticeCentre::posted);

    // A second Play for a game that is already launching returns nullopt without any signal,
    // notice or error.
    QCOMPARE(runTask(h_->launch().launchGame(skyIslands())), std::nullopt);
    QVERIFY(changed.isEmpty() && posted.isEmpty());
    QCOMPARE(h_->errorText(), std::nullopt);

    // Finishing the first launch must produce exactly one connect and one start.
    runTask(std::move(first));
    QCOMPARE(h_->server.requestCount(kConnectPath), 1);
    QCOMPARE(h_->platform.launches.size(), 1);
    QCOMPARE(h_->successText(), strings().gameLaunched());
  }

  // The connects column tells whether the failure comes after the connect request (service errors
  // and start failures) or before it (missing Java or client, failed runtime manifest).
  void launchFailures_data() {
    QTest::addColumn<Setup>("setup");
    QTest::addColumn<Expected>("message");
    QTest::addColumn<bool>("connects");

    QTest::newRow("no Java") << Setup([](SessionHarness& h) { h.platform.javaPath.reset(); })
                             << Expected([](const AppStrings& s) { return s.playFailedNoJava(); }) << false;
    QTest::newRow("no client") << Setup([](SessionHarness& h) { h.platform.clientPath.reset(); })
                               << Expected([](const AppStrings& s) { return s.playFailedNoJar(); }) << false;
    // The preparation throws before producing a path. The exception's text becomes the error
    // message unchanged.
    QTest::newRow("runtime manifest refused") << Setup([](SessionHarness& h) {
      h.platform.javaRun = [](PlatformBootstrap::TaskCallback) -> QCoro::Task<std::optional<QString>> {
        throw JavaRuntimeException(QStringLiteral("Runtime backend request /v1/manifest returned HTTP 503"));
        co_return std::nullopt;
      };
    }) << Expected([](const AppStrings&) { return QStringLiteral("Runtime backend request /v1/manifest returned HTTP 503"); })
       << false;
    // Known error codes map to fixed messages. For an unknown code, the "error" text from the
    // reply is shown as it is.
    QTest::newRow("all servers busy")
        << Setup([](SessionHarness& h) {
             h.server.reply("POST", kConnectPath, ServerReply::json(R"({"type":"error","code":"NO_FREE_SERVER"})"));
           })
        << Expected([](const AppStrings& s) { return s.allGameServersBusy(); }) << true;
    QTest::newRow("game core unsupported")
        << Setup([](SessionHarness& h) {
             h.server.reply("POST", kConnectPath, ServerReply::json(R"({"type":"error","code":"CORE_VERSION_UNSUPPORTED"})"));
           })
        << Expected([](const AppStrings& s) { return s.gameCoreVersionUnsupported(); }) << true;
    QTest::newRow("game server crashed")
        << Setup([](SessionHarness& h) {
             h.server.reply("POST", kConnectPath, ServerReply::json(R"({"type":"error","code":"SERVER_CRASHED"})"));
           })
        << Expected([](const AppStrings& s) { return s.gameServerCrashed(); }) << true;
    QTest::newRow("other service text as it is")
        << Setup([](SessionHarness& h) {
             h.server.reply("POST", kConnectPath, ServerReply::json(R"({"type":"error","code":"CLOSED","error":"Game is closed"})"));
           })
        << Expected([](const AppStrings&) { return QStringLiteral("Game is closed"); }) << true;
    // The start fails after the server was allocated, so a connect request has been made. The
    // thrown text is shown unchanged.
    QTest::newRow("start refused by the system") << Setup([](SessionHarness& h) {
      h.platform.startGame = [](GameLaunchInputs) -> QCoro::Task<std::shared_ptr<GameProcess>> {
        throw std::runtime_error("spawn went wrong");
        co_return std::shared_ptr<GameProcess>();
      };
    }) << Expected([](const AppStrings&) { return QStringLiteral("spawn went wrong"); }) << true;
  }
  // Sign-in happens before setup, so the sign-in's own preparations run with the default platform.
  // The ensureGameClient count is taken after setup, so the check below sees only calls made
  // during Play.
  void launchFailures() {
    QFETCH(Setup, setup);
    QFETCH(Expected, message);
    QFETCH(bool, connects);
    signIn();
    setup(*h_);
    const int clientCalls = h_->platform.calls.count(QStringLiteral("ensureGameClient"));

    QCOMPARE(runTask(h_->launch().launchGame(skyIslands())), std::nullopt);
    QCOMPARE(h_->errorText(), message(strings()));
    QCOMPARE(h_->launch().gameFailureDetails(), std::nullopt);
    QCOMPARE(h_->successText(), std::nullopt);
    QCOMPARE(h_->launch().launchingGameId(), std::nullopt);
    QVERIFY(!h_->launch().runningProcess());
    // No failure may leave a failure report, a success text, a launching id, a process, or a
    // minimized window.
    QCOMPARE(h_->server.requestCount(kConnectPath) > 0, connects);
    QVERIFY(!h_->window->calls.contains("minimize"));
    if (!h_->platform.clientPath) {
      // The client preparation is started again at once (after the launch's own request).
      QCOMPARE(h_->platform.calls.count(QStringLiteral("ensureGameClient")), clientCalls + 2);
      // After a missing client, the client preparation is marked as started again.
      QVERIFY(h_->downloads().clientBootstrapStarted());
    }
  }

  // The platform reports no Java path, so the launch must use the javaExecutablePath stored in the
  // settings.
  void javaFallsBackToTheStoredExecutable() {
    useChildGame(0);
    signIn();
    LauncherSettings::Fields fields = h_->settings().settings()->fields();
    fields.javaExecutablePath = QStringLiteral("/usr/lib/jvm/17/bin/java");
    runTask(h_->settings().updateSettings(LauncherSettings(fields)));
    h_->platform.javaPath.reset();
    runTask(h_->launch().launchGame(skyIslands()));
    QCOMPARE(h_->successText(), strings().gameLaunched());
    QCOMPARE(h_->platform.launches.at(0).javaPath, QStringLiteral("/usr/lib/jvm/17/bin/java"));
  }

  // enqueue answers only the first connect with world_type_required. The retry gets the default
  // kConnected reply set in init.
  void worldTypeChoiceComesBackToTheGamePage() {
    useChildGame(0);
    signIn();
    h_->server.enqueue("POST", kConnectPath,
                       ServerReply::json(R"({"status":"world_type_required","requestId":"req-9","allowedWorldTypes":["flat","amplified"]})"));
    const auto request = runTask(h_->launch().launchGame(skyIslands()));
    // The returned request carries the service's requestId and allowed world types, so the game
    // page can ask the user to choose.
    QCOMPARE(request, (LauncherWorldGenerationRequest{"req-9", {"flat", "amplified"}}));
    QCOMPARE(h_->errorText(), std::nullopt);
    QCOMPARE(h_->launch().launchingGameId(), std::nullopt);

    // Play again with the chosen world type continues that allocation.
    QCOMPARE(runTask(h_->launch().launchGame(skyIslands(), std::nullopt, QStringLiteral("req-9"), QStringLiteral("flat"))),
             std::nullopt);
    // The second connect body repeats that requestId and adds the chosen world type, continuing
    // the same allocation.
    const Json body = Json::parse(h_->server.requests(kConnectPath).at(1).body.toStdString());
    QCOMPARE(QString::fromStdString(body.value("requestId", std::string())), QString("req-9"));
    QCOMPARE(QString::fromStdString(body.value("worldType", std::string())), QString("flat"));
    QCOMPARE(h_->successText(), strings().gameLaunched());
  }

  // The start throws GameProcessLaunchException with exit code 1, the log path and a line of
  // output. The expected diagnosis is outOfMemory, with that output's marker lowercased as the
  // last field.
  void gameThatEndsAtOnceIsDiagnosed() {
    signIn();
    // The log must exist because the failure report is appended to it, as the end of the test
    // checks.
    touch(logPath());
    const QString log = logPath();
    h_->platform.startGame = [log](GameLaunchInputs) -> QCoro::Task<std::shared_ptr<GameProcess>> {
      throw GameProcessLaunchException(QStringLiteral("Game process exited immediately with code 1.\nboom\nLog: ") + log,
                                       1, log, QStringLiteral("Exception in thread \"main\" java.lang.OutOfMemoryError"));
      co_return std::shared_ptr<GameProcess>();
    };
    runTask(h_->launch().launchGame(skyIslands()));
    const QString expected =
        gameFailureReport(strings(), GameClientFailureDiagnosis{GameClientFailureKind::outOfMemory, 1, log, std::nullopt,
                                                                QStringLiteral("outofmemoryerror")});
    QCOMPARE(h_->launch().gameFailureDetails(), expected);
    QCOMPARE(h_->errorText(), expected);
    QCOMPARE(h_->launch().gameFailureLogPath(), log);
    QCOMPARE(h_->launch().launchingGameId(), std::nullopt);
    QVERIFY(!h_->launch().runningProcess());
    QFile file(log);
    QVERIFY(file.open(QIODevice::ReadOnly));
    // The diagnosis is also written into the game log, including its failure kind.
    QVERIFY(file.readAll().contains("Failure kind: outOfMemory"));
  }

  // --- A launch belongs to the user who pressed Play ----------------------------------------

  void signOutDuringALaunchStopsItQuietly_data() {
    QTest::addColumn<bool>("signInAgain");
    QTest::newRow("signed out") << false;
    QTest::newRow("signed out and in again") << true;
  }
  // The launch waits on a held Java run when the user signs out. Signing out destroys the
  // controller, which the QPointer confirms. When Java then finishes, the old launch must return
  // nullopt without connecting, starting, posting messages or touching the window, even if a new
  // session exists.
  void signOutDuringALaunchStopsItQuietly() {
    QFETCH(bool, signInAgain);
    useChildGame(0);
    signIn();
    HeldRun java;
    h_->platform.javaRun = java.run(record(download_ids::javaRuntime, DownloadStatus::downloading));
    auto launch = h_->launch().launchGame(skyIslands());  // waiting for Java
    QVERIFY(h_->launch().isLaunchingGame(QStringLiteral("sky")));

    QPointer<tessora::LaunchController> launcher(&h_->launch());
    runTask(h_->account->signOut());
    QVERIFY(!launcher);
    if (signInAgain) signIn();
    // Java finishes only after the sign-out, so the launch resumes with its session already gone.
    java.finish(QStringLiteral("/opt/java17/bin/java"));
    QCOMPARE(runTask(std::move(launch)), std::nullopt);

    QCOMPARE(h_->server.requestCount(kConnectPath), 0);
    QVERIFY(h_->platform.launches.isEmpty());
    // After signing in again, the new session's controller must not pick up the old launch.
    if (signInAgain) {
      QVERIFY(!h_->launch().runningProcess());
      QCOMPARE(h_->launch().launchingGameId(), std::nullopt);
    }
    QCOMPARE(h_->errorText(), std::nullopt);
    QCOMPARE(h_->successText(), std::nullopt);
    QVERIFY(h_->window->calls.isEmpty());
  }

  // The connect answer is held by a gate. The sign-out happens after the request reached the
  // service but before the answer returns.
  void signOutWhileTheServerIsAllocatedStartsNoGame() {
    useChildGame(0);
    signIn();
    auto gate = std::make_shared<ReplyGate>();
    ServerReply late = ServerReply::json(kConnected);
    late.heldBy = gate;  // the answer comes after the sign-out below
    h_->server.reply("POST", kConnectPath, late);
    auto launch = h_->launch().launchGame(skyIslands());
    // QTRY waits until the request has reached the service, so the sign-out really falls between
    // request and answer.
    QTRY_COMPARE(h_->server.requestCount(kConnectPath), 1);
    runTask(h_->account->signOut());
    gate->open();
    // When the answer arrives, the old launch must end without starting a game, making another
    // request, or setting an error.
    QCOMPARE(runTask(std::move(launch)), std::nullopt);
    QCOMPARE(h_->server.requestCount(kConnectPath), 1);
    QVERIFY(h_->platform.launches.isEmpty());
    QCOMPARE(h_->errorText(), std::nullopt);
  }

  // The child process outlives both the sign-out and the destruction of the account. It ends only
  // when released.
  void gameKeepsRunningAfterSignOutAndQuit() {
    startRunningGame();
    const qint64 pid = *h_->launch().runningProcessId();
    runTask(h_->account->signOut());
    QVERIFY(!h_->account->session());
    QVERIFY(processAlive(pid));

    h_->account.reset();  // the launcher quits
    // Processing events lets any deferred deletions from the account reset run before the pid is
    // checked.
    QCoreApplication::processEvents();
    QVERIFY(processAlive(pid));
    releaseGame();
    QTRY_VERIFY(!processAlive(pid));
    // The window is not restored when the game ends, because the session that minimized it is
    // gone.
    QVERIFY(!h_->window->calls.contains("restore"));
  }

  // --- Downloads -----------------------------------------------------------------------------

  void bootstrapsStartOncePerSession_data() {
    QTest::addColumn<bool>("primary");
    QTest::newRow("main window") << true;
    QTest::newRow("messenger window") << false;
  }
  // Each row rebuilds the account with the primary flag. Only the primary window starts the Java
  // and client preparations; both rows run the update check.
  void bootstrapsStartOncePerSession() {
    QFETCH(bool, primary);
    h_->account = std::make_unique<tessora::Account>(primary, h_->platform, h_->options());
    h_->platform.calls.clear();
    runTask(h_->account->initializeLocalEnvironment());
    const QStringList expected = primary ? QStringList{"checkLauncherUpdate", "ensureJavaRuntime", "ensureGameClient"}
                                         : QStringList{"checkLauncherUpdate"};
    QCOMPARE(h_->platform.calls, expected);
    QCOMPARE(h_->downloads().javaBootstrapStarted(), primary);

    // After sign-in they are asked for again, not forced: nothing new starts.
    runTask(h_->account->signIn(QStringLiteral("neo"), QStringLiteral("secret1")));
    // Signing in asks for the preparations again but does not force them, so no new platform calls
    // appear.
    QCOMPARE(h_->platform.calls, expected);
    // Saving settings forces them.
    runTask(h_->settings().updateSettings(*h_->settings().settings()));
    // Saving settings, even unchanged, forces the Java and client preparations again on the
    // primary window only.
    QCOMPARE(h_->platform.calls, expected + (primary ? QStringList{"ensureJavaRuntime", "ensureGameClient"} : QStringList{}));
  }

  // Java reports a failed record and then throws. The update check throws without reporting any
  // record.
  void failedBootstraps() {
    h_->platform.javaRun = [](PlatformBootstrap::TaskCallback onTask) -> QCoro::Task<std::optional<QString>> {
      onTask(record(download_ids::javaRuntime, DownloadStatus::failed));
      throw JavaRuntimeException(QStringLiteral("Checksum mismatch: bin/java"));
      co_return std::nullopt;
    };
    h_->platform.updateCheck = [](PlatformBootstrap::TaskCallback, PlatformBootstrap::UpdateAnnouncementCallback)
        -> QCoro::Task<void> {
      throw std::runtime_error("Launcher update backend returned HTTP 502.");
      co_return;
    };
    runTask(h_->account->initializeLocalEnvironment());
    // Newest id first: the update check failed before the Java preparation reported.
    QCOMPARE(h_->downloads().downloads().size(), 2);
    QCOMPARE(h_->downloads().downloads().at(0).id, download_ids::javaRuntime);
    const DownloadTask update = h_->downloads().downloads().at(1);
    // The failed check is listed as the record made by failedLauncherUpdate from the thrown text.
    // No error notice is posted for it.
    QCOMPARE(update, failedLauncherUpdate(QStringLiteral("Launcher update backend returned HTTP 502."), strings()));
    QCOMPARE(h_->errorText(), std::nullopt);
    // No automatic retry: the Java preparation stays marked as started.
    signIn();
    QCOMPARE(h_->platform.calls.count(QStringLiteral("ensureJavaRuntime")), 1);
    // A failed update record cannot be cancelled.
    QVERIFY(!h_->downloads().canCancelDownload(update));
  }

  // The preparation stores its callback and finishes at once, so the test can report records
  // afterwards through the stored callback.
  void byteProgressReachesOnlyTheProgressSignal() {
    PlatformBootstrap::TaskCallback report;
    // report is captured by reference. The lambda runs inside initializeLocalEnvironment, while
    // report is still in scope.
    h_->platform.javaRun = [&report](PlatformBootstrap::TaskCallback onTask) -> QCoro::Task<std::optional<QString>> {
      report = onTask;
      co_return std::nullopt;
    };
    runTask(h_->account->initializeLocalEnvironment());
    QVERIFY(report);

    QSignalSpy changed(&h_->downloads(), &tessora::DownloadsController::downloadsChanged);
    QSignalSpy progress(&h_->downloads(), &tessora::DownloadsController::downloadProgress);
    // The first record for an id adds a list entry, so downloadsChanged fires once and
    // downloadProgress does not fire.
    report(record(download_ids::javaRuntime, DownloadStatus::downloading));  // a new record: the list changed
    QCOMPARE(changed.size(), 1);
    QCOMPARE(progress.size(), 0);
    for (int chunk = 1; chunk <= 50; ++chunk) {  // more bytes of it: that download's progress only
      DownloadTask more = record(download_ids::javaRuntime, DownloadStatus::downloading);
      // chunk / 100.0 gives 0.01 up to 0.50. The same id and status with new progress fires only
      // downloadProgress, fifty times, and the stored record ends at 0.5.
      more.progress = chunk / 100.0;
      report(more);
    }
    QCOMPARE(changed.size(), 1);
    QCOMPARE(progress.size(), 50);
    QCOMPARE(progress.last().at(0).toString(), download_ids::javaRuntime);
    QCOMPARE(h_->downloads().downloads().at(0).progress, 0.5);

    // A change of status for the same id counts as a list change again.
    report(record(download_ids::javaRuntime, DownloadStatus::verifying));  // a change of status: the list
    QCOMPARE(changed.size(), 2);
    QCOMPARE(progress.size(), 50);
  }

  // The platform's runtime cancel is wired to cancel the held Java run, so cancelDownload really
  // ends the preparation.
  void cancelThenRelaunch() {
    HeldRun java;
    h_->platform.javaRun = java.run(record(download_ids::javaRuntime, DownloadStatus::downloading));
    h_->platform.onCancelRuntime = [&java] { java.cancel(); };
    runTask(h_->account->initializeLocalEnvironment());
    QCOMPARE(h_->downloads().downloads().at(0).status, DownloadStatus::downloading);
    QVERIFY(h_->downloads().canCancelDownload(h_->downloads().downloads().at(0)));

    QSignalSpy changed(&h_->downloads(), &tessora::DownloadsController::downloadsChanged);
    h_->downloads().cancelDownload(download_ids::javaRuntime);
    QVERIFY(!changed.isEmpty());
    // The cancelled record equals cancelledDownload applied to the original downloading record.
    // Java is no longer marked as started, so the next request may start it again.
    QCOMPARE(h_->downloads().downloads().at(0), cancelledDownload(record(download_ids::javaRuntime, DownloadStatus::downloading), strings()));
    QVERIFY(!h_->downloads().javaBootstrapStarted());
    QVERIFY(h_->platform.calls.contains("cancelRuntimeDownload"));

    // The next request starts a new run, and Play works.
    h_->platform.javaRun = nullptr;
    // Sign-in now starts the Java preparation a second time, and Play succeeds with it.
    useChildGame(0);
    signIn();
    QCOMPARE(h_->platform.calls.count(QStringLiteral("ensureJavaRuntime")), 2);
    QVERIFY(h_->downloads().javaBootstrapStarted());
    runTask(h_->launch().launchGame(skyIslands()));
    QCOMPARE(h_->successText(), strings().gameLaunched());
  }

  // Cancelling is only passed on for running Java and client downloads. The launcher update and an
  // unknown id cause no platform call, and the update stays downloading.
  void onlyRunningDownloadsOfJavaAndTheClientCancel() {
    startUpdateDownload();
    h_->platform.calls.clear();
    h_->downloads().cancelDownload(download_ids::launcherUpdate);
    h_->downloads().cancelDownload(QStringLiteral("unknown"));
    QVERIFY(h_->platform.calls.isEmpty());
    QCOMPARE(h_->downloads().downloads().at(0).status, DownloadStatus::downloading);
  }

  // A game that is still starting blocks a reinstall with the same message as a running game.
  void reinstallIsRefused_data() {
    QTest::addColumn<Setup>("setup");
    QTest::addColumn<Expected>("message");
    QTest::newRow("a game runs") << Setup([this](SessionHarness&) { startRunningGame(); })
                                 << Expected([](const AppStrings& s) { return s.reinstallBlockedByRunningGame(); });
    QTest::newRow("a launcher update downloads") << Setup([this](SessionHarness&) { startUpdateDownload(); })
                                                 << Expected([](const AppStrings& s) { return s.launcherUpdateBlocked(); });
    QTest::newRow("a game is starting") << Setup([this](SessionHarness&) { startHeldLaunch(); })
                                        << Expected([](const AppStrings& s) { return s.reinstallBlockedByRunningGame(); });
  }
  // A refused reinstall posts the row's message and leaves the client file in place. It makes no
  // platform calls and does not leave the downloads controller busy.
  void reinstallIsRefused() {
    QFETCH(Setup, setup);
    QFETCH(Expected, message);
    setup(*h_);
    const QString file = h_->account->dataStore().gameClientDirectory() + "/client.jar";
    touch(file);
    h_->platform.calls.clear();
    runTask(h_->downloads().reinstallDownloadedFiles());
    QCOMPARE(h_->errorText(), message(strings()));
    QVERIFY(!h_->downloads().isBusy());
    QVERIFY(QFile::exists(file));
    QVERIFY(h_->platform.calls.isEmpty());
  }

  // The held client run does not end when cancelled through the platform, so the reinstall must
  // wait for it.
  void reinstallWaitsForTheDownloadsToStop() {
    // A client run that is slow to notice the cancel.
    HeldRun client;
    h_->platform.clientRun = client.run(record(download_ids::gameClient, DownloadStatus::downloading));
    runTask(h_->account->initializeLocalEnvironment());
    const QString file = h_->account->dataStore().gameClientDirectory() + "/client.jar";
    touch(file);
    h_->platform.calls.clear();

    auto reinstall = h_->downloads().reinstallDownloadedFiles();
    QVERIFY(h_->downloads().isBusy());
    // The reinstall waits on the harness clock, and a 150 ms wait shows it is waiting for the held
    // run.
    QTRY_VERIFY(h_->clock.waits().contains(150ms));
    // Twenty event loop turns give the reinstall room to go further. The client file must still
    // exist and only the two cancels may have been called.
    for (int i = 0; i < 20; ++i) QCoreApplication::processEvents();
    QVERIFY(QFile::exists(file));
    QCOMPARE(h_->platform.calls, (QStringList{"cancelRuntimeDownload", "cancelClientDownload"}));

    // Clearing clientRun before the cancel keeps the preparations the reinstall starts again from
    // reusing the held run.
    h_->platform.clientRun = nullptr;
    client.cancel();
    runTask(std::move(reinstall));
    // The client folder is emptied but kept. Both caches are cleared and both preparations started
    // again, in that order. The downloads list is emptied and the reinstall-started message is
    // shown.
    QVERIFY(!QFile::exists(file));
    QVERIFY(QDir(h_->account->dataStore().gameClientDirectory()).exists());
    QCOMPARE(h_->platform.calls, (QStringList{"cancelRuntimeDownload", "cancelClientDownload", "clearRuntimeCache",
                                              "clearClientCache", "ensureJavaRuntime", "ensureGameClient"}));
    QVERIFY(h_->downloads().downloads().isEmpty());
    QCOMPARE(h_->successText(), strings().reinstallStarted());
    QCOMPARE(h_->errorText(), std::nullopt);
    QVERIFY(!h_->downloads().isBusy());
  }

  void playIsRefusedWhileTheFilesChange_data() {
    QTest::addColumn<bool>("move");  // else a reinstall
    QTest::newRow("reinstall") << false;
    QTest::newRow("install folder move") << true;
  }
  // Each row keeps a file change waiting on a held client run. While it waits, Play must fail with
  // the missing-client message without asking for the Java runtime.
  void playIsRefusedWhileTheFilesChange() {
    QFETCH(bool, move);
    signIn();
    // A client run that is slow to notice the cancel keeps the change waiting.
    HeldRun client;
    h_->platform.clientRun = client.run(record(download_ids::gameClient, DownloadStatus::downloading));
    runTask(h_->account->initializeLocalEnvironment());
    std::optional<QCoro::Task<void>> reinstall;
    std::optional<QCoro::Task<bool>> update;
    if (move) {
      LauncherSettings::Fields fields = h_->settings().settings()->fields();
      fields.installPath = dir_->filePath(QStringLiteral("elsewhere"));
      update.emplace(h_->settings().updateSettings(LauncherSettings(fields)));
    } else {
      reinstall.emplace(h_->downloads().reinstallDownloadedFiles());
    }
    // The 150 ms wait shows the reinstall or folder move is waiting for the held run, so the files
    // are marked as changing.
    QTRY_VERIFY(h_->clock.waits().contains(150ms));
    QVERIFY(h_->downloads().isChangingFiles());

    h_->platform.calls.clear();
    runTask(h_->launch().launchGame(skyIslands()));
    QCOMPARE(h_->errorText(), strings().playFailedNoJar());
    QCOMPARE(h_->launch().launchingGameId(), std::nullopt);
    QVERIFY(!h_->platform.calls.contains(QStringLiteral("ensureJavaRuntime")));

    h_->platform.clientRun = nullptr;
    client.cancel();
    if (reinstall) runTask(std::move(*reinstall));
    // A settings update yields true when the new settings were stored.
    if (update) QVERIFY(runTask(std::move(*update)));
    QVERIFY(!h_->downloads().isChangingFiles());
  }

  // --- Moving the install folder ---------------------------------------------------------------

  void installPathChangeIsRefused_data() { reinstallIsRefused_data(); }
  // The rows of reinstallIsRefused are reused but their message is ignored. The expected text is
  // chosen below from the session state.
  void installPathChangeIsRefused() {
    QFETCH(Setup, setup);
    setup(*h_);
    // The update-download row never signs in, and settings are needed to build the new install
    // path.
    if (!h_->settings().settings()) signIn();
    const LauncherSettings before = *h_->settings().settings();
    const QString file = h_->account->dataStore().gameClientDirectory() + "/client.jar";
    touch(file);
    LauncherSettings::Fields fields = before.fields();
    fields.installPath = dir_->filePath(QStringLiteral("elsewhere"));
    h_->platform.calls.clear();

    runTask(h_->settings().updateSettings(LauncherSettings(fields)));
    // A running or starting game gives the already-running message; otherwise the launcher-update
    // block applies.
    const bool gameRunsOrStarts =
        h_->account->session() && (h_->launch().runningGame() || h_->launch().launchingGameId());
    const QString expected = gameRunsOrStarts ? strings().gameAlreadyRunning(QStringLiteral("Sky Islands"))
                                              : strings().launcherUpdateBlocked();
    QCOMPARE(h_->errorText(), expected);
    // A refused move leaves the settings and the old client file unchanged. It does not create the
    // new folder, makes no platform calls, and does not leave settings busy.
    QCOMPARE(*h_->settings().settings(), before);
    QVERIFY(QFile::exists(file));
    QVERIFY(!QDir(fields.installPath).exists());
    QVERIFY(h_->platform.calls.isEmpty());
    QVERIFY(!h_->settings().isBusy());
  }

  // A held Java run keeps the folder move waiting. Meanwhile the file stays in place and the
  // settings stay busy.
  void installPathChangeWaitsForTheDownloadsToStop() {
    HeldRun java;
    h_->platform.javaRun = java.run(record(download_ids::javaRuntime, DownloadStatus::downloading));
    runTask(h_->account->initializeLocalEnvironment());
    const QString file = h_->account->dataStore().gameClientDirectory() + "/client.jar";
    touch(file);
    LauncherSettings::Fields fields = h_->settings().settings()->fields();
    fields.installPath = dir_->filePath(QStringLiteral("elsewhere"));
    h_->platform.calls.clear();

    auto update = h_->settings().updateSettings(LauncherSettings(fields));
    QTRY_VERIFY(h_->clock.waits().contains(150ms));
    for (int i = 0; i < 20; ++i) QCoreApplication::processEvents();
    QVERIFY(QFile::exists(file));
    QVERIFY(h_->settings().isBusy());

    h_->platform.javaRun = nullptr;
    java.cancel();
    // Once the run is cancelled the move completes. The new install path is stored, and client.jar
    // moves under clients/tessora in the new folder. The platform calls follow the same order as a
    // reinstall.
    runTask(std::move(update));
    QCOMPARE(h_->errorText(), std::nullopt);
    QCOMPARE(h_->settings().settings()->installPath(), fields.installPath);
    QVERIFY(!QFile::exists(file));
    QVERIFY(QFile::exists(fields.installPath + "/clients/tessora/client.jar"));
    QCOMPARE(h_->platform.calls, (QStringList{"cancelRuntimeDownload", "cancelClientDownload", "clearRuntimeCache",
                                              "clearClientCache", "ensureJavaRuntime", "ensureGameClient"}));
  }
};

// Runs the tests without a GUI application object. The moc include supplies the meta-object code
// for the Q_OBJECT class declared in this file.
QTEST_GUILESS_MAIN(LaunchControllerTest)
#include "test_launch_controller.moc"
