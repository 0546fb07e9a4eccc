/*
 * Gives widgets that paint their own items keyboard navigation and an accessible list. The view
 * keeps current_, the keyboard's item. setCurrentItem, key presses and focus changes move it,
 * repaint the old and new item rects, scroll it into view through an enclosing QScrollArea and
 * post a Focus event naming the item. PaintedItemViewAccessible, made by a factory the first
 * constructed view registers, exposes each item as a PaintedItemAccessible that queries the view
 * on every call. Subclasses call itemsChanged after their items change, which keeps current_ in
 * range and reports the reorder.
 */
#include "ui/widgets/painted_item_view.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QHash>
#include <QKeyEvent>
#include <QPointer>
#include <QScrollArea>

#include <utility>

namespace tessora::ui {

namespace {

// Extra room kept visible around a revealed item, beyond half its width and height.
constexpr int kRevealMargin = 12;

// One painted item as the accessibility layer sees it: it reads the view each time it is asked.
class PaintedItemAccessible : public QAccessibleInterface, public QAccessibleActionInterface {
 public:
  PaintedItemAccessible(PaintedItemView* view, int item) : view_(view), item_(item) {}

  // view_ is a QPointer, so a destroyed view makes the item invalid, as does an index beyond a
  // shrunk item count.
  bool isValid() const override { return view_ && item_ < view_->itemCount(); }
  // No QObject backs a painted item, so the interface reports none.
  QObject* object() const override { return nullptr; }
  QWindow* window() const override { return view_ ? view_->window()->windowHandle() : nullptr; }
  QAccessibleInterface* parent() const override { return view_ ? QAccessible::queryAccessibleInterface(view_) : nullptr; }
  QAccessibleInterface* child(int) const override { return nullptr; }
  int childCount() const override { return 0; }
  int indexOfChild(const QAccessibleInterface*) const override { return -1; }
  QAccessibleInterface* childAt(int, int) const override { return nullptr; }

  QString text(QAccessible::Text t) const override {
    if (!isValid()) return {};
    if (t == QAccessible::Name) return view_->itemName(item_);
    if (t == QAccessible::Description) return view_->itemDescription(item_);
    return {};
  }
  void setText(QAccessible::Text, const QString&) override {}
  QRect rect() const override {
    if (!isValid()) return {};
    const QRect local = view_->itemRect(item_);
    return QRect(view_->mapToGlobal(local.topLeft()), local.size());
  }
  QAccessible::Role role() const override { return QAccessible::ListItem; }
  QAccessible::State state() const override {
    QAccessible::State state;
    if (!isValid()) {
      state.invalid = true;
      return state;
    }
    state.focusable = true;
    state.selectable = true;
    // Focused needs keyboard focus on the view as well as this item being current; active only
    // needs it current.
    state.focused = view_->hasFocus() && view_->currentItem() == item_;
    state.selected = view_->isItemSelected(item_);
    state.active = view_->currentItem() == item_;
    const QRect visible = view_->visibleRegion().boundingRect();
    state.invisible = !view_->isVisible();
    // visibleRegion and itemRect are both in view coordinates, so an item scrolled or clipped out
    // of sight counts as offscreen.
    state.offscreen = !visible.intersects(view_->itemRect(item_));
    return state;
  }
  void* interface_cast(QAccessible::InterfaceType type) override {
    return type == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface*>(this) : nullptr;
  }

  QStringList actionNames() const override { return {pressAction()}; }
  void doAction(const QString& name) override {
    if (name == pressAction() && isValid()) view_->activateItem(item_);
  }
  QStringList keyBindingsForAction(const QString&) const override { return {}; }

 private:
  QPointer<PaintedItemView> view_;
  int item_;
};

// The view as a list of its items; with no items, the view's own child widgets (an empty-state
// box, a progress circle) are its children.
class PaintedItemViewAccessible : public QAccessibleWidget {
 public:
  explicit PaintedItemViewAccessible(PaintedItemView* view) : QAccessibleWidget(view, QAccessible::List) {}
  // The item interfaces registered lazily in child() are released together with the view's
  // interface.
  ~PaintedItemViewAccessible() override {
    for (const QAccessible::Id id : std::as_const(items_)) QAccessible::deleteAccessibleInterface(id);
  }

  PaintedItemView* view() const { return static_cast<PaintedItemView*>(widget()); }

  int childCount() const override {
    const int count = view()->itemCount();
    return count > 0 ? count : QAccessibleWidget::childCount();
  }
  QAccessibleInterface* child(int index) const override {
    // With no items, the view's real child widgets stand in as the list's children.
    if (view()->itemCount() == 0) return QAccessibleWidget::child(index);
    if (index < 0 || index >= view()->itemCount()) return nullptr;
    // Each index gets one registered interface on first request and reuses it afterwards; an index
    // not yet in the hash creates one.
    if (const QAccessible::Id id = items_.value(index)) return QAccessible::accessibleInterface(id);
    auto* item = new PaintedItemAccessible(view(), index);
    items_.insert(index, QAccessible::registerAccessibleInterface(item));
    return item;
  }
  int indexOfChild(const QAccessibleInterface* child) const override {
    if (view()->itemCount() == 0) return QAccessibleWidget::indexOfChild(child);
    for (auto it = items_.cbegin(); it != items_.cend(); ++it) {
      if (QAccessible::accessibleInterface(it.value()) == child) return it.key();
    }
    return -1;
  }
  QAccessibleInterface* childAt(int x, int y) const override {
    // x and y are global screen coordinates, mapped into the view before testing item rects; the
    // first containing item wins.
    const QPoint local = view()->mapFromGlobal(QPoint(x, y));
    for (int item = 0; item < view()->itemCount(); ++item) {
      if (view()->itemRect(item).contains(local)) return child(item);
    }
    return QAccessibleWidget::childAt(x, y);
  }
  QAccessibleInterface* focusChild() const override {
    if (view()->hasFocus() && view()->currentItem() >= 0) return child(view()->currentItem());
    return QAccessibleWidget::focusChild();
  }

 private:
  // Mutable because the const child() creates and caches interfaces on demand.
  mutable QHash<int, QAccessible::Id> items_;
};

QAccessibleInterface* paintedItemViewFactory(const QString&, QObject* object) {
  if (auto* view = qobject_cast<PaintedItemView*>(object)) return new PaintedItemViewAccessible(view);
  return nullptr;
}

}  // namespace

PaintedItemView::PaintedItemView(QWidget* parent) : QWidget(parent) {
  static const bool installed = [] {
    QAccessible::installFactory(paintedItemViewFactory);
    return true;
  }();
  Q_UNUSED(installed)
  setFocusPolicy(Qt::StrongFocus);
}

int PaintedItemView::steppedItem(int current, int count, int columns, int key) {
  if (count <= 0) return -1;
  columns = qMax(1, columns);
  // A current of -1, meaning none, is treated as the first item.
  current = qBound(0, current, count - 1);
  const int lastLine = (count - 1) / columns;
  switch (key) {
    case Qt::Key_Left: return qMax(0, current - 1);
    case Qt::Key_Right: return qMin(count - 1, current + 1);
    case Qt::Key_Up: return current >= columns ? current - columns : current;
    case Qt::Key_Down:
      if (current + columns < count) return current + columns;
      return current / columns < lastLine ? count - 1 : current;  // below lies a shorter last line
    case Qt::Key_Home: return 0;
    case Qt::Key_End: return count - 1;
    default: return -1;
  }
}

void PaintedItemView::setCurrentItem(int item) {
  // Requests are clamped: with 5 items, 9 becomes 4 and -7 becomes -1; with no items the result is
  // always -1.
  item = itemCount() > 0 ? qBound(-1, item, itemCount() - 1) : -1;
  if (item == current_) return;
  // The old item is repainted only if it is still within the items, which may have shrunk.
  if (current_ >= 0 && current_ < itemCount()) update(itemRect(current_));
  current_ = item;
  if (current_ < 0) return;
  update(itemRect(current_));
  reveal(current_);
  if (hasFocus()) announceFocus(current_);
}

void PaintedItemView::itemsChanged() {
  // Shrinking clamps the current item to the last one; an emptied view ends up with -1.
  if (current_ >= itemCount()) current_ = itemCount() - 1;
  // A focused view that gains items gets a current item, as focusInEvent would give it.
  if (current_ < 0 && hasFocus() && itemCount() > 0) current_ = 0;
  QAccessibleEvent changed(this, QAccessible::ObjectReorder);
  QAccessible::updateAccessibility(&changed);
  update();
}

void PaintedItemView::keyPressEvent(QKeyEvent* event) {
  const int count = itemCount();
  // Only Control, Alt and Meta block handling, so Shift-arrows still move; unhandled keys such as
  // Tab reach QWidget.
  if (count > 0 && !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))) {
    const int key = event->key();
    if ((key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space) && current_ >= 0) {
      event->accept();
      activateItem(current_);
      return;
    }
    const int next = steppedItem(current_, count, itemColumns(), key);
    if (next >= 0) {
      event->accept();
      setCurrentItem(next);
      return;
    }
  }
  QWidget::keyPressEvent(event);
}

void PaintedItemView::focusInEvent(QFocusEvent* event) {
  QWidget::focusInEvent(event);
  // The base handler already ran, so hasFocus() is true and setCurrentItem also reveals and
  // announces the first item.
  if (current_ < 0 && itemCount() > 0) {
    setCurrentItem(0);
  } else if (current_ >= 0) {
    update(itemRect(current_));
    reveal(current_);
    announceFocus(current_);
  }
}

void PaintedItemView::focusOutEvent(QFocusEvent* event) {
  QWidget::focusOutEvent(event);
  // Repaints so the ring disappears, since showsFocusRing requires focus.
  if (current_ >= 0) update(itemRect(current_));
}

void PaintedItemView::reveal(int item) {
  const QRect box = itemRect(item);
  // Walks up the ancestors to the first QScrollArea whose scrolled widget contains this view.
  for (QWidget* parent = parentWidget(); parent; parent = parentWidget() ? parent->parentWidget() : nullptr) {
    auto* scroll = qobject_cast<QScrollArea*>(parent);
    // Skips a scroll area the view is not inside through its scrolled widget.
    if (!scroll || !scroll->widget() || !scroll->widget()->isAncestorOf(this)) continue;
    const QPoint centre = mapTo(scroll->widget(), box.center());
    // Margins are half the item plus kRevealMargin: a 100x60 item gets 62 and 42, so the whole
    // item and 12 pixels around it come into view.
    scroll->ensureVisible(centre.x(), centre.y(), box.width() / 2 + kRevealMargin, box.height() / 2 + kRevealMargin);
    return;
  }
}

void PaintedItemView::announceFocus(int item) {
  QAccessibleEvent focus(this, QAccessible::Focus);
  // The child index lets the layer resolve the focus to that item's interface through child().
  focus.setChild(item);
  QAccessible::updateAccessibility(&focus);
}

}  // namespace tessora::ui
