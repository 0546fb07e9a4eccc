// The game operations of the session: the downloads list and the background preparation of the Java
// runtime, the game client and the launcher update; Play from the first check to a running, tracked
// game; the watch on that game until it exits; the failure report; cancelling downloads and
// reinstalling the downloaded files.
//
// A launch belongs to the user who pressed Play. Every step after a wait first makes sure the launch
// is still the current one and that user is still signed in (a sign-out ends the launch by moving
// `launchSerial` on); otherwise the launch stops without a word. A game that was started is never
// stopped by the launcher, also not when the launcher quits: the watch holds the process object,
// which leaves the child running when it goes.

#include "state/session_services.h"

#include "services/desktop/game_client_failure_diagnostics.h"
#include "services/desktop/game_process.h"
#include "services/detached_task.h"
#include "services/startup_diagnostics.h"

#include <QCoroFuture>
#include <QPointer>
#include <QTimer>

#include <algorithm>
#include <exception>

namespace tessora {

namespace {


// Each call holds its ticket until the manager's answer is in.
QCoro::Task<std::optional<QString>> ensureJava(PlatformBootstrap& platform, [[maybe_unused]] InFlightRuns::Ticket ticket,
                                               PlatformBootstrap::TaskCallback onTask, AppStrings strings) {
  // The ticket is a by-value parameter, so it lives in the coroutine frame and the run stays
  // entered until the runtime manager has answered and this frame ends.
  std::optional<QString> path = co_await platform.ensureJavaRuntime(std::move(onTask), std::move(strings));
  co_return path;
}

// Mirrors ensureJava for the game client: the client ticket stays alive in this frame until
// ensureGameClient answers.
QCoro::Task<std::optional<QString>> ensureClient(PlatformBootstrap& platform, [[maybe_unused]] InFlightRuns::Ticket ticket,
                                                 PlatformBootstrap::TaskCallback onTask, AppStrings strings) {
  std::optional<QString> path = co_await platform.ensureGameClient(std::move(onTask), std::move(strings));
  co_return path;
}

// A background preparation: its failure only reaches the startup log.
QCoro::Task<void> backgroundRun(QCoro::Task<std::optional<QString>> run, QString failureContext) {
  // The path the run yields is not used; only whether the run threw matters here.
  try {
    co_await std::move(run);
  } catch (...) {
    // Any failure, whatever its type, is logged with the caller's context text and swallowed, so a
    // detached background run never rethrows.
    StartupDiagnostics::recordError(failureContext, std::current_exception());
  }
}

}  // namespace

// --- State ---------------------------------------------------------------------------------------

bool SessionController::isLaunchingGame(const QString& gameId) const {
  // False when nothing is being launched; otherwise an exact id comparison.
  return launchingGameId_ && *launchingGameId_ == gameId;
}

bool SessionController::canCancelDownload(const DownloadTask& task) const { return tessora::canCancelDownload(task); }

bool SessionController::canInviteCurrentGame() const {
  // An invitation needs a running game and a server whose id is not blank. For example, an id of "
  // " trims to empty and gives false.
  return runningProcess_ && runningServer_ && !runningServer_->id().trimmed().isEmpty();
}

bool SessionController::_isLauncherUpdateActive() const { return isLauncherUpdateActive(downloads_); }

LauncherSettings SessionController::_normalizedRuntimeSettings(const LauncherSettings& settings) const {
  return normalizedRuntimeSettings(settings);
}

void SessionController::_upsertDownload(const DownloadTask& task) { downloads_ = upsertDownload(downloads_, task); }

// The callback holds a QPointer rather than this, so a report that arrives after the controller is
// gone does nothing.
PlatformBootstrap::TaskCallback SessionController::_downloadProgress() {
  QPointer<SessionController> self(this);
  return [self](const DownloadTask& task) {
    if (!self) return;
    // A new record or a change of status is shown at once; more bytes of a running download (a
    // record per received chunk, from several workers) are gathered.
    const auto& downloads = self->downloads_;
    // The shown record is looked up before the upsert below; after it, the list would already hold
    // the incoming record, and its old status could no longer be compared.
    const auto known = std::find_if(downloads.cbegin(), downloads.cend(),
                                     [&task](const DownloadTask& shown) { return shown.id == task.id; });
    // Example: the first downloading record for an id has no shown match and notifies at once. The
    // next chunk finds a shown downloading record and is gathered. A switch to any other status
    // notifies at once again.
    const bool moreBytes = task.status == DownloadStatus::downloading && known != downloads.cend() &&
                           known->status == DownloadStatus::downloading;
    self->_upsertDownload(task);
    if (moreBytes) {
      self->_notifyProgressSoon();
    } else {
      self->_notify();
    }
  };
}

void SessionController::_notifyProgressSoon() {
  // At most one delayed notification is pending; further chunks only update the list, and that
  // pending notification shows them.
  if (progressNotifyPending_) return;
  progressNotifyPending_ = true;
  // The timer has this as its context object, so Qt drops the call if the controller is destroyed
  // first. The flag is cleared before notifying, so progress after that schedules a new timer.
  QTimer::singleShot(kProgressNotifyMs, this, [this] {
    progressNotifyPending_ = false;
    _notify();
  });
}

void SessionController::_clearLaunchState() {
  // The launch in flight belongs to the user being forgotten: moving the serial on ends it, and the
  // exit of a game still running is no longer reported. The game itself keeps running.
  ++launchSerial_;
  launchingGameId_.reset();
  runningProcess_.reset();
  runningGame_.reset();
  runningServer_.reset();
  runningProcessId_.reset();
  downloads_.clear();
  // Only the client flag is reset here, so the client bootstrap may start again without force; the
  // Java and launcher-update flags keep their values.
  clientBootstrapStarted_ = false;
}

// --- Background preparation ---------------------------------------------------------------------

void SessionController::_startJavaRuntimeBootstrap(bool force) {
  // Only the primary window prepares files in the background. force restarts a run even after one
  // has started, as cancelling or reinstalling requires.
  if (!isPrimaryWindow_) return;
  if (javaBootstrapStarted_ && !force) return;
  javaBootstrapStarted_ = true;
  // The ticket is taken before the run is detached, so the run counts as in flight from the moment
  // it is started.
  auto run = ensureJava(platform_, services_->javaRuns.enter(), _downloadProgress(), strings());
  startDetached(backgroundRun(std::move(run), QStringLiteral("Background Java runtime bootstrap failed")),
                QStringLiteral("Java runtime bootstrap"));
}

void SessionController::_startGameClientBootstrap(bool force) {
  if (!isPrimaryWindow_) return;
  if (clientBootstrapStarted_ && !force) return;
  clientBootstrapStarted_ = true;
  auto run = ensureClient(platform_, services_->clientRuns.enter(), _downloadProgress(), strings());
  startDetached(backgroundRun(std::move(run), QStringLiteral("Background game client bootstrap failed")),
                QStringLiteral("Game client bootstrap"));
}

void SessionController::_startLauncherUpdateBootstrap() {
  // Runs at most once per controller, with no force and no primary-window check.
  if (launcherUpdateBootstrapStarted_) return;
  launcherUpdateBootstrapStarted_ = true;
  QPointer<SessionController> self(this);
  auto onAnnouncement = [self](bool mandatory) {
    // Only a mandatory announcement matters. The flag is never cleared in this code, and while it
    // is set every Play is refused.
    if (!self || !mandatory) return;
    self->launcherUpdateRequired_ = true;
    self->_notify();
  };
  // self and run are coroutine parameters, not captures: parameters are copied into the coroutine
  // frame, whereas captures would dangle once the temporary lambda object is destroyed while the
  // frame is still suspended.
  auto check = [](QPointer<SessionController> self, QCoro::Task<void> run) -> QCoro::Task<void> {
    try {
      co_await std::move(run);
    } catch (...) {
      const std::exception_ptr error = std::current_exception();
      StartupDiagnostics::recordError(QStringLiteral("Launcher update bootstrap failed"), error);
      if (!self) co_return;
      // A failed check appears as a failed launcher update entry in the downloads list, besides
      // the log line.
      self->_upsertDownload(failedLauncherUpdate(sessionErrorText(error), self->strings()));
      self->_notify();
    }
  };
  startDetached(check(self, platform_.checkLauncherUpdate(_downloadProgress(), onAnnouncement, strings())),
                QStringLiteral("Launcher update bootstrap"));
}

// --- Launch --------------------------------------------------------------------------------------

QCoro::Task<std::optional<LauncherWorldGenerationRequest>> SessionController::launchGame(
    LauncherGame game, std::optional<LauncherGameVersion> version, std::optional<QString> requestId,
    std::optional<QString> worldType) {
  // Only these three fields are set; preferred server, instance and request, and the moderation
  // flag keep their defaults.
  GameLaunchRequest request;
  request.version = std::move(version);
  request.requestId = std::move(requestId);
  request.worldType = std::move(worldType);
  return _launchGame(std::move(game), std::move(request));
}

QCoro::Task<std::optional<LauncherWorldGenerationRequest>> SessionController::_launchGame(LauncherGame game,
                                                                                          GameLaunchRequest request) {
  // A Play while any launch or version-picker load holds the mark is ignored without a message.
  if (launchingGameId_) co_return std::nullopt;
  const AppStrings text = strings();
  // The first matching refusal wins. For example, a running game and an active update together
  // give the already-running message, titled with the running game when it is known.
  std::optional<QString> refusal;
  if (runningProcess_) {
    refusal = text.gameAlreadyRunning(runningGame_ ? runningGame_->title() : game.title());
  } else if (_isLauncherUpdateActive() || launcherUpdateRequired_) {
    refusal = text.launcherUpdateBlocked();
  } else if (!user_) {
    refusal = text.sessionExpired();
  } else if (!settings_) {
    refusal = text.settingsSaveFailed();
  }
  if (refusal) {
    errorMessage_ = refusal;
    _notify();
    co_return std::nullopt;
  }

  // The mark and the new serial are set before the first await, so a second Play is ignored and
  // any older launch sees that it is no longer current.
  launchingGameId_ = game.id();
  const quint64 serial = ++launchSerial_;
  errorMessage_.reset();
  gameFailureDetails_.reset();
  gameFailureLogPath_.reset();
  StartupDiagnostics::record(QStringLiteral("Game launch requested: gameId=") + game.id() +
                             QStringLiteral(", version=") +
                             (request.version ? request.version->version() : QStringLiteral("main")));
  _notify();
  // The sign-in generation is captured now; the launch is current only while both it and the
  // serial are unchanged.
  co_return co_await _runLaunch(std::move(game), std::move(request), serial, signInGeneration_);
}

bool SessionController::_isCurrentLaunch(quint64 serial, quint64 generation) const {
  // All four must hold; a disposed controller, a newer launch, another sign-in or no user each end
  // the launch.
  return !disposed_ && launchSerial_ == serial && signInGeneration_ == generation && user_.has_value();
}

QCoro::Task<std::optional<LauncherWorldGenerationRequest>> SessionController::_runLaunch(LauncherGame game,
                                                                                         GameLaunchRequest request,
                                                                                         quint64 serial,
                                                                                         quint64 generation) {
  QPointer<SessionController> self(this);
  auto services = services_;
  PlatformBootstrap& platform = platform_;
  // User and settings are copied at the start, so later changes to the session do not alter this
  // launch's inputs.
  const LauncherUser user = *user_;
  const LauncherSettings settings = *settings_;
  const QString gameId = game.id();
  const bool moderation = request.moderationReview;
  // self is tested first, so nothing is read from a destroyed controller.
  auto current = [&] { return self && self->_isCurrentLaunch(serial, generation); };
  // Touches no state: whoever moved the session on now owns the launch mark.
  auto stopQuietly = [&] {
    StartupDiagnostics::record(QStringLiteral("Game launch abandoned: the session moved on, gameId=") + gameId);
  };
  auto stopWith = [&](const QString& logLine, const QString& message) {
    StartupDiagnostics::record(logLine);
    errorMessage_ = message;
    launchingGameId_.reset();
    _notify();
  };

  // Which failure ended the launch; handled after the try block, where awaiting is allowed.
  std::exception_ptr failure;
  try {
    // Java 17. (Arguments of an awaited call are named locals: g++ 12 mishandles temporaries there.)
    InFlightRuns::Ticket javaTicket = services->javaRuns.enter();
    PlatformBootstrap::TaskCallback progress = _downloadProgress();
    AppStrings text = strings();
    std::optional<QString> javaPath = co_await ensureJava(platform, javaTicket, progress, text);
    // Released right after its run, so this ticket no longer counts as in flight during the rest
    // of the launch.
    javaTicket.reset();
    if (!current()) {
      stopQuietly();
      co_return std::nullopt;
    }
    // When the manager yields no runtime, the path from the settings is tried before giving up.
    if (!javaPath) javaPath = settings.javaExecutablePath();
    if (!javaPath) {
      stopWith(QStringLiteral("Game launch stopped: Java 17 is unavailable"), strings().playFailedNoJava());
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
    std::optional<QString> jarPath = co_await ensureClient(platform, clientTicket, progress, text);
    clientTicket.reset();
    if (!current()) {
      stopQuietly();
      co_return std::nullopt;
    }
    if (!jarPath) {
      stopWith(QStringLiteral("Game launch stopped: client JAR is unavailable"), strings().playFailedNoJar());
      // Restarts the background client preparation, so a later Play may find the JAR.
      _startGameClientBootstrap(true);
      co_return std::nullopt;
    }
    StartupDiagnostics::record(QStringLiteral("Game launch client ready: ") + *jarPath);

    // A game server.
    std::optional<LauncherGameServer> server;
    if (!moderation) {
      LauncherApi::ConnectOptions options;
      options.instance = request.preferredInstance;
      // A preferred request id wins. For example, preferred "b" with request "a" gives "b"; with
      // no preferred id, "a" is used.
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
    // When the service gives no server, a server derived from the game is used; the launch also
    // goes on with none.
    if (!server) server = launchServerFor(game);
    StartupDiagnostics::record(QStringLiteral("Game launch allocation ready: ") +
                               (server ? QStringLiteral("server selected") : QStringLiteral("no server")));

    // The game process.
    const std::optional<LauncherGameVersion> version = request.version ? request.version : game.mainVersion();
    GameLaunchInputs inputs =
        GameLaunchInputs::from(game, windowSize, *jarPath, *javaPath, std::nullopt, server, settings, user, version);
    std::shared_ptr<GameProcess> process = co_await platform.launchGameProcess(std::move(inputs));
    // A missing process is turned into a failure, which reaches the generic handler below.
    if (!process) throw std::runtime_error("The game process did not start.");
    if (!current()) {
      // Signed out while the game was starting: it runs on, but it is nobody's launch any more.
      StartupDiagnostics::record(QStringLiteral("Game process started for a launch that ended: pid=") +
                                 QString::number(process ? process->processId() : -1));
      co_return std::nullopt;
    }
    const QString logPath = GameClientLauncher::launchLogPathForJar(*jarPath);
    // Tracking starts before any further await, so the exit watch is running even if the session
    // moves on next.
    _trackRunningGame(process, game, server, logPath);
    StartupDiagnostics::record(QStringLiteral("Game process started: pid=") + QString::number(process->processId()) +
                               QStringLiteral(", log=") + logPath);

    successMessage_ = moderation ? strings().moderationGameLaunched() : strings().gameLaunched();
    _notify();
    // After the window call, only the mark of this same launch is cleared; a newer launch keeps
    // its own mark.
    co_await services->window.minimize();
    if (!self) co_return std::nullopt;
    if (launchSerial_ == serial) launchingGameId_.reset();
    _notify();
    co_return std::nullopt;
  } catch (...) {
    failure = std::current_exception();
  }

  // A failure of a launch that is no longer current is logged as abandoned and never shown.
  if (!current()) {
    stopQuietly();
    co_return std::nullopt;
  }
  std::optional<LauncherWorldGenerationRequest> worldRequest;
  std::optional<GameProcessLaunchException> failedStart;
  try {
    // Rethrowing picks the handler by exception type; the first matching handler in this order
    // decides the outcome.
    std::rethrow_exception(failure);
  } catch (const LauncherWorldTypeRequiredException& e) {
    StartupDiagnostics::record(QStringLiteral("Game launch awaits world type selection: gameId=") + gameId);
    // A world type still to be chosen is no error: the request goes back to the caller and no
    // message is set.
    worldRequest = LauncherWorldGenerationRequest{e.requestId(), e.allowedWorldTypes()};
  } catch (const GameProcessLaunchException& e) {
    StartupDiagnostics::recordError(QStringLiteral("Game process launch failed for gameId=") + gameId, failure);
    // The exception is copied out because co_await is not allowed inside a handler; the diagnosis
    // is awaited after the try block.
    failedStart = e;
  } catch (const LauncherApiException& e) {
    StartupDiagnostics::recordError(QStringLiteral("Game server allocation failed for gameId=") + gameId, failure);
    errorMessage_ = allocationFailureMessage(strings(), e, moderation);
  } catch (...) {
    StartupDiagnostics::recordError(QStringLiteral("Game launch failed for gameId=") + gameId, failure);
    errorMessage_ = sessionErrorText(failure);
  }
  if (failedStart) {
    // Message and captured output are joined by a newline. The serial lets the report be dropped
    // if a newer launch started during the diagnosis.
    co_await _setGameProcessFailure(failedStart->exitCode(), failedStart->logPath().value_or(QString()),
                                    failedStart->message() + u'\n' + failedStart->output(), serial);
    // The diagnosis is an await, so the launch is checked again; a launch that ended leaves the
    // mark to its new owner.
    if (!current()) co_return std::nullopt;
  }
  // Cleared in every remaining case, including a world type request, so the caller can start the
  // launch again.
  launchingGameId_.reset();
  _notify();
  co_return worldRequest;
}

// --- The running game ----------------------------------------------------------------------------

void SessionController::_trackRunningGame(std::shared_ptr<GameProcess> process, LauncherGame game,
                                          std::optional<LauncherGameServer> server, QString logPath) {
  runningProcess_ = process;
  runningGame_ = std::move(game);
  runningServer_ = std::move(server);
  // The controller keeps one shared handle and the watch receives another; the serial passed is
  // this launch's, since the launch was current just before.
  runningProcessId_ = process->processId();
  startDetached(_waitForGameExit(std::move(process), launchSerial_, std::move(logPath)),
                QStringLiteral("Game exit watch"));
}

QCoro::Task<void> SessionController::_waitForGameExit(std::shared_ptr<GameProcess> process, quint64 serial,
                                                      QString logPath) {
  QPointer<SessionController> self(this);
  auto services = services_;
  try {
    // The watch holds the process object while the game runs; neither releasing it nor the launcher
    // quitting ends the game.
    int exitCode = co_await process->exitFuture();
    // A session that was cleared, or a newer game, replaced the tracked process; such a watch then
    // leaves the state alone.
    if (!self || runningProcess_ != process) co_return;
    runningProcess_.reset();
    runningGame_.reset();
    runningServer_.reset();
    runningProcessId_.reset();
    // A disposed controller still drops its running-game state, but it neither notifies nor
    // restores the window.
    if (disposed_) co_return;
    _notify();
    co_await services->window.restore();
    // The window is restored on every exit; exit code 0 counts as a normal end and produces no
    // report.
    if (!self || exitCode == 0) co_return;
    co_await _setGameProcessFailure(exitCode, logPath, QString(), serial);
    if (self && !disposed_ && launchSerial_ == serial) _notify();
  } catch (...) {
    StartupDiagnostics::recordError(QStringLiteral("Could not observe the game process exit"),
                                    std::current_exception());
  }
}

// With no expected serial the report always applies; with one, it applies only while that launch
// is still the latest.
QCoro::Task<void> SessionController::_setGameProcessFailure(std::optional<int> exitCode, QString logPath,
                                                            QString capturedOutput,
                                                            std::optional<quint64> expectedSerial) {
  QPointer<SessionController> self(this);
  auto services = services_;
  GameClientFailureDiagnosis diagnosis =
      co_await services->diagnostics.diagnose(capturedOutput, exitCode, logPath);
  // Checked after the diagnosis await, which can take a while.
  if (!self || disposed_ || (expectedSerial && *expectedSerial != launchSerial_)) co_return;
  const QString report = gameFailureReport(strings(), diagnosis);
  gameFailureDetails_ = report;
  errorMessage_ = report;
  // A blank path gives no log path; a non-blank path is stored as given, untrimmed.
  gameFailureLogPath_ = logPath.trimmed().isEmpty() ? std::nullopt : std::optional<QString>(logPath);
  const QString na = QStringLiteral("n/a");
  StartupDiagnostics::record(QStringLiteral("Game failure diagnosed: kind=") +
                             gameClientFailureKindName(diagnosis.kind) + QStringLiteral(", exitCode=") +
                             (exitCode ? QString::number(*exitCode) : na) + QStringLiteral(", status=") +
                             diagnosis.statusCode.value_or(na) + QStringLiteral(", log=") +
                             (logPath.isEmpty() ? na : logPath));
}

// --- Downloads -----------------------------------------------------------------------------------

void SessionController::cancelDownload(const QString& id) {
  const auto found = std::find_if(downloads_.cbegin(), downloads_.cend(),
                                  [&](const DownloadTask& task) { return task.id == id; });
  // An unknown id, or a task that cannot be cancelled, is ignored.
  if (found == downloads_.cend() || !canCancelDownload(*found)) return;
  // Copied before the upsert, because the upsert replaces downloads_ and the iterator would no
  // longer be valid.
  const DownloadTask task = *found;
  // The Java runtime id cancels the runtime; every other cancellable id is treated as the client
  // download. The flag reset lets a later bootstrap start without force.
  if (id == download_ids::javaRuntime) {
    platform_.cancelRuntimeDownload();
    javaBootstrapStarted_ = false;
  } else {
    platform_.cancelClientDownload();
    clientBootstrapStarted_ = false;
  }
  _upsertDownload(cancelledDownload(task, strings()));
  _notify();
}

// Returns true after showing the refusal; a running game is checked before an active launcher
// update.
bool SessionController::_refuseFileChangeWhileBusy(const QString& runningGameMessage) {
  std::optional<QString> refusal;
  if (runningProcess_) {
    refusal = runningGameMessage;
  } else if (_isLauncherUpdateActive()) {
    refusal = strings().launcherUpdateBlocked();
  }
  if (!refusal) return false;
  errorMessage_ = refusal;
  _notify();
  return true;
}

QCoro::Task<void> SessionController::_stopDownloadsForFileChange() {
  auto services = services_;
  platform_.cancelRuntimeDownload();
  platform_.cancelClientDownload();
  co_await services->clock->sleep(std::chrono::milliseconds(150));
  // A cancelled run ends at its next check; nothing may still write into the folders when they change.
  co_await services->javaRuns.whenIdle();
  co_await services->clientRuns.whenIdle();
}

QCoro::Task<void> SessionController::reinstallDownloadedFiles() {
  // A refusal returns before the busy flag is set, so nothing has to be undone.
  if (_refuseFileChangeWhileBusy(strings().reinstallBlockedByRunningGame())) co_return;
  QPointer<SessionController> self(this);
  auto services = services_;
  _setBusy(true);
  errorMessage_.reset();
  successMessage_.reset();
  try {
    co_await _stopDownloadsForFileChange();
    if (!self) co_return;
    // The stored downloads are cleared for the current language before the in-memory caches and
    // flags below.
    co_await services->dataStore->clearDownloadedContent(language_);
    if (!self) co_return;
    platform_.clearRuntimeCache();
    platform_.clearClientCache();
    javaBootstrapStarted_ = false;
    clientBootstrapStarted_ = false;
    // The list is emptied, so the forced bootstraps below begin with fresh records.
    downloads_.clear();
    successMessage_ = strings().reinstallStarted();
    _notify();
    // Both are forced, but they still start only in the primary window.
    _startJavaRuntimeBootstrap(true);
    _startGameClientBootstrap(true);
  } catch (...) {
    if (!self) co_return;
    StartupDiagnostics::recordError(QStringLiteral("Reinstalling the downloaded files failed"),
                                    std::current_exception());
    // Any failure here is shown with the settings-save text; the details reach only the startup
    // log.
    errorMessage_ = strings().settingsSaveFailed();
    _notify();
  }
  _setBusy(false);
}

}  // namespace tessora
