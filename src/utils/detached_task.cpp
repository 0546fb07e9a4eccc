#include "utils/detached_task.h"

#include <QtGlobal>

#include <atomic>
#include <exception>
#include <utility>

namespace tessora {

namespace {

void warnAboutFailure(std::exception_ptr error, const QString& what) noexcept {
  QString text = QStringLiteral("unknown error");
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    text = QString::fromUtf8(e.what());
  } catch (...) {
  }
  qWarning("Unhandled error of a detached task%s%s: %s", what.isEmpty() ? "" : " ",
           qUtf8Printable(what), qUtf8Printable(text));
}

std::atomic<DetachedTaskFailureRecorder> recorder{&warnAboutFailure};

// Parameters by value: they live in the coroutine frame, which outlasts the caller.
QCoro::Task<void> runRecordingFailures(QCoro::Task<void> task, QString what) {
  try {
    co_await std::move(task);
  } catch (...) {
    recorder.load()(std::current_exception(), what);
  }
}

}  // namespace

void startDetached(QCoro::Task<void> task, QString what) {
  // The wrapper starts at once and runs to its end on its own; dropping its handle does not stop it.
  auto running = runRecordingFailures(std::move(task), std::move(what));
  Q_UNUSED(running);
}

void setDetachedTaskFailureRecorder(DetachedTaskFailureRecorder failureRecorder) noexcept {
  recorder.store(failureRecorder ? failureRecorder : &warnAboutFailure);
}

}  // namespace tessora
