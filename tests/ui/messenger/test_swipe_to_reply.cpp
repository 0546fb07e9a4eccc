// Dragging a message sideways to answer it: how far the bubble follows the pointer, when the reply
// mark shows, and which releases answer (far enough, or fast enough) and which do not (short and
// slow, to the left, mostly up or down).
#include "ui/messenger/swipe_to_reply.h"

#include <QtTest/QtTest>

using tessora::ui::SwipeToReply;

class SwipeToReplyTest : public QObject {
  Q_OBJECT

 private slots:
  void offsetFollowsThePointerWithinItsRange_data() {
    QTest::addColumn<qreal>("dx");
    QTest::addColumn<qreal>("offset");
    QTest::addColumn<qreal>("opacity");
    QTest::newRow("a little") << 7.0 << 7.0 << 0.0;
    QTest::newRow("at the mark's start") << 8.0 << 8.0 << 0.0;
    QTest::newRow("past it") << 26.0 << 26.0 << 0.5;
    QTest::newRow("at the reply distance") << 52.0 << 52.0 << 1.0;
    QTest::newRow("beyond the range") << 200.0 << 78.0 << 1.0;
  }
  void offsetFollowsThePointerWithinItsRange() {
    QFETCH(qreal, dx);
    QFETCH(qreal, offset);
    QFETCH(qreal, opacity);
    SwipeToReply swipe;
    swipe.press(QPointF(100, 50), 0);
    QVERIFY(swipe.move(QPointF(100 + SwipeToReply::kDecideAfter, 50), 10));
    swipe.move(QPointF(100 + dx, 51), 20);
    QCOMPARE(swipe.offset(), offset);
    QCOMPARE(swipe.markOpacity(), opacity);
  }

  void releaseAnswersWhenFarOrFastEnough_data() {
    QTest::addColumn<qreal>("distance");
    QTest::addColumn<qint64>("durationMs");
    QTest::addColumn<qint64>("restMs");  // held still before letting go
    QTest::addColumn<bool>("answers");
    QTest::newRow("far and slow") << 60.0 << 2000LL << 0LL << true;
    QTest::newRow("exactly the reply distance") << 52.0 << 2000LL << 0LL << true;
    QTest::newRow("short and slow") << 40.0 << 2000LL << 0LL << false;
    QTest::newRow("short and fast (800 px/s)") << 40.0 << 50LL << 0LL << true;
    QTest::newRow("short, fast, then held still") << 40.0 << 50LL << 300LL << false;
  }
  void releaseAnswersWhenFarOrFastEnough() {
    QFETCH(qreal, distance);
    QFETCH(qint64, durationMs);
    QFETCH(qint64, restMs);
    QFETCH(bool, answers);
    SwipeToReply swipe;
    swipe.press(QPointF(0, 0), 1000);
    // The drag in ten even steps.
    for (int step = 1; step <= 10; ++step) swipe.move(QPointF(distance * step / 10, 0), 1000 + durationMs * step / 10);
    QVERIFY(swipe.isSwiping());
    QCOMPARE(swipe.release(QPointF(distance, 0), 1000 + durationMs + restMs), answers);
    // Let go, the bubble is back in its place.
    QCOMPARE(swipe.offset(), 0.0);
    QVERIFY(!swipe.isSwiping());
  }

  void onlyASidewaysDragToTheRightIsASwipe_data() {
    QTest::addColumn<QPointF>("to");
    QTest::addColumn<bool>("swipes");
    QTest::newRow("right") << QPointF(30, 4) << true;
    QTest::newRow("left from rest") << QPointF(-60, 0) << false;
    QTest::newRow("down") << QPointF(10, 40) << false;
    QTest::newRow("up") << QPointF(-5, -40) << false;
  }
  void onlyASidewaysDragToTheRightIsASwipe() {
    QFETCH(QPointF, to);
    QFETCH(bool, swipes);
    SwipeToReply swipe;
    swipe.press(QPointF(0, 0), 0);
    QCOMPARE(swipe.move(to, 1), swipes);
    // Once decided, the drag stays what it was.
    QCOMPARE(swipe.move(QPointF(70, 0), 2), swipes);
    QCOMPARE(swipe.release(QPointF(70, 0), 3), swipes);
  }

  void movingBackLeftShrinksTheOffsetToZeroAtMost() {
    SwipeToReply swipe;
    swipe.press(QPointF(100, 0), 0);
    swipe.move(QPointF(160, 0), 100);
    QCOMPARE(swipe.offset(), 60.0);
    swipe.move(QPointF(40, 0), 200);
    QCOMPARE(swipe.offset(), 0.0);
    QVERIFY(!swipe.release(QPointF(40, 0), 2000));
  }
};

QTEST_GUILESS_MAIN(SwipeToReplyTest)
#include "test_swipe_to_reply.moc"
