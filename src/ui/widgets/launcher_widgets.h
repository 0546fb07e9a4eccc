#pragma once

// Small building blocks every screen shares: the orange top bar, the background art, the spinning
// busy indicator, a rounded card and the logo.

#include "ui/theme/launcher_theme.h"
#include "ui/widgets/painted_accessibility.h"

#include <QColor>
#include <QLabel>
#include <QPixmap>
#include <QPointer>
#include <QWidget>

#include <functional>

class QHBoxLayout;
class QTimer;

namespace tessora::ui {

// The 64-pixel orange bar with a centred white title; widgets may be added at either end.
class LauncherTopBar : public QWidget {
  Q_OBJECT

 public:
  explicit LauncherTopBar(const QString& title = {}, QWidget* parent = nullptr);

  void setTitle(const QString& title);
  QString title() const;
  void addLeading(QWidget* widget);
  void addTrailing(QWidget* widget);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  QLabel* title_;
  QHBoxLayout* leading_;
  QHBoxLayout* trailing_;
};

// The background picture, scaled to cover the widget, under a dark tint of the given strength
// (0 none, 1 black). The wide or the small picture is chosen by the widget's width.
class BackgroundArt : public QWidget {
  Q_OBJECT

 public:
  explicit BackgroundArt(qreal tint, QWidget* parent = nullptr);

  QString currentArtPath() const { return artPath_; }

  // When on, a picture not drawn yet is drawn on a worker thread and the widget shows the dark frame
  // colour until it is there, so a window's first frame never waits for it. Off (drawn at once) by
  // default; the launcher window turns it on before it is built.
  static void setDrawInBackground(bool on);
  // A picture for the current size is being drawn on a worker thread.
  bool isDrawing() const { return !pendingKey_.isEmpty(); }

 signals:
  // The picture drawn on a worker thread is in place.
  void artReady();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void renderArt();

  qreal tint_;
  QString artPath_;
  QPixmap cache_;
  QString pendingKey_;
};

// A spinning arc; it spins only while shown. It reads as a progress bar, busy while shown.
class BusyIndicator : public QWidget, public PaintedAccessibility {
  Q_OBJECT

 public:
  explicit BusyIndicator(const QColor& color, int diameter, QWidget* parent = nullptr);

  QSize sizeHint() const override;
  QAccessible::Role accessibleRole() const override { return QAccessible::ProgressBar; }
  bool paintedAccessibleBusy() const override { return isVisible(); }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  QColor color_;
  int diameter_;
  int angle_ = 0;
  QTimer* timer_;
};

// A rounded panel: `fill` with an optional `border`, corner radius `radius`. It reads as a pane,
// named by its accessibleName.
class RoundedCard : public QWidget, public PaintedAccessibility {
  Q_OBJECT

 public:
  RoundedCard(const QColor& fill, const QColor& border, int radius, QWidget* parent = nullptr);

  QAccessible::Role accessibleRole() const override { return QAccessible::Pane; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QColor fill_;
  QColor border_;
  int radius_;
};

// The logo at a fixed width.
class LogoLabel : public QLabel {
  Q_OBJECT

 public:
  LogoLabel(int width, bool onDark, QWidget* parent = nullptr);
};

// A small label laid over its parent (a count badge, a ribbon in a corner) at the size of its text and
// padding, placed by `placement` from its own size and its parent's. It takes its size and place again
// whenever its text, font or style or its parent's size changes: the theme's padding reaches a label
// only once it is inside the themed window, so a size taken when the text is set can be too small.
class OverlayLabel : public QLabel {
  Q_OBJECT

 public:
  using Placement = std::function<QPoint(const QSize& own, const QSize& parent)>;
  OverlayLabel(Placement placement, QWidget* parent);

  void setText(const QString& text);
  // Sizes and places the label now.
  void place();

 protected:
  bool event(QEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  Placement placement_;
};

// A label showing one icon glyph.
QLabel* makeGlyphLabel(Glyph glyph, int pixelSize, const QColor& color, QWidget* parent = nullptr);

}  // namespace tessora::ui
