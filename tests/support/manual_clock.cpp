/*
 * Keeps scheduled callbacks with a due time and an insertion number; advance() repeatedly takes
 * the earliest one due by the target, moves the clock to its time and runs it, so a callback
 * scheduled during a run still fires within the same advance when due.
 */
#include "support/manual_clock.h"

#include <algorithm>

namespace tessora::test {

ManualClock::ManualClock(TimePoint start) : _now(start) {}

void ManualClock::callAfter(std::chrono::milliseconds delay, QObject* context, std::function<void()> action) {
  _pending.push_back({_now + delay, _nextOrder++, context != nullptr, context, std::move(action)});
}

void ManualClock::advance(std::chrono::milliseconds by) {
  const TimePoint target = _now + by;
  for (;;) {
    // Equal due times run in the order they were scheduled.
    auto next = std::min_element(_pending.begin(), _pending.end(), [](const Pending& a, const Pending& b) {
      return a.due != b.due ? a.due < b.due : a.order < b.order;
    });
    if (next == _pending.end() || next->due > target) {
      break;
    }
    Pending due = std::move(*next);
    _pending.erase(next);
    _now = std::max(_now, due.due);
    // A callback given a context is skipped once that object is gone; one given none always runs.
    if (!due.hasContext || due.context) {
      due.action();
    }
  }
  _now = target;
}

}  // namespace tessora::test
