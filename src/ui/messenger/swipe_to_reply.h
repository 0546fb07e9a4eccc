#pragma once

// Dragging a message sideways to answer it: a drag to the right moves the bubble with the pointer
// (0 to 78 pixels; a drag to the left from the resting place does nothing) and, past 8 pixels,
// shows a round reply mark that fades in until 52 pixels. Letting go puts the bubble back and
// answers the message when it was pulled at least 52 pixels or let go faster than 620 pixels a
// second. Only a drag that is more sideways than up or down is a swipe; the rest is scrolling.

#include <QPointF>

#include <deque>

namespace tessora::ui {

class SwipeToReply {
 public:
  static constexpr qreal kMaxOffset = 78;
  static constexpr qreal kMarkFrom = 8;
  static constexpr qreal kReplyOffset = 52;
  static constexpr qreal kReplyVelocity = 620;  // pixels a second
  // How far the pointer moves before the drag counts as a swipe or as scrolling.
  static constexpr qreal kDecideAfter = 6;

  // The button went down at `position` (`time` in milliseconds).
  void press(const QPointF& position, qint64 time);
  // The pointer moved with the button down; returns whether this drag is a swipe.
  bool move(const QPointF& position, qint64 time);
  // The button came up; returns whether the message is to be answered. Ends the drag.
  bool release(const QPointF& position, qint64 time);
  // Forgets the drag (the list scrolled, the message went away).
  void cancel();

  bool isPressed() const { return pressed_; }
  bool isSwiping() const { return swiping_; }
  qreal offset() const { return offset_; }
  // The reply mark's opacity: 0 up to kMarkFrom, then offset / kReplyOffset, at most 1.
  qreal markOpacity() const;

 private:
  struct Sample {
    qint64 time;
    qreal x;
  };
  void addSample(qint64 time, qreal x);

  bool pressed_ = false;
  bool decided_ = false;
  bool swiping_ = false;
  QPointF start_;
  qreal offset_ = 0;
  std::deque<Sample> samples_;
};

}  // namespace tessora::ui
