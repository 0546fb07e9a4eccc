#pragma once

// The native window behind DesktopWindowService: one top-level QWidget of this process (the launcher
// window, or the notification card's window) and the primary screen it is placed on.

#include "services/desktop/desktop_window_service.h"

#include <QPointer>
#include <QWidget>

namespace tessora {

class QtWindowManager final : public WindowManager {
 public:
  // The widget is not owned. Once it is gone every call that needs it throws; the window service
  // turns that into its fallbacks.
  explicit QtWindowManager(QWidget* window = nullptr);

  // The window, for a manager made before its window (the session that the window owns needs it).
  void setWindow(QWidget* window) { window_ = window; }

  QCoro::Task<void> ensureInitialized() override;
  std::optional<QSizeF> primaryDisplayVisibleSize() override;
  QSizeF primaryDisplaySize() override;
  std::optional<QPointF> primaryDisplayVisibleTopLeft() override;
  QCoro::Task<void> setUpMainWindow(MainWindowSetup setup) override;
  QCoro::Task<void> setUpNotificationWindow(NotificationWindowSetup setup) override;
  QCoro::Task<bool> isMinimized() override;
  QCoro::Task<void> minimize() override;
  QCoro::Task<void> restore() override;
  QCoro::Task<void> showAndFocus() override;
  QCoro::Task<QSizeF> currentSize() override;

  // The window flags of a notification card: a frameless tool window that stays on top (a tool
  // window gets no task-bar entry). Set them before the first show so the card never flickers.
  static Qt::WindowFlags notificationWindowFlags();
  // Applies the flags and the translucent background without showing the window.
  static void prepareNotificationWindow(QWidget& window);

 private:
  QWidget& window() const;

  QPointer<QWidget> window_;
};

}  // namespace tessora
