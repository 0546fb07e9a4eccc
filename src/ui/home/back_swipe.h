#pragma once

// The back swipe of the narrow layout: a horizontal drag that starts in a 24-pixel strip along the
// left edge. The drag's horizontal movement is added up, kept between 0 and 140; the back action
// runs when the drag ends after 54 or more, or faster than 520 pixels per second.

#include <QWidget>

#include <optional>

namespace tessora::ui {

class BackSwipeTracker {
 public:
  static constexpr qreal kMaxTravel = 140;
  static constexpr qreal kMinTravel = 54;
  static constexpr qreal kMinSpeed = 520;  // pixels per second

  // Times are in milliseconds on any steady clock.
  void begin(qreal x, qint64 timeMs);
  void move(qreal x, qint64 timeMs);
  // Whether the drag asks for the back action; ends the drag.
  bool end(qint64 timeMs);

  bool dragging() const { return lastX_.has_value(); }
  qreal travel() const { return travel_; }

 private:
  qreal travel_ = 0;
  std::optional<qreal> lastX_;
  qint64 lastTime_ = 0;
  qreal speed_ = 0;
};

// The strip that recognises the swipe; transparent, laid over the left edge of the page.
class BackSwipeStrip : public QWidget {
  Q_OBJECT

 public:
  static constexpr int kWidth = 24;

  explicit BackSwipeStrip(QWidget* parent = nullptr);

 signals:
  void backRequested();

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  BackSwipeTracker tracker_;
};

}  // namespace tessora::ui
