/*
 * Answers WindowManager with fixed values: a 1920x1080 primary display with a 1920x1050 visible
 * area at 0,0, and setup calls that finish at once. Minimize and restore flip the public minimized
 * flag that isMinimized reports, and they and showAndFocus append their names to calls in the
 * order received.
 */
#pragma once

// A native window for session tests: it has a size, can be minimised and restored, and records
// the calls it received.

#include "services/desktop/desktop_window_service.h"

#include <QStringList>

namespace tessora::test {

class RecordingWindowManager final : public WindowManager {
 public:
  QSizeF size{1440, 810};
  bool minimized = false;
  QStringList calls;

  QCoro::Task<void> ensureInitialized() override { co_return; }
  std::optional<QSizeF> primaryDisplayVisibleSize() override { return QSizeF(1920, 1050); }
  QSizeF primaryDisplaySize() override { return QSizeF(1920, 1080); }
  std::optional<QPointF> primaryDisplayVisibleTopLeft() override { return QPointF(0, 0); }
  QCoro::Task<void> setUpMainWindow(MainWindowSetup) override { co_return; }
  QCoro::Task<void> setUpNotificationWindow(NotificationWindowSetup) override { co_return; }
  QCoro::Task<bool> isMinimized() override { co_return minimized; }
  QCoro::Task<void> minimize() override {
    calls << QStringLiteral("minimize");
    minimized = true;
    co_return;
  }
  QCoro::Task<void> restore() override {
    calls << QStringLiteral("restore");
    minimized = false;
    co_return;
  }
  QCoro::Task<void> showAndFocus() override {
    calls << QStringLiteral("showAndFocus");
    co_return;
  }
  // Reports the public size, which a test may change to stand in for a resized window.
  QCoro::Task<QSizeF> currentSize() override { co_return size; }
};

}  // namespace tessora::test
