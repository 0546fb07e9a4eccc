#pragma once

// A Clock for code that polls or waits: every wait it is asked for moves its time forward at once by
// that amount and resumes the waiter on the next turn of the event loop. A two-minute polling loop
// thus runs in milliseconds while seeing its deadline pass exactly as it would in real time. The
// waits asked for are recorded in order.

#include "services/clock.h"

#include <QList>

#include <chrono>

namespace tessora::test {

class FastForwardClock final : public Clock {
 public:
  // 2024-05-01T09:30:00Z unless told otherwise.
  explicit FastForwardClock(TimePoint start = TimePoint(std::chrono::seconds(1714555800)));

  TimePoint now() const override { return now_; }
  void callAfter(std::chrono::milliseconds delay, QObject* context, std::function<void()> action) override;

  // Moves time forward without anyone waiting (time spent elsewhere).
  void advance(std::chrono::milliseconds by) { now_ += by; }

  const QList<std::chrono::milliseconds>& waits() const { return waits_; }
  std::chrono::milliseconds elapsed() const;

 private:
  TimePoint start_;
  TimePoint now_;
  QList<std::chrono::milliseconds> waits_;
};

}  // namespace tessora::test
