/*
 * Runs the launcher's self-update as one shared job: each checkDownloadAndInstall call joins the
 * SharedRun in State, so callers that overlap await a single runOnce. runOnce fetches the offer
 * and stops when no newer package is offered. Otherwise it announces the offer and passes a series
 * of gates: installsUpdates, installability, earlier failures, the signature when a key is pinned,
 * and the highest accepted version. It then downloads to a ".part" file, verifies size and digest,
 * records the version as accepted and hands the path to the self-updater. State sits behind a
 * shared_ptr, so a running coroutine keeps it alive.
 */
#include "services/launcher_update_manager.h"

#include "services/desktop/installed_file_check.h"
#include "services/desktop/launcher_self_updater.h"
#include "services/desktop/parallel_download.h"
#include "services/desktop/shared_run.h"
#include "services/launcher_data_store.h"
#include "utils/version_compare.h"

#include <QCoroFuture>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <utility>

namespace tessora {

namespace {

// The id that marks every progress record of this job.
const QString kTaskId = QStringLiteral("launcher-update");

}  // namespace

// Shared ownership lets a run outlive the manager that started it. The run member is the single
// SharedRun that all callers join.
struct LauncherUpdateManager::State {
  std::shared_ptr<LauncherDataStore> dataStore;
  std::shared_ptr<const LauncherSelfUpdater> selfUpdater;
  RuntimePlatform platform;
  Options options;
  std::shared_ptr<const LauncherUpdateApi> api;  // made on first use
  std::shared_ptr<SharedRun<bool>> run = std::make_shared<SharedRun<bool>>();

  // options.clock is not owned, so a clock passed in must stay alive for as long as a run can use
  // it.
  Clock& clock() const { return options.clock ? *options.clock : Clock::system(); }
};

namespace {

using State = LauncherUpdateManager::State;

// Downloads to path + ".part" and renames it over `path` when the transfer is complete; a failed
// transfer leaves no ".part" file behind.
QCoro::Task<void> downloadPackage(std::shared_ptr<State> state, LauncherUpdatePackage package, QString path,
                                  DownloadTaskReporter progress) {
  // The ".part" file lies in the same folder as the final path, so the final step is a rename
  // within one folder.
  const QString workingPath = path + QStringLiteral(".part");
  const QString folder = QFileInfo(workingPath).absolutePath();
  if (!QDir().mkpath(folder)) {
    throw LauncherUpdateException(QStringLiteral("Could not create the folder ") + QDir::toNativeSeparators(folder),
                                  LauncherUpdateError::fileSystem);
  }
  const Clock::TimePoint started = state->clock().now();
  // The meter gets the offered size, which is 0 or less when unknown. Elapsed time is measured
  // from the start of this download.
  DownloadProgressMeter meter(package.size);
  // The lambda captures meter and progress by reference. That holds only because the lambda is
  // used during the co_await below, while this frame is still alive.
  auto onBytes = [state, started, &meter, &progress](qint64 bytes) {
    const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(state->clock().now() - started);
    progress.reportChunk(meter.add(bytes, elapsed.count()));
  };
  try {
    co_await state->api->downloadFile(package.downloadUrl, workingPath, std::move(onBytes));
  } catch (...) {
    // Any failure, whatever its type, removes the partial file and rethrows the original
    // exception.
    QFile::remove(workingPath);
    throw;
  }
  // QFile::rename does not overwrite an existing file, so an older package at path is removed
  // first.
  if (QFileInfo::exists(path) && !QFile::remove(path)) {
    QFile::remove(workingPath);
    throw LauncherUpdateException(QStringLiteral("Could not replace ") + QDir::toNativeSeparators(path),
                                  LauncherUpdateError::fileSystem);
  }
  if (!QFile::rename(workingPath, path)) {
    QFile::remove(workingPath);
    throw LauncherUpdateException(QStringLiteral("Could not rename ") + QDir::toNativeSeparators(workingPath),
                                  LauncherUpdateError::fileSystem);
  }
}

QCoro::Task<void> verifyPackage(QString path, LauncherUpdatePackage package) {
  const QFileInfo file(path);
  if (!file.isFile()) {
    throw LauncherUpdateException(QStringLiteral("Launcher update package was not downloaded."),
                                  LauncherUpdateError::packageNotVerified);
  }
  // The size is checked only when it is known. Example: an offered 1000 bytes against 998 on disk
  // gives "Launcher update size mismatch: 998 != 1000."
  if (package.size > 0 && file.size() != package.size) {
    throw LauncherUpdateException(QStringLiteral("Launcher update size mismatch: ") + QString::number(file.size()) +
                                      QStringLiteral(" != ") + QString::number(package.size) + QLatin1Char('.'),
                                  LauncherUpdateError::packageNotVerified);
  }
  // The digest is always checked, also when the size was unknown; no digest never matches.
  std::vector<ExpectedFile> expected{ExpectedFile{path, file.size(), package.sha256}};
  const std::vector<FileCheck> checks = co_await checkFilesInBackground(std::move(expected));
  // An empty digest, or an empty result list, fails even if the check itself raised no error.
  if (package.sha256.isEmpty() || checks.empty() || !checks.front().inOrder) {
    throw LauncherUpdateException(QStringLiteral("Launcher update checksum mismatch."), LauncherUpdateError::packageNotVerified);
  }
}

// The refusal of an update that will not be installed automatically: the user reads where to
// download it, then the reason.
LauncherUpdateException updateByHand(const QString& reason, const LauncherUpdateInfo& info, const AppStrings& strings) {
  // Without a package, the message names an empty address.
  const QString address = info.package ? info.package->downloadUrl.toString() : QString();
  return LauncherUpdateException(strings.launcherUpdateByHand(info.currentVersion, address) + QStringLiteral(". ") +
                                 reason);
}

QCoro::Task<bool> runOnce(std::shared_ptr<State> state, DownloadTaskCallback onTask,
                          LauncherUpdateManager::AnnouncementCallback onAnnouncement, AppStrings strings) {
  // Returns true only once apply has returned. The announcement comes before every refusal below,
  // so the user learns of an update even when it cannot be installed automatically.
  const QString currentVersion = state->options.currentVersion;
  // The API is built once, from options.baseUrl and a default transport, then reused by later
  // runs.
  if (!state->api) state->api = std::make_shared<const LauncherUpdateApi>(state->options.baseUrl);

  const LauncherUpdateInfo info = co_await state->api->fetchCurrent(state->platform, currentVersion);
  // Only an offer that is available, has a package and is newer by isLauncherVersionNewer goes on;
  // anything else ends quietly with false.
  if (!info.updateAvailable || !info.package || !isLauncherVersionNewer(info.currentVersion, currentVersion)) {
    co_return false;
  }
  if (onAnnouncement) onAnnouncement(info);
  // A process that does not install updates stops here, after the announcement.
  if (!state->options.installsUpdates) co_return false;
  // Nothing is downloaded for an installation that cannot be replaced, nor for a version that
  // failed to install before (it would fail, and restart the old launcher, again and again).
  try {
    state->selfUpdater->checkInstallable();
  } catch (const LauncherUpdateException& refusal) {
    // The self-updater's refusal is rethrown with the download address in front of its message.
    throw updateByHand(refusal.message(), info, strings);
  }
  const QString failuresFile = failedLauncherUpdatesFile(state->dataStore->rootDirectory());
  // Each trimmed line of the file is one version, and the match is exact.
  if (failedLauncherUpdateVersions(failuresFile).contains(info.currentVersion)) {
    throw updateByHand(QStringLiteral("Launcher update ") + info.currentVersion +
                           QStringLiteral(" failed to install before and is not installed again automatically."),
                       info, strings);
  }
  // Nothing is downloaded that the publisher did not sign, nor a version below one already accepted
  // (an old signed offer replayed).
  if (!state->options.trustedKey.isEmpty()) {
    // With an empty key, this step is skipped and the digest alone vouches for the package.
    verifyLauncherUpdateSignature(info, state->platform, state->options.trustedKey);
  }
  const QString highestFile = launcherUpdateHighestVersionFile(state->dataStore->rootDirectory());
  // Example: once "2.0.0" has been accepted, an offer of "1.9.0" is refused as olderThanAccepted.
  // An empty record accepts any version.
  if (const QString accepted = acceptedLauncherUpdateVersion(highestFile);
      !accepted.isEmpty() && isLauncherVersionNewer(accepted, info.currentVersion)) {
    throw LauncherUpdateException(QStringLiteral("Launcher update ") + info.currentVersion +
                                      QStringLiteral(" is older than version ") + accepted +
                                      QStringLiteral(", which this installation accepted before."),
                                  LauncherUpdateError::olderThanAccepted);
  }

  const LauncherUpdatePackage& package = *info.package;
  const DownloadTaskReporter progress{kTaskId, strings.launcherUpdateTitle(), info.currentVersion, strings,
                                      std::move(onTask)};
  // Queued at progress 0 before any network traffic.
  progress.report(DownloadStatus::queued, strings.waiting(), 0);

  const QString path =
      launcherUpdatePackagePath(state->dataStore->launcherUpdatesDirectory(), info, state->platform);
  co_await downloadPackage(state, package, path, progress);

  // Progress 0.98 stands for verification. The byte counts report the offered size, which is 0 or
  // less when unknown.
  progress.report(DownloadStatus::verifying, strings.verifying(), 0.98,
                  {.bytesDownloaded = package.size, .totalBytes = package.size});
  co_await verifyPackage(path, package);
  // The version is recorded only after verification, so a failed download does not raise the
  // floor. It is recorded before apply, so a version that then fails to install still counts as
  // accepted.
  recordAcceptedLauncherUpdateVersion(highestFile, info.currentVersion);

  progress.report(DownloadStatus::complete, strings.launcherUpdateInstalling(), 1,
                  {.bytesDownloaded = package.size, .totalBytes = package.size});
  // The failures file goes along with the package so that a failed install can be listed there.
  state->selfUpdater->apply(LauncherUpdateToApply{path, info.currentVersion, failuresFile});
  co_return true;
}

QCoro::Task<void> checkAndInstall(std::shared_ptr<State> state, DownloadTaskCallback onTask,
                                  LauncherUpdateManager::AnnouncementCallback onAnnouncement, AppStrings strings) {
  // The cancel token is ignored. The callbacks and strings moved in here are used only if this
  // caller starts the run.
  auto body = [state, onTask = std::move(onTask), onAnnouncement = std::move(onAnnouncement),
               strings = std::move(strings)](std::shared_ptr<const DownloadCancelToken>) {
    return runOnce(state, onTask, onAnnouncement, strings);
  };
  // The shared bool result is discarded; failures of the run still propagate to every caller that
  // joined it.
  co_await SharedRun<bool>::join(state->run, std::move(body), QStringLiteral("Launcher update"));
}

}  // namespace

QString failedLauncherUpdatesFile(const QString& dataRoot) {
  // Example: "<root>" gives "<root>/failed-launcher-updates.txt".
  return dataRoot + QStringLiteral("/failed-launcher-updates.txt");
}

QStringList failedLauncherUpdateVersions(const QString& file) {
  QFile records(file);
  // A missing or unreadable file gives an empty list.
  if (!records.open(QIODevice::ReadOnly)) return {};
  QStringList versions;
  while (!records.atEnd()) {
    // Reads are capped at 1024 bytes, so a longer line is read as several pieces and each piece
    // counts as a version. Blank lines are skipped.
    const QString version = QString::fromUtf8(records.readLine(1024)).trimmed();
    if (!version.isEmpty()) versions.append(version);
  }
  return versions;
}

QString launcherUpdatePackagePath(const QString& updatesDirectory, const LauncherUpdateInfo& info,
                                  const RuntimePlatform& platform) {
  const QString fileName = safeUpdateFileName(info.package ? info.package->fileName : QString());
  // Example: channel "stable", version "1.3.0", os "windows", arch "x64" and file "..\\setup.exe"
  // give <updates>/stable/1.3.0/windows/x64/setup.exe.
  return QStringList{updatesDirectory, safeUpdatePathSegment(info.channel, QStringLiteral("stable")),
                     safeUpdatePathSegment(info.currentVersion, QStringLiteral("unknown")), platform.os,
                     platform.arch, fileName}
      .join(QLatin1Char('/'));
}

LauncherUpdateManager::LauncherUpdateManager(std::shared_ptr<LauncherDataStore> dataStore,
                                             std::shared_ptr<const LauncherSelfUpdater> selfUpdater,
                                             RuntimePlatform platform, Options options)
    : state_(std::make_shared<State>()) {
  state_->dataStore = std::move(dataStore);
  state_->selfUpdater = std::move(selfUpdater);
  state_->platform = std::move(platform);
  state_->options = std::move(options);
}

LauncherUpdateManager::LauncherUpdateManager(std::shared_ptr<LauncherDataStore> dataStore,
                                             std::shared_ptr<const LauncherSelfUpdater> selfUpdater,
                                             RuntimePlatform platform)
    : LauncherUpdateManager(std::move(dataStore), std::move(selfUpdater), std::move(platform), Options()) {}

// Defined here, where State is a complete type.
LauncherUpdateManager::~LauncherUpdateManager() = default;

const RuntimePlatform& LauncherUpdateManager::platform() const { return state_->platform; }

QCoro::Task<void> LauncherUpdateManager::checkDownloadAndInstall(DownloadTaskCallback onTask,
                                                                 AnnouncementCallback onAnnouncement,
                                                                 AppStrings strings) {
  // Every caller passes the same state_, so they all reach the same SharedRun.
  return checkAndInstall(state_, std::move(onTask), std::move(onAnnouncement), std::move(strings));
}

}  // namespace tessora
