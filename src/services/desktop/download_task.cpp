/*
 * Implements the download record's partial update and the speed and remaining-time labels.
 */
#include "services/desktop/download_task.h"

namespace tessora {

DownloadTask DownloadTask::copyWith(const DownloadTaskChanges& changes) const {
  DownloadTask copy = *this;
  if (changes.status) copy.status = *changes.status;
  if (changes.progress) copy.progress = *changes.progress;
  if (changes.speedLabel) copy.speedLabel = *changes.speedLabel;
  if (changes.remainingLabel) copy.remainingLabel = *changes.remainingLabel;
  if (changes.bytesDownloaded) copy.bytesDownloaded = *changes.bytesDownloaded;
  if (changes.totalBytes) copy.totalBytes = *changes.totalBytes;
  // Unlike the other fields, the error is always taken from changes, so an update without one
  // clears it.
  copy.errorMessage = changes.errorMessage;
  return copy;
}

QString formatDownloadSpeed(double bytesPerSecond) {
  // The negated comparison also catches NaN and negative speeds. 5,242,880 bytes/s gives "5.0
  // MB/s".
  if (!(bytesPerSecond > 0)) return QStringLiteral("0 MB/s");
  const double mib = bytesPerSecond / 1048576.0;
  return QString::number(mib, 'f', mib < 10 ? 1 : 0) + QStringLiteral(" MB/s");
}

QString formatDownloadRemaining(qint64 seconds, const QString& waitingWord) {
  if (seconds < 1) return waitingWord;
  if (seconds < 60) return QString::number(seconds) + QLatin1Char('s');
  // 187 seconds gives "3m 7s".
  return QString::number(seconds / 60) + QStringLiteral("m ") + QString::number(seconds % 60) + QLatin1Char('s');
}

}  // namespace tessora
