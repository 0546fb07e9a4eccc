#pragma once

// A Clock that only moves when the test says so: advance() runs every call that falls due, in order.

#include "services/clock.h"

#include <QObject>
#include <QPointer>

#include <vector>

namespace tessora::test {

class ManualClock final : public Clock {
 public:
  // 2024-05-01T09:30:00Z unless told otherwise.
  explicit ManualClock(TimePoint start = TimePoint(std::chrono::seconds(1714555800)));

  TimePoint now() const override { return _now; }
  void callAfter(std::chrono::milliseconds delay, QObject* context, std::function<void()> action) override;

  void advance(std::chrono::milliseconds by);

 private:
  struct Pending {
    TimePoint due;
    quint64 order = 0;
    bool hasContext = false;
    QPointer<QObject> context;
    std::function<void()> action;
  };

  TimePoint _now;
  quint64 _nextOrder = 0;
  std::vector<Pending> _pending;
};

}  // namespace tessora::test
