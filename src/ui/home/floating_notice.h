#pragma once

// A short message floating over the top of a screen: green for a success, red for an error. It
// removes itself when its time is up; a newer notice on the same screen replaces it.

#include "state/notice_centre.h"
#include "ui/widgets/painted_accessibility.h"

#include <QWidget>

class QLabel;
class QTimer;

namespace tessora::ui {

using tessora::NoticeKind;

// It reads as an alert named by its text, announced when it appears.
class FloatingNotice : public QWidget, public PaintedAccessibility {
  Q_OBJECT

 public:
  // Placed over `host`, `topMargin` below its top edge; gone after `durationMs`.
  FloatingNotice(const QString& text, NoticeKind kind, int durationMs, QWidget* host, int topMargin = 16);

  QString text() const;
  NoticeKind kind() const { return kind_; }
  int durationMs() const;
  // The timer that ends the notice (it runs from the moment the notice is shown).
  QTimer* timer() const { return timer_; }
  void setTopMargin(int margin);

  QAccessible::Role accessibleRole() const override { return QAccessible::AlertMessage; }
  QString paintedAccessibleName() const override { return text(); }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  void place();

  NoticeKind kind_;
  int topMargin_;
  QLabel* text_;
  QTimer* timer_;
};

}  // namespace tessora::ui
