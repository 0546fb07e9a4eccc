/*
 * Wraps a QLockFile named "launcher.lock" in the data folder. tryAcquire creates the folder, takes
 * the lock without waiting, and tells a live holder apart from a folder that cannot hold a lock.
 */
#include "host/launcher_instance_lock.h"

#include <QDir>
#include <QLockFile>

namespace tessora::host {

LauncherInstanceLock::LauncherInstanceLock(const QString& dataFolder)
    : folder_(dataFolder), lock_(std::make_unique<QLockFile>(QDir(dataFolder).filePath(QStringLiteral("launcher.lock")))) {
  // Only a dead holder makes a lock stale (QLockFile checks the process id and name on this host).
  lock_->setStaleLockTime(0);
}

LauncherInstanceLock::~LauncherInstanceLock() = default;

LauncherInstanceLock::Outcome LauncherInstanceLock::tryAcquire() {
  // A repeated call after success reports acquired again instead of failing on its own lock.
  if (lock_->isLocked()) return Outcome::acquired;
  if (folder_.isEmpty() || !QDir().mkpath(folder_)) return Outcome::unavailable;
  if (lock_->tryLock(0)) return Outcome::acquired;
  // Any other lock error means there is no lock at all, not a rival launcher.
  return lock_->error() == QLockFile::LockFailedError ? Outcome::heldByAnother : Outcome::unavailable;
}

bool LauncherInstanceLock::isHeld() const { return lock_->isLocked(); }

QString LauncherInstanceLock::path() const { return QDir(folder_).filePath(QStringLiteral("launcher.lock")); }

qint64 LauncherInstanceLock::holderProcessId() const {
  qint64 pid = 0;
  QString hostName;
  QString application;
  return lock_->getLockInfo(&pid, &hostName, &application) ? pid : 0;
}

}  // namespace tessora::host
