#pragma once

// Runs a coroutine task to its end from a Qt Test function, with a bound on the wait.
// QCoro::waitFor never returns when the task throws (QCoro 0.8); this helper rethrows instead,
// and fails with std::runtime_error when the task has not finished in time. While it waits, the
// event loop runs (timers, sockets, deferred deletes).

#include <QCoroTask>
#include <QEventLoop>
#include <QPointer>
#include <QTimer>
#include <QtTest/QTest>

#include <chrono>
#include <exception>
#include <memory>
#include <optional>
#include <stdexcept>
#include <type_traits>

namespace tessora::test {

namespace detail {
struct OutcomeBase {
  bool done = false;
  std::exception_ptr error;
  QPointer<QEventLoop> waiter;  // quit as soon as the task ends
  void finish() {
    done = true;
    if (waiter) waiter->quit();
  }
};
template <typename T>
struct TaskOutcome : OutcomeBase {
  std::optional<T> value;
};
template <>
struct TaskOutcome<void> : OutcomeBase {};

template <typename T>
QCoro::Task<void> drive(QCoro::Task<T> task, std::shared_ptr<TaskOutcome<T>> outcome) {
  try {
    if constexpr (std::is_void_v<T>) {
      co_await std::move(task);
    } else {
      outcome->value.emplace(co_await std::move(task));
    }
  } catch (...) {
    outcome->error = std::current_exception();
  }
  outcome->finish();
}
}  // namespace detail

template <typename T>
T runTask(QCoro::Task<T> task, std::chrono::milliseconds limit = std::chrono::seconds(30)) {
  auto outcome = std::make_shared<detail::TaskOutcome<T>>();
  auto driver = detail::drive<T>(std::move(task), outcome);
  if (!outcome->done) {
    // An event loop rather than QTest::qWaitFor: that one sleeps 10 ms between rounds, which holds
    // a local transfer to a few MB/s.
    QEventLoop loop;
    QTimer deadline;
    deadline.setSingleShot(true);
    QObject::connect(&deadline, &QTimer::timeout, &loop, &QEventLoop::quit);
    deadline.start(limit);
    outcome->waiter = &loop;
    loop.exec();
  }
  if (!outcome->done) throw std::runtime_error("task did not finish in time");
  if (outcome->error) std::rethrow_exception(outcome->error);
  if constexpr (!std::is_void_v<T>) return std::move(*outcome->value);
}

// Runs the task and returns the exception it ended with (rethrown as E); fails the test when the
// task finished without one. Use as: auto e = expectThrow<MyException>(op()); QCOMPARE(e.message(), ...)
template <typename E, typename T>
E expectThrow(QCoro::Task<T> task, std::chrono::milliseconds limit = std::chrono::seconds(30)) {
  try {
    runTask(std::move(task), limit);
  } catch (const E& e) {
    return e;
  }
  throw std::runtime_error("the task did not throw the expected exception");
}

}  // namespace tessora::test
