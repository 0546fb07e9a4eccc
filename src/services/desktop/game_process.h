#pragma once

// A child program that outlives whatever tracks it. While a GameProcess object lives it delivers the
// child's standard output and standard error line by line and reports its exit code; destroying the
// object, or quitting the launcher, leaves the child running (QProcess would kill it). The child runs in
// a session of its own with its standard input on /dev/null.

#include <QFuture>
#include <QObject>
#include <QPromise>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <stdexcept>

namespace tessora {

struct ChildProgram {
  QString program;             // absolute path of the executable
  QStringList arguments;
  QString workingDirectory;    // empty: the launcher's own
  QStringList environment;     // the child's whole environment, "NAME=value" entries
};

// The system refused to start the program; what() is the system's message.
class ProcessStartError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The exit future of a process whose tracker went away before the process ended.
class ProcessNoLongerTracked : public std::runtime_error {
 public:
  ProcessNoLongerTracked() : std::runtime_error("The process is no longer tracked.") {}
};

class GameProcess final : public QObject {
  Q_OBJECT

 public:
  // Throws ProcessStartError.
  static std::shared_ptr<GameProcess> start(const ChildProgram& program);

  ~GameProcess() override;

  qint64 processId() const { return _pid; }
  bool hasExited() const { return _exitCode.has_value(); }
  // The exit status, or minus the signal number when a signal ended the process.
  std::optional<int> exitCode() const { return _exitCode; }
  // Both output streams have reached their end (the child and everything it started closed them).
  bool outputEnded() const;

  // Resolves with the exit code after every line the child wrote before exiting has been delivered.
  // Fails with ProcessNoLongerTracked when this object is destroyed first.
  QFuture<int> exitFuture() const { return _exitPromise.future(); }

  // Ends the child at once (SIGKILL). Nothing in the launcher stops a game; tests clean up with it.
  void kill();

 signals:
  void standardOutputLine(const QString& line);
  void standardErrorLine(const QString& line);
  void exited(int exitCode);
  void outputFinished();

 private:
  struct Stream;

  explicit GameProcess(qint64 pid);
  void _watchStream(Stream& stream, int fd);
  void _readStream(Stream& stream, bool drain);
  void _deliver(Stream& stream, const QByteArray& bytes);
  void _emitLine(Stream& stream, const QByteArray& line);
  void _endStream(Stream& stream);
  void _watchExit();
  void _checkExit();

  qint64 _pid = -1;
  int _exitFd = -1;
  std::optional<int> _exitCode;
  std::unique_ptr<Stream> _stdout;
  std::unique_ptr<Stream> _stderr;
  QObject* _exitWatcher = nullptr;
  mutable QPromise<int> _exitPromise;
};

}  // namespace tessora
