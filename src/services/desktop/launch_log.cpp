/*
 * Keeps a process-wide registry from absolute log path to the open LaunchLog, so that appends made
 * elsewhere go through the same descriptor while a launch is writing. One mutex guards both the
 * registry and every write, so each block of lines reaches the file in one writeAll with no other
 * block in between. create opens the file with truncation and registers the object. close
 * unregisters it only when the entry still points to this object. append opens its own short-lived
 * descriptor when no writer is registered.
 */
#include "services/desktop/launch_log.h"

#include "utils/fresh_file.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMutex>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tessora {

namespace {

// Serialises all writes as well as access to the registry.
QMutex registryMutex;

// The game's output may hold anything it prints about the player: the owner's alone.
constexpr mode_t kLogMode = 0600;

QHash<QString, LaunchLog*>& openWriters() {
  static QHash<QString, LaunchLog*> writers;
  return writers;
}

// Keys are absolute, so relative and absolute spellings of the same path find the same writer.
QString keyFor(const QString& path) { return QFileInfo(path).absoluteFilePath(); }

QByteArray encodeLines(const QStringList& lines) {
  QByteArray bytes;
  for (const QString& line : lines) {
    bytes += line.toUtf8();
    bytes += '\n';
  }
  return bytes;
}

// Loops over short writes and retries on EINTR; any other error stops the loop and returns false,
// possibly after part of the block was written.
bool writeAll(int fd, const QByteArray& bytes) {
  const char* data = bytes.constData();
  qsizetype left = bytes.size();
  while (left > 0) {
    const ssize_t written = ::write(fd, data, static_cast<size_t>(left));
    if (written < 0) {
      if (errno == EINTR) {
        continue;
      }
      return false;
    }
    data += written;
    left -= written;
  }
  return true;
}

}  // namespace

std::shared_ptr<LaunchLog> LaunchLog::create(const QString& path, QString* error) {
  const int fd = ::open(QFile::encodeName(path).constData(),
                        O_WRONLY | O_CREAT | O_TRUNC | O_APPEND | O_CLOEXEC | noFollowOpenFlag(), kLogMode);
  if (fd < 0) {
    if (error) {
      *error = QString::fromLocal8Bit(std::strerror(errno));
    }
    return nullptr;
  }
  const QString key = keyFor(path);
  std::shared_ptr<LaunchLog> log(new LaunchLog(path, key, fd));
  QMutexLocker lock(&registryMutex);
  // A second create for the same path replaces the entry; the older object's close then leaves the
  // newer entry alone.
  openWriters().insert(key, log.get());
  return log;
}

bool LaunchLog::append(const QString& path, const QStringList& lines) {
  const QByteArray bytes = encodeLines(lines);
  QMutexLocker lock(&registryMutex);
  // The lookup and the write happen under one lock, so the writer cannot be closed between them.
  if (LaunchLog* writer = openWriters().value(keyFor(path))) {
    return writeAll(writer->_fd, bytes);
  }
  const int fd =
      ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | noFollowOpenFlag(), kLogMode);
  if (fd < 0) {
    return false;
  }
  const bool written = writeAll(fd, bytes);
  ::close(fd);
  return written;
}

LaunchLog::LaunchLog(QString path, QString key, int fd) : _path(std::move(path)), _key(std::move(key)), _fd(fd) {}

LaunchLog::~LaunchLog() { close(); }

void LaunchLog::writeLine(const QString& line) { writeLines({line}); }

void LaunchLog::writeLines(const QStringList& lines) {
  QMutexLocker lock(&registryMutex);
  if (_fd >= 0) {
    writeAll(_fd, encodeLines(lines));
  }
}

void LaunchLog::close() {
  QMutexLocker lock(&registryMutex);
  if (_fd < 0) {
    return;
  }
  ::close(_fd);
  _fd = -1;
  auto& writers = openWriters();
  const auto found = writers.constFind(_key);
  if (found != writers.constEnd() && found.value() == this) {
    writers.erase(found);
  }
}

}  // namespace tessora
