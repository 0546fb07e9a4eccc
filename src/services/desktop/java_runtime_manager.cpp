/*
 * Prepares a Java 17 runtime and hands back its executable path through a shared, cancellable run.
 * ensureJava17 returns the cached path while that file still exists. Otherwise the caller joins
 * the manager's SharedRun, whose body runOnce does the work in order: fetch the manifest, check
 * each listed file, download the ones not in order, recheck them (reusing stamps of files already
 * in order), make the binaries executable and run "java -version". State is held by shared pointer
 * in the manager and in each running coroutine. cachedPath is cleared when a run starts and set
 * only after the probe passes. Every failure is reported to the progress reporter before it is
 * rethrown.
 */
#include "services/desktop/java_runtime_manager.h"

#include "services/desktop/install_preparation.h"
#include "services/desktop/installed_file_check.h"
#include "services/desktop/parallel_download.h"
#include "services/desktop/shared_run.h"

#include <QCoroFuture>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

namespace tessora {

namespace {

// Number of parallel download workers handed to downloadFilesInParallel for the files not in
// order.
constexpr int kRuntimeWorkers = 6;
// Task id under which every progress record of a run is reported.
const QString kTaskId = QStringLiteral("runtime-java17");

}  // namespace

// Held by shared pointer, so a coroutine that captured it keeps it alive while it runs.
struct JavaRuntimeManager::State {
  std::function<QString()> runtimeDirectory;
  RuntimePlatform platform;
  Options options;
  std::shared_ptr<const RuntimeManifestApi> api;
  // One SharedRun per manager: callers arriving while a preparation is under way join it instead
  // of starting another.
  std::shared_ptr<SharedRun<std::optional<QString>>> run = std::make_shared<SharedRun<std::optional<QString>>>();
  std::optional<QString> cachedPath;
};

namespace {

using State = JavaRuntimeManager::State;

// Returns quietly when the runtime folder is not a directory. Otherwise it clears quarantine
// attributes first, then requires the executable to exist and to become executable, then marks the
// contents of bin and jre/bin and any jspawnhelper as executable. Only the main executable throws
// on failure; the results for the folders and helpers are not checked.
QCoro::Task<void> prepareRuntimeFiles(ProcessRunner runner, QString runtimeDirectory, QString executable) {
  if (!QFileInfo(runtimeDirectory).isDir()) co_return;
  co_await clearQuarantineAttributes(runner, runtimeDirectory);
  if (!QFileInfo::exists(executable)) throw JavaRuntimeException(QStringLiteral("Runtime executable not found: ") + executable);
  if (!makeExecutable(executable)) {
    throw JavaRuntimeException(QStringLiteral("Runtime executable permissions failed: ") + executable);
  }
  const QDir root(runtimeDirectory);
  // Covers both a plain layout and one with a nested jre folder; a folder that does not exist is
  // skipped.
  for (const char* folder : {"bin", "jre/bin"}) {
    const QString path = root.filePath(QString::fromLatin1(folder));
    if (QFileInfo(path).isDir()) makeFilesInFolderExecutable(path);
  }
  for (const char* helper : {"lib/jspawnhelper", "jre/lib/jspawnhelper"}) {
    const QString path = root.filePath(QString::fromLatin1(helper));
    if (QFileInfo(path).isFile()) makeExecutable(path);
  }
}

// One full preparation. The runtime folder is asked for again here, so a moved install root takes
// effect on the next run.
QCoro::Task<std::optional<QString>> runOnce(std::shared_ptr<State> state, std::shared_ptr<const DownloadCancelToken> token,
                                            DownloadTaskReporter progress) {
  const QString directory = QDir::cleanPath(state->runtimeDirectory());
  try {
    // Cleared first, so a run that fails leaves no earlier path for ensure to return.
    state->cachedPath.reset();
    // Checked before the folder is created or anything is written under it.
    if (QFileInfo(directory).isSymLink()) {
      throw JavaRuntimeException(QStringLiteral("The runtime folder is a link to another place, which the launcher "
                                                "does not write to or clean up: ") +
                                 QDir::toNativeSeparators(directory) +
                                 QStringLiteral(". Remove the link or choose another install folder."));
    }
    if (!QDir().mkpath(directory)) {
      throw JavaRuntimeException(QStringLiteral("Could not create the runtime folder: ") +
                                 QDir::toNativeSeparators(directory));
    }
    const AppStrings& strings = progress.strings;
    progress.report(DownloadStatus::queued, strings.waiting(), 0);

    const JavaRuntimeManifest manifest = co_await state->api->fetchJava17Manifest(state->platform);
    // A cancellation during the manifest fetch is noticed here, before any file is touched.
    if (token->cancelled()) throw DownloadCancelledException();

    if (manifest.files.empty()) throw JavaRuntimeException(QStringLiteral("Java 17 manifest contains no files."));
    const QString executablePath = manifest.executablePath();
    // The executable must be one of the listed files, compared without case, so it is verified
    // like every other file.
    const bool listed = std::any_of(manifest.files.begin(), manifest.files.end(), [&](const RuntimeManifestFile& f) {
      return f.relativePath.toLower() == executablePath.toLower();
    });
    if (!listed) {
      throw JavaRuntimeException(QStringLiteral("Java 17 manifest does not contain its executable: ") + executablePath);
    }

    // The loops below index expected, before and manifest.files with the same i, so each result is
    // taken to belong to the manifest entry at that position.
    const std::vector<ExpectedFile> expected = expectedFilesUnder(directory, manifest.files);
    const std::vector<FileCheck> before = co_await checkFilesInBackground(expected);
    // For each file, its stamp when it was found in order (empty otherwise); the recheck uses
    // these to skip reading files that are unchanged.
    std::vector<std::optional<FileStamp>> inOrderStamps;
    std::vector<PendingDownload> missing;
    for (std::size_t i = 0; i < expected.size(); ++i) {
      inOrderStamps.push_back(before[i].stamp);
      // A file that is missing, has the wrong size or has the wrong digest is queued with its
      // download URL and expected size.
      if (!before[i].inOrder) missing.push_back({manifest.files[i].downloadUrl, expected[i].localPath, expected[i].size});
    }

    if (!missing.empty()) {
      auto onProgress = [progress](const DownloadProgress& step) { progress.reportChunk(step); };
      // The workers share the run's cancel token; each progress chunk goes straight to the
      // reporter.
      co_await downloadFilesInParallel(state->api, std::move(missing), kRuntimeWorkers, token, std::move(onProgress));
    }
    // Checked again, so a cancellation during the downloads stops the run before verification.
    if (token->cancelled()) throw DownloadCancelledException();

    progress.report(DownloadStatus::verifying, strings.verifying(), 0.98);
    // Files found in order above and untouched since are not read a second time.
    const std::vector<bool> after = co_await recheckFilesInBackground(expected, std::move(inOrderStamps));
    // Any file still not in order after the recheck fails the whole run; the message names the
    // manifest's path for that file.
    for (std::size_t i = 0; i < after.size(); ++i) {
      if (!after[i]) throw JavaRuntimeException(QStringLiteral("Runtime verification failed: ") + manifest.files[i].path);
    }

    // The manifest's executable is tried first and bin/java second; the contains test keeps
    // bin/java from being tried twice when the manifest already names it.
    QStringList candidates = {executablePath};
    if (!candidates.contains(QStringLiteral("bin/java"))) candidates.append(QStringLiteral("bin/java"));
    std::optional<QString> executable;
    for (const QString& candidate : candidates) {
      // Built with '/' on the cleaned directory; the first candidate that is a regular file wins.
      const QString path = directory + QLatin1Char('/') + candidate;
      if (QFileInfo(path).isFile()) {
        executable = path;
        break;
      }
    }
    if (!executable) {
      throw JavaRuntimeException(QStringLiteral("Java executable not found after runtime verification: ") +
                                 executablePath + QStringLiteral(" or bin/java"));
    }

    // Permissions are set before the probe, because a file without the executable bit cannot be
    // started.
    co_await prepareRuntimeFiles(state->options.processRunner, directory, *executable);
    co_await probeJava17(state->options.processRunner, *executable, directory, state->options.probeTimeLimit);

    // Set only after the probe passed, so the next ensure returns at once while this file still
    // exists.
    state->cachedPath = *executable;
    progress.report(DownloadStatus::complete, strings.ready(), 1,
                    {.bytesDownloaded = manifest.totalSize, .totalBytes = manifest.totalSize});
    co_return *executable;
  } catch (...) {
    progress.reportFailure(std::current_exception());
    throw;
  }
}

}  // namespace

// Example: for 'openjdk version "17.0.8"' the "openjdk" branch fails at 'v', and 'version "17'
// followed by '.' matches, so group 1 is 17. For 'openjdk version "1.8.0"' group 1 is 1, which
// fails.
bool outputNamesJava17(const QString& output) {
  static const QRegularExpression pattern(QStringLiteral(R"((?:version\s+"?|openjdk\s+)(\d+)(?=[.\s"]))"),
                                          QRegularExpression::CaseInsensitiveOption);
  const QRegularExpressionMatch match = pattern.match(output);
  return match.hasMatch() && match.captured(1) == QLatin1String("17");
}

// A timeout or a failed start throws before the exit code or the output is examined.
QCoro::Task<void> probeJava17(ProcessRunner runner, QString executable, QString workingDirectory,
                              std::chrono::milliseconds timeLimit) {
  const QStringList arguments = {QStringLiteral("-version")};
  const ProcessRunResult result = co_await runner(executable, arguments, workingDirectory, timeLimit);
  switch (result.outcome) {
    case ProcessRunResult::Outcome::timedOut:
      throw JavaRuntimeException(QStringLiteral("Java 17 validation timed out: ") + executable);
    case ProcessRunResult::Outcome::failedToStart:
      throw JavaRuntimeException(QStringLiteral("Java 17 could not be started: ") + result.errorText);
    case ProcessRunResult::Outcome::finished:
      break;
  }
  // Standard error comes first, because java -version prints its text there.
  const QString output = QString(result.standardError + QLatin1Char('\n') + result.standardOutput).trimmed();
  if (result.exitCode != 0) {
    throw JavaRuntimeException(QStringLiteral("Java 17 validation failed with code ") +
                               QString::number(result.exitCode) + QStringLiteral(": ") + output);
  }
  if (!outputNamesJava17(output)) {
    // When there is no output to quote, the message names the executable.
    throw JavaRuntimeException(QStringLiteral("Downloaded runtime is not Java 17: ") +
                               (output.isEmpty() ? executable : output));
  }
}

JavaRuntimeManager::JavaRuntimeManager(std::function<QString()> runtimeDirectory, RuntimePlatform platform,
                                       Options options)
    : state_(std::make_shared<State>()) {
  state_->runtimeDirectory = std::move(runtimeDirectory);
  state_->platform = std::move(platform);
  state_->options = std::move(options);
  // The manifest api is built once, from the base URL in the options stored just above.
  state_->api = std::make_shared<RuntimeManifestApi>(state_->options.baseUrl);
}

JavaRuntimeManager::JavaRuntimeManager(std::function<QString()> runtimeDirectory, RuntimePlatform platform)
    : JavaRuntimeManager(std::move(runtimeDirectory), std::move(platform), Options()) {}

// Cancels any run still going. The coroutine keeps its own pointer to State, so State outlives the
// manager until the run ends.
JavaRuntimeManager::~JavaRuntimeManager() { state_->run->cancel(); }

const RuntimePlatform& JavaRuntimeManager::platform() const { return state_->platform; }

void JavaRuntimeManager::cancelCurrentDownload() { state_->run->cancel(); }

// Only forgets the path; the files on disk stay and are checked against the manifest by the next
// run.
void JavaRuntimeManager::clearCache() { state_->cachedPath.reset(); }

namespace {

// The cached path is trusted only while it is still a regular file. Otherwise this call builds a
// reporter from its own callback and strings and joins the shared run.
QCoro::Task<std::optional<QString>> ensure(std::shared_ptr<State> state, DownloadTaskCallback onTask,
                                           AppStrings strings) {
  if (state->cachedPath && QFileInfo(*state->cachedPath).isFile()) co_return state->cachedPath;
  // The detail text is "17 " followed by the platform's os and arch, separated by '/'.
  DownloadTaskReporter progress{kTaskId, strings.javaRuntimeTitle(),
                           QStringLiteral("17 ") + state->platform.os + QLatin1Char('/') + state->platform.arch,
                           strings, std::move(onTask)};
  auto body = [state, progress](std::shared_ptr<const DownloadCancelToken> token) {
    return runOnce(state, std::move(token), progress);
  };
  co_return co_await SharedRun<std::optional<QString>>::join(state->run, std::move(body),
                                                              QStringLiteral("Java runtime preparation"));
}

}  // namespace

// Hands over the shared state, so the coroutine keeps it even if the manager is destroyed first.
QCoro::Task<std::optional<QString>> JavaRuntimeManager::ensureJava17(DownloadTaskCallback onTask, AppStrings strings) {
  return ensure(state_, std::move(onTask), std::move(strings));
}

}  // namespace tessora
