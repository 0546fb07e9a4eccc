/*
 * Keeps the download records reported by the platform bootstrap and starts the background
 * preparations of the Java runtime, the game client and the launcher update. Each preparation is
 * guarded by a started flag, so it runs once until it is forced, cancelled or its caches are
 * cleared. Progress callbacks hold a QPointer, so reports that arrive after the controller is gone
 * are dropped. A reinstall refuses while a game runs or starts, or while a launcher update is
 * active. Otherwise it marks the files as changing through a counting guard, stops the runs,
 * clears the stored content and caches, and forces both preparations again.
 */
#include "state/downloads_controller.h"

#include "state/account.h"
#include "state/game_launch_rules.h"
#include "state/launch_controller.h"
#include "state/settings_controller.h"
#include "state/state_services.h"
#include "state/user_session.h"

#include "utils/detached_task.h"
#include "services/startup_diagnostics.h"

#include <QPointer>

#include <algorithm>
#include <exception>

namespace tessora {

namespace {

// A background preparation: its failure only reaches the startup log.
QCoro::Task<void> backgroundRun(QCoro::Task<std::optional<QString>> run, QString failureContext) {
  // The prepared path is discarded; only an exception matters here, and it goes to the startup log
  // rather than to a notice.
  try {
    co_await std::move(run);
  } catch (...) {
    StartupDiagnostics::recordError(failureContext, std::current_exception());
  }
}

}  // namespace

QCoro::Task<std::optional<QString>> DownloadsController::ensureJava(PlatformBootstrap& platform,
                                                                    [[maybe_unused]] InFlightRuns::Ticket ticket,
                                                                    PlatformBootstrap::TaskCallback onTask,
                                                                    AppStrings strings) {
  // The unused ticket is a coroutine parameter, so it lives in the coroutine frame until this call
  // finishes. That keeps the run entered for as long as the platform call lasts.
  std::optional<QString> path = co_await platform.ensureJavaRuntime(std::move(onTask), std::move(strings));
  co_return path;
}

QCoro::Task<std::optional<QString>> DownloadsController::ensureClient(PlatformBootstrap& platform,
                                                                      [[maybe_unused]] InFlightRuns::Ticket ticket,
                                                                      PlatformBootstrap::TaskCallback onTask,
                                                                      AppStrings strings) {
  std::optional<QString> path = co_await platform.ensureGameClient(std::move(onTask), std::move(strings));
  co_return path;
}

DownloadsController::DownloadsController(Account& account, QObject* parent) : QObject(parent), account_(account) {}

std::optional<DownloadTask> DownloadsController::download(const QString& id) const {
  // A linear search returns a copy of the first record whose id matches.
  for (const DownloadTask& task : downloads_) {
    if (task.id == id) return task;
  }
  return std::nullopt;
}

bool DownloadsController::isLauncherUpdateActive() const { return tessora::isLauncherUpdateActive(downloads_); }

bool DownloadsController::canCancelDownload(const DownloadTask& task) const { return tessora::canCancelDownload(task); }

void DownloadsController::_setBusy(bool value) {
  isBusy_ = value;
  emit busyChanged();
}

void DownloadsController::_upsertDownload(const DownloadTask& task) { downloads_ = upsertDownload(downloads_, task); }

PlatformBootstrap::TaskCallback DownloadsController::_downloadProgress() {
  // The callback is handed to the platform and may outlive the controller, so it checks the
  // QPointer before touching anything.
  QPointer<DownloadsController> self(this);
  return [self](const DownloadTask& task) {
    if (!self) return;
    // A new record or a change of status changes the list; more bytes of a running download only
    // that download's progress.
    const std::optional<DownloadTask> known = self->download(task.id);
    // The earlier status must be read before the upsert replaces it. For example, a queued record
    // that reports downloading emits `downloadsChanged`; the next downloading report emits
    // `downloadProgress`.
    const bool moreBytes = task.status == DownloadStatus::downloading && known &&
                           known->status == DownloadStatus::downloading;
    self->_upsertDownload(task);
    if (moreBytes) {
      emit self->downloadProgress(task.id);
    } else {
      emit self->downloadsChanged();
    }
  };
}

void DownloadsController::_adoptListIfEmpty(QList<DownloadTask> listed) {
  // A listing is adopted only when no preparation has reported yet, so it never replaces live
  // records.
  if (!downloads_.isEmpty()) return;
  downloads_ = std::move(listed);
  emit downloadsChanged();
}

void DownloadsController::_forgetList() {
  // Only the client flag is reset, so the next sign-in can start the client preparation again; the
  // Java flag stays set.
  clientBootstrapStarted_ = false;
  if (downloads_.isEmpty()) return;
  downloads_.clear();
  emit downloadsChanged();
}

void DownloadsController::_clearCaches() {
  account_.platform().clearRuntimeCache();
  account_.platform().clearClientCache();
  // With both flags reset, the next start calls run again even without `force`.
  javaBootstrapStarted_ = false;
  clientBootstrapStarted_ = false;
}

// --- Background preparation ---------------------------------------------------------------------

void DownloadsController::_startJavaRuntimeBootstrap(bool force) {
  // A window that is not primary returns without setting its flag, so it never runs the
  // preparations.
  if (!account_.isPrimaryWindow()) return;
  if (javaBootstrapStarted_ && !force) return;
  // The flag is set before the run starts, so repeated calls while it runs return early. `force`
  // starts another run even if one is still going.
  javaBootstrapStarted_ = true;
  auto run = ensureJava(account_.platform(), account_.services()->javaRuns.enter(), _downloadProgress(),
                        account_.strings());
  startDetached(backgroundRun(std::move(run), QStringLiteral("Background Java runtime bootstrap failed")),
                QStringLiteral("Java runtime bootstrap"));
}

void DownloadsController::_startGameClientBootstrap(bool force) {
  if (!account_.isPrimaryWindow()) return;
  if (clientBootstrapStarted_ && !force) return;
  clientBootstrapStarted_ = true;
  auto run = ensureClient(account_.platform(), account_.services()->clientRuns.enter(), _downloadProgress(),
                          account_.strings());
  startDetached(backgroundRun(std::move(run), QStringLiteral("Background game client bootstrap failed")),
                QStringLiteral("Game client bootstrap"));
}

void DownloadsController::_startLauncherUpdateBootstrap() {
  if (launcherUpdateBootstrapStarted_) return;
  launcherUpdateBootstrapStarted_ = true;
  QPointer<DownloadsController> self(this);
  auto onAnnouncement = [self](bool mandatory) {
    // Only a mandatory announcement sets the requirement, and nothing here sets it back to false.
    if (!self || !mandatory) return;
    self->launcherUpdateRequired_ = true;
    emit self->launcherUpdateRequiredChanged();
  };
  // `self` is a parameter rather than a capture because a parameter is copied into the coroutine
  // frame. A capture of the local lambda would be gone once this method returns, while the
  // coroutine still runs.
  auto check = [](QPointer<DownloadsController> self, QCoro::Task<void> run) -> QCoro::Task<void> {
    try {
      co_await std::move(run);
    } catch (...) {
      const std::exception_ptr error = std::current_exception();
      StartupDiagnostics::recordError(QStringLiteral("Launcher update bootstrap failed"), error);
      if (!self) co_return;
      // The failure also shows as a failed record. `_upsertDownload` does not emit, so the signal
      // is sent here.
      self->_upsertDownload(failedLauncherUpdate(sessionErrorText(error), self->account_.strings()));
      emit self->downloadsChanged();
    }
  };
  startDetached(check(self, account_.platform().checkLauncherUpdate(_downloadProgress(), onAnnouncement,
                                                                     account_.strings())),
                QStringLiteral("Launcher update bootstrap"));
}

// --- Cancel, reinstall ---------------------------------------------------------------------------

void DownloadsController::cancelDownload(const QString& id) {
  const std::optional<DownloadTask> found = download(id);
  if (!found || !canCancelDownload(*found)) return;
  // Any cancellable id other than the Java runtime cancels the client download. Resetting the flag
  // lets a later start call run that preparation again.
  if (id == download_ids::javaRuntime) {
    account_.platform().cancelRuntimeDownload();
    javaBootstrapStarted_ = false;
  } else {
    account_.platform().cancelClientDownload();
    clientBootstrapStarted_ = false;
  }
  _upsertDownload(cancelledDownload(*found, account_.strings()));
  emit downloadsChanged();
}

bool DownloadsController::_refuseFileChangeWhileBusy(const QString& runningGameMessage, NoticeDomain domain) {
  std::optional<QString> refusal;
  const UserSession* session = account_.session();
  // A running process or a game that is still launching counts as busy. This check comes first, so
  // its message wins over the launcher update message.
  if (session && (session->launch().runningProcess() || session->launch().launchingGameId())) {
    refusal = runningGameMessage;
  } else if (isLauncherUpdateActive()) {
    refusal = account_.strings().launcherUpdateBlocked();
  }
  if (!refusal) return false;
  account_.notices().postError(domain, NoticeCode::launchRefused, *refusal);
  return true;
}

std::shared_ptr<void> DownloadsController::_changingFiles() {
  ++fileChanges_;
  QPointer<DownloadsController> self(this);
  // The pointer is null, but `shared_ptr` still calls the deleter when the last copy dies, which
  // decrements the counter. Guards can overlap: two live guards give 2.
  return std::shared_ptr<void>(nullptr, [self](void*) {
    if (self) --self->fileChanges_;
  });
}

QCoro::Task<void> DownloadsController::_stopDownloadsForFileChange() {
  auto services = account_.services();
  account_.platform().cancelRuntimeDownload();
  account_.platform().cancelClientDownload();
  // Both cancels are issued before any waiting, so the two runs wind down together.
  co_await services->clock->sleep(std::chrono::milliseconds(150));
  // A cancelled run ends at its next check; nothing may still write into the folders when they change.
  co_await services->javaRuns.whenIdle();
  co_await services->clientRuns.whenIdle();
}

QCoro::Task<void> DownloadsController::reinstallDownloadedFiles() {
  if (_refuseFileChangeWhileBusy(account_.strings().reinstallBlockedByRunningGame(), NoticeDomain::downloads)) {
    co_return;
  }
  // Every resume after an await checks `self`, because the controller may have been destroyed
  // meanwhile.
  QPointer<DownloadsController> self(this);
  auto services = account_.services();
  NoticeCentre& notices = account_.notices();
  // The guard lives until the coroutine ends, including an early return after `self` is lost; its
  // deleter checks the pointer itself.
  const std::shared_ptr<void> changing = _changingFiles();
  _setBusy(true);
  // Earlier download notices are withdrawn so that only this outcome shows.
  notices.withdraw(NoticeDomain::downloads);
  try {
    co_await _stopDownloadsForFileChange();
    if (!self) co_return;
    co_await services->dataStore->clearDownloadedContent(account_.settings().language());
    if (!self) co_return;
    _clearCaches();
    downloads_.clear();
    notices.postSuccess(NoticeDomain::downloads, NoticeCode::reinstallStarted, account_.strings().reinstallStarted());
    emit downloadsChanged();
    // Passes `force` even though `_clearCaches` already reset both flags.
    _startJavaRuntimeBootstrap(true);
    _startGameClientBootstrap(true);
  } catch (...) {
    if (!self) co_return;
    StartupDiagnostics::recordError(QStringLiteral("Reinstalling the downloaded files failed"),
                                    std::current_exception());
    notices.postError(NoticeDomain::downloads, NoticeCode::settingsSaveFailed, account_.strings().settingsSaveFailed());
  }
  // Not reached when the controller vanished during an await. After a refusal at the start, busy
  // was never set.
  _setBusy(false);
}

}  // namespace tessora
