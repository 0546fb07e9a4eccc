// The entry point's own rules: which kind of process the switches choose; the application's side of
// the "tessora/launcher" channel, through which a game invite link handed to the host reaches the
// account the way a command-line invite does; and the first show of the launcher window at the place
// the window set-up will give it, so the window does not jump after the first frame.
#include "host/game_invite_relay.h"
#include "main/launcher_process.h"
#include "services/desktop/desktop_window_service.h"
#include "state/account.h"
#include "ui/app/tessora_launcher_app.h"
#include "ui/window/qt_window_manager.h"

#include "support/session_harness.h"
#include "support/offscreen_screen.h"
#include "support/task_runner.h"

#include <QApplication>
#include <QSignalSpy>
#include <QWidget>
#include <QtTest/QtTest>

using tessora::LauncherHostChannel;
using tessora::LauncherProcessKind;
using tessora::test::runTask;
using tessora::test::SessionHarness;

Q_DECLARE_METATYPE(tessora::LauncherProcessKind)

class LauncherEntryTest : public QObject {
  Q_OBJECT

 private slots:
  void processKind_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<LauncherProcessKind>("kind");
    QTest::newRow("no switches") << QStringList() << LauncherProcessKind::launcher;
    QTest::newRow("a link") << QStringList{"tessora://game-invite?inviteId=1"} << LauncherProcessKind::launcher;
    QTest::newRow("messenger window") << QStringList{"--dialog-id=4", "--messenger-window"}
                                      << LauncherProcessKind::messengerWindow;
    QTest::newRow("notification") << QStringList{"--notification-window", "--notification-file=/tmp/n.json"}
                                  << LauncherProcessKind::notification;
    QTest::newRow("notification wins") << QStringList{"--messenger-window", "--notification-window"}
                                       << LauncherProcessKind::notification;
    QTest::newRow("switch with a value is not the switch") << QStringList{"--messenger-window=1"}
                                                           << LauncherProcessKind::launcher;
  }
  void processKind() {
    QFETCH(QStringList, arguments);
    QFETCH(LauncherProcessKind, kind);
    QCOMPARE(tessora::launcherProcessKind(arguments), kind);
  }

  // A link that reaches the host before the application is ready waits; once registered, the
  // application says "hostReady", receives the invite and keeps it in the account while nobody is
  // signed in.
  void gameInviteThroughTheChannel() {
    SessionHarness harness;
    LauncherHostChannel channel;
    int raised = 0;
    tessora::host::GameInviteRelay relay(&channel, [&] { ++raised; });
    relay.openLinks({QUrl(QStringLiteral("tessora://Game-Invite?inviteId=%20inv-7%20"))});
    QVERIFY(!harness.account->pendingGameInviteId());

    QSignalSpy changed(harness.account.get(), &tessora::Account::gameInviteChanged);
    tessora::registerOnLauncherChannel(channel, *harness.account);
    QVERIFY(relay.hostReady());
    QTRY_COMPARE(harness.account->pendingGameInviteId(), std::optional<QString>(QStringLiteral("inv-7")));
    QCOMPARE(changed.size(), 1);

    // A newer invite replaces it; one for an account that is gone is dropped.
    relay.openLinks({QUrl(QStringLiteral("tessora://game-invite?inviteId=inv-8"))});
    QTRY_COMPARE(harness.account->pendingGameInviteId(), std::optional<QString>(QStringLiteral("inv-8")));
    harness.account.reset();
    relay.openLinks({QUrl(QStringLiteral("tessora://game-invite?inviteId=inv-9"))});
    QCOMPARE(raised, 3);
  }

  void acceptGameInviteById_data() {
    QTest::addColumn<QString>("inviteId");
    QTest::addColumn<QString>("pending");  // null: none
    QTest::newRow("trimmed") << " \tabc \n" << "abc";
    QTest::newRow("blank is ignored") << "   " << QString();
  }
  void acceptGameInviteById() {
    QFETCH(QString, inviteId);
    QFETCH(QString, pending);
    SessionHarness harness;
    runTask(harness.account->acceptGameInviteById(inviteId));
    QCOMPARE(harness.account->pendingGameInviteId().has_value(), !pending.isNull());
    if (!pending.isNull()) QCOMPARE(*harness.account->pendingGameInviteId(), pending);
  }

  // An invite on the command line reaches the account the same way.
  void gameInviteFromTheCommandLine() {
    SessionHarness harness;
    tessora::TessoraLauncherAppValues values;
    values.platform = &harness.platform;
    values.initialGameInviteId = QStringLiteral(" inv-1 ");
    values.sessionOptions = harness.options();
    tessora::TessoraLauncherApp root(std::move(values));
    QTRY_COMPARE(root.account().pendingGameInviteId(), std::optional<QString>(QStringLiteral("inv-1")));
  }

  void firstShowMatchesTheWindowSetUp() {
    QWidget window;
    tessora::placeLauncherWindowBeforeFirstShow(window);
    window.show();
    const QRect before = window.geometry();
    QCOMPARE(before.size(), QSize(1440, 810));
    QCOMPARE(window.windowTitle(), QStringLiteral("Tessora Launcher"));

    const tessora::DesktopWindowService service(std::make_shared<tessora::QtWindowManager>(&window));
    runTask(service.configureInitialWindow());
    QCOMPARE(window.geometry(), before);
    QCOMPARE(window.minimumSize(), QSize(960, 540));
  }

  void notificationFirstShowMatchesTheWindowSetUp() {
    QWidget card;
    tessora::placeNotificationWindowBeforeFirstShow(card);
    card.show();
    const QRect before = card.geometry();
    const Qt::WindowFlags flags = card.windowFlags();
    QCOMPARE(card.pos(), QPoint(1534, 975));

    const tessora::DesktopWindowService service(std::make_shared<tessora::QtWindowManager>(&card));
    runTask(service.configureNotificationWindow());
    QCOMPARE(card.geometry(), before);
    QCOMPARE(card.windowFlags(), flags);
    QVERIFY(card.isVisible());
  }
};

// One screen of 1920x1080 whose visible area starts at (0, 25).
int main(int argc, char** argv) {
  const auto screen = tessora::test::useOffscreenScreen(QRect(0, 25, 1920, 1080));
  QApplication application(argc, argv);
  LauncherEntryTest test;
  return QTest::qExec(&test, argc, argv);
}

#include "test_launcher_entry.moc"
