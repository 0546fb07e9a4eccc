#pragma once

// Sizing, placing, showing, minimising and restoring the native window. The window itself sits
// behind `WindowManager` (implemented with the screens); the size rules are plain calculations.

#include "services/desktop/game_window_size.h"

#include <QPointF>
#include <QSize>
#include <QSizeF>
#include <QString>

#include <QCoroTask>

#include <chrono>
#include <memory>
#include <optional>

namespace tessora {

// What the window service needs from the native window. Every call may throw; the service decides
// what a failure means.
class WindowManager {
 public:
  virtual ~WindowManager() = default;

  virtual QCoro::Task<void> ensureInitialized() = 0;
  // The primary display: its visible size (none when unknown), its full size, the visible top-left.
  virtual std::optional<QSizeF> primaryDisplayVisibleSize() = 0;
  virtual QSizeF primaryDisplaySize() = 0;
  virtual std::optional<QPointF> primaryDisplayVisibleTopLeft() = 0;

  struct MainWindowSetup {
    QSize size;
    QSize minimumSize;
    QString title;
    quint32 backgroundRgb = 0;
  };
  // Size, centre, smallest size, background and title; then, when the window is ready, show and focus it.
  virtual QCoro::Task<void> setUpMainWindow(MainWindowSetup setup) = 0;

  struct NotificationWindowSetup {
    QSize size;  // also the smallest and largest size
    QPointF position;
    QString title;
  };
  // Always on top, transparent, not in the task bar, no title bar or window buttons; then, when the
  // window is ready, move it, make it not resizable, show and focus it.
  virtual QCoro::Task<void> setUpNotificationWindow(NotificationWindowSetup setup) = 0;

  virtual QCoro::Task<bool> isMinimized() = 0;
  virtual QCoro::Task<void> minimize() = 0;
  virtual QCoro::Task<void> restore() = 0;
  virtual QCoro::Task<void> showAndFocus() = 0;
  virtual QCoro::Task<QSizeF> currentSize() = 0;
};

struct LauncherWindowLayout {
  QSize size;
  QSize minimumSize;
  friend bool operator==(const LauncherWindowLayout&, const LauncherWindowLayout&) = default;
};

// The main window for a display area: 0.8 of it, 16:9, at most 1440 × 810; smallest 960 × 540 or
// the limited size when that is smaller.
LauncherWindowLayout launcherWindowLayout(QSizeF displayArea);

// The notification card's top-left: 18 pixels from the right and bottom edges of the visible area,
// never closer than 12 to its left or top edge.
QPointF notificationWindowPosition(QSizeF visibleArea, QPointF visibleTopLeft);

// At least 854 × 480, else the window's size rounded; 1280 × 720 when the size is unknown.
GameWindowSize gameLaunchSizeFor(std::optional<QSizeF> windowSize);

class DesktopWindowService {
 public:
  static constexpr std::chrono::milliseconds kSetupLimit{8000};
  static constexpr quint32 kMainBackgroundRgb = 0xF1F2F2;
  static constexpr int kNotificationWidth = 368;
  static constexpr int kNotificationHeight = 112;

  // Without a window manager every call does nothing (and the game size is the default).
  explicit DesktopWindowService(std::shared_ptr<WindowManager> manager = nullptr,
                                std::chrono::milliseconds setupLimit = kSetupLimit);

  // Never fail: failures and time-outs are written to the startup log.
  QCoro::Task<void> configureInitialWindow() const;
  QCoro::Task<void> configureNotificationWindow() const;
  // Errors are ignored.
  QCoro::Task<void> minimize() const;
  QCoro::Task<void> restore() const;
  QCoro::Task<GameWindowSize> gameLaunchSize() const;

 private:
  std::shared_ptr<WindowManager> manager_;
  std::chrono::milliseconds setupLimit_;
};

}  // namespace tessora
