/*
 * Starts the game client as a child Java process and treats a quick exit as a failed start.
 * launchJar first checks that the Java and JAR files exist, creates the game and log directories
 * beside the JAR, and writes a header to the launch log. It then writes the access token into a
 * new owner-only auth file in the temporary directory and passes only that file's path on the
 * command line, which gameArguments and gameEnvironment build. After GameProcess starts, the auth
 * file is removed by a timer or when the game exits, and the game's output is captured into the
 * log. If the process ends within kImmediateExitWindow, the coroutine waits for the output to
 * finish and throws GameProcessLaunchException with the exit code and that output; otherwise it
 * returns the running process.
 */
#include "services/desktop/game_client_launcher.h"

#include "services/clock.h"
#include "services/desktop/game_output_capture.h"
#include "services/desktop/game_process.h"
#include "services/desktop/launch_log.h"

#include <QCoreApplication>
#include <QCoroFuture>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFuture>
#include <QProcessEnvironment>
#include <QPromise>

#include <nlohmann/json.hpp>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tessora {

namespace {

// Both the creation and the stale-file sweep use this prefix, so the sweep only ever matches files
// whose names begin with it.
const QString kAuthFilePrefix = QStringLiteral("tessora-game-auth-");

// strerror text is decoded with the local 8-bit encoding, so the messages read as the system wrote
// them.
QString systemMessage(int error) { return QString::fromLocal8Bit(std::strerror(error)); }

// The launcher's own environment as NAME=value entries (through Qt: a shared library on macOS has
// no direct access to `environ`).
QStringList processEnvironment() { return QProcessEnvironment::systemEnvironment().toStringList(); }

// Takes the text before the first '='; an entry with no '=' yields the whole entry as its name.
QString nameOf(const QString& entry) { return entry.section(u'=', 0, 0); }

// Old auth files are left behind when a launcher quits before their ten seconds are up.
void deleteStaleAuthFiles(const QString& directory, Clock::TimePoint now) {
  // The limit is the injected clock's time minus kStaleAuthFileAge (300 s). For example, now at
  // 1,000,000 ms since the epoch gives a limit of 700,000 ms, and files last modified before that
  // are removed.
  const QDateTime limit = QDateTime::fromMSecsSinceEpoch(
      std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() -
      std::chrono::duration_cast<std::chrono::milliseconds>(GameClientLauncher::kStaleAuthFileAge).count());
  // Hidden and System are included so that matching entries of those kinds are listed too; the
  // check below then decides which ones go.
  const QFileInfoList entries =
      QDir(directory).entryInfoList({kAuthFilePrefix + u'*'}, QDir::Files | QDir::Hidden | QDir::System);
  for (const QFileInfo& entry : entries) {
    // Only regular files that are not links and are older than the limit are removed. Removal
    // failures are ignored.
    if (!entry.isSymLink() && entry.isFile() && entry.lastModified() < limit) {
      QFile::remove(entry.filePath());
    }
  }
}

// The auth file carries the access token: it is created owner-only in one step, and whatever already
// sits at its name (a file or a link planted by someone else) makes the creation fail instead of being
// reused or followed.
QString createAuthFile(const QString& directory, Clock::TimePoint now, const GameLaunchInputs& inputs) {
  // The name combines the launcher's pid with the clock's microseconds, so launches from one
  // process at different moments get different names. If a name is already taken, O_EXCL makes the
  // open fail.
  const QString path = directory + u'/' + kAuthFilePrefix + QString::number(QCoreApplication::applicationPid()) +
                       u'-' + QString::number(microsecondsSinceEpoch(now)) + QStringLiteral(".json");
  const QByteArray encodedPath = QFile::encodeName(path);
  // O_CREAT|O_EXCL fails if anything exists at the path, and O_NOFOLLOW refuses a final symlink.
  // O_CLOEXEC keeps the descriptor out of the game process started later.
  const int fd = ::open(encodedPath.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  // Nothing was created here, so there is nothing to unlink; the caller turns the errno text into
  // a launch exception.
  if (fd < 0) {
    throw std::runtime_error(systemMessage(errno).toStdString());
  }
  // ordered_json writes the keys in insertion order, with schemaVersion first.
  nlohmann::ordered_json document;
  document["schemaVersion"] = 1;
  document["username"] = inputs.login.toStdString();
  document["userId"] = inputs.userId.toStdString();
  document["accessToken"] = inputs.accessToken.toStdString();
  const std::string text = document.dump();

  // fchmod sets the mode to exactly 0600, whatever the umask removed at creation. If it fails, the
  // write loop is skipped and the file is removed below.
  int error = ::fchmod(fd, 0600) == 0 ? 0 : errno;
  // Partial writes continue from the advanced offset, and EINTR retries the same chunk. The first
  // other error stops the loop.
  for (size_t offset = 0; error == 0 && offset < text.size();) {
    const ssize_t written = ::write(fd, text.data() + offset, text.size() - offset);
    if (written < 0 && errno != EINTR) {
      error = errno;
    } else if (written > 0) {
      offset += static_cast<size_t>(written);
    }
  }
  // A close failure is recorded only when nothing failed before, so the message reports the first
  // failure.
  if (::close(fd) != 0 && error == 0) {
    error = errno;
  }
  // Any failure unlinks the half-written file before throwing, so no truncated token file stays
  // behind.
  if (error != 0) {
    ::unlink(encodedPath.constData());
    throw std::runtime_error(systemMessage(error).toStdString());
  }
  return path;
}

// The result is ignored. Both the lifetime timer and the exit handler call this, and whichever
// runs second finds nothing to remove.
void deleteAuthFile(const QString& path) { QFile::remove(path); }

// True when `signal` comes first, false when `limit` passes first.
template <typename Signal>
QCoro::Task<bool> signalWithin(GameProcess* sender, Signal signal, Clock& clock, std::chrono::milliseconds limit) {
  // The promise is shared by both lambdas. The first settle wins and the isFinished check drops
  // the later one; for example, an exit at 500 ms yields true and the 2000 ms timer can no longer
  // change it.
  auto outcome = std::make_shared<QPromise<bool>>();
  outcome->start();
  QFuture<bool> settled = outcome->future();
  auto settle = [outcome](bool value) {
    if (!outcome->future().isFinished()) {
      outcome->addResult(value);
      outcome->finish();
    }
  };
  // The scope is the context of both the connection and the timer. It is destroyed when the
  // coroutine finishes, so a late signal or timer no longer reaches the lambdas.
  QObject scope;  // both the connection and the timer end with this wait
  QObject::connect(sender, signal, &scope, [settle] { settle(true); });
  clock.callAfter(limit, &scope, [settle] { settle(false); });
  co_return co_await settled;
}

// Both streams are trimmed, and standard error comes first when both are present. Otherwise the
// non-empty one is returned, or an empty string when both are empty.
QString immediateExitOutput(const GameOutputCapture& capture) {
  const QString standardError = capture.standardError().trimmed();
  const QString standardOutput = capture.standardOutput().trimmed();
  if (!standardError.isEmpty() && !standardOutput.isEmpty()) {
    return standardError + u'\n' + standardOutput;
  }
  return standardError.isEmpty() ? standardOutput : standardError;
}

}  // namespace

// Failures before the process ran leave the exit code unset; only the quick-exit failure carries
// the captured output.
GameProcessLaunchException::GameProcessLaunchException(QString message, std::optional<int> exitCode,
                                                       std::optional<QString> logPath, QString output)
    : ServiceException(std::move(message)),
      _exitCode(exitCode),
      _logPath(std::move(logPath)),
      _output(std::move(output)) {}

// A missing server host or version id becomes an empty string, and gameArguments later treats
// empty or whitespace-only values as absent.
GameLaunchInputs GameLaunchInputs::from(const LauncherGame& game, std::optional<GameWindowSize> windowSize,
                                        QString jarPath, QString javaPath, std::optional<QString> screenshotsDirectory,
                                        const std::optional<LauncherGameServer>& server,
                                        const LauncherSettings& settings, const LauncherUser& user,
                                        const std::optional<LauncherGameVersion>& version) {
  GameLaunchInputs inputs;
  inputs.gameId = game.id();
  inputs.gameTitle = game.title();
  inputs.gameVersion = game.version();
  inputs.windowSize = windowSize;
  inputs.jarPath = std::move(jarPath);
  inputs.javaPath = std::move(javaPath);
  inputs.screenshotsDirectory = std::move(screenshotsDirectory);
  if (server) {
    inputs.server = Server{server->id(), server->host().value_or(QString()), server->port()};
  }
  inputs.maxMemoryMb = settings.maxMemoryMb();
  inputs.languageCode = settings.languageCode();
  inputs.login = user.login();
  inputs.userId = user.userId();
  inputs.accessToken = user.accessToken();
  if (version) {
    inputs.version = Version{version->id().value_or(QString()), version->version()};
  }
  return inputs;
}

// The default Options give the system clock, the system temporary directory and the launcher's own
// environment.
GameClientLauncher::GameClientLauncher() : GameClientLauncher(Options{}) {}

// _clock reads _options.clock, which works because _options is declared, and so initialised,
// before _clock.
GameClientLauncher::GameClientLauncher(Options options)
    : _options(std::move(options)), _clock(_options.clock ? _options.clock : &Clock::system()) {}

QString GameClientLauncher::_temporaryDirectory() const {
  return _options.temporaryDirectory.isEmpty() ? QDir::tempPath() : _options.temporaryDirectory;
}

QString GameClientLauncher::gameDirectoryPathForJar(const QString& jarPath) {
  // For example, /opt/t/client.jar gives /opt/t/game.
  return QFileInfo(jarPath).absolutePath() + QStringLiteral("/game");
}

QString GameClientLauncher::launchLogPathForJar(const QString& jarPath) {
  // For example, /opt/t/client.jar gives /opt/t/game/logs/launcher-latest.log, the same path on
  // every launch.
  return gameDirectoryPathForJar(jarPath) + QStringLiteral("/logs/launcher-latest.log");
}

QString GameClientLauncher::gameLanguageCode(const QString& launcherLanguageCode) {
  // The code is normalised before lookup. " pt-BR " becomes "pt_br", whose first segment "pt" maps
  // to pt_BR; an empty or unknown code falls through to en_US.
  const QString code = launcherLanguageCode.trimmed().toLower().replace(u'-', u'_');
  const QString first = code.section(u'_', 0, 0);
  // Entries are checked in order for an exact match of the first segment, and "ua" and "cz" are
  // accepted as aliases.
  static const QList<std::pair<QStringList, QString>> locales = {
      {{QStringLiteral("ru")}, QStringLiteral("ru_RU")},
      {{QStringLiteral("uk"), QStringLiteral("ua")}, QStringLiteral("uk_UA")},
      {{QStringLiteral("pl")}, QStringLiteral("pl_PL")},
      {{QStringLiteral("fr")}, QStringLiteral("fr_FR")},
      {{QStringLiteral("de")}, QStringLiteral("de_DE")},
      {{QStringLiteral("es")}, QStringLiteral("es_ES")},
      {{QStringLiteral("tr")}, QStringLiteral("tr_TR")},
      {{QStringLiteral("pt")}, QStringLiteral("pt_BR")},
      {{QStringLiteral("sl")}, QStringLiteral("sl_SI")},
      {{QStringLiteral("sk")}, QStringLiteral("sk_SK")},
      {{QStringLiteral("cs"), QStringLiteral("cz")}, QStringLiteral("cs_CZ")},
      {{QStringLiteral("et")}, QStringLiteral("et_EE")},
      {{QStringLiteral("kk")}, QStringLiteral("kk_KZ")},
  };
  for (const auto& [codes, locale] : locales) {
    if (codes.contains(first)) {
      return locale;
    }
  }
  return QStringLiteral("en_US");
}

QStringList GameClientLauncher::gameArguments(const GameLaunchInputs& inputs, const QString& gameDirectory,
                                              const QString& gameLocale, const QString& authFilePath, bool macOS) {
  QStringList arguments;
  // The macOS switch is a JVM option, so it must come before -jar.
  if (macOS) {
    arguments << QStringLiteral("-XstartOnFirstThread");
  }
  // Options before -jar go to the JVM, and everything after the JAR path goes to the game. For
  // example, maxMemoryMb 1024 gives "-Xmx1024M".
  arguments << QStringLiteral("-Xmx") + QString::number(inputs.maxMemoryMb) + u'M'
            << QStringLiteral("-Dtessora.gameDir=") + gameDirectory
            << QStringLiteral("-Dtessora.language=") + gameLocale;
  // A screenshots directory that is whitespace only is left out.
  if (inputs.screenshotsDirectory && !inputs.screenshotsDirectory->trimmed().isEmpty()) {
    arguments << QStringLiteral("-Dtessora.screenshotsDir=") + inputs.screenshotsDirectory->trimmed();
  }
  // The access token itself never appears on the command line; the game gets only the path to the
  // auth file.
  arguments << QStringLiteral("-jar") << inputs.jarPath                                          //
            << QStringLiteral("--version") << QStringLiteral("Tessora")                          //
            << QStringLiteral("--language") << gameLocale                                        //
            << QStringLiteral("--username") << inputs.login                                      //
            << QStringLiteral("--uuid") << inputs.userId                                         //
            << QStringLiteral("--tessoraAuthFile") << authFilePath                               //
            << QStringLiteral("--userProperties") << QStringLiteral("{}")                        //
            << QStringLiteral("--tessoraGameId") << inputs.gameId                                //
            << QStringLiteral("--tessoraGameTitle") << inputs.gameTitle;
  // The version id is passed only when it is not blank after trimming.
  if (inputs.version && !inputs.version->id.trimmed().isEmpty()) {
    arguments << QStringLiteral("--tessoraGameVersionId") << inputs.version->id.trimmed();
  }
  // The label falls back from the version's name to the game's version. For example, a blank
  // version name with game version "1.2" gives the label "1.2", and if both are blank the flag is
  // omitted.
  QString versionLabel = inputs.version ? inputs.version->version.trimmed() : QString();
  if (versionLabel.isEmpty()) {
    versionLabel = inputs.gameVersion.trimmed();
  }
  if (!versionLabel.isEmpty()) {
    arguments << QStringLiteral("--tessoraGameVersionLabel") << versionLabel;
  }
  // The server id is always passed when a server is given. The host and the port are each passed
  // under two flag names, and a port of zero or below is left out.
  if (inputs.server) {
    arguments << QStringLiteral("--tessoraServerId") << inputs.server->id;
    const QString host = inputs.server->host.trimmed();
    if (!host.isEmpty()) {
      arguments << QStringLiteral("--tessoraServerIp") << host << QStringLiteral("--server") << host;
    }
    if (inputs.server->port && *inputs.server->port > 0) {
      const QString port = QString::number(*inputs.server->port);
      arguments << QStringLiteral("--tessoraServerPort") << port << QStringLiteral("--port") << port;
    }
  }
  if (inputs.windowSize) {
    arguments << QStringLiteral("--width") << QString::number(inputs.windowSize->width)  //
              << QStringLiteral("--height") << QString::number(inputs.windowSize->height);
  }
  return arguments;
}

QStringList GameClientLauncher::gameEnvironment(const QStringList& environment, const QString& javaPath) {
  // javaDirectory is the directory holding the executable and javaHome is its parent; for example,
  // /jdk/bin/java gives /jdk/bin and /jdk.
  const QFileInfo java(javaPath);
  const QString javaDirectory = java.absolutePath();
  const QString javaHome = QFileInfo(javaDirectory).absolutePath();

  QStringList result = environment;
  QString pathName = QStringLiteral("PATH");
  // This finds the spelling the environment already uses for PATH (such as "Path"), so that entry
  // is replaced rather than a second one added.
  for (const QString& entry : environment) {
    if (nameOf(entry).compare(QStringLiteral("PATH"), Qt::CaseInsensitive) == 0) {
      pathName = nameOf(entry);
      break;
    }
  }
  // set replaces the first entry with exactly this name, or appends one when there is none.
  auto set = [&result](const QString& name, const QString& value) {
    const QString entry = name + u'=' + value;
    for (QString& existing : result) {
      if (nameOf(existing) == name) {
        existing = entry;
        return;
      }
    }
    result << entry;
  };
  QString oldPath;
  // section(u'=', 1) keeps everything after the first '=', including any later '=' in the value.
  for (const QString& entry : environment) {
    if (nameOf(entry) == pathName) {
      oldPath = entry.section(u'=', 1);
      break;
    }
  }
  set(QStringLiteral("JAVA_HOME"), javaHome);
  set(pathName, oldPath.isEmpty() ? javaDirectory : javaDirectory + u':' + oldPath);
  // For example, PATH=/usr/bin gives PATH=/jdk/bin:/usr/bin, while an empty or absent PATH gives
  // PATH=/jdk/bin.
  return result;
}

QCoro::Task<std::shared_ptr<GameProcess>> GameClientLauncher::launchJar(
    LauncherGame game, std::optional<GameWindowSize> windowSize, QString jarPath, QString javaPath,
    std::optional<QString> screenshotsDirectory, std::optional<LauncherGameServer> server, LauncherSettings settings,
    LauncherUser user, std::optional<LauncherGameVersion> version) const {
  // This overload only assembles GameLaunchInputs and forwards to the other launchJar.
  return launchJar(GameLaunchInputs::from(game, windowSize, std::move(jarPath), std::move(javaPath),
                                          std::move(screenshotsDirectory), server, settings, user, version));
}

QCoro::Task<std::shared_ptr<GameProcess>> GameClientLauncher::launchJar(GameLaunchInputs inputs) const {
  // Everything this coroutine needs after its first wait is copied here: the launcher may be gone by then.
  Clock& clock = *_clock;
  const QString temporaryDirectory = _temporaryDirectory();
  // value_or evaluates its argument eagerly, so the process environment is read even when Options
  // supplies one.
  const QStringList baseEnvironment = _options.environment.value_or(processEnvironment());

  // These checks run before anything is created, so a missing file throws without a log path.
  if (!QFileInfo(inputs.javaPath).isFile()) {
    throw GameProcessLaunchException(QStringLiteral("Java executable not found: ") + inputs.javaPath);
  }
  if (!QFileInfo(inputs.jarPath).isFile()) {
    throw GameProcessLaunchException(QStringLiteral("Client jar not found: ") + inputs.jarPath);
  }

  const QString logPath = launchLogPathForJar(inputs.jarPath);
  const QString gameDirectory = gameDirectoryPathForJar(inputs.jarPath);
  const QString gameLocale = gameLanguageCode(inputs.languageCode);
  // The log directory lies inside the game directory, so the first mkpath already creates both.
  if (!QDir().mkpath(QFileInfo(logPath).absolutePath()) || !QDir().mkpath(gameDirectory)) {
    throw GameProcessLaunchException(QStringLiteral("Could not create the game directory: ") + gameDirectory);
  }

  QString logError;
  // A null log means logError holds the reason, and that reason goes into the exception.
  const std::shared_ptr<LaunchLog> log = LaunchLog::create(logPath, &logError);
  if (!log) {
    throw GameProcessLaunchException(QStringLiteral("Could not write the launch log (") + logPath +
                                     QStringLiteral("): ") + logError);
  }
  log->writeLines({
      QStringLiteral("Tessora game launch: ") + isoUtcTimestamp(clock.now()),
      QStringLiteral("Java: ") + inputs.javaPath,
      QStringLiteral("Client: ") + inputs.jarPath,
      QStringLiteral("Game directory: ") + gameDirectory,
      QStringLiteral("Language: ") + gameLocale,
  });

  // Each launch sweeps old auth files first, using the same clock as the new file's name.
  deleteStaleAuthFiles(temporaryDirectory, clock.now());
  QString authFilePath;
  try {
    // On failure, createAuthFile has already removed any partial file. The message goes to the
    // log, and the exception carries the log path.
    authFilePath = createAuthFile(temporaryDirectory, clock.now(), inputs);
  } catch (const std::runtime_error& error) {
    const QString message = QString::fromLocal8Bit(error.what());
    log->writeLine(QStringLiteral("Auth file creation failed: ") + message);
    log->close();
    throw GameProcessLaunchException(QStringLiteral("Could not create the game auth file in ") + temporaryDirectory +
                                         QStringLiteral(": ") + message,
                                     std::nullopt, logPath);
  }

#if defined(Q_OS_MACOS)
  // Only the macOS build gets the switch that starts the JVM on the first thread.
  constexpr bool macOS = true;
#else
  constexpr bool macOS = false;
#endif
  ChildProgram program;
  program.program = QFileInfo(inputs.javaPath).absoluteFilePath();
  program.arguments = gameArguments(inputs, gameDirectory, gameLocale, authFilePath, macOS);
  // The game runs from the JAR's directory, which is the parent of the game directory.
  program.workingDirectory = QFileInfo(inputs.jarPath).absolutePath();
  program.environment = gameEnvironment(baseEnvironment, inputs.javaPath);

  std::shared_ptr<GameProcess> process;
  try {
    // On a start failure, the auth file is deleted at once because no game will read it.
    process = GameProcess::start(program);
  } catch (const ProcessStartError& error) {
    const QString message = QString::fromLocal8Bit(error.what());
    deleteAuthFile(authFilePath);
    log->writeLine(QStringLiteral("Process start failed: ") + message);
    log->close();
    throw GameProcessLaunchException(
        QStringLiteral("Could not start Java 17 (") + inputs.javaPath + QStringLiteral("): ") + message, std::nullopt,
        logPath);
  }

  // The auth file lives until the game has read it: at most ten seconds, or until the game ends. The
  // timer is not tied to the process object, so the file goes even when nobody tracks the game any more.
  clock.callAfter(kAuthFileLifetime, nullptr, [authFilePath] { deleteAuthFile(authFilePath); });
  // The exit handler's context is the process object, so it disconnects when that object is
  // destroyed, while the timer above has no context and always fires.
  QObject::connect(process.get(), &GameProcess::exited, process.get(), [authFilePath] { deleteAuthFile(authFilePath); });

  // Capture is attached before the wait, so output from an immediate exit is recorded and
  // available below.
  auto* capture = new GameOutputCapture(process.get(), log, inputs.accessToken);

  // An exit that already happened is checked directly, so the wait only covers a process that is
  // still running.
  bool exitedAtOnce = process->hasExited();
  if (!exitedAtOnce) {
    exitedAtOnce = co_await signalWithin(process.get(), &GameProcess::exited, clock, kImmediateExitWindow);
  }
  // For a running game the log is left open, and the capture keeps writing into it.
  if (!exitedAtOnce) {
    co_return process;
  }

  // The wait gives the capture up to kOutputSettleLimit to receive the final output. Its result is
  // ignored: after a timeout the message uses whatever has arrived.
  if (!process->outputEnded()) {
    co_await signalWithin(process.get(), &GameProcess::outputFinished, clock, kOutputSettleLimit);
  }
  log->close();
  // A missing exit code is reported as -1.
  const int exitCode = process->exitCode().value_or(-1);
  const QString output = immediateExitOutput(*capture);
  QString message = QStringLiteral("Game process exited immediately with code ") + QString::number(exitCode) + u'.';
  // For example, code 1 with the output "Error: X" gives "Game process exited immediately with
  // code 1.\nError: X\nLog: <path>".
  if (!output.isEmpty()) {
    message += u'\n' + output + QStringLiteral("\nLog: ") + logPath;
  } else {
    message += QStringLiteral(" Log: ") + logPath;
  }
  throw GameProcessLaunchException(message, exitCode, logPath, output);
}

}  // namespace tessora
