#include "services/desktop/game_client_failure_diagnostics.h"
#include "services/desktop/game_client_launcher.h"
#include "services/desktop/game_output_capture.h"
#include "services/desktop/game_process.h"
#include "support/manual_clock.h"
#include "support/task_runner.h"

#include <QCoreApplication>
#include <QCoroFuture>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest/QtTest>

#include <csignal>

#include <unistd.h>

using namespace std::chrono_literals;
using tessora::GameClientLauncher;
using tessora::GameLaunchInputs;
using tessora::GameProcess;
using tessora::GameProcessLaunchException;
using tessora::test::ManualClock;

namespace {

const QString kToken = QStringLiteral("tok-9f8e7d6c5b4a");

QStringList readLines(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) {
    return {};
  }
  QString text = QString::fromUtf8(file.readAll());
  if (text.endsWith(u'\n')) {
    text.chop(1);
  }
  return text.split(u'\n');
}

QString readText(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

void writeFile(const QString& path, const QByteArray& content = {}) {
  QFile file(path);
  QVERIFY(file.open(QIODevice::WriteOnly));
  file.write(content);
}

int awaitExit(const std::shared_ptr<GameProcess>& process) {
  return tessora::test::runTask([](QFuture<int> exit) -> QCoro::Task<int> { co_return co_await exit; }(
                                    process->exitFuture()));
}

bool processIsGone(qint64 pid) { return ::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH; }

// A client folder with the stand-in game's JAR, a private temporary folder and the game's controls.
struct Installation {
  QTemporaryDir root;
  QString jarPath;
  QString temporaryDirectory;
  QStringList environment;

  Installation() {
    QDir(root.path()).mkpath(QStringLiteral("install/clients/tessora"));
    QDir(root.path()).mkpath(QStringLiteral("tmp"));
    jarPath = root.filePath(QStringLiteral("install/clients/tessora/tessora-client.jar"));
    QFile::copy(QStringLiteral(TESSORA_FAKE_GAME_JAR), jarPath);
    temporaryDirectory = root.filePath(QStringLiteral("tmp"));
    environment = {QStringLiteral("HOME=") + root.path(), QStringLiteral("LC_ALL=C.UTF-8"),
                   QStringLiteral("Path=/usr/local/bin:/usr/bin")};
  }

  QString path(const QString& name) const { return root.filePath(name); }
  void set(const QString& name, const QString& value) { environment << name + u'=' + value; }

  QString logPath() const { return GameClientLauncher::launchLogPathForJar(jarPath); }

  QString authFilePath(const ManualClock& clock) const {
    return temporaryDirectory + QStringLiteral("/tessora-game-auth-") +
           QString::number(QCoreApplication::applicationPid()) + u'-' +
           QString::number(tessora::microsecondsSinceEpoch(clock.now())) + QStringLiteral(".json");
  }

  GameClientLauncher launcher(ManualClock& clock) const {
    return GameClientLauncher({&clock, temporaryDirectory, environment});
  }

  GameLaunchInputs inputs() const {
    GameLaunchInputs inputs;
    inputs.gameId = QStringLiteral("game-42");
    inputs.gameTitle = QStringLiteral("Sky Islands");
    inputs.gameVersion = QStringLiteral("1.4.0");
    inputs.windowSize = tessora::GameWindowSize{1280, 720};
    inputs.jarPath = jarPath;
    inputs.javaPath = QStringLiteral(TESSORA_TEST_JAVA);
    inputs.screenshotsDirectory = QStringLiteral("  ") + root.filePath(QStringLiteral("screenshots")) + u' ';
    inputs.server = GameLaunchInputs::Server{QStringLiteral("srv-7"), QStringLiteral(" 10.0.0.5 "), 25565};
    inputs.maxMemoryMb = 1024;
    inputs.languageCode = QStringLiteral("uk");
    inputs.login = QStringLiteral("player.one");
    inputs.userId = QStringLiteral("u-77");
    inputs.accessToken = kToken;
    inputs.version = GameLaunchInputs::Version{QStringLiteral(" v-3 "), QStringLiteral(" 2.0 beta ")};
    return inputs;
  }
};

// The same launch as Installation::inputs(), as the session hands it over.
QCoro::Task<std::shared_ptr<GameProcess>> launchFromRecords(const GameClientLauncher& launcher,
                                                            const Installation& installation) {
  tessora::LauncherGame::Fields game;
  game.id = QStringLiteral("game-42");
  game.title = QStringLiteral("Sky Islands");
  game.version = QStringLiteral("1.4.0");
  tessora::LauncherGameServer::Fields server;
  server.id = QStringLiteral("srv-7");
  server.host = QStringLiteral(" 10.0.0.5 ");
  server.port = 25565;
  tessora::LauncherGameVersion::Fields version;
  version.id = QStringLiteral(" v-3 ");
  version.version = QStringLiteral(" 2.0 beta ");
  tessora::LauncherSettings::Fields settings;
  settings.maxMemoryMb = 1024;
  settings.languageCode = QStringLiteral("uk");
  tessora::LauncherUser::Fields user;
  user.login = QStringLiteral("player.one");
  user.userId = QStringLiteral("u-77");
  user.displayName = QStringLiteral("Player One");
  user.accessToken = kToken;
  return launcher.launchJar(tessora::LauncherGame(game), tessora::GameWindowSize{1280, 720}, installation.jarPath,
                            QStringLiteral(TESSORA_TEST_JAVA),
                            QStringLiteral("  ") + installation.root.filePath(QStringLiteral("screenshots")) + u' ',
                            tessora::LauncherGameServer(server), tessora::LauncherSettings(settings),
                            tessora::LauncherUser(user), tessora::LauncherGameVersion(version));
}

// Starts the game and lets the two-second window pass: the launch returns the running game.
std::shared_ptr<GameProcess> launchRunning(const Installation& installation, ManualClock& clock,
                                           const GameLaunchInputs& inputs) {
  GameClientLauncher launcher = installation.launcher(clock);
  auto launch = launcher.launchJar(inputs);
  clock.advance(GameClientLauncher::kImmediateExitWindow);
  return tessora::test::runTask(std::move(launch));
}

}  // namespace

Q_DECLARE_METATYPE(tessora::GameLaunchInputs)

class GameClientLauncherTest : public QObject {
  Q_OBJECT

 private slots:
  void gameLanguageCode_data();
  void gameLanguageCode();
  void gameArguments_data();
  void gameArguments();
  void gameEnvironment_data();
  void gameEnvironment();
  void redaction_data();
  void redaction();
  void startsTheGameAsDescribed();
  void immediateExitIsAFailedStart_data();
  void immediateExitIsAFailedStart();
  void refusedLaunches_data();
  void refusedLaunches();
  void authFileNeverReusesWhatIsAtItsName_data();
  void authFileNeverReusesWhatIsAtItsName();
  void staleAuthFilesAreRemoved();
  void gameOutlivesItsTracker();
  void diagnosisFollowsTheGamesLastLines();
};

void GameClientLauncherTest::gameLanguageCode_data() {
  QTest::addColumn<QString>("code");
  QTest::addColumn<QString>("locale");
  QTest::newRow("pt-BR") << "pt-BR" << "pt_BR";
  QTest::newRow("pt") << "pt" << "pt_BR";
  QTest::newRow("en") << "en" << "en_US";
  QTest::newRow("unknown") << "xx" << "en_US";
  QTest::newRow("empty") << "" << "en_US";
  QTest::newRow("upper case with blanks") << "  UK " << "uk_UA";
  QTest::newRow("ua") << "ua" << "uk_UA";
  QTest::newRow("cz") << "cz" << "cs_CZ";
  QTest::newRow("region with underscore") << "kk_KZ" << "kk_KZ";
  QTest::newRow("ru-RU") << "ru-RU" << "ru_RU";
}

void GameClientLauncherTest::gameLanguageCode() {
  QFETCH(QString, code);
  QFETCH(QString, locale);
  QCOMPARE(GameClientLauncher::gameLanguageCode(code), locale);
}

void GameClientLauncherTest::gameArguments_data() {
  QTest::addColumn<GameLaunchInputs>("inputs");
  QTest::addColumn<bool>("macOS");
  QTest::addColumn<QStringList>("expected");

  GameLaunchInputs base;
  base.gameId = QStringLiteral("g1");
  base.gameTitle = QStringLiteral("Title");
  base.jarPath = QStringLiteral("/c/client.jar");
  base.maxMemoryMb = 1024;
  base.login = QStringLiteral("me");
  base.userId = QStringLiteral("u1");
  const QStringList head{"-Xmx1024M", "-Dtessora.gameDir=/c/game", "-Dtessora.language=en_US"};
  const QStringList middle{"-jar",   "/c/client.jar", "--version",        "Tessora", "--language",
                           "en_US",  "--username",    "me",               "--uuid",  "u1",
                           "--tessoraAuthFile",       "/tmp/auth.json",   "--userProperties",
                           "{}",     "--tessoraGameId", "g1",             "--tessoraGameTitle", "Title"};

  QTest::newRow("nothing optional") << base << false << head + middle;
  QTest::newRow("macOS starts on the first thread")
      << base << true << QStringList{"-XstartOnFirstThread"} + head + middle;

  GameLaunchInputs blank = base;
  blank.screenshotsDirectory = QStringLiteral("  ");
  blank.version = GameLaunchInputs::Version{QStringLiteral("  "), QString()};
  blank.gameVersion = QStringLiteral(" 1.2 ");
  blank.server = GameLaunchInputs::Server{QStringLiteral("s1"), QStringLiteral("  "), 0};
  QTest::newRow("blank values, server without host, port 0")
      << blank << false
      << head + middle +
             QStringList{"--tessoraGameVersionLabel", "1.2", "--tessoraServerId", "s1"};

  GameLaunchInputs full = base;
  full.screenshotsDirectory = QStringLiteral(" /shots ");
  full.version = GameLaunchInputs::Version{QStringLiteral(" v9 "), QStringLiteral(" 2.0 ")};
  full.gameVersion = QStringLiteral("1.2");
  full.server = GameLaunchInputs::Server{QStringLiteral("s1"), QStringLiteral(" h.example "), 7777};
  full.windowSize = tessora::GameWindowSize{854, 480};
  QTest::newRow("everything given")
      << full << false
      << head + QStringList{"-Dtessora.screenshotsDir=/shots"} + middle +
             QStringList{"--tessoraGameVersionId", "v9", "--tessoraGameVersionLabel", "2.0", "--tessoraServerId",
                         "s1", "--tessoraServerIp", "h.example", "--server", "h.example", "--tessoraServerPort",
                         "7777", "--port", "7777", "--width", "854", "--height", "480"};
}

void GameClientLauncherTest::gameArguments() {
  QFETCH(GameLaunchInputs, inputs);
  QFETCH(bool, macOS);
  QFETCH(QStringList, expected);
  QCOMPARE(GameClientLauncher::gameArguments(inputs, QStringLiteral("/c/game"), QStringLiteral("en_US"),
                                             QStringLiteral("/tmp/auth.json"), macOS),
           expected);
}

void GameClientLauncherTest::gameEnvironment_data() {
  QTest::addColumn<QStringList>("environment");
  QTest::addColumn<QStringList>("expected");
  const QString java = QStringLiteral("/opt/jre/bin/java");
  QTest::newRow("PATH")
      << QStringList{"A=1", "PATH=/usr/bin"} << QStringList{"A=1", "PATH=/opt/jre/bin:/usr/bin", "JAVA_HOME=/opt/jre"};
  QTest::newRow("first spelling of path wins")
      << QStringList{"path=/a", "PATH=/b"} << QStringList{"path=/opt/jre/bin:/a", "PATH=/b", "JAVA_HOME=/opt/jre"};
  QTest::newRow("no path variable")
      << QStringList{"A=1"} << QStringList{"A=1", "JAVA_HOME=/opt/jre", "PATH=/opt/jre/bin"};
  QTest::newRow("empty path, old JAVA_HOME replaced")
      << QStringList{"JAVA_HOME=/old", "Path="} << QStringList{"JAVA_HOME=/opt/jre", "Path=/opt/jre/bin"};
  QTest::newRow("value holding equals signs")
      << QStringList{"PATH=/x=y:/z"} << QStringList{"PATH=/opt/jre/bin:/x=y:/z", "JAVA_HOME=/opt/jre"};
}

void GameClientLauncherTest::gameEnvironment() {
  QFETCH(QStringList, environment);
  QFETCH(QStringList, expected);
  QCOMPARE(GameClientLauncher::gameEnvironment(environment, QStringLiteral("/opt/jre/bin/java")), expected);
}

void GameClientLauncherTest::redaction_data() {
  QTest::addColumn<QString>("line");
  QTest::addColumn<QString>("expected");
  QTest::newRow("session id") << "Session ID is: abc.def-123 more" << "Session ID is: [REDACTED]";
  QTest::newRow("session id without colon") << "[main] session id is XYZ" << "[main] session id is [REDACTED]";
  QTest::newRow("quoted json member")
      << R"({"user":"me", "accessToken" : "abc.def", "x":1})" << R"({"user":"me", "accessToken" : "[REDACTED]", "x":1})";
  QTest::newRow("quoted token member") << R"({"TOKEN":"v1"})" << R"({"TOKEN":"[REDACTED]"})";
  QTest::newRow("switch with equals sign") << "args: --accessToken=zzz, next" << "args: --accessToken=[REDACTED], next";
  QTest::newRow("word token then value") << "using token qwerty}" << "using token [REDACTED]}";
  QTest::newRow("tessoraToken with colon") << "tessoraToken: a.b.c" << "tessoraToken: [REDACTED]";
  QTest::newRow("bearer header carries the token literal")
      << "Authorization: Bearer " + kToken << "Authorization: Bearer [REDACTED]";
  QTest::newRow("token printed alone") << kToken << "[REDACTED]";
  QTest::newRow("token inside a url") << "GET /x?t=" + kToken + "&y=1" << "GET /x?t=[REDACTED]&y=1";
  QTest::newRow("unterminated json value")
      << R"({"accessToken":")" + kToken << R"({"accessToken":"[REDACTED])";
  QTest::newRow("token base64-encoded") << "cookie=dG9rLTlmOGU3ZDZjNWI0YQ;" << "cookie=[REDACTED];";
  QTest::newRow("token base64-encoded with padding") << "blob dG9rLTlmOGU3ZDZjNWI0YQ== end" << "blob [REDACTED] end";
  QTest::newRow("basic credential holding the token") << "Authorization: Basic bWU6dG9rLTlmOGU3ZDZjNWI0YQ==" << "Authorization: Basic [REDACTED]";
  QTest::newRow("auth file switch is kept") << "--tessoraAuthFile /tmp/a.json" << "--tessoraAuthFile /tmp/a.json";
  QTest::newRow("ordinary line") << "Loading world 3/5" << "Loading world 3/5";
}

void GameClientLauncherTest::redaction() {
  QFETCH(QString, line);
  QFETCH(QString, expected);
  QCOMPARE(tessora::GameOutputCapture::redactSensitiveOutput(line, kToken), expected);
}

void GameClientLauncherTest::startsTheGameAsDescribed() {
  Installation installation;
  const QString report = installation.path(QStringLiteral("report.txt"));
  const QString release = installation.path(QStringLiteral("release"));
  installation.set(QStringLiteral("FAKE_GAME_REPORT"), report);
  installation.set(QStringLiteral("FAKE_GAME_RELEASE_FILE"), release);
  installation.set(QStringLiteral("FAKE_GAME_STDOUT"), QStringLiteral("Game starting\nSession ID is: s-1"));
  installation.set(QStringLiteral("FAKE_GAME_LATE_OUTPUT"),
                   QStringLiteral("{\"accessToken\": \"%1\"}\nAuthorization: Bearer %1\n--accessToken=%1\ntoken %1\n"
                                  "Welcome, Gräfin")
                       .arg(kToken));
  installation.set(QStringLiteral("FAKE_GAME_EXIT_CODE"), QStringLiteral("0"));
  ManualClock clock;
  const QString authFile = installation.authFilePath(clock);
  const QString startedAt = tessora::isoUtcTimestamp(clock.now());

  GameClientLauncher launcher = installation.launcher(clock);
  auto launch = launchFromRecords(launcher, installation);
  clock.advance(GameClientLauncher::kImmediateExitWindow);
  std::shared_ptr<GameProcess> game = tessora::test::runTask(std::move(launch));
  QVERIFY(game);
  QVERIFY(!game->hasExited());
  QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(report), 30000);

  const QString installDir = installation.path(QStringLiteral("install/clients/tessora"));
  const QString javaPath = QStringLiteral(TESSORA_TEST_JAVA);
  const QString javaBin = QFileInfo(javaPath).absolutePath();
  const QString screenshots = installation.path(QStringLiteral("screenshots"));
  QStringList expected{
      "jvm=-Xmx1024M",
      "jvm=-Dtessora.gameDir=" + installDir + "/game",
      "jvm=-Dtessora.language=uk_UA",
      "jvm=-Dtessora.screenshotsDir=" + screenshots,
  };
  for (const QString& argument :
       QStringList{"--version", "Tessora", "--language", "uk_UA", "--username", "player.one", "--uuid", "u-77",
                   "--tessoraAuthFile", authFile, "--userProperties", "{}", "--tessoraGameId", "game-42",
                   "--tessoraGameTitle", "Sky Islands", "--tessoraGameVersionId", "v-3", "--tessoraGameVersionLabel",
                   "2.0 beta", "--tessoraServerId", "srv-7", "--tessoraServerIp", "10.0.0.5", "--server", "10.0.0.5",
                   "--tessoraServerPort", "25565", "--port", "25565", "--width", "1280", "--height", "720"}) {
    expected << "arg=" + argument;
  }
  expected << "cwd=" + installDir;
  const QStringList lines = readLines(report);
  QCOMPARE(lines.mid(0, expected.size()), expected);
  QStringList environment = lines.filter(QRegularExpression(QStringLiteral("^env\\.")));
  environment.sort();
  QCOMPARE(environment, (QStringList{"env.JAVA_HOME=" + QFileInfo(javaBin).absolutePath(),
                                     "env.Path=" + javaBin + ":/usr/local/bin:/usr/bin"}));
  QVERIFY2(lines.contains("auth.symlink=false"), qPrintable(lines.join(u'\n')));
  QVERIFY(lines.contains("auth.mode=rw-------"));
  QVERIFY(lines.contains(
      R"(auth.content={"schemaVersion":1,"username":"player.one","userId":"u-77","accessToken":")" + kToken + "\"}"));

  // The token file goes ten seconds after the start although the game still runs.
  QVERIFY(QFile::exists(authFile));
  clock.advance(GameClientLauncher::kAuthFileLifetime - GameClientLauncher::kImmediateExitWindow - 1ms);
  QVERIFY(QFile::exists(authFile));
  clock.advance(1ms);
  QVERIFY(!QFile::exists(authFile));
  QVERIFY(!game->hasExited());

  writeFile(release);
  QCOMPARE(awaitExit(game), 0);
  QTRY_VERIFY(game->outputEnded());

  const QString log = readText(installation.logPath());
  const QStringList logLines = readLines(installation.logPath());
  QCOMPARE(logLines.mid(0, 5), (QStringList{"Tessora game launch: " + startedAt, "Java: " + javaPath,
                                             "Client: " + installation.jarPath, "Game directory: " + installDir + "/game",
                                             "Language: uk_UA"}));
  for (const char* line : {"Game starting", "Session ID is: [REDACTED]", R"({"accessToken": "[REDACTED]"})",
                              "Authorization: Bearer [REDACTED]", "--accessToken=[REDACTED]", "token [REDACTED]",
                              "Welcome, Gräfin"}) {
    QVERIFY2(logLines.contains(QString::fromUtf8(line)), line);
  }
  QVERIFY(!log.contains(kToken));
  QVERIFY(!log.contains(QStringLiteral("s-1")));
}

void GameClientLauncherTest::immediateExitIsAFailedStart_data() {
  QTest::addColumn<QString>("standardOutput");
  QTest::addColumn<QString>("standardError");
  QTest::addColumn<int>("exitCode");
  QTest::addColumn<QString>("output");
  QTest::addColumn<QString>("logLine");

  QTest::newRow("quiet exit with code 0") << "" << "" << 0 << "" << "Language: uk_UA";
  QTest::newRow("error first, then output")
      << "  loading\nready  " << "Exception in thread main\n  at Game.main" << 3
      << "Exception in thread main\n  at Game.main\nloading\nready" << "  at Game.main";
  QTest::newRow("only output, token redacted")
      << "--accessToken=" + kToken + "\nbye" << "" << 1 << "--accessToken=[REDACTED]\nbye"
      << "--accessToken=[REDACTED]";
  QTest::newRow("long output is kept up to 4000 characters")
      << QString(5000, u'x') << QString(3000, u'e') + "\n" + QString(2000, u'f') << 2
      << QString(3000, u'e') + "\n" + QString(999, u'f') + "\n" + QString(4000, u'x') << QString(5000, u'x');
}

void GameClientLauncherTest::immediateExitIsAFailedStart() {
  QFETCH(QString, standardOutput);
  QFETCH(QString, standardError);
  QFETCH(int, exitCode);
  QFETCH(QString, output);
  QFETCH(QString, logLine);

  Installation installation;
  installation.set(QStringLiteral("FAKE_GAME_STDOUT"), standardOutput);
  installation.set(QStringLiteral("FAKE_GAME_STDERR"), standardError);
  installation.set(QStringLiteral("FAKE_GAME_EXIT_CODE"), QString::number(exitCode));
  ManualClock clock;
  GameClientLauncher launcher = installation.launcher(clock);

  // The clock never reaches two seconds: the game ending first is what decides.
  const auto error =
      tessora::test::expectThrow<GameProcessLaunchException>(launcher.launchJar(installation.inputs()));
  const QString logPath = installation.logPath();
  const QString expectedMessage =
      "Game process exited immediately with code " + QString::number(exitCode) + "." +
      (output.isEmpty() ? QString(" Log: " + logPath) : QString("\n" + output + "\nLog: " + logPath));
  QCOMPARE(error.message(), expectedMessage);
  QCOMPARE(error.exitCode(), std::optional<int>(exitCode));
  QCOMPARE(error.logPath(), std::optional<QString>(logPath));
  QCOMPARE(error.output(), output);

  QVERIFY2(QDir(installation.temporaryDirectory).isEmpty(), "the auth file is deleted when the game exits");
  QVERIFY(readLines(logPath).contains(logLine));
  QVERIFY(!readText(logPath).contains(kToken));
}

void GameClientLauncherTest::refusedLaunches_data() {
  QTest::addColumn<QString>("java");
  QTest::addColumn<QString>("jar");
  QTest::addColumn<QString>("message");
  QTest::addColumn<bool>("hasLog");
  QTest::newRow("java missing") << "missing/bin/java" << "jar" << "Java executable not found: %java" << false;
  QTest::newRow("jar missing") << "java" << "missing.jar" << "Client jar not found: %jar" << false;
  QTest::newRow("java not executable")
      << "noexec/bin/java" << "jar" << "Could not start Java 17 (%java): Permission denied" << true;
}

void GameClientLauncherTest::refusedLaunches() {
  QFETCH(QString, java);
  QFETCH(QString, jar);
  QFETCH(QString, message);
  QFETCH(bool, hasLog);

  Installation installation;
  QDir(installation.root.path()).mkpath(QStringLiteral("noexec/bin"));
  writeFile(installation.path(QStringLiteral("noexec/bin/java")), "#!/bin/sh\n");
  GameLaunchInputs inputs = installation.inputs();
  inputs.javaPath = java == "java" ? inputs.javaPath : installation.path(java);
  inputs.jarPath = jar == "jar" ? inputs.jarPath : installation.path(jar);
  ManualClock clock;
  GameClientLauncher launcher = installation.launcher(clock);

  const auto error = tessora::test::expectThrow<GameProcessLaunchException>(launcher.launchJar(inputs));
  QCOMPARE(error.message(), QString(message).replace("%java", inputs.javaPath).replace("%jar", inputs.jarPath));
  QVERIFY(!error.exitCode());
  QCOMPARE(error.output(), QString());
  QCOMPARE(error.logPath().has_value(), hasLog);
  if (hasLog) {
    QCOMPARE(readLines(*error.logPath()).last(), QStringLiteral("Process start failed: Permission denied"));
  }
  QVERIFY(QDir(installation.temporaryDirectory).isEmpty());
}

void GameClientLauncherTest::authFileNeverReusesWhatIsAtItsName_data() {
  QTest::addColumn<bool>("link");
  QTest::newRow("a planted link") << true;
  QTest::newRow("a planted file") << false;
}

void GameClientLauncherTest::authFileNeverReusesWhatIsAtItsName() {
  QFETCH(bool, link);
  Installation installation;
  ManualClock clock;
  const QString authFile = installation.authFilePath(clock);
  const QString victim = installation.path(QStringLiteral("victim.txt"));
  writeFile(victim, "keep me");
  if (link) {
    QVERIFY(QFile::link(victim, authFile));
  } else {
    writeFile(authFile, "someone else's");
  }
  GameClientLauncher launcher = installation.launcher(clock);

  const auto error = tessora::test::expectThrow<GameProcessLaunchException>(launcher.launchJar(installation.inputs()));
  QCOMPARE(error.message(),
           "Could not create the game auth file in " + installation.temporaryDirectory + ": File exists");
  QCOMPARE(error.logPath(), std::optional<QString>(installation.logPath()));
  QCOMPARE(readLines(installation.logPath()).last(), QStringLiteral("Auth file creation failed: File exists"));
  QCOMPARE(readText(victim), QStringLiteral("keep me"));
  QVERIFY(!readText(authFile).contains(kToken));
}

void GameClientLauncherTest::staleAuthFilesAreRemoved() {
  Installation installation;
  ManualClock clock;
  const QDateTime now = QDateTime::fromSecsSinceEpoch(
      std::chrono::duration_cast<std::chrono::seconds>(clock.now().time_since_epoch()).count());
  const QString tmp = installation.temporaryDirectory;
  struct Leftover {
    QString name;
    int ageSeconds;
    bool kept;
  };
  const QList<Leftover> leftovers{{"tessora-game-auth-1-1.json", 301, false},
                                  {"tessora-game-auth-2-2.json", 299, true},
                                  {"other-file.json", 3000, true}};
  for (const Leftover& leftover : leftovers) {
    QFile file(tmp + "/" + leftover.name);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QVERIFY(file.setFileTime(now.addSecs(-leftover.ageSeconds), QFileDevice::FileModificationTime));
  }
  GameClientLauncher launcher = installation.launcher(clock);
  tessora::test::expectThrow<GameProcessLaunchException>(launcher.launchJar(installation.inputs()));

  for (const Leftover& leftover : leftovers) {
    QVERIFY2(QFile::exists(tmp + "/" + leftover.name) == leftover.kept, qPrintable(leftover.name));
  }
}

void GameClientLauncherTest::gameOutlivesItsTracker() {
  Installation installation;
  const QString release = installation.path(QStringLiteral("release"));
  const QString done = installation.path(QStringLiteral("done"));
  installation.set(QStringLiteral("FAKE_GAME_RELEASE_FILE"), release);
  installation.set(QStringLiteral("FAKE_GAME_DONE_FILE"), done);
  installation.set(QStringLiteral("FAKE_GAME_LATE_OUTPUT"), QString(100000, u'z'));
  ManualClock clock;
  std::shared_ptr<GameProcess> game = launchRunning(installation, clock, installation.inputs());
  const qint64 pid = game->processId();

  game.reset();  // what the launcher's objects do when it quits
  QVERIFY(!processIsGone(pid));

  // The game carries on: it writes more output than a pipe holds, then ends by itself and is reaped.
  writeFile(release);
  QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(done), 30000);
  QTRY_VERIFY_WITH_TIMEOUT(processIsGone(pid), 30000);
}

void GameClientLauncherTest::diagnosisFollowsTheGamesLastLines() {
  Installation installation;
  const QString release = installation.path(QStringLiteral("release"));
  QStringList late;
  for (int i = 1; i <= 3000; ++i) {
    late << QStringLiteral("game line %1").arg(i);
  }
  installation.set(QStringLiteral("FAKE_GAME_RELEASE_FILE"), release);
  installation.set(QStringLiteral("FAKE_GAME_LATE_OUTPUT"), late.join(u'\n'));
  installation.set(QStringLiteral("FAKE_GAME_EXIT_CODE"), QStringLiteral("1"));
  ManualClock clock;
  std::shared_ptr<GameProcess> game = launchRunning(installation, clock, installation.inputs());
  int linesDelivered = 0;
  int linesAtExit = -1;
  connect(game.get(), &GameProcess::standardOutputLine, this, [&] { ++linesDelivered; });
  connect(game.get(), &GameProcess::standardErrorLine, this, [&] { ++linesDelivered; });
  connect(game.get(), &GameProcess::exited, this, [&] { linesAtExit = linesDelivered; });

  writeFile(release);
  QCOMPARE(awaitExit(game), 1);
  QCOMPARE(linesAtExit, 2 * late.size());
  tessora::GameClientFailureDiagnostics diagnostics(&clock);
  auto diagnosis = diagnostics.diagnose(QString(), 1, installation.logPath());
  clock.advance(150ms);
  QCOMPARE(tessora::test::runTask(std::move(diagnosis)).kind, tessora::GameClientFailureKind::unknown);

  const QStringList log = readLines(installation.logPath());
  const QStringList verdict{"", "--- Tessora launcher diagnosis ---", "Failure kind: unknown", "Exit code: 1"};
  QCOMPARE(log.mid(log.size() - verdict.size()), verdict);
  // Every line the game wrote before it ended comes before the verdict (from both streams).
  QStringList gameLines = log.filter(QRegularExpression("^game line \\d+$"));
  QStringList expectedLines = late + late;
  gameLines.sort();
  expectedLines.sort();
  QCOMPARE(gameLines, expectedLines);
}

QTEST_GUILESS_MAIN(GameClientLauncherTest)
#include "test_game_client_launcher.moc"
