/*
 * One counter and waiter list are shared by InFlightRuns and every ticket, so a ticket that
 * outlives its InFlightRuns still has a counter to decrement.
 */
#include "state/in_flight_runs.h"

#include <QCoroFuture>
#include <QFuture>
#include <QList>
#include <QPromise>

namespace tessora {

struct InFlightRuns::State {
  int count = 0;
  QList<std::shared_ptr<QPromise<void>>> waiters;

  void leave() {
    // When the count reaches zero, every queued promise is finished and the list is emptied.
    if (--count > 0) return;
    const auto woken = std::exchange(waiters, {});
    for (const auto& waiter : woken) waiter->finish();
  }
};

InFlightRuns::InFlightRuns() : state_(std::make_shared<State>()) {}

InFlightRuns::Ticket InFlightRuns::enter() {
  ++state_->count;
  auto state = state_;
  return Ticket(static_cast<void*>(nullptr), [state](void*) { state->leave(); });
}

int InFlightRuns::count() const { return state_->count; }

QCoro::Task<void> InFlightRuns::whenIdle() const {
  auto state = state_;
  // The count is re-checked after each wakeup, so a run entered before this coroutine resumed is
  // waited for too.
  while (state->count > 0) {
    auto waiter = std::make_shared<QPromise<void>>();
    waiter->start();
    state->waiters.append(waiter);
    co_await waiter->future();
  }
}

}  // namespace tessora
