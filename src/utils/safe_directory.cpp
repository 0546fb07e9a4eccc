/*
 * Creates or checks directories that only the current user can enter. On Unix a new one is made
 * with mode 0700, and an existing entry must be a real directory of the effective user, with group
 * and other bits cleared; elsewhere QDir::mkpath alone is used. privateTempDirectory applies this
 * to a per-user name under the system temp folder.
 */
#include "utils/safe_directory.h"

#include <QDir>
#include <QFile>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace tessora {

bool ensurePrivateDirectory(const QString& path) {
  if (path.isEmpty()) return false;
#ifdef Q_OS_UNIX
  const QByteArray native = QFile::encodeName(path);
  // The umask can only narrow 0700, so a freshly made directory is already private.
  if (::mkdir(native.constData(), 0700) == 0) return true;
  if (errno != EEXIST) return false;

  struct stat info {};
  // lstat, not stat, so a link at the path is seen as a link and refused rather than followed.
  if (::lstat(native.constData(), &info) != 0) return false;
  if (!S_ISDIR(info.st_mode) || info.st_uid != ::geteuid()) return false;
  if ((info.st_mode & 077) != 0 && ::chmod(native.constData(), 0700) != 0) return false;
  return true;
#else
  return QDir().mkpath(path);
#endif
}

std::optional<QString> privateTempDirectory(const QString& prefix) {
#ifdef Q_OS_UNIX
  // The effective user id in the name gives each user their own folder inside a shared temp
  // directory.
  const QString name = prefix + QLatin1Char('-') + QString::number(::geteuid());
#else
  const QString name = prefix;
#endif
  const QString path = QDir(QDir::tempPath()).filePath(name);
  if (!ensurePrivateDirectory(path)) return std::nullopt;
  return path;
}

}  // namespace tessora
