// The bounded task runner must hand back values, rethrow failures and give up on tasks that hang:
// every asynchronous test in the project relies on it not hanging.
#include "support/task_runner.h"

#include <QCoroTimer>
#include <QTimer>
#include <QtTest/QtTest>

using namespace std::chrono_literals;

namespace {
QCoro::Task<int> valueAfter(std::chrono::milliseconds delay, int value) {
  QTimer timer;
  timer.setSingleShot(true);
  timer.start(delay);
  co_await timer;
  co_return value;
}

// Waits for the timer to fire, then says so.
QCoro::Task<int> valueWhenFired(QTimer& timer, bool& ended) {
  co_await timer;
  ended = true;
  co_return 1;
}

QCoro::Task<int> failAfterAwait() {
  co_await valueAfter(1ms, 0);
  throw std::invalid_argument("broken");
}
}  // namespace

class TaskRunnerTest : public QObject {
  Q_OBJECT
 private slots:
  void returnsTheValue() { QCOMPARE(tessora::test::runTask(valueAfter(5ms, 42)), 42); }

  void rethrowsWhatTheTaskThrew() {
    const auto e = tessora::test::expectThrow<std::invalid_argument>(failAfterAwait());
    QCOMPARE(QString::fromUtf8(e.what()), QStringLiteral("broken"));
  }

  void givesUpOnATaskThatDoesNotFinish() {
    QTimer release;
    release.setSingleShot(true);
    release.start(1h);
    bool ended = false;
    QVERIFY_THROWS_EXCEPTION(std::runtime_error, tessora::test::runTask(valueWhenFired(release, ended), 50ms));
    // The task given up on still waits; it ends here, so that nothing of it outlives the test.
    release.start(0);
    QTRY_VERIFY(ended);
  }
};

QTEST_GUILESS_MAIN(TaskRunnerTest)
#include "test_task_runner.moc"
