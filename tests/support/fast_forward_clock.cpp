/*
 * Fake time for tests: each callAfter records its delay, moves the clock forward by it at once,
 * and runs the action on the next pass of the event loop.
 */
#include "support/fast_forward_clock.h"

#include <QObject>
#include <QPointer>
#include <QTimer>

#include <utility>

namespace tessora::test {

FastForwardClock::FastForwardClock(TimePoint start) : start_(start), now_(start) {}

void FastForwardClock::callAfter(std::chrono::milliseconds delay, QObject* context, std::function<void()> action) {
  waits_.append(delay);
  now_ += delay;
  if (context) {
    // A zero-delay timer with a context skips the action if the context is destroyed before the
    // loop comes round.
    QTimer::singleShot(0, context, std::move(action));
  } else {
    QTimer::singleShot(0, std::move(action));
  }
}

std::chrono::milliseconds FastForwardClock::elapsed() const {
  return std::chrono::duration_cast<std::chrono::milliseconds>(now_ - start_);
}

}  // namespace tessora::test
