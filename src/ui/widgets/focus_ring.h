#pragma once

// The ring that shows which control has keyboard focus. It appears once the keyboard moves focus
// (Tab, Shift+Tab, a shortcut) and stays with the focused control until the mouse is pressed, the
// way browsers show focus only to keyboard users. It is drawn over the control in the theme's focus
// colour and takes no clicks. Views that paint their own items (PaintedItemView) draw their own.

#include <QPointer>
#include <QWidget>

namespace tessora::ui {

class FocusRing : public QWidget {
  Q_OBJECT

 public:
  // Starts following focus in the whole application; once.
  static void install();
  // The control the ring is shown around, or nullptr while none is.
  static QWidget* shownAround();

  class Follower;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  FocusRing();
};

}  // namespace tessora::ui
