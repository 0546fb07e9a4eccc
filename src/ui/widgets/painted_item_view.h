#pragma once

// The base of widgets that paint their items themselves in rows and columns (the game grid, the
// category tiles), which have no child widget per item. It gives them what a list of real widgets
// would have: one tab stop with a current item that the arrows, Home and End move and Enter or
// Space presses; the current item is scrolled into view and drawn with a focus ring by the view;
// and Qt's accessibility layer sees a list whose items carry a name, a description, their place,
// their state (focused, selected) and a press action.

#include <QRect>
#include <QString>
#include <QWidget>

namespace tessora::ui {

class PaintedItemView : public QWidget {
  Q_OBJECT

 public:
  // The width of the ring around the keyboard's item.
  static constexpr qreal kFocusRingWidth = 2;

  explicit PaintedItemView(QWidget* parent = nullptr);

  virtual int itemCount() const = 0;
  virtual int itemColumns() const = 0;
  virtual QRect itemRect(int item) const = 0;
  virtual QString itemName(int item) const = 0;
  virtual QString itemDescription(int) const { return {}; }
  virtual bool isItemSelected(int) const { return false; }
  // What a click on the item does.
  virtual void activateItem(int item) = 0;

  // The item the keyboard is on, -1 for none.
  int currentItem() const { return current_; }
  void setCurrentItem(int item);
  // Whether the view draws `item` with the focus ring.
  bool showsFocusRing(int item) const { return item >= 0 && item == current_ && hasFocus(); }

  // The item an arrow, Home or End key leads to from `current`; -1 for other keys.
  static int steppedItem(int current, int count, int columns, int key);

 protected:
  // The items changed: keeps the current item within them and tells the accessibility layer.
  void itemsChanged();

  void keyPressEvent(QKeyEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;

 private:
  void reveal(int item);
  void announceFocus(int item);

  int current_ = -1;
};

}  // namespace tessora::ui
