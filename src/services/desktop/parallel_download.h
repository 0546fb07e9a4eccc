#pragma once

// Downloads a list of manifest files with a fixed number of workers sharing one queue, and turns the
// received byte count into progress (fraction, speed, remaining time) for the progress records.

#include "l10n/app_strings.h"
#include "services/desktop/download_task.h"
#include "services/desktop/runtime_manifest_api.h"

#include <QCoroTask>
#include <QString>
#include <QUrl>

#include <exception>

#include <functional>
#include <memory>
#include <vector>

namespace tessora {

struct DownloadProgress {
  qint64 bytesDownloaded = 0;
  qint64 totalBytes = 0;
  double progress = 0.0;         // bytes / total, 0 for a zero total (not clamped)
  double bytesPerSecond = 0.0;
  qint64 remainingSeconds = 0;   // rounded up
};

// Byte count of one parallel download against the total of its files.
class DownloadProgressMeter {
 public:
  explicit DownloadProgressMeter(qint64 totalBytes) : total_(totalBytes) {}
  // Adds one received chunk; elapsedMs is the time since the download began.
  DownloadProgress add(qint64 chunkBytes, qint64 elapsedMs);

 private:
  qint64 total_;
  qint64 bytes_ = 0;
};

// The progress record a manager reports: status and status word, progress clamped to 0..1, the speed
// label slot holding the "downloading" word while downloading and "0 MB/s" otherwise.
DownloadTask makeDownloadTask(const QString& id, const QString& title, const QString& version, DownloadStatus status,
                              const QString& statusWord, double progress, const QString& downloadingWord);

// The record of one received chunk: `downloading` with the remaining time as status word, then the
// speed label and byte counts.
DownloadTask downloadingTask(const QString& id, const QString& title, const QString& version,
                             const DownloadProgress& progress, const QString& waitingWord,
                             const QString& downloadingWord);

// Sends one manager's progress records (its id, title and version) to its callback.
struct DownloadTaskReporter {
  QString id;
  QString title;
  QString version;
  AppStrings strings;
  DownloadTaskCallback onTask;

  // makeDownloadTask, then the changes.
  void report(DownloadStatus status, const QString& statusWord, double progress,
              const DownloadTaskChanges& changes = {}) const;
  // downloadingTask for one received chunk.
  void reportChunk(const DownloadProgress& progress) const;
  // `cancelled` for DownloadCancelledException, otherwise `failed` with the failure's text.
  void reportFailure(std::exception_ptr failure) const;
};

struct PendingDownload {
  QUrl url;
  QString localPath;
  qint64 size = 0;
};

// min(maxWorkers, files) workers take files in order until none are left; a worker whose file fails
// stops, the others go on. After all have ended the first failure is thrown. Each worker checks the
// token before each file (DownloadCancelledException).
QCoro::Task<void> downloadFilesInParallel(std::shared_ptr<const RuntimeManifestApi> api,
                                          std::vector<PendingDownload> files, int maxWorkers,
                                          std::shared_ptr<const DownloadCancelToken> token,
                                          std::function<void(const DownloadProgress&)> onProgress);

}  // namespace tessora
