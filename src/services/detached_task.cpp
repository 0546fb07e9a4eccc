#include "services/detached_task.h"

#include "services/startup_diagnostics.h"

#include <exception>
#include <utility>

namespace tessora {

namespace {

// Parameters by value: they live in the coroutine frame, which outlasts the caller.
QCoro::Task<void> runRecordingFailures(QCoro::Task<void> task, QString what) {
  try {
    co_await std::move(task);
  } catch (...) {
    const QString stack = what.isEmpty() ? QString() : QStringLiteral("Task: ") + what;
    StartupDiagnostics::recordError(QStringLiteral("Unhandled root-zone error"), std::current_exception(), stack);
  }
}

}  // namespace

void startDetached(QCoro::Task<void> task, QString what) {
  // The wrapper starts at once and runs to its end on its own; dropping its handle does not stop it.
  auto running = runRecordingFailures(std::move(task), std::move(what));
  Q_UNUSED(running);
}

}  // namespace tessora
