#pragma once

// What a painted widget is to assistive technology. A widget that draws its content itself (a picture,
// a spinner, a banner, a panel) has no role, name or state of its own in Qt's accessibility layer;
// it derives from PaintedAccessibility as well and calls installPaintedAccessibility() once, and
// queryAccessibleInterface then reads it with the role, name, description and busy state it gives.

#include <QAccessible>
#include <QString>

class QWidget;

namespace tessora::ui {

class PaintedAccessibility {
 public:
  virtual ~PaintedAccessibility() = default;

  virtual QAccessible::Role accessibleRole() const = 0;
  // The name when the widget has no accessibleName of its own (a picture's subject, a banner's text).
  virtual QString paintedAccessibleName() const { return {}; }
  // Still on its way (a picture loading) or working (a spinner).
  virtual bool paintedAccessibleBusy() const { return false; }
};

// Registers the accessibility factory for PaintedAccessibility widgets; cheap after the first call.
void installPaintedAccessibility();

// Tells assistive technology that `widget` shows a message that just appeared (a notice, a banner).
void announceMessage(QWidget* widget);

}  // namespace tessora::ui
