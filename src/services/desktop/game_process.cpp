#include "services/desktop/game_process.h"

#include <QFile>
#include <QPointer>
#include <QSocketNotifier>
#include <QTimer>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#if defined(__linux__)
#include <sys/syscall.h>
#endif

namespace tessora {

namespace {

// A line longer than this is delivered in pieces, so a child that never writes a line break cannot
// make the launcher hold its whole output.
constexpr qsizetype kLongestLine = 1 << 20;
// At most this much is read per wake-up while the child runs, so a flood of output cannot starve the
// event loop.
constexpr qsizetype kReadBurst = 1 << 20;

QString systemMessage(int error) { return QString::fromLocal8Bit(std::strerror(error)); }

// A pipe whose ends are closed in every program this process starts. Linux creates it so in one
// step (no other thread can start a program in between); elsewhere the flag is set right after.
int closeOnExecPipe(int fds[2]) {
#if defined(__linux__)
  return ::pipe2(fds, O_CLOEXEC);
#else
  if (::pipe(fds) != 0) return -1;
  for (int i = 0; i < 2; ++i) {
    if (::fcntl(fds[i], F_SETFD, FD_CLOEXEC) != 0) {
      const int error = errno;
      ::close(fds[0]);
      ::close(fds[1]);
      fds[0] = fds[1] = -1;
      errno = error;
      return -1;
    }
  }
  return 0;
#endif
}

void closeDescriptor(int& fd) {
  if (fd >= 0) {
    ::close(fd);
    fd = -1;
  }
}

// Reaps a child nobody tracks any more, so it does not linger as a zombie while the launcher runs.
void reapInBackground(pid_t pid) {
  std::thread([pid] {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
  }).detach();
}

class SpawnSetup {
 public:
  SpawnSetup() {
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attributes);
  }
  ~SpawnSetup() {
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
  }
  SpawnSetup(const SpawnSetup&) = delete;
  SpawnSetup& operator=(const SpawnSetup&) = delete;

  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attributes;
};

std::vector<char*> pointersTo(std::vector<QByteArray>& strings) {
  std::vector<char*> pointers;
  pointers.reserve(strings.size() + 1);
  for (QByteArray& s : strings) {
    pointers.push_back(s.data());
  }
  pointers.push_back(nullptr);
  return pointers;
}

}  // namespace

struct GameProcess::Stream {
  int fd = -1;
  QSocketNotifier* notifier = nullptr;
  QByteArray pending;
  bool skipLineFeed = false;  // the previous chunk ended with "\r"
  bool ended = false;
  bool isStandardError = false;
};

std::shared_ptr<GameProcess> GameProcess::start(const ChildProgram& program) {
  int outPipe[2] = {-1, -1};
  int errPipe[2] = {-1, -1};
  auto closePipes = [&] {
    closeDescriptor(outPipe[0]);
    closeDescriptor(outPipe[1]);
    closeDescriptor(errPipe[0]);
    closeDescriptor(errPipe[1]);
  };
  if (closeOnExecPipe(outPipe) != 0 || closeOnExecPipe(errPipe) != 0) {
    const int error = errno;
    closePipes();
    throw ProcessStartError(systemMessage(error).toStdString());
  }

  SpawnSetup setup;
  posix_spawn_file_actions_addopen(&setup.actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&setup.actions, outPipe[1], STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&setup.actions, errPipe[1], STDERR_FILENO);
  const QByteArray workingDirectory = QFile::encodeName(program.workingDirectory);
  if (!workingDirectory.isEmpty()) {
    posix_spawn_file_actions_addchdir_np(&setup.actions, workingDirectory.constData());
  }
  sigset_t noSignals;
  sigemptyset(&noSignals);
  sigset_t defaultSignals;
  sigemptyset(&defaultSignals);
  sigaddset(&defaultSignals, SIGPIPE);
  posix_spawnattr_setsigmask(&setup.attributes, &noSignals);
  posix_spawnattr_setsigdefault(&setup.attributes, &defaultSignals);
  // A session of its own: closing the launcher's terminal or process group does not reach the game.
  posix_spawnattr_setflags(&setup.attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSID);

  const QByteArray executable = QFile::encodeName(program.program);
  std::vector<QByteArray> argv{executable};
  for (const QString& argument : program.arguments) {
    argv.push_back(argument.toLocal8Bit());
  }
  std::vector<QByteArray> envp;
  for (const QString& entry : program.environment) {
    envp.push_back(entry.toLocal8Bit());
  }
  std::vector<char*> argvPointers = pointersTo(argv);
  std::vector<char*> envpPointers = pointersTo(envp);

  pid_t pid = -1;
  const int error = ::posix_spawn(&pid, executable.constData(), &setup.actions, &setup.attributes,
                                  argvPointers.data(), envpPointers.data());
  closeDescriptor(outPipe[1]);
  closeDescriptor(errPipe[1]);
  if (error != 0) {
    closePipes();
    throw ProcessStartError(systemMessage(error).toStdString());
  }

  std::shared_ptr<GameProcess> process(new GameProcess(pid));
  process->_watchStream(*process->_stdout, outPipe[0]);
  process->_watchStream(*process->_stderr, errPipe[0]);
  process->_watchExit();
  return process;
}

GameProcess::GameProcess(qint64 pid)
    : _pid(pid), _stdout(std::make_unique<Stream>()), _stderr(std::make_unique<Stream>()) {
  _stderr->isStandardError = true;
  _exitPromise.start();
}

GameProcess::~GameProcess() {
  for (Stream* stream : {_stdout.get(), _stderr.get()}) {
    delete stream->notifier;
    closeDescriptor(stream->fd);
  }
  delete _exitWatcher;
  closeDescriptor(_exitFd);
  if (!_exitCode) {
    reapInBackground(static_cast<pid_t>(_pid));
    _exitPromise.setException(std::make_exception_ptr(ProcessNoLongerTracked()));
    _exitPromise.finish();
  }
}

bool GameProcess::outputEnded() const { return _stdout->ended && _stderr->ended; }

void GameProcess::kill() {
  if (!_exitCode) {
    ::kill(static_cast<pid_t>(_pid), SIGKILL);
  }
}

void GameProcess::_watchStream(Stream& stream, int fd) {
  stream.fd = fd;
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
  stream.notifier = new QSocketNotifier(fd, QSocketNotifier::Read);
  connect(stream.notifier, &QSocketNotifier::activated, this, [this, &stream] { _readStream(stream, false); });
}

void GameProcess::_readStream(Stream& stream, bool drain) {
  QPointer<GameProcess> self(this);
  char buffer[65536];
  qsizetype total = 0;
  while (stream.fd >= 0) {
    const ssize_t count = ::read(stream.fd, buffer, sizeof buffer);
    if (count > 0) {
      _deliver(stream, QByteArray(buffer, count));
      if (!self) {
        return;
      }
      total += count;
      if (!drain && total >= kReadBurst) {
        return;
      }
      continue;
    }
    if (count < 0 && errno == EINTR) {
      continue;
    }
    if (count < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      return;
    }
    _endStream(stream);  // end of the stream, or a read error that ends it just the same
    return;
  }
}

void GameProcess::_deliver(Stream& stream, const QByteArray& bytes) {
  // Lines end at "\n", "\r\n" or a lone "\r". These bytes never occur inside a UTF-8 sequence, so the
  // split is done on bytes and each whole line is decoded on its own.
  QPointer<GameProcess> self(this);
  qsizetype start = 0;
  if (stream.skipLineFeed && !bytes.isEmpty()) {
    stream.skipLineFeed = false;
    if (bytes.front() == '\n') {
      start = 1;
    }
  }
  for (qsizetype i = start; i < bytes.size(); ++i) {
    const char c = bytes.at(i);
    if (c != '\n' && c != '\r') {
      continue;
    }
    stream.pending.append(bytes.constData() + start, i - start);
    _emitLine(stream, std::exchange(stream.pending, {}));
    if (!self) {
      return;
    }
    if (c == '\r') {
      if (i + 1 < bytes.size()) {
        if (bytes.at(i + 1) == '\n') {
          ++i;
        }
      } else {
        stream.skipLineFeed = true;
      }
    }
    start = i + 1;
  }
  stream.pending.append(bytes.constData() + start, bytes.size() - start);
  while (stream.pending.size() >= kLongestLine) {
    _emitLine(stream, stream.pending.left(kLongestLine));
    if (!self) {
      return;
    }
    stream.pending.remove(0, kLongestLine);
  }
}

void GameProcess::_emitLine(Stream& stream, const QByteArray& line) {
  const QString text = QString::fromUtf8(line);
  if (stream.isStandardError) {
    emit standardErrorLine(text);
  } else {
    emit standardOutputLine(text);
  }
}

void GameProcess::_endStream(Stream& stream) {
  QPointer<GameProcess> self(this);
  delete stream.notifier;
  stream.notifier = nullptr;
  closeDescriptor(stream.fd);
  stream.ended = true;
  if (!stream.pending.isEmpty()) {
    _emitLine(stream, std::exchange(stream.pending, {}));
    if (!self) {
      return;
    }
  }
  if (outputEnded()) {
    emit outputFinished();
  }
}

void GameProcess::_watchExit() {
#if defined(__linux__) && defined(SYS_pidfd_open)
  _exitFd = static_cast<int>(::syscall(SYS_pidfd_open, static_cast<pid_t>(_pid), 0));
  if (_exitFd >= 0) {
    ::fcntl(_exitFd, F_SETFD, FD_CLOEXEC);
    auto* notifier = new QSocketNotifier(_exitFd, QSocketNotifier::Read);
    connect(notifier, &QSocketNotifier::activated, this, &GameProcess::_checkExit);
    _exitWatcher = notifier;
    return;
  }
#endif
  // No process descriptor on this system: look for the exit a few times a second.
  auto* timer = new QTimer;
  timer->setInterval(50);
  connect(timer, &QTimer::timeout, this, &GameProcess::_checkExit);
  timer->start();
  _exitWatcher = timer;
}

void GameProcess::_checkExit() {
  if (_exitCode) {
    return;
  }
  int status = 0;
  pid_t result = 0;
  do {
    result = ::waitpid(static_cast<pid_t>(_pid), &status, WNOHANG);
  } while (result < 0 && errno == EINTR);
  if (result == 0) {
    return;
  }
  int code = -1;  // reaped by someone else: the status is lost
  if (result > 0) {
    if (WIFEXITED(status)) {
      code = WEXITSTATUS(status);
    } else if (WIFSIGNALED(status)) {
      code = -WTERMSIG(status);
    } else {
      return;  // stopped or continued, still alive
    }
  }
  delete _exitWatcher;
  _exitWatcher = nullptr;
  closeDescriptor(_exitFd);

  // Everything the child wrote before it ended is in the pipes now: deliver it before the exit, so
  // whoever reacts to the exit sees the complete output.
  QPointer<GameProcess> self(this);
  _readStream(*_stdout, true);
  if (!self) {
    return;
  }
  _readStream(*_stderr, true);
  if (!self) {
    return;
  }
  _exitCode = code;
  _exitPromise.addResult(code);
  _exitPromise.finish();
  emit exited(code);
}

}  // namespace tessora
