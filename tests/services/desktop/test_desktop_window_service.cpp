/*
 * Exercises DesktopWindowService and its free layout helpers through FakeWindowManager, a scripted
 * WindowManager that records the set-ups it receives and the calls made on it. Data-driven tests
 * pin launcherWindowLayout, notificationWindowPosition and gameLaunchSizeFor on fixed numbers. The
 * service tests then check that a set-up prefers the visible area over the full display, and that
 * a failed or timed-out set-up is written to the startup log instead of thrown. They also check
 * that restore and minimize get through a failing manager. initTestCase sets HOME and initializes
 * StartupDiagnostics before any test reads its log.
 */
#include "services/desktop/desktop_window_service.h"
#include "services/startup_diagnostics.h"
#include "support/task_runner.h"

#include <QCoroFuture>
#include <QCoroTimer>
#include <QPromise>
#include <QDirIterator>
#include <QTemporaryDir>
#include <QtTest/QTest>

using tessora::DesktopWindowService;
using tessora::GameWindowSize;
using tessora::LauncherWindowLayout;
using tessora::WindowManager;
using tessora::test::runTask;

namespace {

// The public fields script the fake. fail makes ensureInitialized, isMinimized, minimize and
// currentSize throw. hang makes ensureInitialized wait on a promise that only releaseHang
// finishes.
class FakeWindowManager final : public WindowManager {
 public:
  // visible and topLeft start unset, standing for a display that reports no work area; full is
  // always answered.
  std::optional<QSizeF> visible;
  QSizeF full{1920, 1080};
  std::optional<QPointF> topLeft;
  bool hang = false;
  bool fail = false;
  bool minimized = false;
  std::optional<MainWindowSetup> mainSetup;
  std::optional<NotificationWindowSetup> notificationSetup;
  // Records only minimize, restore and showAndFocus, in the order they were called.
  QStringList calls;

  // Started here, so its future stays pending until releaseHang finishes it.
  FakeWindowManager() { hangRelease_.start(); }

  QCoro::Task<void> ensureInitialized() override {
    if (fail) throw std::runtime_error("no window manager");
    if (hang) co_await hangRelease_.future();
  }
  // A hanging set-up waits until the test lets it go at its end, so that no task outlives the test.
  void releaseHang() {
    // The isFinished check turns a second release, or a release in a test that never hung, into a
    // no-op.
    if (!hangRelease_.future().isFinished()) hangRelease_.finish();
  }
  std::optional<QSizeF> primaryDisplayVisibleSize() override { return visible; }
  QSizeF primaryDisplaySize() override { return full; }
  std::optional<QPointF> primaryDisplayVisibleTopLeft() override { return topLeft; }
  QCoro::Task<void> setUpMainWindow(MainWindowSetup setup) override {
    mainSetup = setup;
    co_return;
  }
  QCoro::Task<void> setUpNotificationWindow(NotificationWindowSetup setup) override {
    notificationSetup = setup;
    co_return;
  }
  QCoro::Task<bool> isMinimized() override {
    if (fail) throw std::runtime_error("gone");
    co_return minimized;
  }
  QCoro::Task<void> minimize() override {
    if (fail) throw std::runtime_error("gone");
    calls << "minimize";
    co_return;
  }
  QCoro::Task<void> restore() override {
    calls << "restore";
    co_return;
  }
  QCoro::Task<void> showAndFocus() override {
    calls << "showAndFocus";
    co_return;
  }
  QCoro::Task<QSizeF> currentSize() override {
    if (fail) throw std::runtime_error("gone");
    co_return full;
  }

 private:
  QPromise<void> hangRelease_;
};

// Concatenates every *.log file in the diagnostics directory and skips files it cannot open.
// Callers compare counts from before and after, because earlier tests may have logged the same
// context.
QString startupLogText() {
  QDirIterator it(tessora::StartupDiagnostics::logDirectory(), {"*.log"}, QDir::Files);
  QString text;
  while (it.hasNext()) {
    QFile file(it.next());
    if (file.open(QIODevice::ReadOnly)) text += QString::fromUtf8(file.readAll());
  }
  return text;
}

}  // namespace

class DesktopWindowServiceTest : public QObject {
  Q_OBJECT

 private:
  QTemporaryDir home_;

 private slots:
  void initTestCase() {
    // Runs once before all tests; the environment is changed before initialize is called.
    qputenv("HOME", home_.path().toUtf8());
    tessora::StartupDiagnostics::initialize({});
  }

  void launcherLayout_data() {
    QTest::addColumn<QSizeF>("area");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<QSize>("minimum");
    // The expected sizes are 16:9 apart from the degenerate row. The minimum stays 960x540 unless
    // the launcher size is smaller on one side, where that side is used instead: 800 wide in the
    // 1000x700 row, 480 high in the 2560x600 row.
    QTest::newRow("1920x1080") << QSizeF(1920, 1080) << QSize(1440, 810) << QSize(960, 540);
    QTest::newRow("1280x800") << QSizeF(1280, 800) << QSize(1024, 576) << QSize(960, 540);
    QTest::newRow("1000x700") << QSizeF(1000, 700) << QSize(800, 450) << QSize(800, 540);
    QTest::newRow("wide and low 2560x600") << QSizeF(2560, 600) << QSize(853, 480) << QSize(960, 480);
    QTest::newRow("degenerate 0x0") << QSizeF(0, 0) << QSize(1, 0) << QSize(1, 1);
  }

  void launcherLayout() {
    QFETCH(QSizeF, area);
    QFETCH(QSize, size);
    QFETCH(QSize, minimum);
    QCOMPARE(tessora::launcherWindowLayout(area), (LauncherWindowLayout{size, minimum}));
  }

  void notificationPosition_data() {
    QTest::addColumn<QSizeF>("area");
    QTest::addColumn<QPointF>("topLeft");
    QTest::addColumn<QPointF>("position");
    // The expected point fits a 368x112 window 18 in from the right and bottom edges:
    // 1920-368-18=1534 and 25+1080-112-18=975. In the tiny area the row expects topLeft plus 12 on
    // each axis.
    QTest::newRow("1920x1080 at (0,25)") << QSizeF(1920, 1080) << QPointF(0, 25) << QPointF(1534, 975);
    QTest::newRow("tiny area keeps the insets") << QSizeF(300, 100) << QPointF(10, 10) << QPointF(22, 22);
  }

  void notificationPosition() {
    QFETCH(QSizeF, area);
    QFETCH(QPointF, topLeft);
    QFETCH(QPointF, position);
    QCOMPARE(tessora::notificationWindowPosition(area, topLeft), position);
  }

  void gameSize_data() {
    QTest::addColumn<std::optional<QSizeF>>("window");
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");
    // 800x450 is raised to 854x480, fractional sizes are rounded to the nearest integer, and an
    // unknown window falls back to 1280x720.
    QTest::newRow("800x450 grows") << std::optional<QSizeF>(QSizeF(800, 450)) << 854 << 480;
    QTest::newRow("1500.4x900.6 rounds") << std::optional<QSizeF>(QSizeF(1500.4, 900.6)) << 1500 << 901;
    QTest::newRow("unknown") << std::optional<QSizeF>() << 1280 << 720;
  }

  void gameSize() {
    QFETCH(std::optional<QSizeF>, window);
    QFETCH(int, width);
    QFETCH(int, height);
    QCOMPARE(tessora::gameLaunchSizeFor(window), (GameWindowSize{width, height}));
  }

  void initialWindowUsesTheVisibleAreaElseTheFullScreen() {
    auto manager = std::make_shared<FakeWindowManager>();
    DesktopWindowService service(manager);
    // With visible unset, the service sizes the window from full, so 1920x1080 gives 1440x810 as
    // in the layout rows.
    runTask(service.configureInitialWindow());
    QCOMPARE(manager->mainSetup->size, QSize(1440, 810));
    QCOMPARE(manager->mainSetup->title, QString("Tessora Launcher"));
    QCOMPARE(manager->mainSetup->backgroundRgb, 0xF1F2F2u);

    // Once a visible area exists it wins over full, and the 1000x700 layout row applies.
    manager->visible = QSizeF(1000, 700);
    runTask(service.configureInitialWindow());
    QCOMPARE(manager->mainSetup->size, QSize(800, 450));
    QCOMPARE(manager->mainSetup->minimumSize, QSize(800, 540));
  }

  void notificationWindowIsPlacedInTheCorner() {
    auto manager = std::make_shared<FakeWindowManager>();
    manager->visible = QSizeF(1920, 1080);
    manager->topLeft = QPointF(0, 25);
    // The temporary service lives until the end of this statement, which covers the whole runTask
    // call.
    runTask(DesktopWindowService(manager).configureNotificationWindow());
    QCOMPARE(manager->notificationSetup->position, QPointF(1534, 975));
    QCOMPARE(manager->notificationSetup->size, QSize(368, 112));
    QCOMPARE(manager->notificationSetup->title, QString("Tessora"));
  }

  void setUpFailuresAreLoggedNotThrown_data() {
    QTest::addColumn<bool>("hang");
    QTest::addColumn<bool>("notification");
    QTest::addColumn<QString>("context");
    QTest::newRow("initial window hangs") << true << false << "Initial window setup failed or timed out";
    QTest::newRow("initial window fails") << false << false << "Initial window setup failed or timed out";
    QTest::newRow("notification hangs") << true << true << "Notification window setup failed or timed out";
  }

  void setUpFailuresAreLoggedNotThrown() {
    QFETCH(bool, hang);
    QFETCH(bool, notification);
    QFETCH(QString, context);
    auto manager = std::make_shared<FakeWindowManager>();
    manager->hang = hang;
    // hang and fail exclude each other, so the non-hanging rows throw from ensureInitialized
    // instead.
    manager->fail = !hang;
    const int before = startupLogText().count(context);
    // The 50 ms limit lets the hanging rows time out quickly; runTask's 5 s bound lies far above
    // it.
    DesktopWindowService service(manager, std::chrono::milliseconds(50));
    runTask(notification ? service.configureNotificationWindow() : service.configureInitialWindow(),
            std::chrono::seconds(5));
    // Neither set-up reached the manager, because ensureInitialized threw or did not return in
    // time.
    QVERIFY(!manager->mainSetup && !manager->notificationSetup);
    QCOMPARE(startupLogText().count(context), before + 1);
    // The set-up left running after its time limit ends and lets go of the window manager, which
    // only the test and the service then hold.
    manager->releaseHang();
    // QTRY_COMPARE keeps the event loop running until the released set-up has dropped its
    // reference.
    QTRY_COMPARE(manager.use_count(), 2L);
  }

  void restoreAndMinimize() {
    auto manager = std::make_shared<FakeWindowManager>();
    DesktopWindowService service(manager);
    // Not minimized, so restore only shows and focuses.
    runTask(service.restore());
    QCOMPARE(manager->calls, QStringList{"showAndFocus"});
    manager->minimized = true;
    manager->calls.clear();
    runTask(service.restore());
    // When minimized, restore is called first and showAndFocus still comes last.
    QCOMPARE(manager->calls, (QStringList{"restore", "showAndFocus"}));
    // From here isMinimized, minimize and currentSize throw. None of these calls may throw, and
    // gameLaunchSize falls back to the 1280x720 used for an unknown size.
    manager->fail = true;
    runTask(service.minimize());
    runTask(service.restore());
    QCOMPARE(runTask(service.gameLaunchSize()), (GameWindowSize{1280, 720}));
  }
};

QTEST_GUILESS_MAIN(DesktopWindowServiceTest)
#include "test_desktop_window_service.moc"
