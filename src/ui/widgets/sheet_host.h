#pragma once

// Dialogs shown as sheets inside the launcher window instead of windows of their own. The dialog
// stays a QDialog (accept, reject, finished and result work as before) but becomes a child of a
// dimmed backdrop laid over the whole window: the backdrop follows the window's size and takes the
// clicks and keys meant for what lies behind it, the dialog sits in the middle, Escape rejects it,
// keyboard focus moves into it and stays inside while it is open (Tab cycles through the dialog),
// and goes back to where it was once the dialog closes.

#include "ui/theme/launcher_theme.h"

#include <QPointer>
#include <QSize>
#include <QWidget>

class QDialog;
class QPushButton;

namespace tessora::ui {

class SheetBackdrop : public QWidget {
  Q_OBJECT

 public:
  // The least room between a sheet and the window's edges.
  static constexpr int kWindowMargin = spacing::kLarge;

  // Takes `sheet` in and lays itself over `window`; shown by presentSheet.
  SheetBackdrop(QDialog* sheet, QWidget* window);
  ~SheetBackdrop() override;

  QDialog* sheet() const { return sheet_; }
  // Where focus goes back to when the sheet closes.
  QWidget* returnFocusTarget() const { return returnFocus_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  bool focusNextPrevChild(bool next) override;
  void keyPressEvent(QKeyEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;

 private:
  friend SheetBackdrop* presentSheet(QDialog* dialog);

  void open();
  void place();
  void closed();
  bool isTopmost() const;
  bool takesTabFocus(const QWidget* widget) const;
  void focusFirst();
  void holdFocus(QWidget* now);

  QPointer<QDialog> sheet_;
  QPointer<QWidget> window_;
  // The same two as plain objects, only compared with what an event filter sees: an object being
  // destroyed is no longer a QDialog or QWidget, and reading the pointers above would cast it to one.
  const QObject* sheetObject_;
  const QObject* windowObject_;
  QPointer<QWidget> returnFocus_;
  QPointer<QWidget> lastInside_;
  QSize requestedSize_;
  bool open_ = false;
};

// Shows `dialog` as a sheet over the window of its parent widget and returns its backdrop; a dialog
// without a parent opens as a window of its own (nullptr). The backdrop goes with the dialog.
SheetBackdrop* presentSheet(QDialog* dialog);

// The sheet open on top of `window`, or nullptr.
QDialog* topSheet(const QWidget* window);

// The round close control of a sheet's header: it rejects `dialog`. `label` is its tooltip and
// accessible name, `key` its object name.
QPushButton* makeSheetCloseButton(QDialog* dialog, const QString& label, const QString& key);

}  // namespace tessora::ui
