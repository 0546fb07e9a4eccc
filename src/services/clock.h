#pragma once

// Time as the services see it: the current instant and "call this later". Code whose behaviour depends
// on time takes a Clock, so tests move time forward by hand instead of waiting for real seconds.

#include <QCoroTask>
#include <QString>

#include "utils/utc_timestamp.h"

#include <chrono>
#include <functional>

class QObject;

namespace tessora {

class Clock {
 public:
  using TimePoint = std::chrono::system_clock::time_point;

  virtual ~Clock() = default;

  virtual TimePoint now() const = 0;

  // Runs `action` once on the calling thread's event loop when `delay` has passed. With a `context`,
  // the call is dropped when the context object is destroyed first.
  virtual void callAfter(std::chrono::milliseconds delay, QObject* context, std::function<void()> action) = 0;

  // Resumes once `delay` has passed (through callAfter).
  QCoro::Task<void> sleep(std::chrono::milliseconds delay);

  // The real clock of the process (system time, Qt timers).
  static Clock& system();
};

// Microseconds since the Unix epoch.
qint64 microsecondsSinceEpoch(Clock::TimePoint time);

}  // namespace tessora
