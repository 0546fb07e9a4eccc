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
    QVERIFY_THROWS_EXCEPTION(std::runtime_error, tessora::test::runTask(valueAfter(10s, 1), 50ms));
  }
};

QTEST_GUILESS_MAIN(TaskRunnerTest)
#include "test_task_runner.moc"
