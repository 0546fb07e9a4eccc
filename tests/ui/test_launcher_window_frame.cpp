// The window frame: without the custom title bar the content is shown as it is; with it, the bar
// follows the window's maximised state and its buttons act on the window.

#include "ui/widgets/launcher_window_frame.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <QtTest/QTest>

using tessora::ui::LauncherWindowFrame;

// Each slot builds its frame on the stack with a fresh content widget; of the two constructor
// flags, only the first is tied by these checks to whether the title bar exists.
class LauncherWindowFrameTest : public QObject {
  Q_OBJECT

 private slots:
  void withoutTheTitleBarTheContentFillsTheFrame() {
    auto* content = new QLabel("content");
    LauncherWindowFrame frame(false, true, content);
    frame.resize(400, 300);
    frame.show();
    QVERIFY(!frame.findChild<QWidget*>("launcher_title_bar"));
    // With no bar, the content's geometry equals the frame's whole 400 by 300, so the frame adds
    // no margin of its own around the content.
    QCOMPARE(content->geometry(), QRect(0, 0, 400, 300));
  }

  void titleBarSitsAboveTheContent() {
    auto* content = new QLabel("content");
    LauncherWindowFrame frame(true, false, content);
    frame.resize(400, 300);
    frame.show();
    auto* bar = frame.findChild<QWidget*>("launcher_title_bar");
    QVERIFY(bar);
    QCOMPARE(bar->height(), 40);
    // The bar takes a 40-pixel strip at the top, so the content starts at y = 40 and keeps 300 −
    // 40 = 260 pixels of height at the full width.
    QCOMPARE(content->geometry(), QRect(0, 40, 400, 260));
    for (const char* key : {"title_bar_minimize", "title_bar_maximize", "title_bar_close"}) {
      QVERIFY2(frame.findChild<QPushButton*>(key), key);
    }
  }

  void maximiseAndRestoreFollowTheWindow() {
    LauncherWindowFrame frame(true, true, new QLabel("content"));
    frame.resize(400, 300);
    frame.show();
    // The maximise click acts on a real top-level window, so the frame is exposed first; the QTRY
    // checks below poll because a window state change arrives through events.
    QVERIFY(QTest::qWaitForWindowExposed(&frame));
    QVERIFY(!frame.showsRestoreButton());
    frame.findChild<QPushButton*>("title_bar_maximize")->click();
    QTRY_VERIFY(frame.isMaximized());
    QTRY_VERIFY(frame.showsRestoreButton());
    // The same button toggles: clicked on a maximised window it restores it, and the restore look
    // goes away again.
    frame.findChild<QPushButton*>("title_bar_maximize")->click();
    QTRY_VERIFY(!frame.isMaximized());
    QTRY_VERIFY(!frame.showsRestoreButton());
    // Changed from outside the bar, too.
    frame.showMaximized();
    // Here the window was maximised outside the bar, so the button follows the window's own state
    // change and not just its own clicks.
    QTRY_VERIFY(frame.showsRestoreButton());
  }

  void closeButtonClosesTheWindow() {
    LauncherWindowFrame frame(true, false, new QLabel("content"));
    frame.show();
    frame.findChild<QPushButton*>("title_bar_close")->click();
    // The close button hides the frame at once, with no turn of the event loop before this check.
    QVERIFY(!frame.isVisible());
  }

  void replacingTheContent() {
    LauncherWindowFrame frame(false, true, new QLabel("first"));
    QPointer<QWidget> first = frame.child();
    auto* second = new QLabel("second");
    frame.setChild(second);
    QCOMPARE(frame.child(), second);
    // The old content is destroyed once it is replaced; QTRY waits because that deletion may be
    // left to the event loop, and the QPointer turns null when it happens.
    QTRY_VERIFY(!first);
  }
};

QTEST_MAIN(LauncherWindowFrameTest)
#include "test_launcher_window_frame.moc"
