/*
 * Tracks one press, drag and release as a small state machine. press resets everything and records
 * the start point. The first move to go 6 pixels from the start decides once whether the drag is a
 * swipe, and later moves only follow a swipe. release computes the answer and then resets. Pointer
 * x samples from the last 100 milliseconds, kept in a deque, give the release speed.
 */
#include "ui/messenger/swipe_to_reply.h"

#include <algorithm>
#include <cmath>

namespace tessora::ui {

namespace {

// The release speed is measured over the last stretch of the drag.
constexpr qint64 kVelocityWindowMs = 100;

}  // namespace

void SwipeToReply::press(const QPointF& position, qint64 time) {
  cancel();
  pressed_ = true;
  start_ = position;
  addSample(time, position.x());
}

bool SwipeToReply::move(const QPointF& position, qint64 time) {
  if (!pressed_) return false;
  const QPointF moved = position - start_;
  if (!decided_) {
    // Until the pointer is 6 pixels from the start on some axis nothing is decided. For example, a
    // move of (4, -5) returns false, and a later move can still make it a swipe.
    if (std::max(std::abs(moved.x()), std::abs(moved.y())) < kDecideAfter) return false;
    decided_ = true;
    // Sideways and to the right: a swipe. Up, down or to the left from rest: not one.
    swiping_ = std::abs(moved.x()) > std::abs(moved.y()) && moved.x() > 0;
  }
  if (!swiping_) return false;
  // The bubble follows the pointer but stays within 0 to 78. Dragging back past the start gives 0,
  // and a pull of 100 gives 78.
  offset_ = std::clamp(moved.x(), qreal(0), kMaxOffset);
  addSample(time, position.x());
  return true;
}

bool SwipeToReply::release(const QPointF& position, qint64 time) {
  const bool wasSwiping = swiping_;
  const qreal reached = offset_;
  qreal velocity = 0;
  if (wasSwiping) {
    addSample(time, position.x());
    const Sample& last = samples_.back();
    const Sample& first = samples_.front();
    // Speed in pixels a second from the oldest and newest kept samples. For example, 30 pixels
    // over 40 ms gives 750, which answers even below 52 pixels. When one sample remains or the
    // times are equal, the speed stays 0.
    if (last.time > first.time) velocity = (last.x - first.x) * 1000.0 / qreal(last.time - first.time);
  }
  cancel();
  return wasSwiping && (reached >= kReplyOffset || velocity > kReplyVelocity);
}

void SwipeToReply::cancel() {
  pressed_ = decided_ = swiping_ = false;
  offset_ = 0;
  samples_.clear();
}

qreal SwipeToReply::markOpacity() const {
  if (offset_ <= kMarkFrom) return 0;
  return std::min<qreal>(1, offset_ / kReplyOffset);
}

void SwipeToReply::addSample(qint64 time, qreal x) {
  // Samples more than 100 ms older than this one are dropped, but at least one is kept, so release
  // always finds a front and a back.
  samples_.push_back({time, x});
  while (samples_.size() > 1 && time - samples_.front().time > kVelocityWindowMs) samples_.pop_front();
}

}  // namespace tessora::ui
