#pragma once

// What every fuzz target shares: one QCoreApplication for the whole run with Qt's messages silenced (a
// reader that warns about each broken input would spend the run printing), and a runner that drives a
// coroutine task to its end on the event loop. A task that has not ended after the limit is a hang and
// stops the run like a crash (20 s: a busy machine and the sanitizers slow an input's few milliseconds
// down a lot, never that much); an exception other than the one a reader promises does too.

#include <QByteArray>
#include <QByteArrayView>
#include <QCoroTask>
#include <QStringList>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <memory>
#include <optional>
#include <type_traits>
#include <typeinfo>

namespace tessora::fuzz {

// Creates the application once; every target calls it first (LLVMFuzzerInitialize or the first input).
void ensureApplication();

inline QByteArray bytesOf(const uint8_t* data, size_t size) {
  return QByteArray(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
}

// Splits the input at NUL bytes: a command line, a list of links.
QStringList argumentsOf(QByteArrayView bytes);

[[noreturn]] void fail(const char* what);

namespace detail {
// Runs the event loop until `done` is set or the limit passes; then handles the deferred deletes.
void spin(const bool& done, std::chrono::milliseconds limit);

template <typename T>
struct Outcome {
  bool done = false;
  std::exception_ptr error;
  std::optional<std::conditional_t<std::is_void_v<T>, bool, T>> value;
};

template <typename T>
QCoro::Task<void> drive(QCoro::Task<T> task, std::shared_ptr<Outcome<T>> outcome) {
  try {
    if constexpr (std::is_void_v<T>) {
      co_await std::move(task);
      outcome->value.emplace(true);
    } else {
      outcome->value.emplace(co_await std::move(task));
    }
  } catch (...) {
    outcome->error = std::current_exception();
  }
  outcome->done = true;
}
}  // namespace detail

// The task's result; none when it threw one of the exceptions `Allowed...` (what the reader promises
// for a bad input). Any other exception, or a task still running after `limit`, ends the run.
template <typename... Allowed, typename T>
auto run(QCoro::Task<T> task, std::chrono::milliseconds limit = std::chrono::seconds(20)) {
  auto outcome = std::make_shared<detail::Outcome<T>>();
  {
    auto driver = detail::drive<T>(std::move(task), outcome);
    detail::spin(outcome->done, limit);
    if (!outcome->done) fail("the task did not finish: a hang");
  }
  if (outcome->error) {
    try {
      std::rethrow_exception(outcome->error);
    } catch (const std::exception& e) {
      if (!(... || (dynamic_cast<const Allowed*>(&e) != nullptr))) {
        std::fprintf(stderr, "unexpected exception %s: %s\n", typeid(e).name(), e.what());
        fail("a reader threw an exception it does not promise");
      }
    } catch (...) {
      fail("a reader threw something that is not a std::exception");
    }
  }
  return std::move(outcome->value);
}

}  // namespace tessora::fuzz
