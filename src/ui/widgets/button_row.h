#pragma once

// A row of buttons that never makes a button narrower than its text: when the buttons do not fit
// side by side (a longer wording in another language, a larger system font) they stand one under
// another, each as wide as the row.

#include <QList>
#include <QPointer>
#include <QWidget>

class QAbstractButton;

namespace tessora::ui {

class ButtonRow : public QWidget {
  Q_OBJECT

 public:
  enum class Fill {
    leading,   // side by side at their own widths from the row's leading end
    trailing,  // side by side at their own widths at the row's trailing end
    equal,     // side by side sharing the row's width equally
  };

  explicit ButtonRow(Fill fill, QWidget* parent = nullptr);

  // Takes `button` in at the end of the row.
  void addButton(QAbstractButton* button);
  void setSpacing(int spacing);
  // The buttons stand one under another at the current width.
  bool isStacked() const { return stacked_; }

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;

 protected:
  bool event(QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  QList<QAbstractButton*> shownButtons() const;
  // The width the buttons need side by side.
  int rowWidth() const;
  int rowHeight() const;
  int stackedHeight() const;
  void arrange();

  Fill fill_;
  int spacing_ = 8;
  bool stacked_ = false;
  QList<QPointer<QAbstractButton>> buttons_;
};

}  // namespace tessora::ui
