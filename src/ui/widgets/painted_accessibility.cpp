/*
 * Connects widgets that also derive from PaintedAccessibility to Qt's accessibility layer. A
 * factory, registered once, wraps each such widget in an interface that takes its role from the
 * widget and fills in an empty name and the busy flag from it. Other objects get no interface from
 * this factory. announceMessage raises an Alert event only while assistive technology is active.
 */
#include "ui/widgets/painted_accessibility.h"

#include <QAccessibleWidget>
#include <QWidget>

namespace tessora::ui {

namespace {

// Asks the widget each time: while the widget is being destroyed it is no longer one.
const PaintedAccessibility* paintedPart(QWidget* widget) { return dynamic_cast<const PaintedAccessibility*>(widget); }

class PaintedWidgetAccessible final : public QAccessibleWidget {
 public:
  PaintedWidgetAccessible(QWidget* widget, QAccessible::Role role) : QAccessibleWidget(widget, role) {}

  QString text(QAccessible::Text type) const override {
    const QString own = QAccessibleWidget::text(type);
    // Only an empty Name is filled in, so an accessibleName set on the widget itself takes
    // precedence over the painted one.
    if (type != QAccessible::Name || !own.isEmpty()) return own;
    const PaintedAccessibility* painted = paintedPart(widget());
    return painted ? painted->paintedAccessibleName() : own;
  }

  QAccessible::State state() const override {
    QAccessible::State state = QAccessibleWidget::state();
    const PaintedAccessibility* painted = paintedPart(widget());
    state.busy = painted && painted->paintedAccessibleBusy();
    return state;
  }
};

QAccessibleInterface* paintedWidgetFactory(const QString&, QObject* object) {
  auto* widget = qobject_cast<QWidget*>(object);
  if (!widget) return nullptr;
  if (const PaintedAccessibility* painted = paintedPart(widget)) return new PaintedWidgetAccessible(widget, painted->accessibleRole());
  return nullptr;
}

}  // namespace

void installPaintedAccessibility() {
  // The function-local static runs the lambda once, so repeated calls register the factory only on
  // the first.
  static const bool installed = [] {
    QAccessible::installFactory(paintedWidgetFactory);
    return true;
  }();
  Q_UNUSED(installed)
}

void announceMessage(QWidget* widget) {
  if (!widget || !QAccessible::isActive()) return;
  QAccessibleEvent event(widget, QAccessible::Alert);
  QAccessible::updateAccessibility(&event);
}

}  // namespace tessora::ui
