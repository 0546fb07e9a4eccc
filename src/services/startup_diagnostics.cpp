/*
 * Keeps an append-only start-up log under the user's home folder, and routes Qt warnings,
 * `std::terminate` and failed detached tasks into it. All state lives in one never-destroyed
 * `LogState` under a recursive mutex. `initialize` opens the file once, shortening an oversized
 * log first, and writes a header. `record` and `recordError` append timestamped lines and do
 * nothing until the file is open. `installToolkitHandlers` puts handlers in front of the previous
 * Qt message handler and terminate handler, which are still called afterwards. Every entry point
 * that is marked noexcept swallows its own exceptions, so logging never throws into its caller.
 */
#include "services/startup_diagnostics.h"

#include "services/launch_arguments.h"
#include "utils/atomic_file.h"
#include "utils/detached_task.h"
#include "utils/fresh_file.h"
#include "utils/safe_directory.h"
#include "utils/secret_redaction.h"
#include "utils/utc_timestamp.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSysInfo>
#include <QtGlobal>

#include <cstdio>
#include <cstdlib>
#include <mutex>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#if __has_include(<execinfo.h>)
#include <execinfo.h>
#define TESSORA_HAVE_BACKTRACE 1
#endif

namespace tessora {

namespace {

constexpr char kLogFileName[] = "launcher-startup.log";
// The log is appended to by every start; at start-up a larger one keeps its newer half.
constexpr qint64 kLogSizeLimit = 5 * 1024 * 1024;

struct LogState {
  // Recursive, so the same thread can take the lock again. This happens if a Qt message is raised
  // on that thread while a line is written: the handler locks again to read the previous handler.
  std::recursive_mutex mutex;
  std::FILE* file = nullptr;
  QString path;
  bool handlersInstalled = false;
  QtMessageHandler previousMessageHandler = nullptr;
  std::terminate_handler previousTerminateHandler = nullptr;
};

// Never destroyed: handlers may still write while static objects are torn down at exit.
LogState& state() {
  static LogState* instance = new LogState;
  return *instance;
}

// Opens the log for appending, owner-only (it may hold what errors said about the user), never
// through a link planted at its name.
std::FILE* openForAppending(const QString& path) {
#ifdef Q_OS_WIN
  return ::_wfopen(reinterpret_cast<const wchar_t*>(path.utf16()), L"ab");
#else
  // O_APPEND puts each write at the current end, and mode 0600 applies when the file is created.
  const int fd = ::open(QFile::encodeName(path).constData(),
                        O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | noFollowOpenFlag(), 0600);
  if (fd < 0) return nullptr;
  ::fchmod(fd, 0600);  // a log an earlier version made readable to others
  std::FILE* file = ::fdopen(fd, "ab");
  // Without this close, a failed `fdopen` would leak the descriptor.
  if (!file) ::close(fd);
  return file;
#endif
}

// A log larger than the limit keeps its newer half, from the first whole line on; it is replaced in
// one step, so a crash leaves either the old log or the shortened one.
void keepNewestHalf(const QString& path, qint64 limit) {
  const QFileInfo info(path);
  // Links, non-files and logs within the limit are left alone.
  if (info.isSymLink() || !info.isFile() || info.size() <= limit) return;
  QFile file(path);
  // The read starts at size minus half the size. For example, an 11-byte log is read from offset
  // 6, which keeps its last 5 bytes.
  if (!file.open(QIODevice::ReadOnly) || !file.seek(info.size() - info.size() / 2)) return;
  QByteArray newer = file.readAll();
  file.close();
  const qsizetype lineStart = newer.indexOf('\n');
  // The partial first line is dropped. With no newline at all, the log is emptied.
  newer = lineStart < 0 ? QByteArray() : newer.mid(lineStart + 1);
  try {
    writeFileAtomically(path, newer);
  } catch (const std::exception&) {
    // The log stays as it was; it is only a diagnostic.
  }
}

// Writes whole lines under the lock; the caller holds it.
void writeLineLocked(LogState& s, const QString& message) {
  if (!s.file) return;
  // Each line has the form "[timestamp] message". Flushing after every line keeps it on disk if
  // the process dies next.
  const QByteArray line =
      (QLatin1Char('[') + isoUtcTimestamp() + QStringLiteral("] ") + message + QLatin1Char('\n')).toUtf8();
  std::fwrite(line.constData(), 1, static_cast<size_t>(line.size()), s.file);
  std::fflush(s.file);
}

QString operatingSystemIdentifier() {
#if defined(Q_OS_MACOS)
  return QStringLiteral("macos");
#elif defined(Q_OS_LINUX)
  return QStringLiteral("linux");
#elif defined(Q_OS_WIN)
  return QStringLiteral("windows");
#else
  // Other systems report the kernel type instead of a fixed name.
  return QSysInfo::kernelType();
#endif
}

QString operatingSystemVersion() {
  return QSysInfo::prettyProductName() + QStringLiteral(" (kernel ") + QSysInfo::kernelVersion() +
         QLatin1Char(')');
}

QString currentStackText() {
#ifdef TESSORA_HAVE_BACKTRACE
  void* frames[48];
  // At most 48 frames are captured. The symbol array comes from `malloc` and is released with
  // `free`, and the kept frames are renumbered from #0.
  const int count = ::backtrace(frames, 48);
  char** symbols = ::backtrace_symbols(frames, count);
  if (!symbols) return {};
  QStringList lines;
  // Frame 0 is this function, frame 1 the handler that asked for the stack.
  for (int i = 2; i < count; ++i) lines << QStringLiteral("#%1 %2").arg(i - 2).arg(QString::fromLocal8Bit(symbols[i]));
  std::free(symbols);
  return lines.join(QLatin1Char('\n'));
#else
  return {};
#endif
}

QString exceptionText(std::exception_ptr error) {
  // A null pointer and non-standard exceptions both read "unknown error".
  if (!error) return QStringLiteral("unknown error");
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    return QString::fromUtf8(e.what());
  } catch (...) {
    return QStringLiteral("unknown error");
  }
}

void recordToolkitMessage(QtMsgType type, const QMessageLogContext& context, const QString& message) {
  // A message raised while recording one (nothing should, but Qt is free to warn anywhere) is only
  // handed on, never recorded again.
  static thread_local bool recording = false;
  // Debug and info messages are never recorded, only passed on.
  if (!recording && (type == QtWarningMsg || type == QtCriticalMsg || type == QtFatalMsg)) {
    recording = true;
    // Warnings are frequent and harmless enough: only critical and fatal messages carry the stack.
    const bool serious = type == QtCriticalMsg || type == QtFatalMsg;
    StartupDiagnostics::recordError(QStringLiteral("Toolkit framework error"), message,
                                    serious ? currentStackText() : QString());
    recording = false;
  }
  QtMessageHandler previous = nullptr;
  {
    std::lock_guard lock(state().mutex);
    previous = state().previousMessageHandler;
  }
  // When there is no previous handler, or the previous one is this handler after installing twice,
  // the message is formatted to stderr instead, so the handler never calls itself.
  if (previous && previous != &recordToolkitMessage) {
    previous(type, context, message);
  } else {
    const QByteArray text = qFormatLogMessage(type, context, message).toLocal8Bit() + '\n';
    std::fwrite(text.constData(), 1, static_cast<size_t>(text.size()), stderr);
    std::fflush(stderr);
  }
}

[[noreturn]] void recordTermination() {
  // The active exception's text is recorded if there is one. Then the previous terminate handler
  // runs, and `abort` follows in case it returns.
  if (auto error = std::current_exception()) {
    StartupDiagnostics::recordError(QStringLiteral("Unhandled platform error"), error, currentStackText());
  } else {
    StartupDiagnostics::recordError(QStringLiteral("Unhandled platform error"),
                                    QStringLiteral("terminate called without an active exception"),
                                    currentStackText());
  }
  std::terminate_handler previous = nullptr;
  {
    std::lock_guard lock(state().mutex);
    previous = state().previousTerminateHandler;
  }
  if (previous && previous != &recordTermination) previous();
  std::abort();
}

}  // namespace

void StartupDiagnostics::initialize(const QStringList& arguments) noexcept {
  // The task-failure recorder is set on every call. Failures reported while no log file is open
  // are dropped by `record`.
  setDetachedTaskFailureRecorder([](std::exception_ptr error, const QString& what) noexcept {
    const QString stack = what.isEmpty() ? QString() : QStringLiteral("Task: ") + what;
    recordError(QStringLiteral("Unhandled root-zone error"), error, stack);
  });
  try {
    auto& s = state();
    {
      std::lock_guard lock(s.mutex);
      // An early check under the lock skips the work when the log is already open. The header is
      // then built without holding the lock.
      if (s.file) return;
    }
    const QString directory = logDirectory();
    if (directory.isEmpty() || !QDir().mkpath(directory)) return;
    const QString path = directory + QLatin1Char('/') + QLatin1String(kLogFileName);

    const QStringList header = {
        QStringLiteral("=== Launcher process started ==="),
        QStringLiteral("PID: ") + QString::number(QCoreApplication::applicationPid()),
        QStringLiteral("OS: ") + operatingSystemIdentifier() + QLatin1Char(' ') + operatingSystemVersion(),
        QStringLiteral("Arguments: ") + argumentSummary(arguments),
    };

    std::lock_guard lock(s.mutex);
    // The check is repeated because another thread may have opened the log while the header was
    // being built.
    if (s.file) return;
    // The log is shortened before it is opened, so the append handle never points at the replaced
    // file.
    keepNewestHalf(path, kLogSizeLimit);
    s.file = openForAppending(path);
    if (!s.file) return;
    s.path = path;
    for (const QString& line : header) writeLineLocked(s, line);
  } catch (...) {
  }
}

void StartupDiagnostics::record(const QString& message) noexcept {
  try {
    auto& s = state();
    std::lock_guard lock(s.mutex);
    writeLineLocked(s, message);
  } catch (...) {
  }
}

void StartupDiagnostics::recordError(const QString& context, const QString& errorText,
                                     const QString& stack) noexcept {
  try {
    // Only the error text passes through `redactSecrets`; the context and the stack are written as
    // given. The stack follows a newline, so only the entry's first line carries the timestamp.
    record(context + QStringLiteral(": ") + redactSecrets(errorText) + QLatin1Char('\n') + stack);
  } catch (...) {
  }
}

void StartupDiagnostics::recordError(const QString& context, std::exception_ptr error,
                                     const QString& stack) noexcept {
  try {
    recordError(context, exceptionText(error), stack);
  } catch (...) {
  }
}

void StartupDiagnostics::installToolkitHandlers() noexcept {
  try {
    auto& s = state();
    {
      std::lock_guard lock(s.mutex);
      if (s.handlersInstalled) return;
      s.handlersInstalled = true;
      // `qInstallMessageHandler` and `set_terminate` return the handlers they replace. These are
      // kept for chaining and for `resetForTesting`. The flag is set first, so a second call
      // returns early.
      s.previousMessageHandler = qInstallMessageHandler(&recordToolkitMessage);
      s.previousTerminateHandler = std::set_terminate(&recordTermination);
    }
    record(QStringLiteral("Toolkit error handlers installed"));
  } catch (...) {
  }
}

void StartupDiagnostics::recordFirstFrame(const QStringList& arguments) noexcept {
  try {
    record(QStringLiteral("First Toolkit frame rendered"));
    const auto readyFile = argumentValue(arguments, QLatin1String(launch_switch::kBootstrapReadyFile));
    // Without the bootstrap switch, or with a blank value, no readiness file is written.
    if (!readyFile || readyFile->trimmed().isEmpty()) return;
    try {
      writeReadinessFile(*readyFile, QCoreApplication::applicationPid());
      record(QStringLiteral("Bootstrap readiness signal written"));
    } catch (...) {
      // A failure to write the readiness file is only recorded; start-up goes on.
      recordError(QStringLiteral("Unable to write bootstrap readiness signal"), std::current_exception());
    }
  } catch (...) {
  }
}

QString StartupDiagnostics::argumentSummary(const QStringList& arguments) {
  if (arguments.isEmpty()) return QStringLiteral("(none)");
  QStringList names;
  names.reserve(arguments.size());
  for (const QString& argument : arguments) {
    // Only switch names are logged, cut at the first "=", so "--profile=x" appears as "--profile".
    // Every other argument appears as "(link)".
    if (argument.startsWith(QLatin1String("--"))) {
      names << argument.section(QLatin1Char('='), 0, 0);
    } else {
      names << QStringLiteral("(link)");
    }
  }
  return names.join(QStringLiteral(", "));
}

QString StartupDiagnostics::logDirectory() {
  QString base;
  // HOME wins over USERPROFILE. A variable that is set but blank falls through to the private
  // temporary folder, and without one the result is empty, so `initialize` opens no log.
  if (qEnvironmentVariableIsSet("HOME")) {
    base = qEnvironmentVariable("HOME").trimmed();
  } else if (qEnvironmentVariableIsSet("USERPROFILE")) {
    base = qEnvironmentVariable("USERPROFILE").trimmed();
  }
  if (base.isEmpty()) {
    // The temporary directory is shared with every other user: only a folder of our own there.
    const auto temp = privateTempDirectory();
    if (!temp) return {};
    base = *temp;
  }
  return base + QStringLiteral("/Tessora/logs");
}

QString StartupDiagnostics::logFilePath() {
  auto& s = state();
  std::lock_guard lock(s.mutex);
  return s.path;
}

void StartupDiagnostics::resetForTesting() noexcept {
  auto& s = state();
  std::lock_guard lock(s.mutex);
  if (s.file) std::fclose(s.file);
  s.file = nullptr;
  s.path.clear();
  // Handlers are restored only if this code installed them. Afterwards a later
  // `installToolkitHandlers` can install them again.
  if (s.handlersInstalled) {
    qInstallMessageHandler(s.previousMessageHandler);
    std::set_terminate(s.previousTerminateHandler);
    s.previousMessageHandler = nullptr;
    s.previousTerminateHandler = nullptr;
    s.handlersInstalled = false;
  }
}

}  // namespace tessora
