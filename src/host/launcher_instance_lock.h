#pragma once

// One launcher per data folder: the running launcher holds "launcher.lock" in its data folder for as
// long as it runs, so a second launcher of the same user stays out even when the hand-over socket
// cannot be reached (another runtime folder, a socket that could not be made). A lock left by a
// launcher that is gone (crashed, killed) is taken over; a lock is never given up for its age alone,
// since a launcher runs for days.

#include <QString>

#include <memory>

class QLockFile;

namespace tessora::host {

class LauncherInstanceLock {
 public:
  enum class Outcome {
    acquired,       // this process now holds the data folder
    heldByAnother,  // a live launcher holds it
    unavailable,    // the lock file cannot be made (folder not writable); the launcher runs without it
  };

  explicit LauncherInstanceLock(const QString& dataFolder);
  ~LauncherInstanceLock();
  LauncherInstanceLock(const LauncherInstanceLock&) = delete;
  LauncherInstanceLock& operator=(const LauncherInstanceLock&) = delete;

  // Creates the data folder when missing and tries the lock once, without waiting.
  Outcome tryAcquire();
  bool isHeld() const;
  QString path() const;
  // The process id written in the lock by the launcher that holds it; 0 when unknown.
  qint64 holderProcessId() const;

 private:
  QString folder_;
  std::unique_ptr<QLockFile> lock_;
};

}  // namespace tessora::host
