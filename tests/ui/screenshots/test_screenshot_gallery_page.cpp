// The gallery page (groups, the game filter, refresh, the failure panel), the viewer (paging, its
// ends, an empty list, a picture deleted while shown, the system's viewer and folder) and the game
// page's strip of the player's screenshots.

#include "state/screenshot_gallery_controller.h"
#include "state/settings_controller.h"
#include "support/screenshot_fixtures.h"
#include "support/session_harness.h"
#include "support/task_runner.h"
#include "ui/screenshots/game_screenshot_preview.h"
#include "ui/screenshots/screenshot_gallery_page.h"
#include "ui/screenshots/screenshot_grid_view.h"
#include "ui/screenshots/screenshot_image_loader.h"
#include "ui/screenshots/screenshot_viewer_dialog.h"
#include "ui/catalog/catalog_widgets.h"
#include "ui/theme/launcher_theme.h"

#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>
#include <QtTest/QTest>

using namespace tessora;
using namespace tessora::ui;
using tessora::test::runTask;

namespace {

// Collects file names in list order, so comparisons check both which files are shown and in what
// order.
QStringList namesOf(const QList<GameScreenshot>& screenshots) {
  QStringList names;
  for (const auto& s : screenshots) names << s.fileName();
  return names;
}

// Reads the combo box's visible labels from top to bottom, including the "all games" entry.
QStringList filterLabels(const QComboBox* filter) {
  QStringList labels;
  for (int i = 0; i < filter->count(); ++i) labels << filter->itemText(i);
  return labels;
}

}  // namespace

class ScreenshotGalleryPageTest : public QObject {
  Q_OBJECT

 private:
  std::unique_ptr<test::SessionHarness> h_;
  // Each test gets its own folder; its service feeds the gallery controller built in init.
  std::unique_ptr<test::ScreenshotFolder> folder_;
  std::unique_ptr<ScreenshotGalleryController> gallery_;
  // URLs handed to the open callbacks, kept so tests can check what would have been opened on the
  // desktop.
  QList<QUrl> opened_;

  // Sky Islands (3, one with only its title), Kart Race (2, title only), one without a side file.
  void fillFolder() {
    // Higher second arguments are listed first: sky-3 comes before sky-1 in a group, and elsewhere
    // doomed.png (1) comes after kept.png (2).
    folder_->add(QStringLiteral("sky-1.png"), 1, QStringLiteral("g-sky"), QStringLiteral("Sky Islands"), QStringLiteral("2.4"));
    folder_->add(QStringLiteral("sky-2.png"), 2, QStringLiteral("g-sky"), QStringLiteral("Sky Islands"));
    folder_->add(QStringLiteral("sky-3.png"), 3, {}, QStringLiteral("Sky Islands"));
    folder_->add(QStringLiteral("race-1.png"), 4, {}, QStringLiteral("Kart Race"));
    folder_->add(QStringLiteral("race-2.png"), 5, {}, QStringLiteral("Kart Race"));
    folder_->add(QStringLiteral("plain.png"), 6);
    // The refresh runs to its end, so every test that calls fillFolder sees the full listing.
    runTask(gallery_->refresh());
  }

  std::unique_ptr<ScreenshotGalleryPage> makePage() {
    // The open callback records the URL and reports success, so no page test ever shows an opening
    // problem.
    auto page = std::make_unique<ScreenshotGalleryPage>(*gallery_, h_->settings(), [this](const QUrl& url) {
      opened_ << url;
      return true;
    });
    // A fixed size and show give the grids real geometry before cardRect positions are used for
    // clicks.
    page->resize(1100, 800);
    page->show();
    return page;
  }

  AppStrings strings() const { return h_->settings().strings(); }

 private slots:
  // Animations are turned off once, before any page in the run is built.
  void initTestCase() { LauncherTheme::setAnimationsEnabled(false); }

  void init() {
    h_ = std::make_unique<test::SessionHarness>();
    folder_ = std::make_unique<test::ScreenshotFolder>();
    // Built over the folder's service; the refresh tests replace it with a controller over a held
    // source before making their page.
    gallery_ = std::make_unique<ScreenshotGalleryController>(folder_->service());
    opened_.clear();
  }

  void cleanup() {
    // Torn down in reverse order of creation: the controller goes before the folder it lists.
    gallery_.reset();
    folder_.reset();
    h_.reset();
  }

  void groupsAreShownWithTheirCountsAndUnknownLast() {
    fillFolder();
    auto page = makePage();
    // Groups are keyed by game id, by lowercased title when only a title is known, or "unknown".
    // Here they come as Kart Race, Sky Islands, then unknown.
    QCOMPARE(page->shownGroupKeys(), (QStringList{"title:kart race", "id:g-sky", "unknown"}));
    QCOMPARE(filterLabels(page->filter()),
             (QStringList{strings().catalogAllGames(), "Kart Race (2)", "Sky Islands (3)",
                          strings().screenshotUnknownGame() + " (1)"}));
    // With nothing chosen the filter sits on the "all games" entry.
    QCOMPARE(page->filter()->currentData().toString(), QStringLiteral("all-games"));
    // sky-3 has only a title but joins the id:g-sky group, and the group is newest first.
    QCOMPARE(namesOf(page->grid(QStringLiteral("id:g-sky"))->screenshots()),
             (QStringList{"sky-3.png", "sky-2.png", "sky-1.png"}));
    QStringList headings;  // the game and its count, as a screen reader hears them
    for (auto* heading : page->findChildren<QWidget*>(QStringLiteral("screenshots_group_heading"))) {
      // Hidden headings are skipped, so only groups on show count.
      if (!heading->isHidden()) headings << heading->accessibleName();
    }
    QCOMPARE(headings, (QStringList{"Kart Race, 2", "Sky Islands, 3", strings().screenshotUnknownGame() + ", 1"}));
  }

  void openedForAGameShowsOnlyItsGroupUntilAllGamesIsChosen() {
    fillFolder();
    auto page = makePage();
    // Opening the page for a game narrows it to that game's group and selects the group in the
    // filter.
    page->setInitialGame(QStringLiteral("g-sky"), QStringLiteral("Sky Islands"));
    QCOMPARE(page->shownGroupKeys(), QStringList{"id:g-sky"});
    QCOMPARE(page->filter()->currentData().toString(), QStringLiteral("id:g-sky"));

    page->filter()->setCurrentIndex(0);
    // setCurrentIndex does not emit activated, so the signal is emitted by hand to act as the
    // user's choice.
    emit page->filter()->activated(0);
    QCOMPARE(page->shownGroupKeys().size(), 3);
    // Choosing all games leaves no group chosen.
    QVERIFY(!page->chosenGroupKey());

    // Choosing a game by hand; a new initial game clears the choice again.
    const int race = page->filter()->findData(QStringLiteral("title:kart race"));
    page->filter()->setCurrentIndex(race);
    emit page->filter()->activated(race);
    QCOMPARE(page->shownGroupKeys(), QStringList{"title:kart race"});
    // With no id and no title the page returns to every group, dropping the hand-made choice.
    page->setInitialGame(std::nullopt, std::nullopt);
    QCOMPARE(page->shownGroupKeys().size(), 3);
  }

  void aGameWithoutScreenshotsLeavesTheGalleryUnfiltered() {
    fillFolder();
    auto page = makePage();
    // A game with no screenshots does not filter to an empty page; the filter stays on all games.
    page->setInitialGame(QStringLiteral("g-other"), QStringLiteral("Other"));
    QCOMPARE(page->shownGroupKeys().size(), 3);
    QCOMPARE(page->filter()->currentData().toString(), QStringLiteral("all-games"));
  }

  void refreshingTwiceShowsTheSecondListingAndEndsLoading() {
    // A source that holds each listing request until the test answers or fails it by its index.
    auto source = std::make_shared<test::HeldScreenshotSource>();
    gallery_ = std::make_unique<ScreenshotGalleryController>(source);
    auto page = makePage();
    RefreshButton* refresh = page->refreshButton();
    QCOMPARE(refresh->button()->toolTip(), strings().refresh());

    // Clicking starts a refresh; the button stays disabled for as long as it is refreshing.
    refresh->button()->click();
    QVERIFY(refresh->isRefreshing());
    QVERIFY(!refresh->button()->isEnabled());
    // A second request while the first is still held leaves two pending.
    gallery_->refreshInBackground();  // a second refresh while the first runs
    QCOMPARE(source->pending.size(), 2);

    GameScreenshot::Fields second;
    second.path = folder_->file(QStringLiteral("second.png"));
    second.fileName = QStringLiteral("second.png");
    // The newer request, index 1, is answered first, and that alone ends the refreshing state.
    source->answer(1, {GameScreenshot(second)});
    QTRY_VERIFY(!refresh->isRefreshing());
    GameScreenshot::Fields first = second;
    first.fileName = QStringLiteral("first.png");
    // The older answer comes in late and must neither restart refreshing nor replace the newer
    // listing.
    source->answer(0, {GameScreenshot(first)});
    QTest::qWait(0);
    QVERIFY(!refresh->isRefreshing());
    // Only second.png is shown; it has no game, so it lands in the unknown group.
    QCOMPARE(namesOf(page->grid(QStringLiteral("unknown"))->screenshots()), QStringList{"second.png"});
  }

  void aFailedListingShowsThePanelOverWhatWasListed() {
    auto source = std::make_shared<test::HeldScreenshotSource>();
    gallery_ = std::make_unique<ScreenshotGalleryController>(source);
    auto page = makePage();
    gallery_->refreshInBackground();
    GameScreenshot::Fields shown;
    shown.fileName = QStringLiteral("kept.png");
    source->answer(0, {GameScreenshot(shown)});
    // A first listing succeeds, so something is on screen before the failure.
    QTRY_VERIFY(!gallery_->isLoading());
    QVERIFY(!page->showsError());

    gallery_->refreshInBackground();
    // The failed listing shows the error panel but keeps the groups listed before.
    source->fail(1);
    QTRY_VERIFY(page->showsError());
    QCOMPARE(page->findChild<QLabel*>(QStringLiteral("screenshots_error_text"))->text(), strings().failed());
    QCOMPARE(page->shownGroupKeys(), QStringList{"unknown"});

    gallery_->refreshInBackground();
    // A new refresh hides the panel at once, before its answer arrives.
    QVERIFY(!page->showsError());
    source->answer(2, {GameScreenshot(shown)});
    QTRY_VERIFY(!gallery_->isLoading());
    QVERIFY(!page->showsError());
    QCOMPARE(page->shownGroupKeys(), QStringList{"unknown"});
  }

  void aCardOpensTheViewerOnItsGroupAtItsPlace() {
    fillFolder();
    auto page = makePage();
    ScreenshotGridView* grid = page->grid(QStringLiteral("id:g-sky"));
    // The second card of the group is sky-2. The viewer opens on the whole group at index 1, and
    // its position label counts from one.
    QTest::mouseClick(grid, Qt::LeftButton, {}, grid->cardRect(1).center());
    ScreenshotViewerDialog* viewer = page->viewer();
    QVERIFY(viewer);
    QCOMPARE(viewer->index(), 1);
    QCOMPARE(namesOf(viewer->screenshots()), (QStringList{"sky-3.png", "sky-2.png", "sky-1.png"}));
    QCOMPARE(viewer->findChild<QLabel*>(QStringLiteral("screenshot_viewer_position"))->text(), QStringLiteral("2 / 3"));
    QCOMPARE(viewer->findChild<QLabel*>(QStringLiteral("screenshot_viewer_title"))->text(), QStringLiteral("Sky Islands"));
    QCOMPARE(viewer->findChild<QLabel*>(QStringLiteral("screenshot_viewer_file"))->text(), QStringLiteral("sky-2.png"));
  }

  void theViewerStopsAtBothEnds_data() {
    QTest::addColumn<int>("start");
    QTest::addColumn<int>("expected");
    // Start is the index given to the viewer; expected is where it lands after being kept within
    // the three Sky screenshots.
    QTest::newRow("first") << 0 << 0;
    QTest::newRow("below the list") << -5 << 0;
    QTest::newRow("past the list") << 99 << 2;
  }
  void theViewerStopsAtBothEnds() {
    QFETCH(int, start);
    QFETCH(int, expected);
    fillFolder();
    const QList<GameScreenshot> sky = gallery_->screenshotsForGame(QStringLiteral("g-sky"), QStringLiteral("Sky Islands"));
    // Built directly, without a page. An out-of-range start is pulled back to the nearest end.
    ScreenshotViewerDialog viewer(sky, start, strings(), [](const QUrl&) { return true; });
    viewer.show();
    QCOMPARE(viewer.index(), expected);
    auto* previous = viewer.findChild<QPushButton*>(QStringLiteral("screenshot_viewer_previous"));
    auto* next = viewer.findChild<QPushButton*>(QStringLiteral("screenshot_viewer_next"));
    QCOMPARE(previous->toolTip(), strings().previousPage());
    QCOMPARE(next->toolTip(), strings().nextPage());
    // Previous is enabled only past the first picture, and next only before the last.
    QCOMPARE(previous->isEnabled(), expected > 0);
    QCOMPARE(next->isEnabled(), expected < 2);

    // Three presses reach index 0 from any of the rows' starts, and at 0 Left goes no further.
    QTest::keyClick(&viewer, Qt::Key_Left);
    QTest::keyClick(&viewer, Qt::Key_Left);
    QTest::keyClick(&viewer, Qt::Key_Left);
    QCOMPARE(viewer.index(), 0);
    QVERIFY(!previous->isEnabled());
    // From 0 one click and two Right presses would reach 3, but paging stops at the last index, 2.
    next->click();
    QTest::keyClick(&viewer, Qt::Key_Right);
    QTest::keyClick(&viewer, Qt::Key_Right);
    QCOMPARE(viewer.index(), 2);
    QVERIFY(!next->isEnabled());
    QVERIFY(previous->isEnabled());

    QTest::keyClick(&viewer, Qt::Key_Escape);
    // Escape closes the viewer.
    QVERIFY(!viewer.isVisible());
  }

  void anotherPictureStartsUnzoomed() {
    fillFolder();
    ScreenshotViewerDialog viewer(gallery_->screenshots(), 0, strings(), [](const QUrl&) { return true; });
    viewer.show();
    // Zooming to 3 and then paging must not carry the zoom or the pan over to the next picture.
    viewer.pictureView()->setZoom(3);
    QCOMPARE(viewer.pictureView()->zoom(), 3.0);
    viewer.showNext();
    QCOMPARE(viewer.pictureView()->zoom(), 1.0);
    QCOMPARE(viewer.pictureView()->offset(), QPointF());
  }

  void anEmptyListOpensNoViewer() {
    // The helper opens nothing for an empty list.
    QVERIFY(!showScreenshotViewer(nullptr, {}, 0, strings(), [](const QUrl&) { return true; }));
    // Made directly, it shows nothing and pages nowhere.
    ScreenshotViewerDialog viewer({}, 3, strings(), [](const QUrl&) { return true; });
    viewer.show();
    // An empty viewer ignores its start index and sits at -1; paging by call or key leaves it
    // there.
    QCOMPARE(viewer.index(), -1);
    viewer.showNext();
    viewer.showPrevious();
    QTest::keyClick(&viewer, Qt::Key_Right);
    QCOMPARE(viewer.index(), -1);
    QVERIFY(!viewer.findChild<QPushButton*>(QStringLiteral("screenshot_viewer_next"))->isEnabled());
    // With no picture there is nothing to open, so the call reports failure.
    QVERIFY(!viewer.openInSystemViewer());
  }

  void aPictureDeletedWhileShownBecomesABrokenPicture() {
    const QString doomed = folder_->add(QStringLiteral("doomed.png"), 1, QStringLiteral("g-sky"), QStringLiteral("Sky Islands"));
    folder_->add(QStringLiteral("kept.png"), 2, QStringLiteral("g-sky"), QStringLiteral("Sky Islands"));
    runTask(gallery_->refresh());
    ScreenshotImageLoader loader;
    // The loader is passed in, so the viewer's pictures load through it.
    ScreenshotViewerDialog viewer(gallery_->screenshots(), 0, strings(), [](const QUrl&) { return true; }, &loader);
    viewer.resize(800, 600);
    viewer.show();
    // The file is removed after the viewer has shown, so only the later load finds it missing.
    QVERIFY(QFile::remove(doomed));
    viewer.showNext();  // doomed.png is the older one: second in the list
    QCOMPARE(viewer.screenshots().at(viewer.index()).fileName(), QStringLiteral("doomed.png"));
    // Loading runs in the background, so the broken state is waited for.
    QTRY_VERIFY(viewer.pictureView()->showsBrokenPicture());
    viewer.pictureView()->repaint();  // painting the broken state does not fail
  }

  void theSystemViewerAndTheFolderGoThroughTheDesktop() {
    const QString path = folder_->add(QStringLiteral("shot.png"), 1);
    runTask(gallery_->refresh());
    bool succeeds = true;
    // The callback reads succeeds through a reference at each call, so the test can make later
    // opens fail.
    ScreenshotViewerDialog viewer(gallery_->screenshots(), 0, strings(), [this, &succeeds](const QUrl& url) {
      opened_ << url;
      return succeeds;
    });
    viewer.show();
    viewer.findChild<QPushButton*>(QStringLiteral("screenshot_viewer_open"))->click();
    viewer.findChild<QPushButton*>(QStringLiteral("screenshot_viewer_folder"))->click();
    // Open hands over the picture's file, and the folder button hands over the folder it sits in.
    QCOMPARE(opened_, (QList<QUrl>{QUrl::fromLocalFile(path), QUrl::fromLocalFile(folder_->path())}));
    auto* problem = viewer.findChild<QLabel*>(QStringLiteral("screenshot_viewer_problem"));
    QVERIFY(problem->isHidden());
    succeeds = false;
    // A refused open returns false and reveals the problem label.
    QVERIFY(!viewer.openInSystemViewer());
    QVERIFY(!problem->isHidden());
  }

  void thumbnailsAreDecodedAtTheirBoxWidth() {
    // A 2:1 picture, much wider than the box it is requested for.
    QImage big(2000, 1000, QImage::Format_RGB32);
    big.fill(Qt::darkGreen);
    QVERIFY(big.save(folder_->file(QStringLiteral("big.png")), "PNG"));
    runTask(gallery_->refresh());
    ScreenshotImageLoader loader;
    const GameScreenshot shot = gallery_->screenshots().first();
    // The first request only starts decoding. Repeating the same request later returns the
    // finished image at width 300, with the height of 150 keeping 2:1.
    QCOMPARE(loader.request(shot, 300).state, ScreenshotImageLoader::State::loading);
    QTRY_COMPARE(loader.request(shot, 300).state, ScreenshotImageLoader::State::ready);
    QCOMPARE(loader.request(shot, 300).image.size(), QSize(300, 150));
    QCOMPARE(ScreenshotImageLoader::decodeWidthFor(334, 1.0, 1024), 352);
    QCOMPARE(ScreenshotImageLoader::decodeWidthFor(2000, 2.0, 1024), 2048);
  }

  void theGamePageStripOpensTheViewerAndTheGallery() {
    fillFolder();
    const QList<GameScreenshot> sky = gallery_->screenshotsForGame(QStringLiteral("g-sky"), QStringLiteral("Sky Islands"));
    int galleryOpened = 0;
    // The first callback counts gallery openings; the second, the open callback, always reports
    // success.
    GameScreenshotPreview preview(sky, strings(), [&galleryOpened] { ++galleryOpened; }, [](const QUrl&) { return true; });
    preview.resize(900, 260);
    preview.show();
    QCOMPARE(preview.findChild<QLabel*>(QStringLiteral("game_local_screenshots_title"))->text(),
             strings().screenshotsFromThisGame());
    auto* open = preview.findChild<QPushButton*>(QStringLiteral("game_open_screenshot_gallery"));
    QCOMPARE(open->text(), strings().openScreenshotGallery());
    open->click();
    QCOMPARE(galleryOpened, 1);

    ScreenshotStripView* strip = preview.strip();
    // Clicking the third tile opens the viewer at index 2 over all three Sky screenshots.
    QTest::mouseClick(strip, Qt::LeftButton, {}, strip->tileRect(2).center());
    QVERIFY(preview.viewer());
    QCOMPARE(preview.viewer()->index(), 2);
    QCOMPARE(preview.viewer()->screenshots().size(), 3);
  }
};

QTEST_MAIN(ScreenshotGalleryPageTest)
#include "test_screenshot_gallery_page.moc"
