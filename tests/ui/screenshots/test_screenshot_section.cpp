// The Screenshots section of the main screen: listed only while there are screenshots, back to Home
// when the last one goes, opened from a game's page filtered to that game, and listed again on the
// return to the foreground and after a game ends.

#include "state/screenshot_gallery_controller.h"
#include "support/screenshot_fixtures.h"
#include "ui/catalog/catalog_home_pages.h"
#include "ui/catalog/game_detail_page.h"
#include "ui/home/shell_test_support.h"
#include "ui/screenshots/game_screenshot_preview.h"
#include "ui/screenshots/screenshot_gallery_page.h"

#include <QFile>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest/QTest>

using namespace tessora;
using namespace tessora::test;

class ScreenshotSectionTest : public QObject {
  Q_OBJECT

 private:
  std::unique_ptr<ShellFixture> f_;
  std::unique_ptr<ScreenshotFolder> folder_;
  // Holds the release file that a waiting game watches.
  std::unique_ptr<QTemporaryDir> dir_;

  // Read through the current account each time, so it follows the account that start replaces.
  ScreenshotGalleryController& gallery() { return *f_->account().screenshots(); }
  // Writing this file ends a game started through waitingChildGame, as done in cleanup and when a
  // game ends.
  QString release() const { return dir_->filePath(QStringLiteral("release")); }

  // The account again, now with the screenshots folder; signed in, with the main screen.
  ui::HomeShell& start(int width = 1200, ui::HomePages pages = {}) {
    // The old account goes first; a new one is built from the same options plus the folder's
    // service as its screenshot source.
    f_->h.account.reset();
    Account::Options options = f_->h.options();
    options.screenshotSource = folder_->service();
    f_->h.account = std::make_unique<Account>(true, f_->h.platform, options);
    f_->signIn();
    ui::HomeShell& shell = f_->makeShell(width, std::move(pages));
    // The shell lists the folder when it starts.
    if (!QTest::qWaitFor([this] { return !gallery().isLoading(); })) throw std::runtime_error("the listing did not end");
    return shell;
  }

  // Listed means the navigation item exists and is not hidden.
  bool listed(const ui::HomeShell& shell) const {
    auto* item = shell.findChild<QWidget*>(QStringLiteral("home_nav_screenshots"));
    return item && !item->isHidden();
  }

 private slots:
  void init() {
    f_ = std::make_unique<ShellFixture>();
    folder_ = std::make_unique<ScreenshotFolder>();
    dir_ = std::make_unique<QTemporaryDir>();
  }
  void cleanup() {
    QFile file(release());
    if (file.open(QIODevice::WriteOnly)) file.write("x");  // lets a stand-in game end
    // The fixture goes before the folder and directory it may still use.
    f_.reset();
    folder_.reset();
    dir_.reset();
  }

  void withoutScreenshotsNothingLeadsToTheGallery() {
    ui::HomeShell& shell = start();
    QVERIFY(!gallery().hasScreenshots());
    QVERIFY(!listed(shell));
    // With no screenshots, neither the section nor a game's screenshots can be opened; the shell
    // stays on Home.
    shell.openSection(ui::HomeSection::screenshots);
    QCOMPARE(shell.section(), ui::HomeSection::home);
    shell.openGameScreenshots(QStringLiteral("sky"), QStringLiteral("Sky Islands"));
    QCOMPARE(shell.section(), ui::HomeSection::home);
  }

  void newScreenshotsAppearOnReturnToTheForeground() {
    ui::HomeShell& shell = start();
    folder_->add(QStringLiteral("shot.png"), 1, QStringLiteral("sky"), QStringLiteral("Sky Islands"));
    // Going inactive starts no listing; only the return to active lists the folder again.
    shell.setApplicationState(Qt::ApplicationInactive);
    QVERIFY(!gallery().isLoading());
    shell.setApplicationState(Qt::ApplicationActive);
    QTRY_VERIFY(listed(shell));

    shell.openSection(ui::HomeSection::screenshots);
    QCOMPARE(shell.section(), ui::HomeSection::screenshots);
    auto* page = qobject_cast<ui::ScreenshotGalleryPage*>(shell.currentPage());
    QVERIFY(page);
    // The added file carries the id sky, so its group is keyed by that id.
    QCOMPARE(page->shownGroupKeys(), QStringList{"id:sky"});
  }

  void theLastScreenshotGoneTakesTheShellHome() {
    const QString only = folder_->add(QStringLiteral("only.png"), 1);
    ui::HomeShell& shell = start();
    shell.openSection(ui::HomeSection::screenshots);
    QCOMPARE(shell.section(), ui::HomeSection::screenshots);
    QVERIFY(QFile::remove(only));
    // Becoming active again lists the folder. With its only file gone, the shell leaves the empty
    // section for Home.
    shell.setApplicationState(Qt::ApplicationActive);
    QTRY_COMPARE(shell.section(), ui::HomeSection::home);
    QVERIFY(!listed(shell));
  }

  void aGamePageOpensTheGalleryOnItsGame() {
    folder_->add(QStringLiteral("sky.png"), 1, QStringLiteral("sky"), QStringLiteral("Sky Islands"));
    folder_->add(QStringLiteral("title-only.png"), 2, {}, QStringLiteral("Sky Islands"));
    folder_->add(QStringLiteral("other.png"), 3, QStringLiteral("race"), QStringLiteral("Kart Race"));
    // The catalogue reply makes the sky game known, so its page can open.
    f_->h.server.reply("GET", "/games/games",
                       ServerReply::json(R"({"type":"success","games":[{"id":"sky","name":"Sky Islands"}]})"));
    ui::HomeShell& shell = start(1200, ui::catalogHomePages());
    QCOMPARE(f_->h.catalog().gameWithId(QStringLiteral("sky"))->title(), QStringLiteral("Sky Islands"));
    shell.openGame(QStringLiteral("sky"));
    auto* gamePage = qobject_cast<ui::GameDetailPage*>(shell.currentPage());
    QVERIFY(gamePage);
    ui::GameScreenshotPreview* preview = gamePage->localScreenshots();
    QVERIFY(preview);
    QCOMPARE(preview->screenshots().size(), 2);  // by id, and by title where there is no id

    preview->findChild<QPushButton*>(QStringLiteral("game_open_screenshot_gallery"))->click();
    QCOMPARE(shell.section(), ui::HomeSection::screenshots);
    // Moving to the gallery leaves the game page, so no game stays open.
    QVERIFY(!shell.openedGameId());
    auto* page = qobject_cast<ui::ScreenshotGalleryPage*>(shell.currentPage());
    QVERIFY(page);
    QCOMPARE(page->shownGroupKeys(), QStringList{"id:sky"});

    // Opened from the navigation, the gallery shows every game again.
    shell.openSection(ui::HomeSection::home);
    shell.openSection(ui::HomeSection::screenshots);
    // The same page now shows every group; title-only.png stays inside id:sky.
    QCOMPARE(page->shownGroupKeys(), (QStringList{"id:race", "id:sky"}));
  }

  void aGameThatEndsLeavesItsScreenshotsInTheGallery() {
    const QString file = release();
    // Launching starts a game that runs until the release file is written.
    f_->h.platform.startGame = [file](GameLaunchInputs) { return waitingChildGame(file); };
    f_->h.server.reply("POST", "/games/launcher/games/connect",
                       ServerReply::json(R"({"code":"success","connectable":true,"serverId":"srv-7","ip":"10.0.0.5","port":25565})"));
    ui::HomeShell& shell = start();
    runTask(f_->h.launch().launchGame(skyIslandsGame()));
    QVERIFY(f_->h.launch().runningGame());

    folder_->add(QStringLiteral("in-game.png"), 1, QStringLiteral("sky"), QStringLiteral("Sky Islands"));
    QVERIFY(!gallery().hasScreenshots());  // nothing lists the folder while the game runs
    // Writing the release file ends the game, and the listing that follows finds the new file.
    QFile(file).open(QIODevice::WriteOnly);
    QTRY_VERIFY(!f_->h.launch().runningGame());
    QTRY_VERIFY(gallery().hasScreenshots());
    QTRY_VERIFY(listed(shell));
  }
};

QTEST_MAIN(ScreenshotSectionTest)
#include "test_screenshot_section.moc"
