// The session without screens against the real tessora-sandbox: a new player registers and is signed
// in, finds the games, and presses Play. The Java runtime and the game client come from the sandbox's
// launcher service and are verified, the games service allocates a server, the demo game client joins
// it with the player's token, plays for a moment and exits, and the session is idle again. A second
// Play reuses the installed files; the crash-test game ends in a diagnosed failure.
#include "../sandbox/sandbox_harness.h"

#include "services/desktop/desktop_platform_bootstrap.h"
#include "services/desktop/game_client_failure_diagnostics.h"
#include "services/desktop/game_client_launcher.h"
#include "services/desktop/game_process.h"
#include "state/account.h"
#include "state/catalog_controller.h"
#include "state/downloads_controller.h"
#include "state/launch_controller.h"
#include "state/notice_centre.h"
#include "state/settings_controller.h"
#include "state/user_session.h"
#include "support/fast_forward_clock.h"
#include "ui/catalog/network_image_loader.h"
#include "support/manual_clock.h"
#include "support/memory_credential_vault.h"
#include "support/scoped_environment.h"
#include "support/task_runner.h"

#include <QDateTime>
#include <QDirIterator>
#include <algorithm>
#include <QProcessEnvironment>
#include <QtTest/QTest>

using namespace std::chrono_literals;
using namespace tessora;
using tessora::test::runTask;

namespace {

QString fileText(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

QDateTime modified(const QString& path) { return QFileInfo(path).lastModified(); }

}  // namespace

class PlayWithSandboxTest : public QObject {
  Q_OBJECT

 private:
  test::Sandbox sandbox_;
  QTemporaryDir home_;
  test::ScopedEnvironment environment_;
  test::FastForwardClock sessionClock_;
  test::ManualClock launcherClock_;  // the launcher's two-second start window passes when the test says so
  std::unique_ptr<DesktopPlatformBootstrap> platform_;
  std::unique_ptr<Account> account_;

  std::optional<QString> noticeText(NoticeKind kind) const {
    const std::optional<Notice> notice = account_->notices().latest(kind);
    return notice ? std::optional<QString>(notice->text) : std::nullopt;
  }

  // The game record from the session's catalogue, as the games service lists it for the player.
  LauncherGame game(const QString& id) {
    for (const LauncherGame& listed : account_->session()->catalog().games()) {
      if (listed.id() == id) return listed;
    }
    qFatal("game %s is not in the session's catalogue", qPrintable(id));
  }

  QString jarPath() const { return account_->dataStore().gameClientDirectory() + QStringLiteral("/Tessora-client.jar"); }
  QString logPath() const { return GameClientLauncher::launchLogPathForJar(jarPath()); }

  // Play a game that joins its server and plays to the end.
  void playToTheEnd(const LauncherGame& game) {
    QFile::remove(logPath());
    auto launch = account_->session()->launch().launchGame(game);
    QVERIFY(account_->session()->launch().isLaunchingGame(game.id()));
    const QString joined = QStringLiteral("Joined ") + game.title() + QStringLiteral(" on server ");
    QTRY_VERIFY_WITH_TIMEOUT(fileText(logPath()).contains(joined), 240000);
    launcherClock_.advance(GameClientLauncher::kImmediateExitWindow);
    QCOMPARE(runTask(std::move(launch), 60s), std::nullopt);
    QCOMPARE(noticeText(NoticeKind::error), std::nullopt);
    QCOMPARE(noticeText(NoticeKind::success), account_->strings().gameLaunched());
    QVERIFY(account_->session()->launch().runningProcess());
    QCOMPARE(account_->session()->launch().runningGame()->id(), game.id());
    QCOMPARE(account_->session()->launch().launchingGameId(), std::nullopt);
    // The games service allocated a server of the sandbox's game server.
    QVERIFY(account_->session()->launch().runningServer());
    QCOMPARE(account_->session()->launch().runningServer()->host().value_or(QString()), QStringLiteral("127.0.0.1"));
    QCOMPARE(account_->session()->launch().runningServer()->port().value_or(0), qint64(sandbox_.gamePort()));

    QTRY_VERIFY_WITH_TIMEOUT(!account_->session()->launch().runningProcess(), 60000);
    runTask(sessionClock_.sleep(1ms));
    QCOMPARE(account_->session()->launch().gameFailureDetails(), std::nullopt);
    QCOMPARE(noticeText(NoticeKind::error), std::nullopt);
    QCOMPARE(account_->session()->launch().launchingGameId(), std::nullopt);
    const QString log = fileText(logPath());
    QVERIFY2(log.contains(QStringLiteral("Demo game finished.")), qPrintable(log));
    QVERIFY(!log.contains(account_->user()->accessToken()));
  }

 private slots:
  void initTestCase() {
    if (!test::Sandbox::available()) QSKIP("built without tessora-sandbox");
    QVERIFY2(sandbox_.start(), "tessora-sandbox did not start");
    QVERIFY(home_.isValid());
    environment_.set("HOME", home_.path().toUtf8());

    // The demo game runs without a window and plays for two seconds.
    QProcessEnvironment game = QProcessEnvironment::systemEnvironment();
    game.remove(QStringLiteral("DISPLAY"));
    game.remove(QStringLiteral("WAYLAND_DISPLAY"));
    game.remove(QStringLiteral("TESSORA_DEMO_CLIENT_MODE"));
    game.insert(QStringLiteral("HOME"), home_.path());
    game.insert(QStringLiteral("TESSORA_DEMO_PLAY_SECONDS"), QStringLiteral("2"));
    QDir().mkpath(home_.filePath(QStringLiteral("tmp")));
    auto launcher = std::make_shared<GameClientLauncher>(
        GameClientLauncher::Options{&launcherClock_, home_.filePath(QStringLiteral("tmp")), game.toStringList()});
    DesktopPlatformBootstrap::Options managers;
    managers.runtime.baseUrl = sandbox_.url(QStringLiteral("/launcher"));
    managers.client.baseUrl = sandbox_.url(QStringLiteral("/launcher"));
    managers.update.baseUrl = sandbox_.url(QStringLiteral("/launcher"));
    managers.installsLauncherUpdates = false;  // a test never replaces the program that runs it
    platform_ = std::make_unique<DesktopPlatformBootstrap>(launcher, RuntimePlatform::current(), managers);

    Account::Options options;
    options.authBaseUri = sandbox_.url(QStringLiteral("/auth"));
    options.launcherBaseUri = sandbox_.url(QStringLiteral("/launcher"));
    options.gamesBaseUri = sandbox_.url(QStringLiteral("/games"));
    options.vault = std::make_shared<test::MemoryCredentialVault>();
    options.clock = &sessionClock_;
    account_ = std::make_unique<Account>(true, *platform_, options);
  }

  void cleanupTestCase() {
    account_.reset();
    platform_.reset();
  }

  void registerSignInAndPlay() {
    runTask(account_->initializeLocalEnvironment());
    runTask(account_->restoreSavedCredentials(true));
    QVERIFY(!account_->user());

    runTask(account_->registerAccount(QStringLiteral("E2E.Player@Example.test"), QStringLiteral("e2e-secret-1"),
                                      QStringLiteral("e2eplayer")));
    QVERIFY2(account_->user(), qPrintable(noticeText(NoticeKind::error).value_or(QString())));
    QCOMPARE(account_->user()->login(), QStringLiteral("e2eplayer"));
    QCOMPARE(noticeText(NoticeKind::error), std::nullopt);

    // The catalogue is the sandbox's (the built-in demo catalogue has no crash-test game).
    QVERIFY(std::any_of(account_->session()->catalog().games().cbegin(), account_->session()->catalog().games().cend(),
                        [](const LauncherGame& listed) { return listed.id() == u"crash-test"; }));
    const LauncherGame survival = game(QStringLiteral("survival"));
    QCOMPARE(survival.title(), QStringLiteral("Tessora Survival"));
    // The category icons are AVIF pictures, and the picture loader decodes them.
    QVERIFY(!account_->session()->catalog().categories().isEmpty());
    const QString icon = account_->session()->catalog().categories().first().imageUrl().value_or(QString());
    QVERIFY2(icon.endsWith(QStringLiteral(".avif")), qPrintable(icon));
    const QImage picture = ui::NetworkImageLoader::decode(sandbox_.send("GET", QUrl(icon), {}).body, 64, 1 << 20);
    QCOMPARE(picture.width(), 64);
    playToTheEnd(survival);

    // Downloaded and verified from the sandbox.
    QStringList complete;
    for (const DownloadTask& task : account_->downloads().downloads()) {
      if (task.status == DownloadStatus::complete) complete << task.id;
    }
    complete.sort();
    QCOMPARE(complete, (QStringList{download_ids::gameClient, download_ids::javaRuntime}));
    QVERIFY(QFileInfo(jarPath()).isFile());
  }

  void playAgainReusesTheInstalledFiles() {
    const QString java = account_->dataStore().javaRuntimeDirectory(RuntimePlatform::current().arch) +
                         QStringLiteral("/bin/java");
    QVERIFY(QFileInfo(java).isExecutable());
    const QDateTime javaBefore = modified(java);
    const QDateTime jarBefore = modified(jarPath());

    playToTheEnd(game(QStringLiteral("survival")));
    QCOMPARE(modified(java), javaBefore);
    QCOMPARE(modified(jarPath()), jarBefore);
  }

  void crashTestGameIsDiagnosed() {
    const LauncherGame crash = game(QStringLiteral("crash-test"));
    QFile::remove(logPath());
    // The game dies while starting: the launch itself reports it, with the game's output.
    QCOMPARE(runTask(account_->session()->launch().launchGame(crash), 120s), std::nullopt);
    QVERIFY(!account_->session()->launch().runningProcess());
    QCOMPARE(account_->session()->launch().launchingGameId(), std::nullopt);
    QVERIFY(account_->session()->launch().gameFailureDetails());
    QCOMPARE(noticeText(NoticeKind::error), account_->session()->launch().gameFailureDetails());
    QCOMPARE(account_->session()->launch().gameFailureLogPath(), logPath());
    const QString expected = gameFailureReport(
        account_->strings(), GameClientFailureDiagnosis{GameClientFailureKind::outOfMemory, 1, logPath(), std::nullopt,
                                                        QStringLiteral("outofmemoryerror")});
    QCOMPARE(*account_->session()->launch().gameFailureDetails(), expected);
    QVERIFY(fileText(logPath()).contains(QStringLiteral("Failure kind: outOfMemory")));

    account_->notices().dismiss(account_->notices().latest(NoticeKind::error)->id);
    QCOMPARE(account_->session()->launch().gameFailureDetails(), std::nullopt);
  }

  // After registering, playing, a reinstall and signing out, neither the access token nor the password
  // is in any file the launcher, the game or the sandbox wrote (the saved session forgets the token at
  // sign-out; the password lives only in the vault), in any form a log might carry it.
  void secretsStayWhereTheyBelong() {
    const QString token = account_->user()->accessToken();
    QVERIFY(token.size() >= 16);
    const QByteArray password = "e2e-secret-1";
    // While signed in, the saved session holds the token.
    QVERIFY(fileText(account_->dataStore().rootDirectory() + QStringLiteral("/auth_session.json")).contains(token));

    runTask(account_->downloads().reinstallDownloadedFiles());
    QCOMPARE(noticeText(NoticeKind::success), account_->strings().reinstallStarted());
    runTask(account_->signOut());
    QVERIFY(!account_->user());
    for (const Notice& notice : account_->notices().pending()) QVERIFY(!notice.text.contains(token));

    const auto forms = [](const QByteArray& secret) {
      return QList<QByteArray>{secret, secret.toBase64(), secret.toBase64(QByteArray::Base64UrlEncoding),
                               secret.toPercentEncoding()};
    };
    QList<QByteArray> secrets = forms(token.toUtf8()) + forms(password);
    const QStringList roots{home_.path(), QFileInfo(sandbox_.dataDir()).path()};
    int scanned = 0;
    for (const QString& root : roots) {
      QDirIterator files(root, QDir::Files | QDir::Hidden | QDir::System | QDir::NoSymLinks,
                         QDirIterator::Subdirectories);
      while (files.hasNext()) {
        const QString path = files.next();
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) continue;
        const QByteArray content = file.readAll();
        ++scanned;
        for (const QByteArray& secret : std::as_const(secrets)) {
          QVERIFY2(!content.contains(secret), qPrintable(QStringLiteral("a secret is in ") + path));
        }
      }
    }
    QVERIFY(scanned > 10);
  }
};

QTEST_GUILESS_MAIN(PlayWithSandboxTest)
#include "test_play_with_sandbox.moc"
