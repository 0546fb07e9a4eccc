#pragma once

// The records every download shares: the progress record shown in the downloads list, its status,
// the cancel token of one run, and the progress labels (speed and remaining time).

#include "utils/service_exception.h"

#include <QString>
#include <QtGlobal>

#include <atomic>
#include <functional>
#include <optional>

namespace tessora {

// Declared order matters: the status texts of the string table follow it. Nothing produces `paused`.
enum class DownloadStatus { queued, downloading, paused, verifying, complete, failed, cancelled };

struct DownloadTaskChanges {
  std::optional<DownloadStatus> status = std::nullopt;
  std::optional<double> progress = std::nullopt;
  std::optional<QString> speedLabel = std::nullopt;
  std::optional<QString> remainingLabel = std::nullopt;
  std::optional<qint64> bytesDownloaded = std::nullopt;
  std::optional<qint64> totalBytes = std::nullopt;
  std::optional<QString> errorMessage = std::nullopt;  // not given: the copy has no error message
};

// One progress record; one live record per download id ("runtime-java17", "client-tessora",
// "launcher-update").
struct DownloadTask {
  QString id;
  QString title;
  QString version;
  DownloadStatus status = DownloadStatus::queued;
  double progress = 0.0;
  QString speedLabel;
  QString remainingLabel;  // remaining time while downloading, otherwise the status word
  qint64 bytesDownloaded = 0;
  qint64 totalBytes = 0;
  std::optional<QString> errorMessage = std::nullopt;

  // id, title and version never change; every other value not given is kept, except errorMessage,
  // which is replaced by the given value or cleared.
  DownloadTask copyWith(const DownloadTaskChanges& changes) const;

  friend bool operator==(const DownloadTask&, const DownloadTask&) = default;
};

using DownloadTaskCallback = std::function<void(const DownloadTask&)>;

// Cancelling sets the flag for good. One token belongs to one run of one manager; it may be read
// from worker threads.
class DownloadCancelToken {
 public:
  void cancel() noexcept { cancelled_.store(true, std::memory_order_relaxed); }
  bool cancelled() const noexcept { return cancelled_.load(std::memory_order_relaxed); }

 private:
  std::atomic<bool> cancelled_{false};
};

// Thrown by a download or a run whose cancel token was set.
class DownloadCancelledException : public ServiceException {
 public:
  DownloadCancelledException() : ServiceException(QStringLiteral("Download cancelled.")) {}
};

// "0 MB/s" for no speed; else MiB per second with one decimal below 10 and none from 10 on.
QString formatDownloadSpeed(double bytesPerSecond);

// Below 1 second the waiting word; below 60 "42s"; otherwise "3m 7s".
QString formatDownloadRemaining(qint64 seconds, const QString& waitingWord);

}  // namespace tessora
