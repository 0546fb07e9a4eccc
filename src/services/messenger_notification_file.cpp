/*
 * Writes and checks the small JSON files that pass a notification's dialog id, title and body from
 * one process to another. write() asks folder() for a per-user directory, builds a name from the
 * process id, a microsecond time and 64 random bits, and creates the file through
 * createExclusively(). isNotificationFile() calls the same folder(), so a path is accepted only
 * when its name matches the writer's pattern, its parent resolves to that directory, and it is a
 * regular file rather than a link.
 */
#include "services/messenger_notification_file.h"

#include "utils/safe_directory.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QStandardPaths>

#include <nlohmann/json.hpp>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace tessora::notification_file {

namespace {

const QString kFolderName = QStringLiteral("tessora-notifications");

const QRegularExpression& namePattern() {
  // Built once on first use; it accepts exactly the names write() produces: two decimal numbers
  // and 16 lowercase hex digits, which the zero-padded base-16 argument in write() always yields.
  static const QRegularExpression pattern(QStringLiteral("^tessora-notification-[0-9]+-[0-9]+-[0-9a-f]{16}\\.json$"));
  return pattern;
}

// A new file at `path`, created exclusively (never through a link), readable by its owner only.
bool createExclusively(const QString& path, const QByteArray& bytes) {
#ifdef Q_OS_UNIX
  const QByteArray native = QFile::encodeName(path);
  // O_EXCL makes the call fail when anything already exists at the path, and O_NOFOLLOW refuses a
  // symbolic link there; the 0600 mode is set when the file is created, not afterwards.
  const int fd = ::open(native.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, S_IRUSR | S_IWUSR);
  if (fd < 0) return false;
  QFile file;
  bool ok = file.open(fd, QIODevice::WriteOnly, QFileDevice::AutoCloseHandle);
  ok = ok && file.write(bytes) == bytes.size() && file.flush();
  // The data is flushed to disk before the path is returned, so the reading process never sees a
  // partly written file.
  if (ok) ok = ::fsync(fd) == 0;
  file.close();
  return ok;
#else
  QFile file(path);
  if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly)) return false;
  file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
  const bool ok = file.write(bytes) == bytes.size() && file.flush();
  file.close();
  return ok;
#endif
}

}  // namespace

std::optional<QString> folder() {
  const QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
  if (!runtime.isEmpty() && QFileInfo(runtime).isDir()) {
    const QString path = runtime + QLatin1Char('/') + kFolderName;
    // The runtime location is tried first; when it is missing or the subfolder cannot be made
    // private, the temporary-directory fallback decides.
    if (ensurePrivateDirectory(path)) return path;
  }
  return privateTempDirectory(kFolderName);
}

std::optional<QString> write(qint64 dialogId, const QString& title, const QString& body, qint64 processId,
                             qint64 microsecondsNow) {
  const auto dir = folder();
  if (!dir) return std::nullopt;
  const QString name = QStringLiteral("tessora-notification-%1-%2-%3.json")
                           .arg(processId)
                           .arg(microsecondsNow)
                           .arg(QRandomGenerator::system()->generate64(), 16, 16, QLatin1Char('0'));
  const QString path = *dir + QLatin1Char('/') + name;
  const nlohmann::ordered_json content{
      {"dialogId", dialogId}, {"title", title.toStdString()}, {"body", body.toStdString()}};
  if (!createExclusively(path, QByteArray::fromStdString(content.dump()))) {
    QFile::remove(path);
    return std::nullopt;
  }
  return path;
}

bool isNotificationFile(const QString& path) {
  const QFileInfo info(path);
  if (!namePattern().match(info.fileName()).hasMatch()) return false;
  const auto dir = folder();
  if (!dir) return false;
  // Canonical paths resolve links and "..", so a path that only reaches the folder through a link
  // or a detour does not pass.
  if (QFileInfo(info.absolutePath()).canonicalFilePath() != QFileInfo(*dir).canonicalFilePath()) return false;
#ifdef Q_OS_UNIX
  struct stat status {};
  // lstat does not follow a final link, so a link named like a notification file fails the
  // regular-file check; the owner must also be the effective user.
  if (::lstat(QFile::encodeName(info.absoluteFilePath()).constData(), &status) != 0) return false;
  return S_ISREG(status.st_mode) && status.st_uid == ::geteuid();
#else
  return info.isFile() && !info.isSymLink();
#endif
}

}  // namespace tessora::notification_file
