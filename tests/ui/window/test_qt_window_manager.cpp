// The window service on a real Qt window (offscreen, one 1920x1080 screen whose visible area starts
// at (0, 25)): the launcher window's size, place, smallest size, title and background; the
// notification card's frameless, always-on-top tool window in the corner; minimise and restore; the
// game window size.
#include "services/desktop/desktop_window_service.h"
#include "ui/window/qt_window_manager.h"

#include "support/offscreen_screen.h"
#include "support/task_runner.h"

#include <QApplication>
#include <QWidget>
#include <QtTest/QtTest>

#include <memory>

using tessora::DesktopWindowService;
using tessora::GameWindowSize;
using tessora::QtWindowManager;
using tessora::test::runTask;

namespace {
DesktopWindowService serviceFor(QWidget* window) {
  return DesktopWindowService(std::make_shared<QtWindowManager>(window));
}
}  // namespace

class QtWindowManagerTest : public QObject {
  Q_OBJECT

 private slots:
  void launcherWindow() {
    QWidget window;
    runTask(serviceFor(&window).configureInitialWindow());
    QVERIFY(window.isVisible());
    QCOMPARE(window.size(), QSize(1440, 810));
    QCOMPARE(window.minimumSize(), QSize(960, 540));
    QCOMPARE(window.pos(), QPoint(240, 160));  // centred in the visible area
    QCOMPARE(window.windowTitle(), QStringLiteral("Tessora Launcher"));
    QVERIFY(window.autoFillBackground());
    QCOMPARE(window.palette().color(QPalette::Window), QColor(0xF1, 0xF2, 0xF2));
    QTRY_VERIFY(window.isActiveWindow());
  }

  void notificationWindow_data() {
    QTest::addColumn<bool>("shownBefore");
    QTest::newRow("set up before the first show") << false;
    QTest::newRow("already showing") << true;
  }
  void notificationWindow() {
    QFETCH(bool, shownBefore);
    QWidget card;
    if (shownBefore) {
      card.resize(200, 100);
      card.show();
    }
    runTask(serviceFor(&card).configureNotificationWindow());
    QVERIFY(card.isVisible());
    QCOMPARE(card.size(), QSize(368, 112));
    QCOMPARE(card.minimumSize(), QSize(368, 112));
    QCOMPARE(card.maximumSize(), QSize(368, 112));
    QCOMPARE(card.pos(), QPoint(1534, 975));
    QCOMPARE(card.windowTitle(), QStringLiteral("Tessora"));
    const Qt::WindowFlags flags = card.windowFlags();
    QCOMPARE(flags & Qt::WindowType_Mask, Qt::Tool);  // no task-bar entry
    QVERIFY(flags.testFlag(Qt::FramelessWindowHint));
    QVERIFY(flags.testFlag(Qt::WindowStaysOnTopHint));
    QVERIFY(card.testAttribute(Qt::WA_TranslucentBackground));
    // Shown on top without taking the keyboard from the game.
    QVERIFY(flags.testFlag(Qt::WindowDoesNotAcceptFocus));
    QVERIFY(card.testAttribute(Qt::WA_ShowWithoutActivating));
    QVERIFY(!card.isActiveWindow());
  }

  void minimiseAndRestore() {
    QWidget window;
    window.show();
    const DesktopWindowService service = serviceFor(&window);
    runTask(service.minimize());
    QVERIFY(window.isMinimized());
    runTask(service.restore());
    QVERIFY(!window.isMinimized());
    QVERIFY(window.isVisible());
    // Restoring a window that is not minimised only shows and focuses it.
    runTask(service.restore());
    QVERIFY(!window.isMinimized());
  }

  void gameLaunchSize_data() {
    QTest::addColumn<QSize>("windowSize");
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");
    QTest::newRow("smaller than the game's smallest") << QSize(800, 450) << 854 << 480;
    QTest::newRow("larger") << QSize(1500, 901) << 1500 << 901;
  }
  void gameLaunchSize() {
    QFETCH(QSize, windowSize);
    QFETCH(int, width);
    QFETCH(int, height);
    QWidget window;
    window.resize(windowSize);
    QCOMPARE(runTask(serviceFor(&window).gameLaunchSize()), (GameWindowSize{width, height}));
  }

  void windowGone() {
    auto window = std::make_unique<QWidget>();
    const DesktopWindowService service = serviceFor(window.get());
    window.reset();
    QCOMPARE(runTask(service.gameLaunchSize()), (GameWindowSize{1280, 720}));
    runTask(service.configureInitialWindow());  // recorded, not thrown
    runTask(service.minimize());
    runTask(service.restore());
  }
};

// One screen of 1920x1080 whose visible area starts at (0, 25).
int main(int argc, char** argv) {
  const auto screen = tessora::test::useOffscreenScreen(QRect(0, 25, 1920, 1080));
  QApplication application(argc, argv);
  QtWindowManagerTest test;
  return QTest::qExec(&test, argc, argv);
}

#include "test_qt_window_manager.moc"
