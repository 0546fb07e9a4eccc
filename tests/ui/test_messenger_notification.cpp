// The notification card: it closes by itself after 8 seconds, and a click starts the launcher's
// messenger window (the start is faked here) and closes the card.

#include "ui/app/desktop_messenger_notification_app.h"

#include <QLabel>
#include <QSignalSpy>
#include <QTimer>
#include <QtTest/QTest>

#include <stdexcept>

using tessora::DesktopMessengerNotificationApp;

// Each card is given a start function in place of a real process launch; the tests record the
// argument lists it receives, and its true or false result or a thrown exception stands for a
// start that worked, was refused or failed.
class MessengerNotificationTest : public QObject {
  Q_OBJECT

 private slots:
  void closesAfterEightSecondsWithoutStartingAnything() {
    QList<QStringList> starts;
    DesktopMessengerNotificationApp card("Neo", "Hello", 5, [&](const QStringList& arguments) {
      starts << arguments;
      return true;
    });
    card.show();
    QSignalSpy finished(&card, &DesktopMessengerNotificationApp::finished);
    QTimer* timer = card.autoCloseTimer();
    QVERIFY(timer->isActive() && timer->isSingleShot());
    QCOMPARE(timer->intervalAsDuration(), std::chrono::milliseconds(8000));

    // The timer's moment, without waiting for it.
    QVERIFY(QMetaObject::invokeMethod(timer, "timeout"));
    // Invoking the timeout signal by name runs whatever the card connected to the timer, with no
    // 8-second wait; finished must fire exactly once, the card must hide, and no start may happen.
    QCOMPARE(finished.size(), 1);
    QVERIFY(!card.isVisible());
    QVERIFY(starts.isEmpty());
  }

  void clickStartsTheMessengerWindow_data() {
    QTest::addColumn<qint64>("dialogId");
    QTest::addColumn<QStringList>("arguments");
    // A dialog id becomes a --dialog-id=N argument only when it is positive: 5 adds --dialog-id=5,
    // while 0 and -3 leave --messenger-window alone.
    QTest::newRow("dialog 5") << qint64(5) << QStringList{"--messenger-window", "--dialog-id=5"};
    QTest::newRow("no dialog") << qint64(0) << QStringList{"--messenger-window"};
    QTest::newRow("negative id") << qint64(-3) << QStringList{"--messenger-window"};
  }

  void clickStartsTheMessengerWindow() {
    QFETCH(qint64, dialogId);
    QFETCH(QStringList, arguments);
    QList<QStringList> starts;
    DesktopMessengerNotificationApp card("Neo", "Hello", dialogId, [&](const QStringList& given) {
      starts << given;
      return true;
    });
    card.show();
    QSignalSpy finished(&card, &DesktopMessengerNotificationApp::finished);
    // The point 200,60 is taken to lie on the card; the click must pass the arguments once, stop
    // the auto-close timer so it cannot finish the card a second time, and hide it.
    QTest::mouseClick(&card, Qt::LeftButton, {}, QPoint(200, 60));
    QCOMPARE(starts, QList<QStringList>{arguments});
    QVERIFY(!card.autoCloseTimer()->isActive());
    QCOMPARE(finished.size(), 1);
    QVERIFY(!card.isVisible());
    // A second click on the closing card starts nothing more.
    card.openMessenger();
    // Calling openMessenger again after the click leaves the count at 1, so a card that is already
    // closing ignores further opens.
    QCOMPARE(starts.size(), 1);
  }

  void aFailedStartStillCloses_data() {
    QTest::addColumn<bool>("throws");
    QTest::newRow("start refused") << false;
    QTest::newRow("start threw") << true;
  }

  void aFailedStartStillCloses() {
    QFETCH(bool, throws);
    // Both rows expect the same ending, so neither a false return nor an exception from the start
    // function may keep the card open or hold back finished.
    DesktopMessengerNotificationApp card("Neo", "Hello", 5, [&](const QStringList&) -> bool {
      if (throws) throw std::runtime_error("no executable");
      return false;
    });
    card.show();
    QSignalSpy finished(&card, &DesktopMessengerNotificationApp::finished);
    // Called directly rather than by a click, the open still emits finished once and hides the
    // card even though the start failed.
    card.openMessenger();
    QCOMPARE(finished.size(), 1);
    QVERIFY(!card.isVisible());
  }

  void longTextsAreCut() {
    const QString title = QString("Neo ").repeated(40);
    const QString body = QString("A long message that goes on. ").repeated(20);
    DesktopMessengerNotificationApp card(title, body, 5, [](const QStringList&) { return true; });
    card.show();
    const QString shownTitle = card.findChild<QLabel*>("notification_title")->text();
    const QString shownBody = card.findChild<QLabel*>("notification_body")->text();
    // Forty repeats of "Neo " make 160 characters; the shown title keeps to one line and ends in
    // the ellipsis character U+2026.
    QVERIFY(shownTitle.endsWith(QChar(0x2026)));
    QVERIFY(!shownTitle.contains('\n'));
    // Twenty repeated sentences are cut to exactly one line break, that is two lines, with the
    // ellipsis at the end.
    QCOMPARE(shownBody.count('\n'), 1);  // two lines
    QVERIFY(shownBody.endsWith(QChar(0x2026)));
    // A short text stays whole.
    DesktopMessengerNotificationApp short_("Neo", "Hi", 5, [](const QStringList&) { return true; });
    short_.show();
    // Texts that already fit are shown unchanged, with no ellipsis added.
    QCOMPARE(short_.findChild<QLabel*>("notification_body")->text(), QString("Hi"));
    QCOMPARE(short_.findChild<QLabel*>("notification_title")->text(), QString("Neo"));
  }
};

QTEST_MAIN(MessengerNotificationTest)
#include "test_messenger_notification.moc"
