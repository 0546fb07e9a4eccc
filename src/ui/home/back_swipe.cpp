/*
 * Recognises a back swipe from mouse drags on a narrow strip at the left edge. The strip feeds
 * press, move and release positions with event timestamps into BackSwipeTracker. The tracker sums
 * clamped horizontal travel and keeps the speed of the latest move. On release, end decides
 * whether to emit backRequested, and it resets the drag in every case.
 */
#include "ui/home/back_swipe.h"

#include <QMouseEvent>

#include <algorithm>

namespace tessora::ui {

void BackSwipeTracker::begin(qreal x, qint64 timeMs) {
  travel_ = 0;
  speed_ = 0;
  lastX_ = x;
  lastTime_ = timeMs;
}

void BackSwipeTracker::move(qreal x, qint64 timeMs) {
  // Moves before begin, or after end, are ignored.
  if (!lastX_) return;
  const qreal delta = x - *lastX_;
  // Travel never drops below 0, so a leftward drag never builds up negative travel, and it is
  // capped at 140.
  travel_ = std::clamp(travel_ + delta, qreal(0), kMaxTravel);
  const qint64 elapsed = timeMs - lastTime_;
  // A move of 12 pixels over 16 ms gives 750 pixels per second, above kMinSpeed.
  if (elapsed > 0) speed_ = delta * 1000.0 / qreal(elapsed);
  lastX_ = x;
  lastTime_ = timeMs;
}

bool BackSwipeTracker::end(qint64 timeMs) {
  if (!lastX_) return false;
  // A pause before letting go leaves no speed.
  const qreal speed = timeMs - lastTime_ > 100 ? 0 : speed_;
  lastX_.reset();
  const bool goBack = travel_ >= kMinTravel || speed > kMinSpeed;
  travel_ = 0;
  speed_ = 0;
  return goBack;
}

BackSwipeStrip::BackSwipeStrip(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("home_back_swipe_strip"));
  setAttribute(Qt::WA_NoSystemBackground);
  setFixedWidth(kWidth);
}

void BackSwipeStrip::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
  tracker_.begin(event->globalPosition().x(), qint64(event->timestamp()));
  event->accept();
}

void BackSwipeStrip::mouseMoveEvent(QMouseEvent* event) {
  tracker_.move(event->globalPosition().x(), qint64(event->timestamp()));
  event->accept();
}

void BackSwipeStrip::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return QWidget::mouseReleaseEvent(event);
  // The release position counts as a final move, so a drag can reach the threshold on release.
  tracker_.move(event->globalPosition().x(), qint64(event->timestamp()));
  if (tracker_.end(qint64(event->timestamp()))) emit backRequested();
  event->accept();
}

}  // namespace tessora::ui
