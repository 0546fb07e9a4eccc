/*
 * Draws the keyboard focus ring as a separate click-through widget laid over the focused control.
 * One Follower, made by install() and parented to the application, filters every event in the
 * application. Tab, Backtab and shortcut focus turn keyboard mode on, while mouse focus or a mouse
 * press turn it off. Moves, resizes, shows and hides of the target reposition the ring. The ring
 * is made a sibling of its target and given the target's geometry, then raised above it.
 */
#include "ui/widgets/focus_ring.h"

#include "ui/theme/launcher_theme.h"
#include "ui/widgets/painted_item_view.h"

#include <QApplication>
#include <QFocusEvent>
#include <QPainter>
#include <QPainterPath>

namespace tessora::ui {

namespace {
constexpr qreal kRingWidth = PaintedItemView::kFocusRingWidth;
}  // namespace

// Watches focus and the mouse for the whole application and places the one ring.
class FocusRing::Follower : public QObject {
 public:
  // Parenting to qApp ties the follower's lifetime to the application; the application-wide filter
  // sees events for every object.
  Follower() : QObject(qApp) { qApp->installEventFilter(this); }

  // A target counts only while the ring is visible, so a focused control in mouse mode reads as
  // none.
  QWidget* target() const { return ring_ && ring_->isVisible() ? target_.data() : nullptr; }

  bool eventFilter(QObject* watched, QEvent* event) override {
    switch (event->type()) {
      case QEvent::FocusIn: {
        const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
        // Other reasons, such as window activation, popups or a focus set from code, keep whatever
        // mode was current.
        if (reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason || reason == Qt::ShortcutFocusReason) {
          keyboard_ = true;
        } else if (reason == Qt::MouseFocusReason) {
          keyboard_ = false;
        }
        // Only the widget that holds focus after the event is followed.
        if (auto* widget = qobject_cast<QWidget*>(watched); widget && widget == QApplication::focusWidget()) {
          follow(widget);
        }
        break;
      }
      case QEvent::FocusOut:
        // A focus-out of any other widget leaves the ring where it is.
        if (watched == target_) follow(nullptr);
        break;
      case QEvent::MouseButtonPress:
        // A press ends keyboard mode and hides the ring until the keyboard moves focus again.
        if (keyboard_) {
          keyboard_ = false;
          follow(nullptr);
        }
        break;
      case QEvent::Move:
      case QEvent::Resize:
      case QEvent::Show:
      case QEvent::Hide:
        if (watched == target_) place();
        break;
      default:
        break;
    }
    // Returning false passes each event on to its object; the filter only observes.
    return false;
  }

 private:
  void follow(QWidget* widget) {
    target_ = widget;
    place();
  }

  void place() {
    QWidget* widget = target_;
    // The ring has to sit beside the target inside a parent, so windows and parentless widgets get
    // none; PaintedItemView draws its own.
    const bool shown = keyboard_ && widget && widget->isVisible() && widget->parentWidget() && !widget->isWindow() &&
                       !qobject_cast<PaintedItemView*>(widget);
    if (!shown) {
      if (ring_) ring_->hide();
      return;
    }
    // Made on first use; if the parent it sat in is deleted along with it, the QPointer turns null
    // and a new ring is made here.
    if (!ring_) ring_ = new FocusRing();
    // Sharing the target's parent lets the target's geometry, given in parent coordinates, be used
    // unchanged.
    if (ring_->parentWidget() != widget->parentWidget()) ring_->setParent(widget->parentWidget());
    ring_->setGeometry(widget->geometry());
    ring_->show();
    // Raised so the ring paints above the target and its other siblings.
    ring_->raise();
  }

  QPointer<QWidget> target_;
  QPointer<FocusRing> ring_;
  bool keyboard_ = false;
};

namespace {
FocusRing::Follower* follower = nullptr;
}  // namespace

FocusRing::FocusRing() {
  setObjectName(QStringLiteral("focus_ring"));
  // Mouse events go through to the control underneath.
  setAttribute(Qt::WA_TransparentForMouseEvents);
  setAttribute(Qt::WA_NoSystemBackground);
  setFocusPolicy(Qt::NoFocus);
}

void FocusRing::install() {
  if (!follower && qApp) follower = new Follower();
}

QWidget* FocusRing::shownAround() { return follower ? follower->target() : nullptr; }

void FocusRing::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  // Inset by half the pen width so the whole stroke stays inside the widget, which is exactly the
  // target's size.
  const QRectF box = QRectF(rect()).adjusted(kRingWidth / 2, kRingWidth / 2, -kRingWidth / 2, -kRingWidth / 2);
  // The corner is capped at half the height so short controls get fully round ends instead of an
  // oversized radius.
  const qreal corner = qMin<qreal>(radius::kControl, box.height() / 2);
  painter.setPen(QPen(QColor(palette::kSeed), kRingWidth));
  painter.setBrush(Qt::NoBrush);
  painter.drawRoundedRect(box, corner, corner);
}

}  // namespace tessora::ui
