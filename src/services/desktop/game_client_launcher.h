#pragma once

// Starts the game: the verified Java 17 runtime on the client's entry JAR, as a child process that the
// launcher tracks but never stops. Hands the access token over in a short-lived owner-only file, writes
// the launch log beside the game with the game's output copied into it (secrets removed), and reports a
// game that ends within two seconds as a failed start.

#include "models/catalog_records.h"
#include "services/desktop/game_window_size.h"
#include "services/launcher_settings.h"
#include "services/launcher_user.h"
#include "utils/service_exception.h"

#include <QCoroTask>
#include <QString>
#include <QStringList>

#include <chrono>
#include <memory>
#include <optional>

namespace tessora {

class Clock;
class GameProcess;

class GameProcessLaunchException : public ServiceException {
 public:
  explicit GameProcessLaunchException(QString message, std::optional<int> exitCode = std::nullopt,
                                      std::optional<QString> logPath = std::nullopt, QString output = {});

  std::optional<int> exitCode() const { return _exitCode; }
  const std::optional<QString>& logPath() const { return _logPath; }
  const QString& output() const { return _output; }

 private:
  std::optional<int> _exitCode;
  std::optional<QString> _logPath;
  QString _output;
};

// Everything a launch needs, taken from the game, its version and server, the settings and the user.
struct GameLaunchInputs {
  struct Server {
    QString id;
    QString host;
    std::optional<qint64> port;
  };
  struct Version {
    QString id;
    QString version;  // the version's name
  };

  static GameLaunchInputs from(const LauncherGame& game, std::optional<GameWindowSize> windowSize, QString jarPath,
                               QString javaPath, std::optional<QString> screenshotsDirectory,
                               const std::optional<LauncherGameServer>& server, const LauncherSettings& settings,
                               const LauncherUser& user, const std::optional<LauncherGameVersion>& version);

  QString gameId;
  QString gameTitle;
  QString gameVersion;
  std::optional<GameWindowSize> windowSize;
  QString jarPath;
  QString javaPath;
  std::optional<QString> screenshotsDirectory;
  std::optional<Server> server;
  qint64 maxMemoryMb = 1024;
  QString languageCode;
  QString login;
  QString userId;
  QString accessToken;
  std::optional<Version> version;
};

class GameClientLauncher {
 public:
  static constexpr std::chrono::milliseconds kImmediateExitWindow{2000};
  static constexpr std::chrono::milliseconds kOutputSettleLimit{2000};
  static constexpr std::chrono::milliseconds kAuthFileLifetime{10000};
  static constexpr std::chrono::seconds kStaleAuthFileAge{300};

  struct Options {
    Clock* clock = nullptr;                   // the system clock when null
    QString temporaryDirectory;               // the system's temporary directory when empty
    std::optional<QStringList> environment;   // the launcher's own environment when not given
  };

  GameClientLauncher();
  explicit GameClientLauncher(Options options);

  // Returns the running game, or throws GameProcessLaunchException.
  QCoro::Task<std::shared_ptr<GameProcess>> launchJar(LauncherGame game, std::optional<GameWindowSize> windowSize,
                                                      QString jarPath, QString javaPath,
                                                      std::optional<QString> screenshotsDirectory,
                                                      std::optional<LauncherGameServer> server,
                                                      LauncherSettings settings, LauncherUser user,
                                                      std::optional<LauncherGameVersion> version) const;
  QCoro::Task<std::shared_ptr<GameProcess>> launchJar(GameLaunchInputs inputs) const;

  static QString launchLogPathForJar(const QString& jarPath);
  static QString gameDirectoryPathForJar(const QString& jarPath);
  static QString gameLanguageCode(const QString& launcherLanguageCode);

  // The game's command line after the Java executable. `macOS` adds the switch only that JVM accepts.
  static QStringList gameArguments(const GameLaunchInputs& inputs, const QString& gameDirectory,
                                   const QString& gameLocale, const QString& authFilePath, bool macOS);
  // The launcher's environment with JAVA_HOME and the PATH variable pointing at the Java runtime.
  static QStringList gameEnvironment(const QStringList& environment, const QString& javaPath);

 private:
  QString _temporaryDirectory() const;

  Options _options;
  Clock* _clock;
};

}  // namespace tessora
