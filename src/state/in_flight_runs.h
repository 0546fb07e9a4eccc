#pragma once

// Counts the runs of one kind that are still going (every caller of a download manager holds a
// ticket while its call runs), so that work which must not overlap them can wait until none is left.

#include <QCoroTask>

#include <memory>

namespace tessora {

class InFlightRuns {
 public:
  // Held while a run goes; the run counts as ended when the last copy is dropped.
  using Ticket = std::shared_ptr<void>;

  InFlightRuns();

  Ticket enter();
  int count() const;
  // Resumes once no run is left (at once when none is going). Runs that start meanwhile are waited for too.
  QCoro::Task<void> whenIdle() const;

 private:
  struct State;
  std::shared_ptr<State> state_;
};

}  // namespace tessora
