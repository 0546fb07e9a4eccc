// The demo game client, installed from the sandbox's own manifests like the launcher installs it
// and started with the launcher's command line: it checks the auth file, joins the game server with
// the token, writes a screenshot with its side file, and fails the way real games fail.
#include "sandbox_harness.h"

#include <QProcessEnvironment>
#include <QTcpServer>
#include <QtEndian>
#include <QtTest/QtTest>

using namespace tessora::test;

namespace {
// Result of one client run. exitCode stays -1 when the process times out or does not end normally,
// so a comparison against any expected exit code, including 0, then fails.
struct Run {
  int exitCode = -1;
  QByteArray output;  // standard error, then standard output
};
}  // namespace

class SandboxGameClientTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() {
    if (!Sandbox::available()) QSKIP("built without tessora-sandbox");
    QVERIFY2(sandbox_.start(), "tessora-sandbox did not start");
    QVERIFY(install_.isValid());
    // An architecture name containing "arm", such as "arm64", picks the aarch64 runtime manifest;
    // every other name gets x64.
    const QString arch = QSysInfo::currentCpuArchitecture().contains(QLatin1String("arm")) ? QStringLiteral("aarch64")
                                                                                           : QStringLiteral("x64");
    QString failure = downloadManifestFiles(
        sandbox_, sandbox_.get(QStringLiteral("/launcher/v1/manifest/runtime/java17/linux/") + arch).json(), runtimeDir());
    QVERIFY2(failure.isEmpty(), qPrintable(failure));
    // The game manifest is fetched under whatever version the sandbox reports as current at that
    // moment, so the installed client follows that endpoint.
    const QString version = text(sandbox_.get(QStringLiteral("/launcher/v1/game/current")).json(), "current_version");
    failure = downloadManifestFiles(sandbox_, sandbox_.get(QStringLiteral("/launcher/v1/manifest/game/") + version).json(), clientDir());
    QVERIFY2(failure.isEmpty(), qPrintable(failure));
    // runClient later starts bin/java, so the owner-execute bit is added to each file in the
    // runtime's bin directory; if any permission change fails, the whole test case stops here.
    for (const QString& name : QDir(runtimeDir() + QStringLiteral("/bin")).entryList(QDir::Files)) {
      QFile file(runtimeDir() + QStringLiteral("/bin/") + name);
      QVERIFY(file.setPermissions(file.permissions() | QFileDevice::ExeOwner));
    }
    player_ = sandbox_.signIn(QStringLiteral("player"), kSeedPassword);
    QCOMPARE(text(player_, "type"), QStringLiteral("success"));
  }

  // Runs before the other test functions. It starts the sandbox, installs the Java runtime and the
  // current game client into install_ from the sandbox's own manifests, and signs in the seeded
  // player. That player's token is reused by every auth file and every game-detail request.
  void headlessPlayWritesAScreenshotWithItsSideFile() {
    const QString shots = install_.path() + QStringLiteral("/screenshots-play");
    const QString auth = authFile(QStringLiteral("play"), Json{{"schemaVersion", 1}, {"username", "player"}, {"userId", "1001"},
                                                              {"accessToken", player_["token"]}});
    // Plays survival against the sandbox's game server on its real port; the run must exit 0 and
    // print the join line naming game, server 1 and player.
    const Run run = runClient(QStringLiteral("survival"), auth, sandbox_.gamePort(), shots);
    QVERIFY2(run.exitCode == 0, run.output.constData());
    QVERIFY(run.output.contains("Joined Tessora Survival on server 1 as player"));
    // The access token from the auth file must not appear anywhere in the client's standard error
    // or standard output.
    QVERIFY(!run.output.contains(player_["token"].get<std::string>().c_str()));

    // The screenshots directory is new for this test, so exactly one PNG is expected in it.
    const QStringList pictures = QDir(shots).entryList({QStringLiteral("*.png")}, QDir::Files);
    QCOMPARE(pictures.size(), 1);
    QFile png(shots + QLatin1Char('/') + pictures[0]);
    QVERIFY(png.open(QIODevice::ReadOnly));
    // The first 24 bytes hold the 8-byte PNG signature, the first chunk's length and type, and the
    // IHDR width and height, stored big-endian at offsets 16 and 20. The picture must be the
    // 854x480 passed as --width and --height.
    const QByteArray head = png.read(24);
    QCOMPARE(head.left(8), QByteArray("\x89PNG\r\n\x1a\n", 8));
    QCOMPARE(head.mid(12, 4), QByteArray("IHDR"));
    QCOMPARE(qFromBigEndian<quint32>(head.constData() + 16), 854u);
    QCOMPARE(qFromBigEndian<quint32>(head.constData() + 20), 480u);

    // The side file sits next to the picture as "<picture>.png.meta.json". Its fields must equal
    // the game id and the title, version id and version label that runClient read from the game
    // detail, for survival "Tessora Survival", "survival-v1" and "1.20.4".
    QFile side(png.fileName() + QStringLiteral(".meta.json"));
    QVERIFY(side.open(QIODevice::ReadOnly));
    // Parsing with exceptions off turns a malformed side file into a discarded value that fails
    // the comparison instead of throwing out of the test.
    const Json meta = Json::parse(side.readAll().toStdString(), nullptr, false);
    QCOMPARE(meta, (Json{{"schemaVersion", 1}, {"gameId", "survival"}, {"gameTitle", "Tessora Survival"},
                         {"gameVersionId", "survival-v1"}, {"gameVersionLabel", "1.20.4"}}));
    // Hidden files are counted too, so a leftover dot-file from an unfinished write would push the
    // count above the picture and its side file.
    QCOMPARE(QDir(shots).entryList(QDir::Files | QDir::Hidden).size(), 2);  // no temporary files left
  }

  void crashTestGameRunsOutOfMemory() {
    const QString auth = authFile(QStringLiteral("crash"), Json{{"schemaVersion", 1}, {"username", "player"}, {"userId", "1001"},
                                                               {"accessToken", player_["token"]}});
    // The crash-test game must end with exit code 1 and print Java's heap-space error. The
    // screenshots directory is passed but not inspected here.
    const Run run = runClient(QStringLiteral("crash-test"), auth, sandbox_.gamePort(), install_.path() + QStringLiteral("/shots-crash"));
    QCOMPARE(run.exitCode, 1);
    QVERIFY2(run.output.contains("java.lang.OutOfMemoryError: Java heap space"), run.output.constData());
  }

  // Each row changes one thing from a working start: the auth file's permissions, its userId, its
  // token, or the server's port. Exit code 3 is expected when the client rejects the auth file
  // itself, and 1 when the server refuses or cannot be reached.
  void refusedStarts_data() {
    QTest::addColumn<QString>("authUserId");
    QTest::addColumn<bool>("forgedToken");
    QTest::addColumn<bool>("worldReadable");
    QTest::addColumn<bool>("serverUp");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QByteArray>("message");
    QTest::newRow("auth file readable by others") << "1001" << false << true << true << 3 << QByteArray("owner only");
    QTest::newRow("auth file of another player") << "1002" << false << false << true << 3 << QByteArray("another player");
    QTest::newRow("token the server refuses") << "1001" << true << false << true << 1 << QByteArray("refused the session");
    QTest::newRow("game server not reachable") << "1001" << false << false << false << 1
                                               << QByteArray("java.net.ConnectException: Connection refused");
  }
  void refusedStarts() {
    QFETCH(QString, authUserId);
    QFETCH(bool, forgedToken);
    QFETCH(bool, worldReadable);
    QFETCH(bool, serverUp);
    QFETCH(int, exitCode);
    QFETCH(QByteArray, message);
    // The data tag with spaces turned into hyphens gives each row its own auth file. For example,
    // "auth file of another player" becomes tessora-game-auth-auth-file-of-another-player.json.
    const QString auth = authFile(QString::fromLatin1(QTest::currentDataTag()).replace(QLatin1Char(' '), QLatin1Char('-')),
                                  Json{{"schemaVersion", 1}, {"username", "player"}, {"userId", authUserId.toStdString()},
                                       {"accessToken", forgedToken ? Json("forged-token") : player_["token"]}});
    // authFile leaves the file readable and writable by the owner only; adding ReadOther makes it
    // readable by others for the row that expects "owner only".
    if (worldReadable) {
      QVERIFY(QFile::setPermissions(auth, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadOther));
    }
    quint16 port = sandbox_.gamePort();
    if (!serverUp) {
      // closed exists only inside this block. It takes a free local port, and its destructor at
      // the closing brace stops listening, so the client is sent to a port that now refuses
      // connections.
      QTcpServer closed;  // a port nobody listens on any more
      QVERIFY(closed.listen(QHostAddress::LocalHost));
      port = closed.serverPort();
    }
    const Run run = runClient(QStringLiteral("survival"), auth, port, install_.path() + QStringLiteral("/shots-refused"));
    QCOMPARE(run.exitCode, exitCode);
    QVERIFY2(run.output.contains(message), run.output.constData());
    // No refused start may create the screenshots directory.
    QVERIFY(!QDir(install_.path() + QStringLiteral("/shots-refused")).exists());
  }

 private:
  QString runtimeDir() const { return install_.path() + QStringLiteral("/runtime"); }
  QString clientDir() const { return install_.path() + QStringLiteral("/client"); }

  // Writes content as compact JSON to tessora-game-auth-<name>.json in install_, restricts it to
  // owner read and write, and returns the path. If the file cannot be opened for writing, it
  // writes nothing and returns an empty string.
  QString authFile(const QString& name, const Json& content) {
    const QString path = install_.path() + QStringLiteral("/tessora-game-auth-") + name + QStringLiteral(".json");
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly)) return {};
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    file.write(QByteArray::fromStdString(content.dump()));
    return path;
  }

  // The launcher's command line for the game (no window size arguments beyond 854x480).
  Run runClient(const QString& gameId, const QString& authPath, quint16 port, const QString& screenshots) {
    // The game's title and main version id and label come from the games service's detail answer
    // for the player, so the client receives the same values the catalogue serves. The token is
    // percent-encoded because it goes into a query string.
    const Json detail = sandbox_.get(QStringLiteral("/games/games?gameId=") + gameId + QStringLiteral("&userId=1001&accessToken=") +
                                     percent(text(player_, "token")))
                            .json();
    const Json& game = detail["game"];
    const QString jar = clientDir() + QStringLiteral("/Tessora-client.jar");
    const QString portText = QString::number(port);
    // The server address and port are each passed twice, as the --tessora options and as --server
    // and --port, with the same values.
    QStringList arguments = {
        QStringLiteral("-Xmx1024M"), QStringLiteral("-Dtessora.gameDir=") + clientDir() + QStringLiteral("/game"),
        QStringLiteral("-Dtessora.language=en_US"), QStringLiteral("-Dtessora.screenshotsDir=") + screenshots,
        QStringLiteral("-Djava.awt.headless=true"), QStringLiteral("-jar"), jar, QStringLiteral("--version"),
        QStringLiteral("Tessora"), QStringLiteral("--language"), QStringLiteral("en_US"), QStringLiteral("--username"),
        QStringLiteral("player"), QStringLiteral("--uuid"), QStringLiteral("1001"), QStringLiteral("--tessoraAuthFile"), authPath,
        QStringLiteral("--userProperties"), QStringLiteral("{}"), QStringLiteral("--tessoraGameId"), gameId,
        QStringLiteral("--tessoraGameTitle"), text(game, "name"), QStringLiteral("--tessoraGameVersionId"),
        text(game["mainGameVersion"], "id"), QStringLiteral("--tessoraGameVersionLabel"), text(game["mainGameVersion"], "version"),
        QStringLiteral("--tessoraServerId"), QStringLiteral("1"), QStringLiteral("--tessoraServerIp"), QStringLiteral("127.0.0.1"),
        QStringLiteral("--server"), QStringLiteral("127.0.0.1"), QStringLiteral("--tessoraServerPort"), portText,
        QStringLiteral("--port"), portText, QStringLiteral("--width"), QStringLiteral("854"), QStringLiteral("--height"),
        QStringLiteral("480")};
    // The client inherits the test's environment minus DISPLAY and TESSORA_DEMO_CLIENT_MODE, with
    // TESSORA_DEMO_PLAY_SECONDS forced to 0, so settings on the machine running the tests cannot
    // change the run. With no DISPLAY and java.awt.headless set, there is no window to open.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QStringLiteral("DISPLAY"));
    environment.remove(QStringLiteral("TESSORA_DEMO_CLIENT_MODE"));
    environment.insert(QStringLiteral("TESSORA_DEMO_PLAY_SECONDS"), QStringLiteral("0"));
    QProcess process;
    process.setProcessEnvironment(environment);
    process.setWorkingDirectory(clientDir());
    process.start(runtimeDir() + QStringLiteral("/bin/java"), arguments);
    Run run;
    // A client still running after 45 seconds is killed and then waited for, so no process
    // outlives the test. Its output is replaced by a fixed message, and exitCode stays -1.
    if (!process.waitForFinished(45000)) {
      process.kill();
      process.waitForFinished();
      run.output = "the game did not end";
      return run;
    }
    // A crash or kill is reported as -1 instead of whatever exit code Qt returns for an abnormal
    // end.
    run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    run.output = process.readAllStandardError() + process.readAllStandardOutput();
    return run;
  }

  // These three members are shared by every test function. Each test uses its own auth file name
  // and screenshots directory, so runs do not see each other's files.
  Sandbox sandbox_;
  QTemporaryDir install_;
  Json player_;
};

QTEST_GUILESS_MAIN(SandboxGameClientTest)
#include "test_game_client.moc"
