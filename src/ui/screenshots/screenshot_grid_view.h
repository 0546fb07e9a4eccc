#pragma once

// The cards of one group of screenshots, painted: as many columns as fit tiles at most 350 wide with
// 18 between them, each card 1.35 times as wide as high with the picture, the game and a line with
// the version and the time. Only the cards in the exposed area are painted and only their pictures
// are asked for, so a group of thousands costs what the visible cards cost.

#include "l10n/app_strings.h"
#include "models/game_screenshot.h"

#include <QList>
#include <QWidget>

namespace tessora::ui {

class ScreenshotImageLoader;

class ScreenshotGridView : public QWidget {
  Q_OBJECT

 public:
  static constexpr int kMaxTileWidth = 350;
  static constexpr int kSpacing = 18;
  static constexpr qreal kAspectRatio = 1.35;  // width / height of a card
  static constexpr int kMaxDecodeWidth = 1024;  // times the pixel ratio

  explicit ScreenshotGridView(ScreenshotImageLoader* loader = nullptr, QWidget* parent = nullptr);

  void setScreenshots(QList<GameScreenshot> screenshots, const AppStrings& strings);
  const QList<GameScreenshot>& screenshots() const { return screenshots_; }

  static int columnsFor(int width);
  QRect cardRect(int index) const;
  QRectF pictureRect(const QRect& card) const;
  // The card under a point; -1 for none.
  int indexAt(const QPoint& point) const;
  int heightFor(int width) const;

 signals:
  void activated(int index);

 protected:
  bool event(QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void leaveEvent(QEvent* event) override;

 private:
  QSize cardSize(int width) const;
  void relayout();

  ScreenshotImageLoader* loader_;
  QList<GameScreenshot> screenshots_;
  AppStrings strings_;
  int hovered_ = -1;
  int pressed_ = -1;
};

}  // namespace tessora::ui
