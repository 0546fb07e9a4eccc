#include "main/first_frame.h"

#include "services/startup_diagnostics.h"

#include <QEvent>
#include <QGuiApplication>
#include <QPointer>
#include <QTimer>
#include <QWindow>

namespace tessora {

namespace {

// Watches every event of the application for the first exposed window, then runs the action on the
// following turn of the event loop, once the expose (and the paint it triggers) is complete.
class FirstFrameWatcher : public QObject {
 public:
  FirstFrameWatcher(QGuiApplication* application, std::function<void()> action)
      : QObject(application), application_(application), action_(std::move(action)) {
    application_->installEventFilter(this);
  }

  void fire() {
    if (fired_) return;
    fired_ = true;
    application_->removeEventFilter(this);
    QTimer::singleShot(0, this, [this] {
      const auto action = std::move(action_);
      deleteLater();
      if (action) action();
    });
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (!fired_ && event->type() == QEvent::Expose) {
      if (const auto* window = qobject_cast<QWindow*>(watched); window && window->isExposed()) fire();
    }
    return false;
  }

 private:
  QGuiApplication* application_;
  std::function<void()> action_;
  bool fired_ = false;
};

// The action lives in this frame until its task has finished, so whatever its task refers to does too.
QCoro::Task<void> runWindowAction(std::function<QCoro::Task<void>()> action) {
  try {
    co_await action();
  } catch (...) {
    StartupDiagnostics::recordError(QStringLiteral("Desktop window configuration failed"), std::current_exception());
  }
}

}  // namespace

void runAfterFirstFrame(std::function<void()> action) {
  auto* application = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
  if (!application) return;
  auto* watcher = new FirstFrameWatcher(application, std::move(action));
  for (const QWindow* window : QGuiApplication::topLevelWindows()) {
    if (window->isExposed()) {
      watcher->fire();
      break;
    }
  }
}

void registerFirstFrameSignal(QStringList arguments) {
  runAfterFirstFrame([arguments = std::move(arguments)] { StartupDiagnostics::recordFirstFrame(arguments); });
}

void configureWindowAfterFirstFrame(std::function<QCoro::Task<void>()> action) {
  runAfterFirstFrame([action = std::move(action)]() mutable {
    auto running = runWindowAction(std::move(action));  // runs on by itself
    Q_UNUSED(running);
  });
}

}  // namespace tessora
