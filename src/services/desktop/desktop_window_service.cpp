/*
 * Turns display sizes into window geometry and drives the native window through WindowManager. The
 * two configure calls run their set-up step under outcomeWithin, which races the step against a
 * timer and yields an outcome string. A non-empty outcome goes to the startup diagnostics. The
 * free layout functions compute the main window size, the notification position and the game's
 * launch size. The minimize, restore and size calls swallow manager errors.
 */
#include "services/desktop/desktop_window_service.h"

#include "utils/detached_task.h"
#include "services/startup_diagnostics.h"

#include <QCoroFuture>
#include <QFuture>
#include <QPromise>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <functional>

namespace tessora {
namespace {

// 16:9 as a double, used both to derive the height from the width and the width from the height.
constexpr double kAspectRatio = 1.7777777777777777;
constexpr double kScreenShare = 0.8;
constexpr int kMaxWidth = 1440;
constexpr int kMinWidth = 960;
constexpr int kMinHeight = 540;
constexpr int kNotificationMargin = 18;
constexpr int kNotificationMinimumInset = 12;
constexpr int kGameMinWidth = 854;
constexpr int kGameMinHeight = 480;

// Turns a captured exception into text: what() for standard exceptions, a fixed phrase for
// anything else.
QString errorText(std::exception_ptr error) {
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    return QString::fromUtf8(e.what());
  } catch (...) {
    return QStringLiteral("unknown error");
  }
}

// Runs the step and gives "" when it succeeded, its error text when it failed, or a time-out text
// when it has not finished in time (the step itself then goes on in the background).
QCoro::Task<QString> outcomeWithin(std::function<QCoro::Task<void>()> step, std::chrono::milliseconds limit) {
  // The step and the timer share the promise. Whichever settles first sets the result; the other
  // then finds the future finished and returns.
  auto promise = std::make_shared<QPromise<QString>>();
  QFuture<QString> future = promise->future();
  promise->start();
  auto settle = [promise](const QString& outcome) {
    if (promise->future().isFinished()) return;
    promise->addResult(outcome);
    promise->finish();
  };
  startDetached(
      [](std::function<QCoro::Task<void>()> step, std::function<void(const QString&)> settle) -> QCoro::Task<void> {
        QString outcome;
        try {
          co_await step();
        } catch (...) {
          outcome = errorText(std::current_exception());
          // An exception with empty text becomes "failed", so an empty outcome always means the
          // step succeeded.
          if (outcome.isEmpty()) outcome = QStringLiteral("failed");
        }
        settle(outcome);
      }(std::move(step), settle),
      QStringLiteral("window setup"));
  // The timer only settles the promise; it does not stop the step, which keeps running with its
  // own copies. With an 8000 ms limit the outcome reads "timed out after 8000 ms".
  QTimer::singleShot(limit, [settle, limit] {
    settle(QStringLiteral("timed out after %1 ms").arg(limit.count()));
  });
  co_return co_await future;
}

QSizeF displayArea(WindowManager& manager) {
  // Prefers the visible size and falls back to the full size when the manager cannot tell the
  // visible one.
  if (const auto visible = manager.primaryDisplayVisibleSize()) return *visible;
  return manager.primaryDisplaySize();
}

}  // namespace

LauncherWindowLayout launcherWindowLayout(QSizeF displayArea) {
  // The 1.0 floor keeps both limits positive even for an empty display area.
  const double limitedWidth = std::max(1.0, kScreenShare * displayArea.width());
  const double limitedHeight = std::max(1.0, kScreenShare * displayArea.height());
  // For 1920 × 1080 the limits are 1536 × 864; the width becomes 1440 and the height 810, which
  // fits, so the result is 1440 × 810 with minimum 960 × 540. For 1600 × 800 the limits are 1280 ×
  // 640; height 720 exceeds 640, so the height is 640 and the width 1137.8, floored to 1137 × 640.
  double width = std::min<double>(kMaxWidth, limitedWidth);
  double height = width / kAspectRatio;
  if (limitedHeight < height) {
    height = limitedHeight;
    width = kAspectRatio * height;
  }
  LauncherWindowLayout layout;
  layout.size = QSize(static_cast<int>(std::floor(width)), static_cast<int>(std::floor(height)));
  // The minimum never exceeds the limited size, so a small display gets a minimum it can hold.
  layout.minimumSize = QSize(static_cast<int>(std::floor(std::min<double>(kMinWidth, limitedWidth))),
                             static_cast<int>(std::floor(std::min<double>(kMinHeight, limitedHeight))));
  return layout;
}

QPointF notificationWindowPosition(QSizeF visibleArea, QPointF visibleTopLeft) {
  // For a 1920 × 1040 visible area at (0, 0): x = 1920 − 368 − 18 = 1534 and y = 1040 − 112 − 18 =
  // 910. An area too small for the card puts it 12 pixels in from the left or top edge instead.
  const double x = std::max<double>(kNotificationMinimumInset, visibleArea.width() -
                                                                   DesktopWindowService::kNotificationWidth -
                                                                   kNotificationMargin);
  const double y = std::max<double>(kNotificationMinimumInset, visibleArea.height() -
                                                                   DesktopWindowService::kNotificationHeight -
                                                                   kNotificationMargin);
  return visibleTopLeft + QPointF(x, y);
}

GameWindowSize gameLaunchSizeFor(std::optional<QSizeF> windowSize) {
  // NaN and infinite sizes count as unknown. Otherwise each side is raised to its minimum and then
  // rounded, so 800 × 450 gives 854 × 480 and 1000.6 × 562.4 gives 1001 × 562.
  if (!windowSize || !std::isfinite(windowSize->width()) || !std::isfinite(windowSize->height())) {
    return GameWindowSize{1280, 720};
  }
  return GameWindowSize{static_cast<int>(std::lround(std::max<double>(kGameMinWidth, windowSize->width()))),
                        static_cast<int>(std::lround(std::max<double>(kGameMinHeight, windowSize->height())))};
}

DesktopWindowService::DesktopWindowService(std::shared_ptr<WindowManager> manager,
                                           std::chrono::milliseconds setupLimit)
    : manager_(std::move(manager)), setupLimit_(setupLimit) {}

QCoro::Task<void> DesktopWindowService::configureInitialWindow() const {
  // The shared pointer is copied into the step, so the manager stays alive even while the step
  // runs on past its time-out.
  auto manager = manager_;
  if (!manager) co_return;
  // Temporaries with destructors inside a co_await expression are destroyed twice by g++ 12: the
  // step and the set-up record are named locals.
  std::function<QCoro::Task<void>()> step = [manager]() -> QCoro::Task<void> {
    co_await manager->ensureInitialized();
    // The layout is computed only after ensureInitialized, so the display sizes are read from an
    // initialised manager.
    const LauncherWindowLayout layout = launcherWindowLayout(displayArea(*manager));
    WindowManager::MainWindowSetup setup{layout.size, layout.minimumSize, QStringLiteral("Tessora Launcher"),
                                         kMainBackgroundRgb};
    co_await manager->setUpMainWindow(std::move(setup));
  };
  const QString outcome = co_await outcomeWithin(std::move(step), setupLimit_);
  if (!outcome.isEmpty()) StartupDiagnostics::recordError(QStringLiteral("Initial window setup failed or timed out"), outcome);
}

QCoro::Task<void> DesktopWindowService::configureNotificationWindow() const {
  auto manager = manager_;
  if (!manager) co_return;
  std::function<QCoro::Task<void>()> step = [manager]() -> QCoro::Task<void> {
    co_await manager->ensureInitialized();
    // An unknown visible top-left counts as (0, 0).
    const QPointF position =
        notificationWindowPosition(displayArea(*manager), manager->primaryDisplayVisibleTopLeft().value_or(QPointF()));
    WindowManager::NotificationWindowSetup setup{QSize(kNotificationWidth, kNotificationHeight), position,
                                                 QStringLiteral("Tessora")};
    co_await manager->setUpNotificationWindow(std::move(setup));
  };
  const QString outcome = co_await outcomeWithin(std::move(step), setupLimit_);
  if (!outcome.isEmpty()) {
    StartupDiagnostics::recordError(QStringLiteral("Notification window setup failed or timed out"), outcome);
  }
}

QCoro::Task<void> DesktopWindowService::minimize() const {
  auto manager = manager_;
  if (!manager) co_return;
  // Failures are dropped, so minimizing never interrupts the caller.
  try {
    co_await manager->minimize();
  } catch (...) {
  }
}

QCoro::Task<void> DesktopWindowService::restore() const {
  auto manager = manager_;
  if (!manager) co_return;
  try {
    // restore is called only when the window is minimized, and showAndFocus follows either way. If
    // isMinimized or restore throws, the remaining calls are skipped.
    if (co_await manager->isMinimized()) co_await manager->restore();
    co_await manager->showAndFocus();
  } catch (...) {
  }
}

QCoro::Task<GameWindowSize> DesktopWindowService::gameLaunchSize() const {
  auto manager = manager_;
  std::optional<QSizeF> size;
  if (manager) {
    try {
      // A failed size query leaves size empty, which gives the 1280 × 720 default.
      size = co_await manager->currentSize();
    } catch (...) {
    }
  }
  co_return gameLaunchSizeFor(size);
}

}  // namespace tessora
