/*
 * Turns received byte counts into progress records and downloads a file list with a bounded number
 * of coroutine workers. downloadFilesInParallel puts the file list, a next-index cursor, the meter
 * and a stopwatch into one shared state, then starts workers that each claim the next index and
 * download that file, passing every chunk through the meter to onProgress. Each worker catches its
 * own failure, so the others go on; only the first failure is kept and rethrown once all workers
 * have been awaited. The reporter methods wrap makeDownloadTask to build the records sent to a
 * manager's callback.
 */
#include "services/desktop/parallel_download.h"

#include "services/http_connections.h"

#include <QNetworkAccessManager>

#include <QElapsedTimer>

#include <algorithm>
#include <cmath>
#include <exception>

namespace tessora {

DownloadProgress DownloadProgressMeter::add(qint64 chunkBytes, qint64 elapsedMs) {
  bytes_ += chunkBytes;
  DownloadProgress result;
  result.bytesDownloaded = bytes_;
  result.totalBytes = total_;
  const double elapsedSeconds = static_cast<double>(elapsedMs) / 1000.0;
  result.bytesPerSecond = elapsedSeconds > 0 ? static_cast<double>(bytes_) / elapsedSeconds : 0.0;
  // If more bytes arrive than the total announced, remaining is 0; a negative total also gives 0.
  // Example: total 1000, bytes 1200 gives clamp(-200, 0, 1000) = 0.
  const qint64 remainingBytes = std::clamp<qint64>(total_ - bytes_, 0, std::max<qint64>(total_, 0));
  // Example: 500 bytes left at 300 B/s gives ceil(1.67) = 2 seconds; with no speed yet the result
  // is 0 rather than a division by zero.
  result.remainingSeconds =
      result.bytesPerSecond > 0 ? static_cast<qint64>(std::ceil(remainingBytes / result.bytesPerSecond)) : 0;
  // This can exceed 1 when bytes pass the total; makeDownloadTask clamps it later.
  result.progress = total_ != 0 ? static_cast<double>(bytes_) / static_cast<double>(total_) : 0.0;
  return result;
}

DownloadTask makeDownloadTask(const QString& id, const QString& title, const QString& version, DownloadStatus status,
                              const QString& statusWord, double progress, const QString& downloadingWord) {
  DownloadTask task;
  task.id = id;
  task.title = title;
  task.version = version;
  task.status = status;
  // The NaN test is needed because std::clamp passes a NaN through unchanged.
  task.progress = std::isnan(progress) ? 0.0 : std::clamp(progress, 0.0, 1.0);
  task.speedLabel = status == DownloadStatus::downloading ? downloadingWord : QStringLiteral("0 MB/s");
  task.remainingLabel = statusWord;
  return task;
}

DownloadTask downloadingTask(const QString& id, const QString& title, const QString& version,
                             const DownloadProgress& progress, const QString& waitingWord,
                             const QString& downloadingWord) {
  // The status word holds the remaining time; copyWith then swaps the "downloading" word in the
  // speed slot for the formatted speed.
  return makeDownloadTask(id, title, version, DownloadStatus::downloading,
                          formatDownloadRemaining(progress.remainingSeconds, waitingWord), progress.progress,
                          downloadingWord)
      .copyWith({.speedLabel = formatDownloadSpeed(progress.bytesPerSecond),
                 .bytesDownloaded = progress.bytesDownloaded,
                 .totalBytes = progress.totalBytes});
}

void DownloadTaskReporter::report(DownloadStatus status, const QString& statusWord, double progress,
                                  const DownloadTaskChanges& changes) const {
  if (!onTask) return;
  const DownloadTask task = makeDownloadTask(id, title, version, status, statusWord, progress, strings.downloading());
  DownloadTaskChanges withLabel = changes;
  // When the caller gives no speed label, the fresh record's label is used, so the changes always
  // carry one.
  if (!withLabel.speedLabel) withLabel.speedLabel = task.speedLabel;
  onTask(task.copyWith(withLabel));
}

void DownloadTaskReporter::reportChunk(const DownloadProgress& progress) const {
  if (onTask) onTask(downloadingTask(id, title, version, progress, strings.waiting(), strings.downloading()));
}

void DownloadTaskReporter::reportFailure(std::exception_ptr failure) const {
  // Rethrowing sorts the failure by type; the cancellation handler comes first, so a cancellation
  // is reported as cancelled and not as failed.
  try {
    std::rethrow_exception(failure);
  } catch (const DownloadCancelledException&) {
    report(DownloadStatus::cancelled, strings.cancelled(), 0);
  } catch (const ServiceException& error) {
    report(DownloadStatus::failed, strings.failed(), 0, {.errorMessage = error.message()});
  } catch (const std::exception& error) {
    report(DownloadStatus::failed, strings.failed(), 0, {.errorMessage = QString::fromUtf8(error.what())});
  } catch (...) {
    report(DownloadStatus::failed, strings.failed(), 0);
  }
}

namespace {

// Shared by shared_ptr so it outlives each worker and the onBytes lambdas that capture it.
struct ParallelDownloadState {
  std::shared_ptr<const RuntimeManifestApi> api;
  std::vector<PendingDownload> files;
  std::shared_ptr<const DownloadCancelToken> token;
  std::function<void(const DownloadProgress&)> onProgress;
  DownloadProgressMeter meter{0};
  QElapsedTimer stopwatch;
  std::size_t nextIndex = 0;
  std::exception_ptr firstFailure;
};

QCoro::Task<void> runWorker(std::shared_ptr<ParallelDownloadState> state,
                            std::shared_ptr<const RuntimeManifestApi> api) {
  try {
    for (;;) {
      // Cancellation is checked before each file; the throw lands in this worker's catch and is
      // kept like any other failure.
      if (state->token->cancelled()) throw DownloadCancelledException();
      // The post-increment claims one index per worker; a worker that claims one past the end
      // stops.
      const std::size_t index = state->nextIndex++;
      if (index >= state->files.size()) break;
      const PendingDownload& file = state->files[index];
      auto onBytes = [state](qint64 bytes) {
        const DownloadProgress progress = state->meter.add(bytes, state->stopwatch.elapsed());
        if (state->onProgress) state->onProgress(progress);
      };
      co_await api->downloadFile(file.url, file.localPath, std::move(onBytes), state->token);
    }
  } catch (...) {
    // A later worker's failure is dropped, and this worker stops after its own.
    if (!state->firstFailure) state->firstFailure = std::current_exception();
  }
}

}  // namespace

QCoro::Task<void> downloadFilesInParallel(std::shared_ptr<const RuntimeManifestApi> api,
                                          std::vector<PendingDownload> files, int maxWorkers,
                                          std::shared_ptr<const DownloadCancelToken> token,
                                          std::function<void(const DownloadProgress&)> onProgress) {
  auto state = std::make_shared<ParallelDownloadState>();
  qint64 total = 0;
  for (const PendingDownload& file : files) total += file.size;
  state->api = std::move(api);
  state->files = std::move(files);
  state->token = std::move(token);
  state->onProgress = std::move(onProgress);
  state->meter = DownloadProgressMeter(total);
  state->stopwatch.start();

  // Example: maxWorkers 0 becomes 1; 8 workers for 3 files becomes 3. An empty list gives 0
  // workers and no lanes.
  const int workerCount = static_cast<int>(std::min<std::size_t>(std::max(maxWorkers, 1), state->files.size()));
  // One network manager carries kConnectionsPerOrigin transfers to an origin at once and queues the
  // rest, so the workers are spread over managers of this run's own, one per kConnectionsPerOrigin
  // workers: every worker has a connection of its own, and other downloads running at the same time
  // (the runtime and the client are fetched side by side) do not queue behind this one.
  std::vector<std::unique_ptr<QNetworkAccessManager>> lanes;
  std::vector<std::shared_ptr<const RuntimeManifestApi>> laneApis;
  // Ceiling division, so a worker count one above a multiple of kConnectionsPerOrigin adds one
  // lane.
  const int laneCount = (workerCount + http::kConnectionsPerOrigin - 1) / http::kConnectionsPerOrigin;
  for (int lane = 0; lane < laneCount; ++lane) {
    lanes.emplace_back(http::createNetworkAccessManager());
    laneApis.push_back(
        std::make_shared<const RuntimeManifestApi>(state->api->baseUrl(), http::Transport(lanes.back().get())));
  }
  std::vector<QCoro::Task<void>> workers;
  workers.reserve(workerCount);
  for (int i = 0; i < workerCount; ++i) {
    // Worker i uses lane i / kConnectionsPerOrigin, so consecutive workers fill one lane before
    // the next.
    workers.push_back(runWorker(state, laneApis[static_cast<std::size_t>(i / http::kConnectionsPerOrigin)]));
  }
  // All workers are awaited before any rethrow; the lanes live in this frame until the coroutine
  // ends.
  for (auto& worker : workers) co_await std::move(worker);
  if (state->firstFailure) std::rethrow_exception(state->firstFailure);
}

}  // namespace tessora
