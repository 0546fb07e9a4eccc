/*
 * Drives one game launch at a time from request to running process, then watches that process
 * until it exits. A launch passes the refusal checks and takes a new serial. It then awaits in
 * turn the Java runtime, the window size, the game client, a server allocation and the process
 * start. After each await it checks the serial and the account, so a superseded or signed-out
 * launch stops without notices. Failures are sorted by exception type after the try block. The
 * failure report it keeps is cleared together with its notice when that notice is dismissed.
 */
#include "state/launch_controller.h"

#include "state/account.h"
#include "state/downloads_controller.h"
#include "state/settings_controller.h"
#include "state/state_services.h"
#include "state/user_session.h"

#include "services/desktop/game_client_failure_diagnostics.h"
#include "services/desktop/game_process.h"
#include "utils/detached_task.h"
#include "services/startup_diagnostics.h"

#include <QCoroFuture>
#include <QPointer>

#include <exception>

namespace tessora {

namespace {

// Only an unsupported game core version gets its own notice code; every other allocation failure
// shares one code.
NoticeCode allocationFailureCode(const LauncherApiException& failure) {
  if (failure.code() == LauncherApiError::gameCoreVersionUnsupported) return NoticeCode::gameCoreVersionUnsupported;
  return NoticeCode::serverAllocationFailed;
}

}  // namespace

LaunchController::LaunchController(UserSession& session, QObject* parent) : QObject(parent), session_(session) {
  // Dismissing the failure notice puts the report away with it.
  connect(&account().notices(), &NoticeCentre::dismissed, this, [this](quint64 id) {
    // failureNoticeId_ is 0 whenever no failure notice is held, so the id != 0 test keeps an
    // unrelated 0 from matching.
    if (id != 0 && id == failureNoticeId_) _clearFailureReport();
  });
}

LaunchController::~LaunchController() = default;

Account& LaunchController::account() const { return session_.account(); }

bool LaunchController::isLaunchingGame(const QString& gameId) const {
  return launchingGameId_ && *launchingGameId_ == gameId;
}

bool LaunchController::canInviteCurrentGame() const {
  // Inviting needs a live process and a server whose id is not blank.
  return runningProcess_ && runningServer_ && !runningServer_->id().trimmed().isEmpty();
}

void LaunchController::_setLaunchingGameId(std::optional<QString> gameId) {
  if (launchingGameId_ == gameId) return;
  // Clearing the id also clears the title, which _launchGame sets before the id.
  if (!gameId) launchingGameTitle_.clear();
  launchingGameId_ = std::move(gameId);
  emit launchingGameChanged();
}

void LaunchController::_postLaunchError(NoticeCode code, const QString& text) {
  account().notices().postError(NoticeDomain::launch, code, text);
}

void LaunchController::_clearFailureReport() {
  failureNoticeId_ = 0;
  // The notice id is reset even without a report, but the signal fires only if details or a log
  // path existed.
  if (!gameFailureDetails_ && !gameFailureLogPath_) return;
  gameFailureDetails_.reset();
  gameFailureLogPath_.reset();
  emit failureReportChanged();
}

// --- Launch --------------------------------------------------------------------------------------

QCoro::Task<std::optional<LauncherWorldGenerationRequest>> LaunchController::launchGame(
    LauncherGame game, std::optional<LauncherGameVersion> version, std::optional<QString> requestId,
    std::optional<QString> worldType) {
  GameLaunchRequest request;
  request.version = std::move(version);
  request.requestId = std::move(requestId);
  request.worldType = std::move(worldType);
  // The public entry packs the optional choices into a request; the moderation and preferred
  // fields are not set here.
  return _launchGame(std::move(game), std::move(request));
}

QCoro::Task<std::optional<LauncherWorldGenerationRequest>> LaunchController::_launchGame(LauncherGame game,
                                                                                         GameLaunchRequest request) {
  // While a launch is under way, a second one returns at once and posts no notice.
  if (launchingGameId_) co_return std::nullopt;
  const AppStrings text = account().strings();
  const DownloadsController& downloads = account().downloads();
  std::optional<QString> refusal;
  // Refusals are checked in order and the first match wins: a running game, an active update, a
  // file change, a required update, then missing settings.
  if (runningProcess_) {
    refusal = text.gameAlreadyRunning(runningGame_ ? runningGame_->title() : game.title());
  } else if (downloads.isLauncherUpdateActive()) {
    refusal = text.launcherUpdateBlocked();
  } else if (downloads.isChangingFiles()) {
    // A reinstall or a move of the install folder: the files come back once it is done.
    refusal = text.playFailedNoJar();
  } else if (downloads.launcherUpdateRequired()) {
    // A required update that failed to install will not finish by waiting: its record says what to do
    // (for an installation that cannot replace itself, where to download the launcher by hand).
    const std::optional<DownloadTask> update = downloads.download(download_ids::launcherUpdate);
    const bool failed = update && update->status == DownloadStatus::failed && update->errorMessage &&
                        !update->errorMessage->trimmed().isEmpty();
    // A failed required update with a non-blank message refuses with that message; a missing or
    // blank message falls back to the generic blocked text.
    refusal = failed ? *update->errorMessage : text.launcherUpdateBlocked();
  } else if (!account().settings().settings()) {
    refusal = text.settingsSaveFailed();
  }
  if (refusal) {
    _postLaunchError(NoticeCode::launchRefused, *refusal);
    co_return std::nullopt;
  }

  // The serial marks this as the current launch; a later launch moves it on, and the checks after
  // each await then fail.
  const quint64 serial = ++launchSerial_;
  // Old launch errors and any held failure report are removed before the new attempt begins.
  account().notices().withdraw(NoticeDomain::launch, NoticeKind::error);
  _clearFailureReport();
  StartupDiagnostics::record(QStringLiteral("Game launch requested: gameId=") + game.id() +
                             QStringLiteral(", version=") +
                             (request.version ? request.version->version() : QStringLiteral("main")));
  launchingGameTitle_ = game.title();
  _setLaunchingGameId(game.id());
  co_return co_await _runLaunch(std::move(game), std::move(request), serial);
}

bool LaunchController::_isCurrentLaunch(quint64 serial) const {
  return !account().isDisposed() && launchSerial_ == serial;
}

QCoro::Task<std::optional<LauncherWorldGenerationRequest>> LaunchController::_runLaunch(LauncherGame game,
                                                                                        GameLaunchRequest request,
                                                                                        quint64 serial) {
  QPointer<LaunchController> self(this);
  Account& account = this->account();
  auto services = account.services();
  PlatformBootstrap& platform = account.platform();
  const LauncherUser user = session_.user();
  // Settings are copied once, so a change made during the launch does not reach it.
  const LauncherSettings settings = *account.settings().settings();
  const QString gameId = game.id();
  const bool moderation = request.moderationReview;
  // current() turns false once the controller is destroyed, the account is disposed or a newer
  // launch took the serial; it is asked after every await.
  auto current = [&] { return self && self->_isCurrentLaunch(serial); };
  auto stopQuietly = [&] {
    StartupDiagnostics::record(QStringLiteral("Game launch abandoned: the session moved on, gameId=") + gameId);
  };
  // stopWith posts the message and clears the launching id, while stopQuietly only records a line.
  auto stopWith = [&](const QString& logLine, const QString& message) {
    StartupDiagnostics::record(logLine);
    _postLaunchError(NoticeCode::message, message);
    _setLaunchingGameId(std::nullopt);
  };

  // Which failure ended the launch; handled after the try block, where awaiting is allowed.
  std::exception_ptr failure;
  try {
    // Java 17. (Arguments of an awaited call are named locals: g++ 12 mishandles temporaries there.)
    InFlightRuns::Ticket javaTicket = services->javaRuns.enter();
    PlatformBootstrap::TaskCallback progress = account.downloads()._downloadProgress();
    AppStrings text = account.strings();
    std::optional<QString> javaPath = co_await DownloadsController::ensureJava(platform, javaTicket, progress, text);
    // The ticket is dropped right after the call, so the Java run count falls and whenIdle waiters
    // can resume.
    javaTicket.reset();
    if (!current()) {
      stopQuietly();
      co_return std::nullopt;
    }
    // A runtime from ensureJava wins; otherwise the executable path from settings is tried, and
    // with neither the launch stops.
    if (!javaPath) javaPath = settings.javaExecutablePath();
    if (!javaPath) {
      stopWith(QStringLiteral("Game launch stopped: Java 17 is unavailable"), account.strings().playFailedNoJava());
      co_return std::nullopt;
    }
    StartupDiagnostics::record(QStringLiteral("Game launch Java runtime ready: ") + *javaPath);

    GameWindowSize windowSize = co_await services->window.gameLaunchSize();
    if (!current()) {
      stopQuietly();
      co_return std::nullopt;
    }

    // The game client.
    InFlightRuns::Ticket clientTicket = services->clientRuns.enter();
    std::optional<QString> jarPath = co_await DownloadsController::ensureClient(platform, clientTicket, progress, text);
    clientTicket.reset();
    if (!current()) {
      stopQuietly();
      co_return std::nullopt;
    }
    if (!jarPath) {
      stopWith(QStringLiteral("Game launch stopped: client JAR is unavailable"), account.strings().playFailedNoJar());
      // A missing client also restarts the client bootstrap in the downloads controller.
      account.downloads()._startGameClientBootstrap(true);
      co_return std::nullopt;
    }
    StartupDiagnostics::record(QStringLiteral("Game launch client ready: ") + *jarPath);

    // A game server.
    std::optional<LauncherGameServer> server;
    if (!moderation) {
      LauncherApi::ConnectOptions options;
      options.instance = request.preferredInstance;
      // A preferred request id takes the place of the plain one when present; a review connect
      // passes neither instance nor server preferences.
      options.requestId = request.preferredRequestId ? request.preferredRequestId : request.requestId;
      options.serverId = request.preferredServerId;
      options.version = request.version;
      options.worldType = request.worldType;
      server = co_await services->games.connectGame(game, user, options);
    } else {
      LauncherApi::ModerationConnectOptions options;
      options.requestId = request.requestId;
      options.version = request.version;
      options.worldType = request.worldType;
      server = co_await services->games.connectModerationGame(game, user, options);
    }
    if (!current()) {
      stopQuietly();
      co_return std::nullopt;
    }
    // When the connect gives no server, launchServerFor is used, and that still gives none when
    // the game lists no servers.
    if (!server) server = launchServerFor(game);
    StartupDiagnostics::record(QStringLiteral("Game launch allocation ready: ") +
                               (server ? QStringLiteral("server selected") : QStringLiteral("no server")));

    // The game process.
    const std::optional<LauncherGameVersion> version = request.version ? request.version : game.mainVersion();
    GameLaunchInputs inputs =
        GameLaunchInputs::from(game, windowSize, *jarPath, *javaPath, std::nullopt, server, settings, user, version);
    std::shared_ptr<GameProcess> process = co_await platform.launchGameProcess(std::move(inputs));
    // A null process becomes an exception and goes through the generic failure path below.
    if (!process) throw std::runtime_error("The game process did not start.");
    if (!current()) {
      // Signed out while the game was starting: it runs on, but it is nobody's launch any more.
      StartupDiagnostics::record(QStringLiteral("Game process started for a launch that ended: pid=") +
                                 QString::number(process ? process->processId() : -1));
      co_return std::nullopt;
    }
    const QString logPath = GameClientLauncher::launchLogPathForJar(*jarPath);
    // Tracking starts the exit watch; the success notice follows, then the window is minimized.
    _trackRunningGame(process, game, server, logPath);
    StartupDiagnostics::record(QStringLiteral("Game process started: pid=") + QString::number(process->processId()) +
                               QStringLiteral(", log=") + logPath);

    account.notices().postSuccess(NoticeDomain::launch, NoticeCode::gameLaunched,
                                  moderation ? account.strings().moderationGameLaunched()
                                             : account.strings().gameLaunched());
    co_await services->window.minimize();
    if (!self) co_return std::nullopt;
    // After minimizing, the launching id is cleared only if no newer launch took the serial in the
    // meantime.
    if (launchSerial_ == serial) _setLaunchingGameId(std::nullopt);
    co_return std::nullopt;
  } catch (...) {
    failure = std::current_exception();
  }

  // A failed launch that is no longer current ends quietly, with no notice or report.
  if (!current()) {
    stopQuietly();
    co_return std::nullopt;
  }
  std::optional<LauncherWorldGenerationRequest> worldRequest;
  std::optional<GameProcessLaunchException> failedStart;
  // Rethrowing the stored failure lets the catch clauses sort it by type, and the first matching
  // clause wins.
  try {
    std::rethrow_exception(failure);
  } catch (const LauncherWorldTypeRequiredException& e) {
    StartupDiagnostics::record(QStringLiteral("Game launch awaits world type selection: gameId=") + gameId);
    // A world type request is not an error: no notice is posted, and the caller receives the
    // request id and allowed types to offer the player.
    worldRequest = LauncherWorldGenerationRequest{e.requestId(), e.allowedWorldTypes()};
  } catch (const GameProcessLaunchException& e) {
    StartupDiagnostics::recordError(QStringLiteral("Game process launch failed for gameId=") + gameId, failure);
    failedStart = e;
  } catch (const LauncherApiException& e) {
    StartupDiagnostics::recordError(QStringLiteral("Game server allocation failed for gameId=") + gameId, failure);
    _postLaunchError(allocationFailureCode(e), allocationFailureMessage(account.strings(), e, moderation));
  } catch (...) {
    StartupDiagnostics::recordError(QStringLiteral("Game launch failed for gameId=") + gameId, failure);
    _postLaunchError(NoticeCode::message, sessionErrorText(failure));
  }
  if (failedStart) {
    // The failed start is diagnosed with its message and captured output joined by a newline, and
    // checked against this launch's serial.
    co_await _setGameProcessFailure(failedStart->exitCode(), failedStart->logPath().value_or(QString()),
                                    failedStart->message() + u'\n' + failedStart->output(), serial);
    if (!current()) co_return std::nullopt;
  }
  // Every path that reaches this line ends the launch, returning the world request only when one
  // was asked for.
  _setLaunchingGameId(std::nullopt);
  co_return worldRequest;
}

// --- The running game ----------------------------------------------------------------------------

void LaunchController::_trackRunningGame(std::shared_ptr<GameProcess> process, LauncherGame game,
                                         std::optional<LauncherGameServer> server, QString logPath) {
  runningProcess_ = process;
  runningGame_ = std::move(game);
  runningServer_ = std::move(server);
  runningProcessId_ = process->processId();
  emit runningGameChanged();
  // The exit watch gets the current serial, so its failure report is dropped if a newer launch has
  // started by then.
  startDetached(_waitForGameExit(std::move(process), launchSerial_, std::move(logPath)),
                QStringLiteral("Game exit watch"));
}

void LaunchController::_clearRunningGame() {
  runningProcess_.reset();
  runningGame_.reset();
  runningServer_.reset();
  runningProcessId_.reset();
  emit runningGameChanged();
}

QCoro::Task<void> LaunchController::_waitForGameExit(std::shared_ptr<GameProcess> process, quint64 serial,
                                                     QString logPath) {
  QPointer<LaunchController> self(this);
  auto services = account().services();
  try {
    // The watch holds the process object while the game runs; neither releasing it nor the launcher
    // quitting ends the game.
    int exitCode = co_await process->exitFuture();
    // A process that is not the tracked one leaves the running-game state alone.
    if (!self || runningProcess_ != process) co_return;
    _clearRunningGame();
    if (account().isDisposed()) co_return;
    co_await services->window.restore();
    // Exit code 0 counts as a normal quit; any other code is diagnosed from the log path alone,
    // with no captured output.
    if (!self || exitCode == 0) co_return;
    co_await _setGameProcessFailure(exitCode, logPath, QString(), serial);
  } catch (...) {
    StartupDiagnostics::recordError(QStringLiteral("Could not observe the game process exit"),
                                    std::current_exception());
  }
}

QCoro::Task<void> LaunchController::_setGameProcessFailure(std::optional<int> exitCode, QString logPath,
                                                           QString capturedOutput,
                                                           std::optional<quint64> expectedSerial) {
  QPointer<LaunchController> self(this);
  auto services = account().services();
  GameClientFailureDiagnosis diagnosis = co_await services->diagnostics.diagnose(capturedOutput, exitCode, logPath);
  // The diagnosis is awaited first, and its result is dropped if the controller, the account or
  // the expected launch serial has moved on meanwhile.
  if (!self || account().isDisposed() || (expectedSerial && *expectedSerial != launchSerial_)) co_return;
  const QString report = gameFailureReport(account().strings(), diagnosis);
  // A blank log path is stored as none rather than as an empty string.
  const std::optional<QString> reportLog =
      logPath.trimmed().isEmpty() ? std::nullopt : std::optional<QString>(logPath);
  // Clearing first drops any older report and its notice id, so only the new notice's dismissal
  // clears this report.
  _clearFailureReport();
  gameFailureDetails_ = report;
  gameFailureLogPath_ = reportLog;
  failureNoticeId_ = account().notices().post(NoticeDomain::launch, NoticeKind::error, NoticeCode::gameFailed, report,
                                              GameFailureReport{report, reportLog.value_or(QString())});
  emit failureReportChanged();
  // A missing exit code, status or log path is written as n/a in the diagnostics line.
  const QString na = QStringLiteral("n/a");
  StartupDiagnostics::record(QStringLiteral("Game failure diagnosed: kind=") +
                             gameClientFailureKindName(diagnosis.kind) + QStringLiteral(", exitCode=") +
                             (exitCode ? QString::number(*exitCode) : na) + QStringLiteral(", status=") +
                             diagnosis.statusCode.value_or(na) + QStringLiteral(", log=") +
                             (logPath.isEmpty() ? na : logPath));
}

}  // namespace tessora
