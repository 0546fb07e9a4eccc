/*
 * Lays out a row of buttons by hand rather than through a layout, measuring every size from the
 * buttons' own size hints and counting only buttons that still exist and are not hidden. When the
 * widget is narrower than the side-by-side width, arrange() stacks them at full width, and
 * heightForWidth reports the matching taller height so a parent layout can make room. Adding a
 * button, changing the spacing, a LayoutRequest reaching the row or a resize each lead to
 * updateGeometry() and a fresh arrange().
 */
#include "ui/widgets/button_row.h"

#include <QAbstractButton>
#include <QEvent>

#include <algorithm>

namespace tessora::ui {

// Height-for-width is switched on so parent layouts call heightForWidth and can give the row its
// stacked height when it is narrow.
ButtonRow::ButtonRow(Fill fill, QWidget* parent) : QWidget(parent), fill_(fill) {
  QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
  policy.setHeightForWidth(true);
  setSizePolicy(policy);
}

void ButtonRow::addButton(QAbstractButton* button) {
  // Reparenting makes the row own the button and places it in the row's coordinates for
  // setGeometry in arrange().
  button->setParent(this);
  buttons_.append(button);
  updateGeometry();
  arrange();
}

void ButtonRow::setSpacing(int spacing) {
  spacing_ = spacing;
  updateGeometry();
  arrange();
}

QList<QAbstractButton*> ButtonRow::shownButtons() const {
  QList<QAbstractButton*> shown;
  // QPointer reads as null once a button is deleted, so deleted buttons are skipped instead of
  // touched.
  for (const QPointer<QAbstractButton>& button : buttons_) {
    if (button && !button->isHidden()) shown.append(button);
  }
  return shown;
}

int ButtonRow::rowWidth() const {
  const QList<QAbstractButton*> shown = shownButtons();
  if (shown.isEmpty()) return 0;
  int widest = 0;
  int total = 0;
  for (const QAbstractButton* button : shown) {
    widest = std::max(widest, button->sizeHint().width());
    total += button->sizeHint().width();
  }
  // Example: three buttons 80, 100 and 60 wide with spacing 8 give gaps of 16; equal needs 100 * 3
  // + 16 = 316, the other fills 240 + 16 = 256.
  const int gaps = spacing_ * int(shown.size() - 1);
  return (fill_ == Fill::equal ? widest * int(shown.size()) : total) + gaps;
}

int ButtonRow::rowHeight() const {
  int tallest = 0;
  for (const QAbstractButton* button : shownButtons()) tallest = std::max(tallest, button->sizeHint().height());
  return tallest;
}

int ButtonRow::stackedHeight() const {
  const QList<QAbstractButton*> shown = shownButtons();
  // With no shown button, size - 1 is -1; std::max keeps the gap total at zero instead of
  // negative.
  int total = spacing_ * std::max(0, int(shown.size() - 1));
  for (const QAbstractButton* button : shown) total += button->sizeHint().height();
  return total;
}

QSize ButtonRow::sizeHint() const { return {rowWidth(), rowHeight()}; }

// The narrowest the row can go is its widest button, which fits once stacked; the taller stacked
// height comes through heightForWidth, not here.
QSize ButtonRow::minimumSizeHint() const {
  int widest = 0;
  for (const QAbstractButton* button : shownButtons()) widest = std::max(widest, button->sizeHint().width());
  return {widest, rowHeight()};
}

// Example: with a row width of 256, a width of 300 gets the single-row height and 200 gets the
// stacked height.
int ButtonRow::heightForWidth(int width) const { return width >= rowWidth() ? rowHeight() : stackedHeight(); }

bool ButtonRow::event(QEvent* event) {
  // A button's text, font or style changed its size: measure and lay out again.
  if (event->type() == QEvent::LayoutRequest) {
    updateGeometry();
    arrange();
  }
  return QWidget::event(event);
}

void ButtonRow::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  arrange();
}

void ButtonRow::arrange() {
  const QList<QAbstractButton*> shown = shownButtons();
  if (shown.isEmpty()) return;
  // updateGeometry is called only when the mode flips, because only then does the height a parent
  // should give change.
  const bool stacked = width() < rowWidth();
  if (stacked != stacked_) {
    stacked_ = stacked;
    updateGeometry();
  }
  if (stacked_) {
    int y = 0;
    for (QAbstractButton* button : shown) {
      const int height = button->sizeHint().height();
      // Stacked buttons take the full row width and their own hinted height, one spacing apart.
      button->setGeometry(0, y, width(), height);
      y += height + spacing_;
    }
    return;
  }
  const int height = rowHeight();
  const int gaps = spacing_ * int(shown.size() - 1);
  if (fill_ == Fill::equal) {
    // Equal shares; the last button takes what division leaves over.
    const int share = (width() - gaps) / int(shown.size());
    int x = 0;
    for (int i = 0; i < shown.size(); ++i) {
      const int buttonWidth = i + 1 == shown.size() ? width() - x : share;
      shown[i]->setGeometry(x, 0, buttonWidth, height);
      x += buttonWidth + spacing_;
    }
    return;
  }
  // Trailing starts at the width minus the needed width so the last button ends at the right edge;
  // width 300 with a row width of 256 starts at 44.
  int x = fill_ == Fill::leading ? 0 : width() - rowWidth();
  for (QAbstractButton* button : shown) {
    const int buttonWidth = button->sizeHint().width();
    button->setGeometry(x, 0, buttonWidth, height);
    x += buttonWidth + spacing_;
  }
}

}  // namespace tessora::ui
