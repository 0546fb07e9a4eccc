#include "ui/window/qt_window_manager.h"

#include <QGuiApplication>
#include <QPalette>
#include <QScreen>

#include <stdexcept>

namespace tessora {

namespace {

QScreen* primaryScreen() { return QGuiApplication::primaryScreen(); }

void showAndActivate(QWidget& window) {
  window.show();
  window.raise();
  window.activateWindow();
}

}  // namespace

QtWindowManager::QtWindowManager(QWidget* window) : window_(window) {}

QWidget& QtWindowManager::window() const {
  if (!window_) throw std::runtime_error("the window is gone");
  return *window_;
}

QCoro::Task<void> QtWindowManager::ensureInitialized() {
  // A widget window is usable as soon as it exists; only its absence is an error here.
  window();
  co_return;
}

std::optional<QSizeF> QtWindowManager::primaryDisplayVisibleSize() {
  const QScreen* screen = primaryScreen();
  if (!screen || screen->availableGeometry().isEmpty()) return std::nullopt;
  return QSizeF(screen->availableGeometry().size());
}

QSizeF QtWindowManager::primaryDisplaySize() {
  const QScreen* screen = primaryScreen();
  if (!screen) throw std::runtime_error("no screen");
  return QSizeF(screen->size());
}

std::optional<QPointF> QtWindowManager::primaryDisplayVisibleTopLeft() {
  const QScreen* screen = primaryScreen();
  if (!screen || screen->availableGeometry().isEmpty()) return std::nullopt;
  return QPointF(screen->availableGeometry().topLeft());
}

QCoro::Task<void> QtWindowManager::setUpMainWindow(MainWindowSetup setup) {
  QWidget& w = window();
  w.setMinimumSize(setup.minimumSize);
  w.resize(setup.size);
  if (const QScreen* screen = primaryScreen()) {
    QRect frame(QPoint(), setup.size);
    frame.moveCenter(screen->availableGeometry().center());
    w.move(frame.topLeft());
  }
  QPalette palette = w.palette();
  palette.setColor(QPalette::Window, QColor::fromRgb(setup.backgroundRgb));
  w.setPalette(palette);
  w.setAutoFillBackground(true);
  w.setWindowTitle(setup.title);
  showAndActivate(w);
  co_return;
}

// The card never takes the keyboard: keys typed into the game keep going to the game.
Qt::WindowFlags QtWindowManager::notificationWindowFlags() {
  return Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus;
}

void QtWindowManager::prepareNotificationWindow(QWidget& window) {
  if (window.windowFlags() != notificationWindowFlags()) window.setWindowFlags(notificationWindowFlags());
  window.setAttribute(Qt::WA_TranslucentBackground);
  window.setAttribute(Qt::WA_ShowWithoutActivating);
  window.setFocusPolicy(Qt::NoFocus);
}

QCoro::Task<void> QtWindowManager::setUpNotificationWindow(NotificationWindowSetup setup) {
  QWidget& w = window();
  // Changing the flags of a shown window hides it; the show below brings it back.
  prepareNotificationWindow(w);
  w.setWindowTitle(setup.title);
  // Equal smallest and largest sizes: the card has one size and cannot be resized.
  w.setFixedSize(setup.size);
  w.move(setup.position.toPoint());
  // On top without being activated; a click still reaches it.
  w.show();
  w.raise();
  co_return;
}

QCoro::Task<bool> QtWindowManager::isMinimized() { co_return window().isMinimized(); }

QCoro::Task<void> QtWindowManager::minimize() {
  window().showMinimized();
  co_return;
}

QCoro::Task<void> QtWindowManager::restore() {
  QWidget& w = window();
  w.setWindowState(w.windowState() & ~Qt::WindowMinimized);
  co_return;
}

QCoro::Task<void> QtWindowManager::showAndFocus() {
  showAndActivate(window());
  co_return;
}

QCoro::Task<QSizeF> QtWindowManager::currentSize() { co_return QSizeF(window().size()); }

}  // namespace tessora
