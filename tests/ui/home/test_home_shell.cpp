// The main screen: the 900-pixel layout rule, navigation and back order, the pages it asks the
// factories for, the refresh timer and the foreground state, notices, the failure dialog and
// sign-out, over a signed-in session on the local stand-in services.

#include "services/desktop/game_client_launcher.h"
#include "ui/home/back_swipe.h"
#include "ui/home/floating_notice.h"
#include "ui/home/game_failure_dialog.h"
#include "ui/home/home_navigation.h"
#include "ui/home/page_header.h"
#include "ui/home/shell_test_support.h"
#include "ui/ui_test_helpers.h"
#include "ui/widgets/sheet_host.h"

#include <QDir>
#include <QLabel>
#include <QPlainTextEdit>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>

using namespace tessora;
using tessora::test::byKey;
using tessora::test::press;
using tessora::test::runTask;
using tessora::test::ServerReply;
using tessora::test::ShellFixture;
using tessora::test::tap;
using tessora::ui::HomeSection;
using tessora::ui::HomeShell;
using tessora::ui::NoticeKind;
using tessora::test::skyIslandsGame;

namespace {


// A page made by a factory: remembers what it was made for.
QWidget* madePage(const QString& name, QWidget* parent, QStringList* made) {
  // The page is parented to the widget the shell passes in, so it joins the shell's widget tree.
  // Its object name lets tests identify the current page, and `made` records each factory call in
  // order.
  auto* page = new QWidget(parent);
  page->setObjectName(name);
  *made << name;
  return page;
}

// Steps of a walk through the narrow layout.
enum class Step { openCatalog, openGame, back, systemBack };
using Steps = QList<Step>;

}  // namespace

// `QList<Step>` is used as a QTest data column, so `Step` must be a registered metatype.
Q_DECLARE_METATYPE(Step)
Q_DECLARE_METATYPE(HomeSection)

class HomeShellTest : public QObject {
  Q_OBJECT

 private:
  // Recreated in `init` and released in `cleanup`, so every test starts with a new session and
  // shell.
  std::unique_ptr<ShellFixture> f_;

  // Signs in before making the shell. With default pages, no section has a factory, so each one
  // shows its empty frame.
  HomeShell& signedInShell(int width, ui::HomePages pages = {}) {
    f_->signIn();
    return f_->makeShell(width, std::move(pages));
  }

 private slots:
  void init() { f_ = std::make_unique<ShellFixture>(); }
  void cleanup() { f_.reset(); }

  // --- Layout ------------------------------------------------------------------------------------

  void layoutFollowsTheWidth_data() {
    // 899 and 900 sit on either side of the line: 900 pixels and wider is wide.
    QTest::addColumn<int>("width");
    QTest::addColumn<bool>("wide");
    QTest::newRow("899: narrow") << 899 << false;
    QTest::newRow("900: wide") << 900 << true;
    QTest::newRow("1440: wide") << 1440 << true;
    QTest::newRow("600: narrow") << 600 << false;
  }
  void layoutFollowsTheWidth() {
    QFETCH(int, width);
    QFETCH(bool, wide);
    HomeShell& shell = signedInShell(width);
    // Wide shows only the sidebar; narrow shows only the header and the bottom menu. In the wide
    // layout the sidebar has the fixed `kWidth`.
    QCOMPARE(shell.isWideLayout(), wide);
    QCOMPARE(byKey(&shell, "home_sidebar")->isVisible(), wide);
    QCOMPARE(byKey(&shell, "home_header")->isVisible(), !wide);
    QCOMPARE(byKey(&shell, "home_bottom_menu")->isVisible(), !wide);
    if (wide) QCOMPARE(byKey(&shell, "home_sidebar")->width(), ui::HomeSidebar::kWidth);

    // Crossing the line while shown switches the layout.
    shell.resize(wide ? 899 : 900, 720);
    QCOMPARE(shell.isWideLayout(), !wide);
    QCOMPARE(byKey(&shell, "home_sidebar")->isVisible(), !wide);
    QCOMPARE(byKey(&shell, "home_bottom_menu")->isVisible(), wide);
  }

  void sidebarShowsThePlayerAndMarksTheSection() {
    HomeShell& shell = signedInShell(1200);
    // The name and the login are plain text, so markup in a user's name is shown literally instead
    // of being rendered. The login is prefixed with "@".
    QCOMPARE(byKey<QLabel>(&shell, "home_user_name")->text(), f_->h.account->user()->displayName());
    QCOMPARE(byKey<QLabel>(&shell, "home_user_login")->text(), QString("@neo"));
    QCOMPARE(byKey<QLabel>(&shell, "home_user_name")->textFormat(), Qt::PlainText);
    QCOMPARE(byKey<QLabel>(&shell, "home_user_login")->textFormat(), Qt::PlainText);
    // Sidebar group titles show the group's name in upper case.
    QCOMPARE(byKey<QLabel>(&shell, "home_nav_library_title")->text(), f_->strings().navLibrary().toUpper());
    auto* sidebar = byKey<ui::HomeSidebar>(&shell, "home_sidebar");
    QCOMPARE(sidebar->markedSection(), HomeSection::home);

    press(&shell, "home_nav_catalog");
    QCOMPARE(shell.section(), HomeSection::catalog);
    QCOMPARE(sidebar->markedSection(), HomeSection::catalog);
    // An open game page marks no section.
    shell.openGame(QStringLiteral("sky"));
    QCOMPARE(sidebar->markedSection(), std::nullopt);
  }

  // --- Navigation --------------------------------------------------------------------------------

  void backOrderInTheNarrowLayout_data() {
    QTest::addColumn<QList<Step>>("steps");
    QTest::addColumn<HomeSection>("section");
    QTest::addColumn<bool>("gameOpen");
    // `handled` keeps the result of the last system back and stays false when no system back runs.
    QTest::addColumn<bool>("systemBackHandled");  // of the last step, when it is a system back
    // Opening a game puts the section back on Home, as the last row shows. So a back from an open
    // game closes it and lands on Home, and a system back on Home is not handled and leaves the
    // screen to the window.
    QTest::newRow("back from a section goes home") << QList<Step>{Step::openCatalog, Step::back} << HomeSection::home
                                                   << false << false;
    QTest::newRow("back closes the game page first")
        << QList<Step>{Step::openCatalog, Step::openGame, Step::back} << HomeSection::home << false << false;
    QTest::newRow("system back on a section") << QList<Step>{Step::openCatalog, Step::systemBack} << HomeSection::home
                                              << false << true;
    QTest::newRow("system back on home leaves the screen") << QList<Step>{Step::systemBack} << HomeSection::home
                                                           << false << false;
    QTest::newRow("system back closes a game") << QList<Step>{Step::openGame, Step::systemBack} << HomeSection::home
                                               << false << true;
    QTest::newRow("a game opens over home") << QList<Step>{Step::openCatalog, Step::openGame} << HomeSection::home
                                            << true << false;
  }
  void backOrderInTheNarrowLayout() {
    QFETCH(QList<Step>, steps);
    QFETCH(HomeSection, section);
    QFETCH(bool, gameOpen);
    QFETCH(bool, systemBackHandled);
    HomeShell& shell = signedInShell(800);
    bool handled = false;
    // Replays the row's steps in order on one narrow shell, so each back acts on the state the
    // earlier steps left.
    for (Step step : steps) {
      switch (step) {
        case Step::openCatalog:
          tap(&shell, "home_menu_catalog");
          break;
        case Step::openGame:
          shell.openGame(QStringLiteral("sky"));
          break;
        case Step::back:
          shell.handleNestedBack();
          break;
        case Step::systemBack:
          handled = shell.handleSystemBack();
          break;
      }
    }
    QCOMPARE(shell.section(), section);
    QCOMPARE(shell.openedGameId().has_value(), gameOpen);
    QCOMPARE(handled, systemBackHandled);
  }

  // In the wide layout the system back is not handled, so the game stays open, and the swipe strip
  // stays hidden.
  void wideLayoutLeavesTheSystemBackToTheWindow() {
    HomeShell& shell = signedInShell(1200);
    shell.openGame(QStringLiteral("sky"));
    QVERIFY(!shell.handleSystemBack());
    QCOMPARE(shell.openedGameId(), QString("sky"));
    QVERIFY(!byKey(&shell, "home_back_swipe_strip")->isVisible());
  }

  void narrowHeaderNamesTheGameAndClosesIt() {
    // The games reply gives the header the game's title to show. Without it the header could not
    // name the game.
    h().server.reply("GET", "/games/games",
                     ServerReply::json(R"({"type":"success","games":[{"id":"sky","title":"Sky Islands"}]})"));
    HomeShell& shell = signedInShell(800);
    auto* header = byKey<ui::NarrowHeader>(&shell, "home_header");
    tap(&shell, "home_menu_catalog");
    QCOMPARE(header->title(), f_->strings().navCatalog());
    // On a section page the header shows the section's name and no back button.
    QVERIFY(byKey(&shell, "home_header_back")->isHidden());

    shell.openGame(QStringLiteral("sky"));
    QCOMPARE(header->title(), QString("Sky Islands"));
    QVERIFY(!byKey(&shell, "home_header_back")->isHidden());
    // The header's back closes the game. Because games open over Home, the title then becomes
    // Home.
    press(&shell, "home_header_back");
    QCOMPARE(shell.openedGameId(), std::nullopt);
    QCOMPARE(header->title(), f_->strings().navHome());
  }

  void backSwipeOnTheLeftEdge() {
    HomeShell& shell = signedInShell(800);
    // On Home there is nothing to go back to, so the swipe strip is hidden.
    QVERIFY(!byKey(&shell, "home_back_swipe_strip")->isVisible());  // nothing to go back to on Home
    tap(&shell, "home_menu_catalog");
    QWidget* strip = byKey(&shell, "home_back_swipe_strip");
    QVERIFY(strip->isVisible());
    QCOMPARE(strip->width(), ui::BackSwipeStrip::kWidth);

    // A drag from x 4 to x 70 covers 66 pixels to the right, past the 54-pixel distance the
    // gesture rows require, so the release goes back to Home.
    QTest::mousePress(strip, Qt::LeftButton, {}, QPoint(4, 200));
    QTest::mouseMove(strip, QPoint(30, 200));
    QTest::mouseMove(strip, QPoint(70, 200));
    QTest::mouseRelease(strip, Qt::LeftButton, {}, QPoint(70, 200));
    QCOMPARE(shell.section(), HomeSection::home);
  }

  void backSwipeGesture_data() {
    // Each point packs x and a time in ms into one `QPointF`, so timings are explicit and no real
    // clock is involved.
    QTest::addColumn<QList<QPointF>>("moves");  // (x, time in ms); the first is where the drag starts
    QTest::addColumn<qint64>("releaseAt");
    QTest::addColumn<bool>("goesBack");
    // The rows pin the rule. Slowly, 54 pixels goes back and 53 does not. 20 pixels in 20 ms goes
    // back when released at once, but not when held until 500 ms.
    QTest::newRow("54 slowly") << QList<QPointF>{{0, 0}, {30, 400}, {54, 800}} << qint64(900) << true;
    QTest::newRow("53 slowly") << QList<QPointF>{{0, 0}, {30, 400}, {53, 800}} << qint64(900) << false;
    QTest::newRow("short and fast") << QList<QPointF>{{0, 0}, {10, 10}, {20, 20}} << qint64(20) << true;
    QTest::newRow("short, fast, then held") << QList<QPointF>{{0, 0}, {10, 10}, {20, 20}} << qint64(500) << false;
    // The sum is kept between 0 and 140: going left first does not have to be made up.
    QTest::newRow("left first, then 54 right") << QList<QPointF>{{100, 0}, {40, 300}, {94, 700}} << qint64(800) << true;
    // ... and beyond 140 it stops counting, so coming back 90 leaves 50.
    QTest::newRow("200 right, 90 back") << QList<QPointF>{{0, 0}, {200, 500}, {110, 1000}} << qint64(1200) << false;
  }
  void backSwipeGesture() {
    QFETCH(QList<QPointF>, moves);
    QFETCH(qint64, releaseAt);
    QFETCH(bool, goesBack);
    // The tracker is driven directly, with no widgets: `begin`, then each `move`, then `end` at
    // the release time.
    ui::BackSwipeTracker tracker;
    tracker.begin(moves[0].x(), qint64(moves[0].y()));
    for (qsizetype i = 1; i < moves.size(); ++i) tracker.move(moves[i].x(), qint64(moves[i].y()));
    QCOMPARE(tracker.end(releaseAt), goesBack);
    // Every drag starts from nothing.
    tracker.begin(0, 2000);
    QCOMPARE(tracker.travel(), 0.0);
  }

  // --- Pages -------------------------------------------------------------------------------------

  void pagesComeFromTheFactoriesWhenFirstShown() {
    // `made` collects object names in the order the factories are called, which shows which pages
    // were built and when.
    QStringList made;
    QStringList closedFrom;
    ui::HomePages pages;
    pages.games = [&made](const ui::HomePageContext&, QWidget* parent) { return madePage("games", parent, &made); };
    pages.catalog = [&made](const ui::HomePageContext&, QWidget* parent) { return madePage("catalog", parent, &made); };
    // Keeps the context the shell passed to the game-page factory, so the test can call its
    // `openGame` and `closeGamePage` the way a page would.
    std::optional<ui::HomePageContext> gameContext;
    pages.gamePage = [&made, &gameContext](const ui::HomePageContext& context, const QString& id, QWidget* parent) {
      gameContext.emplace(context);
      return madePage("game:" + id, parent, &made);
    };
    HomeShell& shell = signedInShell(1200, pages);
    // Only Home's page is made at start; Catalog's is not built until it is first shown.
    QCOMPARE(made, QStringList{"games"});
    QCOMPARE(shell.currentPage()->objectName(), QString("games"));

    press(&shell, "home_nav_catalog");
    press(&shell, "home_nav_home");
    press(&shell, "home_nav_catalog");
    // Catalog is shown twice but appears once in `made`, so the first page is reused.
    QCOMPARE(made, (QStringList{"games", "catalog"}));  // each section's page is made once
    QCOMPARE(shell.currentPage()->objectName(), QString("catalog"));

    shell.openGame(QStringLiteral("sky"));
    QCOMPARE(shell.currentPage()->objectName(), QString("game:sky"));
    // The game page opens over Home, so the section reads Home while the page is `game:sky`.
    QCOMPARE(shell.section(), HomeSection::home);
    // The page's own close action returns to the section's page.
    QVERIFY(gameContext);
    // `openGame` from the context replaces the current game page with a page for the new id.
    gameContext->openGame(QStringLiteral("moon"));
    QCOMPARE(shell.currentPage()->objectName(), QString("game:moon"));
    // Closing leaves no game open and shows the Home section's `games` page again.
    gameContext->closeGamePage();
    QCOMPARE(shell.openedGameId(), std::nullopt);
    QCOMPARE(shell.currentPage()->objectName(), QString("games"));
  }

  void withoutAFactoryTheSectionShowsItsEmptyFrame() {
    HomeShell& shell = signedInShell(1200);
    // With no factory, the current page is an `EmptyPageFrame` titled with the section's name.
    auto* frame = qobject_cast<ui::EmptyPageFrame*>(shell.currentPage());
    QVERIFY(frame);
    QCOMPARE(frame->title(), f_->strings().navHome());
    press(&shell, "home_nav_catalog");
    frame = qobject_cast<ui::EmptyPageFrame*>(shell.currentPage());
    QVERIFY(frame);
    QCOMPARE(frame->title(), f_->strings().navCatalog());
    // The frame holds its title and nothing else.
    QCOMPARE(frame->findChildren<QLabel*>(QString(), Qt::FindDirectChildrenOnly).size(), 0);
    QVERIFY(!frame->findChild<QWidget*>("page_header_refresh"));  // and no refresh control

    // Switching the language to "uk" retitles the frame in place, without the frame being
    // replaced.
    runTask(f_->h.settings().updateLanguage(QStringLiteral("uk")));
    QCOMPARE(frame->title(), AppStrings(u"uk").navCatalog());
  }

  // --- Refresh -----------------------------------------------------------------------------------

  void refreshTimerFollowsTheForeground() {
    HomeShell& shell = signedInShell(1200);
    // While the application is active the timer runs every 20000 ms.
    QTimer* timer = shell.refreshTimer();
    QVERIFY(timer->isActive());
    QCOMPARE(timer->interval(), 20000);
    const int before = h().server.requestCount("/games/games");

    // Emits the timer's `timeout` by name, so a refresh happens without waiting 20 seconds. The
    // refresh shows up as one more games request.
    QMetaObject::invokeMethod(timer, "timeout");
    QTRY_COMPARE(h().server.requestCount("/games/games"), before + 1);
    QTRY_VERIFY(!f_->h.catalog().isRefreshingGames());  // a refresh in flight is joined, not repeated

    // Both Inactive and Hidden stop the timer, and no request is sent while the application is in
    // the background.
    shell.setApplicationState(Qt::ApplicationInactive);
    QVERIFY(!timer->isActive());
    shell.setApplicationState(Qt::ApplicationHidden);
    QVERIFY(!timer->isActive());
    QCOMPARE(h().server.requestCount("/games/games"), before + 1);

    // Back in the foreground: refreshed at once, and the timer runs again.
    shell.setApplicationState(Qt::ApplicationActive);
    QVERIFY(timer->isActive());
    QTRY_COMPARE(h().server.requestCount("/games/games"), before + 2);
    QVERIFY(!f_->h.errorText());  // silent
  }

  // --- Notices -----------------------------------------------------------------------------------

  void successNoticeIsShownEachTimeTheSessionSetsIt() {
    // A successful password change makes the session post a success notice. The shell shows it
    // only after the event loop turns, which `settle` provides.
    HomeShell& shell = signedInShell(1200);
    runTask(f_->h.security().changePassword(QStringLiteral("secret2"), QStringLiteral("secret1")));
    // Shown after the current frame, never during the rebuild.
    QVERIFY(!shell.notice());
    ShellFixture::settle();
    QVERIFY(shell.notice());
    QCOMPARE(shell.notice()->text(), f_->strings().passwordChanged());
    QCOMPARE(shell.notice()->kind(), NoticeKind::success);
    // Success notices last 6000 ms. The session's success text is left empty once the shell has
    // taken it.
    QCOMPARE(shell.notice()->durationMs(), 6000);
    QVERIFY(shell.notice()->timer()->isActive());
    QCOMPARE(f_->h.successText(), std::nullopt);

    // The notice ends; the same message a second time is shown again.
    QMetaObject::invokeMethod(shell.notice()->timer(), "timeout");
    QTRY_VERIFY(!shell.notice());
    runTask(f_->h.security().changePassword(QStringLiteral("secret3"), QStringLiteral("secret2")));
    ShellFixture::settle();
    QVERIFY(shell.notice());
    QCOMPARE(shell.notice()->text(), f_->strings().passwordChanged());
  }

  void errorNotices_data() {
    QTest::addColumn<QByteArray>("code");
    QTest::addColumn<QString>("message");
    QTest::addColumn<int>("durationMs");
    // Error notices last 7000 ms, except the outdated-core code, which lasts 14000 ms.
    QTest::newRow("an error") << QByteArray("NO_FREE_SERVER") << AppStrings(u"en").allGameServersBusy() << 7000;
    QTest::newRow("the outdated game core") << QByteArray("GAME_CORE_VERSION_UNSUPPORTED")
                                            << AppStrings(u"en").gameCoreVersionUnsupported() << 14000;
  }
  void errorNotices() {
    QFETCH(QByteArray, code);
    QFETCH(QString, message);
    QFETCH(int, durationMs);
    HomeShell& shell = signedInShell(1200);
    // A refused launch produces an error notice, not the failure dialog, and the session's error
    // text is taken by the shell.
    f_->refuseLaunch(code);
    ShellFixture::settle();
    QVERIFY(shell.notice());
    QCOMPARE(shell.notice()->text(), message);
    QCOMPARE(shell.notice()->kind(), NoticeKind::error);
    QCOMPARE(shell.notice()->durationMs(), durationMs);
    QCOMPARE(f_->h.errorText(), std::nullopt);
    QVERIFY(!shell.failureDialog());
  }

  void anErrorSeenInManyRebuildsIsShownOnce() {
    HomeShell& shell = signedInShell(1200);
    f_->refuseLaunch("NO_FREE_SERVER");
    // Each `busyChanged` makes the shell rebuild from session state. The error notice seen in
    // several rebuilds is shown once, and the same notice object remains after a later rebuild.
    emit f_->account().busyChanged();
    emit f_->account().busyChanged();
    ShellFixture::settle();
    QPointer<ui::FloatingNotice> first = shell.notice();
    QVERIFY(first);
    emit f_->account().busyChanged();
    ShellFixture::settle();
    QCOMPARE(shell.notice(), first.data());
  }

  // Notices of two parts wait for each other instead of replacing each other; how long one stays
  // follows what it says happened, not its words.
  void noticesOfTwoPartsQueue() {
    // The error is posted with the plain `message` code but the outdated-core words. Its 7000 ms
    // duration shows that duration follows the code: the words alone would have given 14000.
    HomeShell& shell = signedInShell(1200);
    tessora::NoticeCentre& centre = f_->account().notices();
    const QString outdatedWords = f_->strings().gameCoreVersionUnsupported();
    centre.postError(tessora::NoticeDomain::launch, tessora::NoticeCode::message, outdatedWords);
    centre.postSuccess(tessora::NoticeDomain::accountSecurity, tessora::NoticeCode::passwordChanged,
                       f_->strings().passwordChanged());
    ShellFixture::settle();
    QVERIFY(shell.notice());
    QCOMPARE(shell.notice()->text(), outdatedWords);
    QCOMPARE(shell.notice()->durationMs(), 7000);  // the outdated core's words, not its code
    QCOMPARE(shell.waitingNotices().size(), 1);
    // Both notices leave the centre: one is shown and one waits in the shell's queue.
    QVERIFY(centre.pending().isEmpty());

    // When the first notice ends, the waiting success notice takes its place with its own 6000 ms.
    QMetaObject::invokeMethod(shell.notice()->timer(), "timeout");
    QTRY_VERIFY(shell.notice() && shell.notice()->text() == f_->strings().passwordChanged());
    QCOMPARE(shell.notice()->kind(), NoticeKind::success);
    QCOMPARE(shell.notice()->durationMs(), 6000);
    QVERIFY(shell.waitingNotices().isEmpty());
  }

  // --- The failure dialog ------------------------------------------------------------------------

  void failedGameShowsTheFailureDialog_data() {
    QTest::addColumn<bool>("withLog");
    QTest::newRow("with a log") << true;
    QTest::newRow("without a log") << false;
  }
  void failedGameShowsTheFailureDialog() {
    QFETCH(bool, withLog);
    QTemporaryDir logs;
    // Without a log the path is empty. With one, only the folder is created, not the file, and the
    // open-folder button is present only when a path is given.
    const QString logPath = withLog ? logs.filePath("game/logs/launcher-latest.log") : QString();
    if (withLog) QDir().mkpath(logs.filePath("game/logs"));
    HomeShell& shell = signedInShell(1200);
    failGame(logPath);
    // Copied before `settle`, because the shell takes the report and clears `gameFailureDetails`.
    const QString report = *f_->h.launch().gameFailureDetails();
    ShellFixture::settle();

    ui::GameFailureDialog* dialog = shell.failureDialog();
    QVERIFY(dialog);
    QVERIFY(dialog->isVisible());
    // The dialog is a sheet inside the shell's window, not a separate window, and it is the
    // topmost sheet.
    QVERIFY(!dialog->isWindow());
    QCOMPARE(ui::topSheet(shell.window()), dialog);
    QVERIFY(!shell.notice());  // the report is no red notice
    QCOMPARE(f_->h.errorText(), std::nullopt);
    QCOMPARE(f_->h.launch().gameFailureDetails(), std::nullopt);
    auto* body = byKey<QPlainTextEdit>(dialog, "game_failure_report");
    QCOMPARE(body->toPlainText(), report);
    QVERIFY(body->isReadOnly());
    // The report is read-only but selectable, so it can be copied.
    QVERIFY(body->textInteractionFlags() & Qt::TextSelectableByMouse);
    QCOMPARE(byKey<QLabel>(dialog, "game_failure_title")->text(), f_->strings().gameLaunchFailedTitle());
    QCOMPARE(byKey(dialog, "game_failure_open_log_folder") != nullptr, withLog);

    if (withLog) {
      // Opening the folder records its URL in `f_->opened` and leaves the dialog open.
      press(dialog, "game_failure_open_log_folder");
      QCOMPARE(f_->opened, QList<QUrl>{QUrl::fromLocalFile(logs.filePath("game/logs"))});
      QVERIFY(dialog->isVisible());
    }
    // Closing may remove the dialog later, so its absence is awaited.
    press(dialog, "game_failure_close");
    QTRY_VERIFY(!shell.failureDialog());
  }

  void logFolderThatCannotBeOpened_data() {
    QTest::addColumn<bool>("folderExists");
    QTest::addColumn<bool>("openSucceeds");
    // Either the folder is missing, so no open is attempted and `opened` stays empty, or the
    // system refuses to open it. Both cases give the same error notice, and the dialog stays open.
    QTest::newRow("the folder is gone") << false << true;
    QTest::newRow("the system cannot open it") << true << false;
  }
  void logFolderThatCannotBeOpened() {
    QFETCH(bool, folderExists);
    QFETCH(bool, openSucceeds);
    QTemporaryDir logs;
    if (folderExists) QDir().mkpath(logs.filePath("logs"));
    f_->openSucceeds = openSucceeds;
    HomeShell& shell = signedInShell(1200);
    failGame(logs.filePath("logs/launcher-latest.log"));
    ShellFixture::settle();
    QVERIFY(shell.failureDialog());

    press(shell.failureDialog(), "game_failure_open_log_folder");
    QCOMPARE(f_->opened.isEmpty(), !folderExists);
    QVERIFY(shell.notice());
    QCOMPARE(shell.notice()->text(), f_->strings().technicalProblems());
    QCOMPARE(shell.notice()->kind(), NoticeKind::error);
    QVERIFY(shell.failureDialog() && shell.failureDialog()->isVisible());
    // The notice shows over the sheet's backdrop, not under it.
    const QPoint noticeCentre = shell.notice()->mapTo(shell.window(), shell.notice()->rect().center());
    QWidget* onTop = shell.window()->childAt(noticeCentre);
    QVERIFY(onTop == shell.notice() || shell.notice()->isAncestorOf(onTop));
  }

  // --- Sign-out ----------------------------------------------------------------------------------

  void signOutFromTheSidebar() {
    HomeShell& shell = signedInShell(1200);
    auto* button = byKey<QPushButton>(&shell, "home_sign_out_button");
    QCOMPARE(button->text(), f_->strings().logOut());
    QVERIFY(button->isEnabled());

    // While the session is busy the button does nothing.
    auto gate = std::make_shared<tessora::test::ReplyGate>();
    ServerReply held = ServerReply::json(R"({"type":"success"})");
    held.heldBy = gate;
    h().server.enqueue("POST", "/auth/changePassword", held);
    auto pending = f_->h.security().changePassword(QStringLiteral("secret2"), QStringLiteral("secret1"));
    QVERIFY(h().security().isBusy());
    QVERIFY(!button->isEnabled());
    button->click();
    QVERIFY(f_->h.account->user());
    gate->open();
    runTask(std::move(pending));
    QVERIFY(button->isEnabled());
  }

  void signOutEndsTheSession() {
    HomeShell& shell = signedInShell(1200);
    press(&shell, "home_sign_out_button");
    // Sign-out finishes asynchronously, so the signed-out state is awaited.
    QTRY_VERIFY(!f_->h.account->user());
  }

 private:
  tessora::test::SessionHarness& h() { return f_->h; }

  // The game ends at once with a failure: the session diagnoses it and holds the report.
  void failGame(const QString& logPath) {
    // The connect reply gives the launch a server. Then the platform's `startGame` throws a launch
    // exception with exit code 1, the log path and an output line.
    h().server.reply("POST", "/games/launcher/games/connect",
                     ServerReply::json(R"({"code":"success","connectable":true,"serverId":"srv-7","ip":"10.0.0.5","port":25565})"));
    h().platform.startGame = [logPath](GameLaunchInputs) -> QCoro::Task<std::shared_ptr<GameProcess>> {
      throw GameProcessLaunchException(QStringLiteral("Game process exited immediately with code 1."), 1, logPath,
                                       QStringLiteral("Exception in thread \"main\" java.lang.OutOfMemoryError"));
      // The `co_return` makes the lambda a coroutine, so the throw is raised when the task runs
      // rather than when `startGame` is called.
      co_return std::shared_ptr<GameProcess>();
    };
    // After the launch fails, the session holds the failure details and also exposes the same text
    // as its error text.
    runTask(f_->h.launch().launchGame(skyIslandsGame()));
    QVERIFY(f_->h.launch().gameFailureDetails());
    QCOMPARE(f_->h.errorText(), f_->h.launch().gameFailureDetails());
  }
};

// Builds the application and runs each private slot as a test. The moc include is needed because
// `HomeShellTest` is a `Q_OBJECT` class defined in this file.
QTEST_MAIN(HomeShellTest)
#include "test_home_shell.moc"
