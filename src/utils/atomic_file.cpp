/*
 * Replaces a file by writing a uniquely named sibling and renaming it over the target: on Unix
 * through open, write, fsync and rename, elsewhere through QSaveFile. writeFileAtomically first
 * sweeps leftovers of earlier writers, then creates, fills, flushes, closes and renames the
 * temporary in that order. Every failing step goes through fail, and on Unix through abandon
 * first, which deletes the temporary.
 */
#include "utils/atomic_file.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <cerrno>
#include <system_error>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <unistd.h>
#else
#include <QSaveFile>
#endif

namespace tessora {

namespace {

// The errno value becomes a std::system_error whose message is the action followed by the path,
// e.g. "cannot create" plus the temporary's name.
[[noreturn]] void fail(int error, const char* what, const QString& path) {
  throw std::system_error(error, std::generic_category(),
                          QStringLiteral("%1 %2").arg(QLatin1String(what), path).toStdString());
}

void removeStaleTemporaries(const QString& path) {
  const QFileInfo target(path);
  const QDir folder = target.dir();
  // Only files untouched for an hour are removed, so a temporary that another writer is filling
  // right now is left alone.
  const QDateTime staleBefore = QDateTime::currentDateTimeUtc().addSecs(-3600);
  // The pattern matches only this target's temporaries ("settings.json.*.tmp" for settings.json),
  // and symbolic links are not listed, so none is followed or removed.
  const QStringList leftovers = folder.entryList({target.fileName() + QStringLiteral(".*.tmp")},
                                                 QDir::Files | QDir::Hidden | QDir::System | QDir::NoSymLinks);
  for (const QString& name : leftovers) {
    const QFileInfo leftover(folder.filePath(name));
    // A removal that fails is ignored; the sweep never stops the write.
    if (leftover.lastModified().toUTC() < staleBefore) QFile::remove(leftover.filePath());
  }
}

}  // namespace

void writeFileAtomically(const QString& path, const QByteArray& bytes) {
  removeStaleTemporaries(path);
#ifdef Q_OS_UNIX
  QString temporary;
  int fd = -1;
  // Up to 17 names are tried: a clash (EEXIST) draws a new random name, while any other error, or
  // a clash on attempt 16, throws.
  for (int attempt = 0; fd < 0; ++attempt) {
    temporary = path + u'.' + QString::number(QRandomGenerator::system()->generate64(), 36) + QStringLiteral(".tmp");
    fd = ::open(QFile::encodeName(temporary).constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0 && (errno != EEXIST || attempt >= 16)) fail(errno, "cannot create", temporary);
  }
  const QByteArray temporaryPath = QFile::encodeName(temporary);
  // From here on every failure closes the descriptor if it is still open, deletes the temporary
  // and throws; fd is set to -1 after the close so abandon never closes it twice.
  auto abandon = [&](int error, const char* what) {
    if (fd >= 0) ::close(fd);
    ::unlink(temporaryPath.constData());
    fail(error, what, temporary);
  };
  qsizetype written = 0;
  while (written < bytes.size()) {
    // write may store fewer bytes than asked, so the loop resumes at the offset already written;
    // EINTR retries the same chunk.
    const auto n = ::write(fd, bytes.constData() + written, size_t(bytes.size() - written));
    if (n < 0) {
      if (errno == EINTR) continue;
      abandon(errno, "cannot write");
    }
    written += n;
  }
  // Flushing before the rename keeps the new name from pointing, after a crash, at data that never
  // reached the disk.
  if (::fsync(fd) != 0) abandon(errno, "cannot flush");
  const int closed = ::close(fd);
  fd = -1;
  // close can report a deferred write error, so its result is checked as well.
  if (closed != 0) abandon(errno, "cannot write");
  if (::rename(temporaryPath.constData(), QFile::encodeName(path).constData()) != 0) abandon(errno, "cannot replace");
#else
  // QSaveFile gives no errno, so any of its failures is reported as EIO.
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
    fail(EIO, "cannot write", path);
  }
#endif
}

}  // namespace tessora
