// The gallery state: a refresh with held listings, the newest listing winning, failures keeping
// what was shown, and the end of the controller while a listing runs.

#include "state/screenshot_gallery_controller.h"
#include "support/screenshot_fixtures.h"
#include "support/task_runner.h"
#include "utils/detached_task.h"

#include <QCoroFuture>
#include <QFuture>
#include <QPromise>
#include <QSignalSpy>
#include <QtTest/QTest>

#include <memory>

using namespace tessora;

namespace {

// Builds a 1280x720 screenshot under /shots/. Its modification time is a fixed base plus minutes
// times 60000 ms, so shot("b.png", 2) is 60000 ms newer than shot("a.png", 1). The game id and
// title are set only when non-null, which lets tests make screenshots with an id, with only a
// title, or with neither.
GameScreenshot shot(const QString& name, int minutes, const char* id = nullptr, const char* title = nullptr) {
  GameScreenshot::Fields f;
  f.path = QStringLiteral("/shots/") + name;
  f.fileName = name;
  f.modifiedAt = QDateTime::fromMSecsSinceEpoch(1'760'000'000'000LL + minutes * 60'000LL, Qt::UTC);
  f.width = 1280;
  f.height = 720;
  if (id) f.gameId = QString::fromUtf8(id);
  if (title) f.gameTitle = QString::fromUtf8(title);
  return GameScreenshot(f);
}

using HeldSource = test::HeldScreenshotSource;

// Collects file names in list order, so comparisons check order as well as content.
QStringList namesOf(const QList<GameScreenshot>& screenshots) {
  QStringList names;
  for (const auto& s : screenshots) names << s.fileName();
  return names;
}

}  // namespace

class ScreenshotGalleryControllerTest : public QObject {
  Q_OBJECT

 private slots:
  void startsEmptyAndNotLoading() {
    ScreenshotGalleryController gallery(std::make_shared<HeldSource>());
    QVERIFY(!gallery.hasScreenshots());
    QVERIFY(gallery.groups().isEmpty());
    QVERIFY(!gallery.isLoading());
    QVERIFY(!gallery.error());
  }

  // refreshInBackground marks loading at once and raises the load generation to 1. The held source
  // then completes its first pending listing only when answer(0, ...) is called.
  void aRefreshLoadsGroupsAndEndsLoading() {
    auto source = std::make_shared<HeldSource>();
    ScreenshotGalleryController gallery(source);
    QSignalSpy changed(&gallery, &ScreenshotGalleryController::screenshotsChanged);
    QSignalSpy loading(&gallery, &ScreenshotGalleryController::loadingChanged);
    gallery.refreshInBackground();
    QVERIFY(gallery.isLoading());
    QCOMPARE(gallery.loadGeneration(), 1u);

    source->answer(0, {shot(QStringLiteral("b.png"), 2, "sky", "Sky"), shot(QStringLiteral("a.png"), 1)});
    QTRY_VERIFY(!gallery.isLoading());
    QCOMPARE(changed.count(), 1);
    // Loading changes twice, on at the start and off at the end, while the screenshots change
    // once.
    QCOMPARE(loading.count(), 2);
    QCOMPARE(namesOf(gallery.screenshots()), (QStringList{"b.png", "a.png"}));
    QCOMPARE(gallery.groups().size(), 2);
    // b.png belongs to the game Sky and a.png to no game, giving two groups; the one without a
    // game is last and reports itself unknown.
    QVERIFY(gallery.groups().last().isUnknown());

    // The same listing again changes nothing that views draw.
    gallery.refreshInBackground();
    // Answering the second listing with exactly the current screenshots must not emit
    // screenshotsChanged again.
    source->answer(1, gallery.screenshots());
    QTRY_VERIFY(!gallery.isLoading());
    QCOMPARE(changed.count(), 1);
  }

  void onlyTheNewestListingCounts_data() {
    QTest::addColumn<bool>("olderAnswersFirst");
    QTest::newRow("older answers first") << true;
    QTest::newRow("older answers last") << false;
  }
  // Two refreshes leave two pending listings, and only the second one's result may be kept,
  // whichever answers first. qWait(0) gives the resumed listing a turn of the event loop before
  // the checks.
  void onlyTheNewestListingCounts() {
    QFETCH(bool, olderAnswersFirst);
    auto source = std::make_shared<HeldSource>();
    ScreenshotGalleryController gallery(source);
    gallery.refreshInBackground();
    gallery.refreshInBackground();
    QCOMPARE(source->pending.size(), 2);

    if (olderAnswersFirst) {
      source->answer(0, {shot(QStringLiteral("old.png"), 1)});
      QTest::qWait(0);
      // Although the older listing has finished, loading stays on and nothing is shown, because
      // its answer is not the newest.
      QVERIFY(gallery.isLoading());  // the newer one still runs
      QVERIFY(!gallery.hasScreenshots());
      source->answer(1, {shot(QStringLiteral("new.png"), 2)});
    } else {
      source->answer(1, {shot(QStringLiteral("new.png"), 2)});
      QTRY_VERIFY(!gallery.isLoading());
      // The older listing answers after the newer one already finished; its result must not
      // overwrite new.png.
      source->answer(0, {shot(QStringLiteral("old.png"), 1)});
      QTest::qWait(0);
    }
    QTRY_VERIFY(!gallery.isLoading());
    QCOMPARE(namesOf(gallery.screenshots()), QStringList{"new.png"});
  }

  // A failed listing sets the error text but keeps a.png and emits no change. The next refresh
  // clears the error as it starts. Its empty answer then replaces the list and counts as one
  // change.
  void aFailedListingKeepsWhatWasShownUntilTheNextSuccess() {
    auto source = std::make_shared<HeldSource>();
    ScreenshotGalleryController gallery(source);
    gallery.refreshInBackground();
    source->answer(0, {shot(QStringLiteral("a.png"), 1)});
    QTRY_VERIFY(!gallery.isLoading());

    QSignalSpy changed(&gallery, &ScreenshotGalleryController::screenshotsChanged);
    gallery.refreshInBackground();
    source->fail(1);
    QTRY_VERIFY(!gallery.isLoading());
    QCOMPARE(gallery.error(), std::optional<QString>(QStringLiteral("Cannot read the screenshots folder")));
    QCOMPARE(namesOf(gallery.screenshots()), QStringList{"a.png"});
    QCOMPARE(changed.count(), 0);

    gallery.refreshInBackground();
    QVERIFY(!gallery.error());  // cleared when the next listing starts
    source->answer(2, {});
    QTRY_VERIFY(!gallery.isLoading());
    QVERIFY(!gallery.hasScreenshots());
    QCOMPARE(changed.count(), 1);
  }

  // After dispose() the pending answer is ignored. A later refresh asks the source for nothing, so
  // the pending count stays at one.
  void aDisposedGalleryDropsTheRunningListingAndRefreshesNoMore() {
    auto source = std::make_shared<HeldSource>();
    ScreenshotGalleryController gallery(source);
    QSignalSpy changed(&gallery, &ScreenshotGalleryController::screenshotsChanged);
    gallery.refreshInBackground();
    gallery.dispose();
    source->answer(0, {shot(QStringLiteral("a.png"), 1)});
    QTest::qWait(0);
    QVERIFY(!gallery.hasScreenshots());
    QCOMPARE(changed.count(), 0);
    gallery.refreshInBackground();
    QCOMPARE(source->pending.size(), 1);
  }

  // The controller is destroyed while its listing is pending. When the answer arrives, nothing new
  // is asked of the source, which shows that the resumed listing does nothing further.
  void aListingThatEndsAfterTheGalleryIsGoneChangesNothing() {
    auto source = std::make_shared<HeldSource>();
    auto gallery = std::make_unique<ScreenshotGalleryController>(source);
    gallery->refreshInBackground();
    gallery.reset();
    source->answer(0, {shot(QStringLiteral("a.png"), 1)});
    QTest::qWait(0);  // the listing resumes and finds its controller gone
    QCOMPARE(source->pending.size(), 1);
  }

  // Matching checks three cases. An id matches regardless of case ("SKY" finds sky). When the id
  // does not match, the title matches regardless of case. A game known only by title gets the
  // group key "title:" plus the lowercased title. An unknown id with no title finds no group.
  void findsAGamesScreenshotsAndGroup() {
    auto source = std::make_shared<HeldSource>();
    ScreenshotGalleryController gallery(source);
    gallery.refreshInBackground();
    source->answer(0, {shot(QStringLiteral("1.png"), 1, "sky", "Sky Islands"),
                       shot(QStringLiteral("2.png"), 2, nullptr, "Title Only"), shot(QStringLiteral("3.png"), 3)});
    QTRY_VERIFY(!gallery.isLoading());
    QCOMPARE(namesOf(gallery.screenshotsForGame(QStringLiteral("SKY"), std::nullopt)), QStringList{"1.png"});
    QCOMPARE(namesOf(gallery.screenshotsForGame(QStringLiteral("other"), QStringLiteral("title only"))),
             QStringList{"2.png"});
    QCOMPARE(gallery.groupForGame(std::nullopt, QStringLiteral("Title Only"))->key(), QStringLiteral("title:title only"));
    QVERIFY(!gallery.groupForGame(QStringLiteral("none"), std::nullopt));
  }
};

QTEST_GUILESS_MAIN(ScreenshotGalleryControllerTest)
#include "test_screenshot_gallery_controller.moc"
