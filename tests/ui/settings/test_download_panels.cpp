// The floating download and running-game panels and the "Launcher files" block, drawn from the
// session's downloads and running game.

#include "services/desktop/game_process.h"
#include "state/game_launch_rules.h"
#include "ui/catalog/catalog_home_pages.h"
#include "ui/catalog/catalog_page.h"
#include "ui/catalog/game_grid_view.h"
#include "ui/catalog/games_page.h"
#include "ui/home/floating_notice.h"
#include "ui/home/home_navigation.h"
#include "ui/home/shell_test_support.h"
#include "ui/settings/download_panels.h"
#include "ui/settings/downloads_settings_block.h"
#include "ui/ui_test_helpers.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>

using namespace tessora;
using tessora::test::byKey;
using tessora::test::press;
using tessora::test::runTask;
using tessora::test::ServerReply;
using tessora::test::ShellFixture;
using tessora::ui::DownloadOverlayHost;
using tessora::ui::DownloadsSettingsBlock;
using tessora::test::skyIslandsGame;
using tessora::test::waitingChildGame;

namespace {

// Builds a record: the Java runtime gets a readable title and version, and any other id is its own
// title with no version. Fixed speed and remaining labels let the panel text be checked.
DownloadTask record(const QString& id, DownloadStatus status, double progress = 0.25) {
  DownloadTask task;
  task.id = id;
  task.title = id == download_ids::javaRuntime ? QStringLiteral("Java 17") : id;
  task.version = id == download_ids::javaRuntime ? QStringLiteral("17.0.9") : QString();
  task.status = status;
  task.progress = progress;
  task.speedLabel = QStringLiteral("4.2 MB/s");
  task.remainingLabel = QStringLiteral("42s");
  return task;
}

using Records = QList<DownloadTask>;

// A preparation that reports `task` and ends.
std::function<QCoro::Task<std::optional<QString>>(PlatformBootstrap::TaskCallback)> reporting(DownloadTask task) {
  // Reports the record once through the callback and ends with an empty optional.
  return [task](PlatformBootstrap::TaskCallback onTask) -> QCoro::Task<std::optional<QString>> {
    onTask(task);
    co_return std::nullopt;
  };
}



}  // namespace

// Registered so QTest data columns can carry a list of records.
Q_DECLARE_METATYPE(Records)

class DownloadPanelsTest : public QObject {
  Q_OBJECT

 private:
  std::unique_ptr<ShellFixture> f_;
  std::unique_ptr<QTemporaryDir> dir_;

  // Signed in with these records in the session's downloads (Java, the client, the launcher update).
  void signInWith(const DownloadTask& java, const std::optional<DownloadTask>& client = std::nullopt,
                  const std::optional<DownloadTask>& update = std::nullopt) {
    // Java is always reported; the client and the launcher update are reported only when given.
    f_->h.platform.javaRun = reporting(java);
    if (client) f_->h.platform.clientRun = reporting(*client);
    if (update) {
      const DownloadTask task = *update;
      // The update check reports its record and returns; it never uses the announcement callback.
      f_->h.platform.updateCheck = [task](PlatformBootstrap::TaskCallback onTask,
                                          PlatformBootstrap::UpdateAnnouncementCallback) -> QCoro::Task<void> {
        onTask(task);
        co_return;
      };
    }
    // Sign-in runs the preparations set above, which put their records into the session's
    // downloads.
    f_->signIn();
  }

  QString release() const { return dir_->filePath(QStringLiteral("release")); }

 private slots:
  void init() {
    f_ = std::make_unique<ShellFixture>();
    dir_ = std::make_unique<QTemporaryDir>();
  }
  void cleanup() {
    QFile file(release());
    if (file.open(QIODevice::WriteOnly)) file.write("x");  // lets a stand-in game end
    f_.reset();
    dir_.reset();
  }

  void featuredDownload_data() {
    QTest::addColumn<Records>("downloads");
    QTest::addColumn<QString>("featured");  // empty: none
    const auto java = [](DownloadStatus s) { return record(download_ids::javaRuntime, s); };
    const auto client = [](DownloadStatus s) { return record(download_ids::gameClient, s); };
    const auto update = [](DownloadStatus s) { return record(download_ids::launcherUpdate, s); };
    // The launcher update is featured only when nothing else downloads; among the others, the
    // first one downloading in list order wins. Failed, verifying and queued never count.
    QTest::newRow("Java and the launcher update download")
        << Records{update(DownloadStatus::downloading), java(DownloadStatus::downloading)} << download_ids::javaRuntime;
    QTest::newRow("only the launcher update downloads")
        << Records{java(DownloadStatus::complete), update(DownloadStatus::downloading)} << download_ids::launcherUpdate;
    QTest::newRow("the first downloading in list order")
        << Records{client(DownloadStatus::downloading), java(DownloadStatus::downloading)} << download_ids::gameClient;
    QTest::newRow("a failed client is not featured")
        << Records{client(DownloadStatus::failed), java(DownloadStatus::verifying)} << QString();
    QTest::newRow("queued is not downloading") << Records{java(DownloadStatus::queued)} << QString();
    QTest::newRow("nothing") << Records{} << QString();
  }
  void featuredDownload() {
    QFETCH(Records, downloads);
    QFETCH(QString, featured);
    // None when no record qualifies, compared here as an empty id.
    const std::optional<DownloadTask> task = ui::primaryDownloadTask(downloads);
    QCOMPARE(task ? task->id : QString(), featured);
  }

  void percentText_data() {
    QTest::addColumn<double>("progress");
    QTest::addColumn<QString>("text");
    // Rounded to the nearest percent (0.256 gives 26%). Values outside 0..1 are clamped, and NaN
    // shows as 0%.
    QTest::newRow("rounded") << 0.256 << "26%";
    QTest::newRow("below 0") << -0.5 << "0%";
    QTest::newRow("above 1") << 1.7 << "100%";
    QTest::newRow("not a number") << std::nan("") << "0%";
  }
  void percentText() {
    QFETCH(double, progress);
    QFETCH(QString, text);
    QCOMPARE(ui::progressPercentText(progress), text);
  }

  void downloadPanelShowsTheFeaturedRecord_data() {
    QTest::addColumn<bool>("javaDownloads");
    QTest::newRow("Java downloads, cancel allowed") << true;
    QTest::newRow("only the launcher update, no cancel") << false;
  }
  void downloadPanelShowsTheFeaturedRecord() {
    QFETCH(bool, javaDownloads);
    // Java is either downloading at 0.256 or complete; the update downloads at the default 0.25.
    signInWith(record(download_ids::javaRuntime, javaDownloads ? DownloadStatus::downloading : DownloadStatus::complete, 0.256),
               std::nullopt, record(download_ids::launcherUpdate, DownloadStatus::downloading));
    ui::HomeShell& shell = f_->makeShell(1200);
    auto* panel = byKey(&shell, "download_panel");
    QVERIFY(panel->isVisible());
    QVERIFY(!byKey(&shell, "running_game_panel")->isVisible());
    const AppStrings s = f_->strings();
    QCOMPARE(byKey<QLabel>(panel, "download_panel_title")->text(), s.downloadSheetTitle());
    QCOMPARE(byKey<QLabel>(panel, "download_panel_item")->text(),
             s.downloadSheetItem() + ": " + (javaDownloads ? "Java 17" : download_ids::launcherUpdate));
    QCOMPARE(byKey<QLabel>(panel, "download_panel_percent")->text(), javaDownloads ? QString("26%") : QString("25%"));
    QCOMPARE(byKey<QLabel>(panel, "download_panel_version")->text(),
             s.downloadSheetVersion() + ": " + (javaDownloads ? "17.0.9" : "-"));
    QCOMPARE(byKey<QLabel>(panel, "download_panel_status")->text(), s.downloadSheetStatus() + ": " + s.downloadStatus(1));
    QCOMPARE(byKey<QLabel>(panel, "download_panel_speed")->text(), s.downloadSheetSpeed() + ": 4.2 MB/s");
    QCOMPARE(byKey<QLabel>(panel, "download_panel_remaining")->text(), s.downloadSheetRemaining() + ": 42s");
    auto* cancel = byKey<QPushButton>(panel, "download_panel_cancel");
    // Cancel appears only when the featured record is Java, never for the launcher update.
    QCOMPARE(cancel->isVisible(), javaDownloads);

    if (javaDownloads) {
      f_->h.platform.calls.clear();
      cancel->click();
      // The cancel button goes through the platform's cancelRuntimeDownload.
      QVERIFY(f_->h.platform.calls.contains("cancelRuntimeDownload"));
    }
  }

  void panelsKeepClearOfTheEdgesAndTheMenu_data() {
    QTest::addColumn<int>("width");
    // Side is the least gap from each edge, and bottom is the exact gap below the panels; the
    // narrow layout keeps them above its bottom menu.
    QTest::addColumn<int>("side");
    QTest::addColumn<int>("bottom");
    QTest::newRow("wide") << 1200 << 28 << 18;
    QTest::newRow("narrow, above the bottom menu") << 700 << 16 << 74;
  }
  void panelsKeepClearOfTheEdgesAndTheMenu() {
    QFETCH(int, width);
    QFETCH(int, side);
    QFETCH(int, bottom);
    signInWith(record(download_ids::javaRuntime, DownloadStatus::downloading));
    ui::HomeShell& shell = f_->makeShell(width);
    DownloadOverlayHost* host = shell.overlayHost();
    const QRect panels = host->panelsGeometry();
    QVERIFY(!panels.isEmpty());
    // In the wide layout the sidebar's width is added to the left limit.
    const int left = shell.isWideLayout() ? ui::HomeSidebar::kWidth : 0;
    QVERIFY2(panels.left() >= left + side, qPrintable(QString::number(panels.left())));
    QVERIFY(panels.right() <= host->width() - side);
    // QRect::bottom() is the last row inside the rectangle, so one is added before measuring the
    // gap to the host's bottom edge.
    QCOMPARE(host->height() - (panels.bottom() + 1), bottom);
  }

  void runningGamePanelOpensTheGamePage() {
    const QString file = release();
    // The launched game runs until the release file is written.
    f_->h.platform.startGame = [file](GameLaunchInputs) { return waitingChildGame(file); };
    f_->h.server.reply("POST", "/games/launcher/games/connect",
                       ServerReply::json(R"({"code":"success","connectable":true,"serverId":"srv-7","ip":"10.0.0.5","port":25565})"));
    f_->signIn();
    ui::HomeShell& shell = f_->makeShell(1200);
    QVERIFY(!byKey(&shell, "running_game_panel")->isVisible());

    runTask(f_->h.launch().launchGame(skyIslandsGame()));
    // After launching a process id is known, and the panel's action line carries it.
    QVERIFY(f_->h.launch().runningProcessId());
    auto* panel = byKey(&shell, "running_game_panel");
    QVERIFY(panel->isVisible());
    const AppStrings s = f_->strings();
    QCOMPARE(byKey<QLabel>(panel, "running_game_title")->text(), s.runningGameBannerTitle("Sky Islands"));
    QCOMPARE(byKey<QLabel>(panel, "running_game_action")->text(),
             s.runningGameBannerAction() + " · PID " + QString::number(*f_->h.launch().runningProcessId()));

    // Clicking the panel opens the running game's page.
    QTest::mouseClick(panel, Qt::LeftButton);
    QCOMPARE(shell.openedGameId(), QString("sky"));

    // Writing the release file ends the game, and the panel hides once it has ended.
    QFile(file).open(QIODevice::WriteOnly);
    QTRY_VERIFY(!f_->h.launch().runningGame());
    QVERIFY(!panel->isVisible());
  }

  void withoutAnOpenGameActionNoRunningGamePanel() {
    const QString file = release();
    f_->h.platform.startGame = [file](GameLaunchInputs) { return waitingChildGame(file); };
    f_->h.server.reply("POST", "/games/launcher/games/connect",
                       ServerReply::json(R"({"code":"success","connectable":true,"serverId":"srv-7","ip":"10.0.0.5","port":25565})"));
    f_->signIn();
    // Made directly, with no way given to open a game's page, the host shows no running-game panel
    // even while a game runs, and its panels take no space.
    DownloadOverlayHost host(f_->h.downloads(), f_->h.settings(), &f_->h.launch(), new QWidget());
    host.resize(800, 600);
    host.show();
    runTask(f_->h.launch().launchGame(skyIslandsGame()));
    QVERIFY(f_->h.launch().runningGame());
    QVERIFY(!host.runningGamePanel()->isVisible());
    QVERIFY(host.panelsGeometry().isEmpty());
  }

  // --- Launcher files --------------------------------------------------------------------------

  void launcherFilesListsEveryRecord() {
    // A failed client with an error message, alongside Java and the update, both downloading.
    DownloadTask failed = record(download_ids::gameClient, DownloadStatus::failed);
    failed.errorMessage = QStringLiteral("Checksum mismatch");
    signInWith(record(download_ids::javaRuntime, DownloadStatus::downloading), failed,
               record(download_ids::launcherUpdate, DownloadStatus::downloading));
    DownloadsSettingsBlock block(f_->h.downloads(), f_->h.settings());
    ui::LauncherTheme::applyTo(&block);
    block.resize(700, 600);
    block.show();
    const AppStrings s = f_->strings();
    QCOMPARE(byKey<QLabel>(&block, "downloads_settings_title")->text(), s.downloadsSettingsTitle());
    QCOMPARE(byKey<QPushButton>(&block, "downloads_reinstall_all")->text(), s.reinstallFiles());

    QWidget* client = byKey(&block, "download_card_" + download_ids::gameClient);
    QVERIFY(client);
    auto* status = byKey<QLabel>(client, "download_card_status");
    QCOMPARE(status->text(), s.downloadStatus(int(DownloadStatus::failed)));
    // The failed status is drawn in the error colour.
    QCOMPARE(status->palette().color(QPalette::WindowText), QColor(ui::palette::kError));
    QCOMPARE(byKey<QLabel>(client, "download_card_error")->text(), QString("Checksum mismatch"));
    // A failed record has no cancel button.
    QVERIFY(!byKey(client, "download_card_cancel"));

    // Cancel only for Java and the client while queued or downloading; never for the update.
    QWidget* java = byKey(&block, "download_card_" + download_ids::javaRuntime);
    QVERIFY(byKey(java, "download_card_cancel"));
    QVERIFY(!byKey(java, "download_card_error"));
    // The launcher update never has a cancel button, even while downloading.
    QVERIFY(!byKey(byKey(&block, "download_card_" + download_ids::launcherUpdate), "download_card_cancel"));
    f_->h.platform.calls.clear();
    press(java, "download_card_cancel");
    QVERIFY(f_->h.platform.calls.contains("cancelRuntimeDownload"));
  }

  void statusColours_data() {
    QTest::addColumn<int>("status");
    QTest::addColumn<QRgb>("colour");
    QTest::newRow("complete") << int(DownloadStatus::complete) << ui::palette::kSuccess;
    QTest::newRow("failed") << int(DownloadStatus::failed) << ui::palette::kError;
    QTest::newRow("cancelled") << int(DownloadStatus::cancelled) << QRgb(0x8D8C99);
    // Verifying and queued share the deep accent colour.
    QTest::newRow("verifying") << int(DownloadStatus::verifying) << ui::palette::kAccentDeep;
    QTest::newRow("queued") << int(DownloadStatus::queued) << ui::palette::kAccentDeep;
  }
  void statusColours() {
    QFETCH(int, status);
    QFETCH(QRgb, colour);
    QCOMPARE(ui::downloadStatusColor(DownloadStatus(status)), QColor(colour));
  }

  void noDownloadsIsReady() {
    f_->signIn();
    // Signing in with the fixture's default platform leaves the session with no downloads.
    QVERIFY(f_->h.downloads().downloads().isEmpty());
    DownloadsSettingsBlock block(f_->h.downloads(), f_->h.settings());
    block.show();
    // With no records the block shows only the ready text.
    QCOMPARE(byKey<QLabel>(&block, "downloads_ready_text")->text(), f_->strings().ready());
  }

  void reinstallButtonBesideTheTitleFrom620() {
    f_->signIn();
    DownloadsSettingsBlock block(f_->h.downloads(), f_->h.settings());
    block.show();
    // Shown first, then resized. The switch happens at 620: the button sits beside the title at
    // 620 but not at 619.
    block.resize(620, 400);
    QVERIFY(block.buttonBesideTitle());
    block.resize(619, 400);
    QVERIFY(!block.buttonBesideTitle());
  }

  // More bytes of a download reach the download views, which update in place; the catalogue, the
  // games page and a game's page are left alone.
  void aProgressTickReachesOnlyTheDownloadViews() {
    // Kept past sign-in so the test can report more progress after the preparation has ended.
    PlatformBootstrap::TaskCallback report;
    f_->h.platform.javaRun = [&report](PlatformBootstrap::TaskCallback onTask) -> QCoro::Task<std::optional<QString>> {
      report = onTask;
      co_return std::nullopt;
    };
    f_->signIn();
    QVERIFY(report);
    // The first tick comes before the shell exists, so the shell is built with the Java card
    // already present.
    report(record(download_ids::javaRuntime, DownloadStatus::downloading, 0.1));
    ui::HomeShell& shell = f_->makeShell(1200, ui::catalogHomePages());
    // Visiting each section builds its page, so the spies below have grids and game content to
    // watch.
    shell.openSection(ui::HomeSection::catalog);
    shell.openSection(ui::HomeSection::settings);
    shell.openSection(ui::HomeSection::home);
    shell.openGame(QStringLiteral("sky"));
    QCoreApplication::processEvents();

    auto* catalog = shell.findChild<ui::CatalogPage*>();
    auto* games = shell.findChild<ui::GamesPage*>();
    QVERIFY(catalog && games);
    // Counted model resets show whether a grid was rebuilt by the download ticks.
    QSignalSpy catalogResets(catalog->gamesGrid()->model(), &QAbstractItemModel::modelReset);
    QSignalSpy gamesResets(games->grid(ui::GamesPage::Section::popularGames)->model(), &QAbstractItemModel::modelReset);
    // A QPointer turns null if its widget is deleted, which shows whether a view was replaced
    // instead of updated.
    QPointer<QWidget> gameContent = shell.findChild<QWidget*>(QStringLiteral("game_page_content"));
    QVERIFY(gameContent);
    QPointer<QWidget> card = byKey(&shell, "download_card_" + download_ids::javaRuntime);
    QPointer<QWidget> cancel = byKey(card, "download_card_cancel");
    QVERIFY(card && cancel);

    // Four ticks raise progress from 0.2 to 0.5.
    for (int chunk = 2; chunk <= 5; ++chunk) {
      report(record(download_ids::javaRuntime, DownloadStatus::downloading, chunk / 10.0));
    }
    QCoreApplication::processEvents();

    // 0.5 shows as 500 on the card's bar and as 50% on the panel.
    QCOMPARE(byKey<QProgressBar>(card, "download_card_progress")->value(), 500);
    QCOMPARE(byKey<QLabel>(&shell, "download_panel_percent")->text(), QStringLiteral("50%"));
    QVERIFY(card && cancel);  // the same card and button, updated in place
    QCOMPARE(catalogResets.size(), 0);
    QCOMPARE(gamesResets.size(), 0);
    // The game page still holds the same content widget.
    QCOMPARE(shell.findChild<QWidget*>(QStringLiteral("game_page_content")), gameContent.data());

    // The cancel button takes the click in the middle of the download.
    f_->h.platform.calls.clear();
    press(card, "download_card_cancel");
    QVERIFY(f_->h.platform.calls.contains("cancelRuntimeDownload"));
  }

  void reinstallAllIsConfirmedOnTheMainScreen() {
    f_->signIn();
    ui::HomeShell& shell = f_->makeShell(1200);
    // The profile section is opened before pressing downloads_reinstall_all on the shell.
    press(&shell, "home_nav_profile");
    const QString clientFile = f_->h.account->dataStore().gameClientDirectory() + "/client.jar";
    QDir().mkpath(f_->h.account->dataStore().gameClientDirectory());
    // A client file is created so its removal by the reinstall can be seen.
    QFile(clientFile).open(QIODevice::WriteOnly);

    press(&shell, "downloads_reinstall_all");
    // The notice appears asynchronously, so it is waited for before its text is read.
    QTRY_VERIFY(shell.notice());
    QCOMPARE(shell.notice()->text(), f_->strings().reinstallStarted());
    QVERIFY(!QFile::exists(clientFile));
    QVERIFY(f_->h.platform.calls.contains("clearClientCache"));
  }
};

QTEST_MAIN(DownloadPanelsTest)
#include "test_download_panels.moc"
