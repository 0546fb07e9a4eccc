/*
 * Brings the client folder in line with the game manifest and returns the entry JAR's path. A run
 * checks every listed file by size and SHA-256 on worker threads, deletes unlisted files,
 * downloads what is missing or damaged, then rechecks everything. The recheck reuses the file
 * stamps from the first pass, so good files left untouched are not hashed twice. The shared State
 * carries the folder lookup, options, manifest client, the single shared run and the last entry
 * path. Each coroutine holds State by shared pointer, so a run can outlast the manager.
 */
#include "services/desktop/game_client_manager.h"

#include "services/desktop/install_preparation.h"
#include "services/desktop/installed_file_check.h"
#include "services/desktop/parallel_download.h"
#include "services/desktop/shared_run.h"

#include <QCoroFuture>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>

namespace tessora {

namespace {

// Number of parallel download workers handed to downloadFilesInParallel.
constexpr int kClientWorkers = 8;
// Identifier that every progress record of this download carries.
const QString kTaskId = QStringLiteral("client-tessora");

// Backslashes in protected paths become "/" and blank entries are ignored. With the protected path
// "saves", both "saves" and "saves/world/level.dat" match, but "savesold/a" does not, because a
// prefix only counts when "/" follows it.
bool isProtected(const QString& key, const QStringList& protectedPaths) {
  for (QString path : protectedPaths) {
    path.replace(QLatin1Char('\\'), QLatin1Char('/'));
    path = path.trimmed();
    if (path.isEmpty()) continue;
    if (key == path || key.startsWith(path + QLatin1Char('/'))) return true;
  }
  return false;
}

// True when any "/"-separated segment starts with ".", for example ".cache/a" or "mods/.keep".
bool isHidden(const QString& key) {
  const QStringList segments = key.split(QLatin1Char('/'));
  return std::any_of(segments.begin(), segments.end(),
                     [](const QString& segment) { return segment.startsWith(QLatin1Char('.')); });
}

}  // namespace

void deleteUnlistedClientFiles(const QString& clientDirectory, const QStringList& listedPaths,
                               const QStringList& protectedPaths) {
  const QFileInfo root(clientDirectory);
  if (root.isSymLink() || !root.isDir()) return;  // never through a link to somewhere else
  // Keys are paths relative to this absolute prefix; a file whose absolute path falls outside it
  // is skipped further down.
  const QString prefix = QDir(clientDirectory).absolutePath() + QLatin1Char('/');
  // A set gives fast lookups, and duplicate listed paths collapse into one entry.
  const QSet<QString> listed(listedPaths.begin(), listedPaths.end());
  QDirIterator it(clientDirectory, QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                  QDirIterator::Subdirectories);
  while (it.hasNext()) {
    it.next();
    const QFileInfo info = it.fileInfo();
    // Links are never removed; only regular files are considered for deletion.
    if (info.isSymLink() || !info.isFile()) continue;
    const QString absolute = info.absoluteFilePath();
    if (!absolute.startsWith(prefix)) continue;
    const QString key = absolute.mid(prefix.size());
    if (listed.contains(key) || isProtected(key, protectedPaths) || isHidden(key)) continue;
    // The result is ignored: a file that cannot be removed stays, and the walk goes on.
    QFile::remove(absolute);
  }
}

// Shared by the manager and every coroutine it starts, which lets the destructor cancel a run that
// still holds it.
struct GameClientManager::State {
  std::function<QString()> clientDirectory;
  Options options;
  std::shared_ptr<const RuntimeManifestApi> api;
  // One per manager; overlapping ensureClient calls go through this one run object.
  std::shared_ptr<SharedRun<std::optional<QString>>> run = std::make_shared<SharedRun<std::optional<QString>>>();
  std::optional<QString> cachedEntryPath;
};

namespace {

using State = GameClientManager::State;

QCoro::Task<std::optional<QString>> runOnce(std::shared_ptr<State> state, std::shared_ptr<const DownloadCancelToken> token,
                                            DownloadTaskReporter progress) {
  // The folder is asked again on each run and cleaned, so "a/b/../c" becomes "a/c" before any
  // check or path join.
  const QString directory = QDir::cleanPath(state->clientDirectory());
  const AppStrings& strings = progress.strings;
  try {
    // Checked before mkpath, so nothing is created or deleted through a link.
    if (QFileInfo(directory).isSymLink()) {
      throw GameClientManagerException(QStringLiteral("The client folder is a link to another place, which the launcher "
                                                      "does not write to or clean up: ") +
                                       QDir::toNativeSeparators(directory) +
                                       QStringLiteral(". Remove the link or choose another install folder."));
    }
    if (!QDir().mkpath(directory)) {
      throw GameClientManagerException(QStringLiteral("Could not create the client folder: ") +
                                       QDir::toNativeSeparators(directory));
    }
    // The manifest is fetched on every run, and its version must be known before the first
    // progress record goes out.
    const GameClientManifest manifest = co_await state->api->fetchGameManifest();
    progress.version = manifest.version();
    if (progress.version.isEmpty()) {
      throw GameClientManagerException(QStringLiteral("The server manifest does not contain a game version."));
    }
    // Cancellation is checked only here, inside the download and after it; the file check and the
    // deletion always run to completion.
    if (token->cancelled()) throw DownloadCancelledException();
    progress.report(DownloadStatus::queued, strings.waiting(), 0);

    // expected, before and manifest.files share one index order, because expectedFilesUnder maps
    // entries one to one and the check keeps order; the loop below relies on this.
    const std::vector<ExpectedFile> expected = expectedFilesUnder(directory, manifest.files);
    const std::vector<FileCheck> before = co_await checkFilesInBackground(expected);
    std::vector<std::optional<FileStamp>> inOrderStamps;
    std::vector<PendingDownload> missing;
    QStringList listed;
    for (std::size_t i = 0; i < expected.size(); ++i) {
      listed.append(manifest.files[i].relativePath);
      // A file that failed the check carries an empty stamp, so the recheck reads it in full.
      inOrderStamps.push_back(before[i].stamp);
      if (!before[i].inOrder) missing.push_back({manifest.files[i].downloadUrl, expected[i].localPath, expected[i].size});
    }

    // Runs on a pool thread after the check and before downloading. Damaged listed files are kept
    // here and replaced by the download.
    co_await QtConcurrent::run(deleteUnlistedClientFiles, directory, listed, manifest.protectedPaths());

    if (!missing.empty()) {
      auto onProgress = [progress](const DownloadProgress& step) { progress.reportChunk(step); };
      co_await downloadFilesInParallel(state->api, std::move(missing), kClientWorkers, token, std::move(onProgress));
    }
    // A cancel during the download ends the run here with DownloadCancelledException instead of
    // verifying partial files.
    if (token->cancelled()) throw DownloadCancelledException();

    progress.report(DownloadStatus::verifying, strings.verifying(), 0.98);
    // Files found in order above and untouched since are not read a second time.
    const std::vector<bool> after = co_await recheckFilesInBackground(expected, std::move(inOrderStamps));
    // Any file failing the recheck fails the whole run, and the message names the first such file.
    for (std::size_t i = 0; i < after.size(); ++i) {
      if (!after[i]) {
        throw GameClientManagerException(QStringLiteral("Client verification failed: ") + manifest.files[i].path);
      }
    }

    // Awaited so the attributes are gone before the path is returned; it does work only on macOS.
    if (QFileInfo(directory).isDir()) co_await clearQuarantineAttributes(state->options.processRunner, directory);
    const QString runScript = directory + QStringLiteral("/run.sh");
    if (QFileInfo::exists(runScript)) makeExecutable(runScript);

    // Java runs the entry JAR, so it must be one of the files verified above.
    const QString entrypoint = manifest.entrypointJar();
    // The entry path must pass safeManifestRelativePath, be among the listed paths and exist as a
    // file; otherwise the run fails.
    const std::optional<QString> entryRelative = safeManifestRelativePath(entrypoint, false);
    const QString jarPath = entryRelative ? directory + QLatin1Char('/') + *entryRelative : QString();
    if (!entryRelative || !listed.contains(*entryRelative) || !QFileInfo(jarPath).isFile()) {
      throw GameClientManagerException(QStringLiteral("Client entrypoint was not downloaded: ") + entrypoint);
    }

    // Only a fully verified run updates the cached path; a failed run leaves the earlier value in
    // place.
    state->cachedEntryPath = jarPath;
    progress.report(DownloadStatus::complete, strings.ready(), 1,
                    {.bytesDownloaded = manifest.totalSize, .totalBytes = manifest.totalSize});
    co_return jarPath;
  } catch (...) {
    progress.reportFailure(std::current_exception());
    throw;
  }
}

QCoro::Task<std::optional<QString>> ensure(std::shared_ptr<State> state, DownloadTaskCallback onTask,
                                           AppStrings strings) {
  // The callback and strings are bound here. When the call joins a run already in progress, this
  // reporter goes unused.
  DownloadTaskReporter progress{kTaskId, strings.gameClientTitle(), QString(), strings, std::move(onTask)};
  auto body = [state, progress](std::shared_ptr<const DownloadCancelToken> token) {
    return runOnce(state, std::move(token), progress);
  };
  // join either starts the body with a cancel token or attaches this caller to the run already in
  // progress, so both callers get the same result.
  co_return co_await SharedRun<std::optional<QString>>::join(state->run, std::move(body),
                                                              QStringLiteral("Game client preparation"));
}

}  // namespace

GameClientManager::GameClientManager(std::function<QString()> clientDirectory, Options options)
    : state_(std::make_shared<State>()) {
  state_->clientDirectory = std::move(clientDirectory);
  state_->options = std::move(options);
  // Built after options is moved in, because it reads baseUrl from the stored copy.
  state_->api = std::make_shared<RuntimeManifestApi>(state_->options.baseUrl);
}

GameClientManager::GameClientManager(std::function<QString()> clientDirectory)
    : GameClientManager(std::move(clientDirectory), Options()) {}

// Cancels any run still going. The run keeps its own reference to State, so it can wind down
// without the manager.
GameClientManager::~GameClientManager() { state_->run->cancel(); }

QCoro::Task<std::optional<QString>> GameClientManager::ensureClient(DownloadTaskCallback onTask,
                                                                    AppStrings strings) {
  return ensure(state_, std::move(onTask), std::move(strings));
}

void GameClientManager::cancelCurrentDownload() { state_->run->cancel(); }

// Does not cancel a run; the next successful run sets the path again.
void GameClientManager::clearCache() { state_->cachedEntryPath.reset(); }

std::optional<QString> GameClientManager::cachedEntryPath() const { return state_->cachedEntryPath; }

}  // namespace tessora
