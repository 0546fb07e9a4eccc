/*
 * Gets downloaded files ready to run: it adds execute bits to files and, on macOS, strips
 * quarantine attributes by running xattr.
 */
#include "services/desktop/install_preparation.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace tessora {

bool makeExecutable(const QString& path) {
  const QFileInfo info(path);
  if (!info.exists()) return false;
  // Keeps the existing bits and adds execute for everyone. Returns false if the file is missing or
  // the change fails.
  return QFile::setPermissions(path, info.permissions() | QFileDevice::ExeOwner | QFileDevice::ExeUser |
                                         QFileDevice::ExeGroup | QFileDevice::ExeOther);
}

void makeFilesInFolderExecutable(const QString& folder) {
  // Only direct entries are listed; subfolders are not descended into.
  const QFileInfoList entries =
      QDir(folder).entryInfoList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
  for (const QFileInfo& entry : entries) {
    if (entry.isSymLink() || !entry.isFile()) continue;
    makeExecutable(entry.filePath());
  }
}

QCoro::Task<void> clearQuarantineAttributes(ProcessRunner runner, QString folder) {
#if defined(Q_OS_MACOS)
  // Each attribute is removed in its own awaited call with a 20-second limit, and the results are
  // ignored.
  for (const char* attribute : {"com.apple.quarantine", "com.apple.provenance"}) {
    const QStringList arguments = {QStringLiteral("-dr"), QString::fromLatin1(attribute), folder};
    co_await runner(QStringLiteral("xattr"), arguments, folder, std::chrono::seconds(20));
  }
#else
  Q_UNUSED(runner);
  Q_UNUSED(folder);
  co_return;
#endif
}

}  // namespace tessora
