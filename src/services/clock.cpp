/*
 * Provides the process-wide real clock, a SystemClock singleton backed by system time and Qt
 * single-shot timers. It also provides the sleep every Clock subclass inherits, which awaits a
 * promise that the subclass's own callAfter completes.
 */
#include "services/clock.h"

#include <QCoroFuture>
#include <QDateTime>
#include <QFuture>
#include <QPromise>
#include <QObject>
#include <QPointer>
#include <QTimer>

namespace tessora {

namespace {

class SystemClock final : public Clock {
 public:
  TimePoint now() const override { return std::chrono::system_clock::now(); }

  void callAfter(std::chrono::milliseconds delay, QObject* context, std::function<void()> action) override {
    if (context) {
      QTimer::singleShot(delay, context, std::move(action));
    } else {
      QTimer::singleShot(delay, std::move(action));
    }
  }
};

}  // namespace

Clock& Clock::system() {
  static SystemClock clock;
  return clock;
}

QCoro::Task<void> Clock::sleep(std::chrono::milliseconds delay) {
  // The timer callback owns a copy of the shared promise, keeping it alive until it is finished.
  auto alarm = std::make_shared<QPromise<void>>();
  alarm->start();
  QFuture<void> rung = alarm->future();
  callAfter(delay, nullptr, [alarm] { alarm->finish(); });
  co_await rung;
}

qint64 microsecondsSinceEpoch(Clock::TimePoint time) {
  return std::chrono::duration_cast<std::chrono::microseconds>(time.time_since_epoch()).count();
}

}  // namespace tessora
