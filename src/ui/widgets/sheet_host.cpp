#include "ui/widgets/sheet_host.h"

#include <QAccessible>
#include <QApplication>
#include <QDialog>
#include <QKeyEvent>
#include <QLayout>
#include <QPushButton>
#include <QScrollArea>

namespace tessora::ui {

namespace {

constexpr int kCloseSide = 40;
constexpr int kCloseGlyph = 22;

// A scroll area between `widget` and `sheet` scrolls it into view.
void scrollIntoView(QWidget* widget, const QWidget* sheet) {
  for (QWidget* parent = widget->parentWidget(); parent && parent != sheet; parent = parent->parentWidget()) {
    if (auto* scroll = qobject_cast<QScrollArea*>(parent)) scroll->ensureWidgetVisible(widget);
  }
}

}  // namespace

SheetBackdrop::SheetBackdrop(QDialog* sheet, QWidget* window)
    : QWidget(window), sheet_(sheet), window_(window), sheetObject_(sheet), windowObject_(window) {
  setObjectName(QStringLiteral("sheet_backdrop"));
  setAttribute(Qt::WA_StyledBackground);
  LauncherTheme::setRole(this, role::kBackdrop);
  setFocusPolicy(Qt::NoFocus);
  hide();

  // A size the dialog was given (resize) is kept as the least it asks for; what its contents need is
  // measured once it is inside the window, where the theme's paddings and least sizes reach it.
  if (sheet->testAttribute(Qt::WA_Resized)) requestedSize_ = sheet->size();
  // The sheet lives no longer than the widget it was opened from (a page that goes at sign-out), as
  // it would as that widget's child.
  if (QWidget* origin = sheet->parentWidget(); origin && origin != window) {
    connect(origin, &QObject::destroyed, this, [this] { delete sheet_.data(); });
  }
  sheet->setParent(this, Qt::Widget);
  sheet->installEventFilter(this);
  window->installEventFilter(this);
  connect(sheet, &QDialog::finished, this, &SheetBackdrop::closed);
  // The backdrop goes with its sheet.
  connect(sheet, &QObject::destroyed, this, [this] {
    closed();
    deleteLater();
  });
  connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) { holdFocus(now); });
}

// The sheet is deleted with the backdrop (the window is closing): nothing is left to restore.
SheetBackdrop::~SheetBackdrop() {
  open_ = false;
  if (sheet_) {
    sheet_->removeEventFilter(this);
    disconnect(sheet_, nullptr, this, nullptr);
  }
}

void SheetBackdrop::open() {
  returnFocus_ = QApplication::focusWidget();
  if (returnFocus_ && returnFocus_->window() != window_) returnFocus_ = nullptr;
  open_ = true;
  place();
  show();
  raise();
  sheet_->setResult(0);
  sheet_->show();
  focusFirst();
  if (sheet_->isVisible()) {
    QAccessibleEvent shown(sheet_, QAccessible::DialogStart);
    QAccessible::updateAccessibility(&shown);
  }
}

void SheetBackdrop::place() {
  if (!window_ || !sheet_) return;
  setGeometry(window_->rect());
  const QSize room = (size() - QSize(2 * kWindowMargin, 2 * kWindowMargin)).expandedTo(QSize(0, 0));
  sheet_->ensurePolished();
  const QSize least = sheet_->minimumSizeHint().expandedTo(sheet_->minimumSize()).boundedTo(sheet_->maximumSize());
  const QSize natural = requestedSize_.expandedTo(sheet_->sizeHint()).boundedTo(sheet_->maximumSize());
  QSize sheetSize = natural.boundedTo(room).expandedTo(least);
  // Wrapped texts and rows that stack need more height at a narrower width.
  if (const QLayout* layout = sheet_->layout(); layout && layout->hasHeightForWidth()) {
    sheetSize.setHeight(qMax(sheetSize.height(), qMin(layout->totalHeightForWidth(sheetSize.width()), room.height())));
  }
  sheet_->setGeometry(QRect(QPoint((width() - sheetSize.width()) / 2, (height() - sheetSize.height()) / 2), sheetSize));
}

void SheetBackdrop::closed() {
  if (!open_) return;
  open_ = false;
  hide();
  if (sheet_) {
    QAccessibleEvent ended(sheet_, QAccessible::DialogEnd);
    QAccessible::updateAccessibility(&ended);
  }
  // The window is closing: there is nothing to give focus to.
  if (!window_ || !window_->isVisible()) return;
  // Focus goes back where it was, unless another sheet is still open on top.
  if (QDialog* other = window_ ? topSheet(window_) : nullptr) {
    if (auto* backdrop = qobject_cast<SheetBackdrop*>(other->parentWidget())) backdrop->focusFirst();
    return;
  }
  if (returnFocus_ && returnFocus_->isVisible() && returnFocus_->isEnabled()) {
    returnFocus_->setFocus(Qt::OtherFocusReason);
  } else if (window_) {
    window_->setFocus(Qt::OtherFocusReason);
  }
}

bool SheetBackdrop::isTopmost() const {
  return window_ && sheet_ && topSheet(window_) == sheet_;
}

bool SheetBackdrop::takesTabFocus(const QWidget* widget) const {
  return widget && sheet_ && sheet_->isAncestorOf(widget) && widget->isVisible() && widget->isEnabled() &&
         (widget->focusPolicy() & Qt::TabFocus) == Qt::TabFocus && !widget->focusProxy();
}

void SheetBackdrop::focusFirst() {
  if (!sheet_ || !sheet_->isVisible()) return;
  if (lastInside_ && takesTabFocus(lastInside_)) {
    lastInside_->setFocus(Qt::OtherFocusReason);
    return;
  }
  for (QWidget* widget = sheet_->nextInFocusChain(); widget && widget != sheet_; widget = widget->nextInFocusChain()) {
    if (takesTabFocus(widget)) {
      widget->setFocus(Qt::OtherFocusReason);
      return;
    }
  }
  // Nothing inside takes focus: the dialog itself holds it, so that Escape still reaches it.
  sheet_->setFocus(Qt::OtherFocusReason);
}

void SheetBackdrop::holdFocus(QWidget* now) {
  if (!open_ || !sheet_ || !sheet_->isVisible() || !now || now->window() != window_) return;
  if (now == sheet_ || sheet_->isAncestorOf(now)) {
    lastInside_ = now;
    return;
  }
  // Something behind the sheet took focus (a click is eaten, so a program did): take it back, unless
  // a newer sheet lies on top of this one.
  if (isTopmost()) focusFirst();
}

bool SheetBackdrop::focusNextPrevChild(bool next) {
  if (!sheet_ || !open_) return QWidget::focusNextPrevChild(next);
  QWidget* start = QApplication::focusWidget();
  if (!start || (start != sheet_ && !sheet_->isAncestorOf(start))) start = sheet_;
  QWidget* widget = start;
  do {
    widget = next ? widget->nextInFocusChain() : widget->previousInFocusChain();
    if (takesTabFocus(widget)) {
      widget->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
      scrollIntoView(widget, sheet_);
      return true;
    }
  } while (widget && widget != start);
  return true;
}

bool SheetBackdrop::eventFilter(QObject* watched, QEvent* event) {
  if (watched == windowObject_ && event->type() == QEvent::Resize) {
    place();
  } else if (watched == sheetObject_ && event->type() == QEvent::Hide && open_) {
    // Hidden without finishing (hide(), or done() before the signal): the sheet is over all the same.
    closed();
  }
  return QWidget::eventFilter(watched, event);
}

// Whatever reaches the backdrop was meant for the window behind it.
void SheetBackdrop::keyPressEvent(QKeyEvent* event) { event->accept(); }
void SheetBackdrop::mousePressEvent(QMouseEvent* event) { event->accept(); }
void SheetBackdrop::mouseReleaseEvent(QMouseEvent* event) { event->accept(); }
void SheetBackdrop::mouseDoubleClickEvent(QMouseEvent* event) { event->accept(); }
void SheetBackdrop::wheelEvent(QWheelEvent* event) { event->accept(); }

SheetBackdrop* presentSheet(QDialog* dialog) {
  if (!dialog) return nullptr;
  QWidget* parent = dialog->parentWidget();
  if (!parent) {
    dialog->open();
    return nullptr;
  }
  auto* backdrop = new SheetBackdrop(dialog, parent->window());
  backdrop->open();
  return backdrop;
}

QDialog* topSheet(const QWidget* window) {
  if (!window) return nullptr;
  const QList<SheetBackdrop*> backdrops = window->findChildren<SheetBackdrop*>(Qt::FindDirectChildrenOnly);
  for (auto it = backdrops.crbegin(); it != backdrops.crend(); ++it) {
    if ((*it)->isVisible() && (*it)->sheet() && (*it)->sheet()->isVisible()) return (*it)->sheet();
  }
  return nullptr;
}

QPushButton* makeSheetCloseButton(QDialog* dialog, const QString& label, const QString& key) {
  auto* close = new QPushButton(dialog);
  close->setObjectName(key);
  close->setIcon(LauncherTheme::glyphIcon(Glyph::close, kCloseGlyph, QColor(palette::kTextMuted)));
  close->setIconSize(QSize(kCloseGlyph, kCloseGlyph));
  close->setFixedSize(kCloseSide, kCloseSide);
  close->setCursor(Qt::PointingHandCursor);
  close->setToolTip(label);
  close->setAccessibleName(label);
  close->setAutoDefault(false);
  LauncherTheme::setRole(close, role::kCloseIcon);
  QObject::connect(close, &QPushButton::clicked, dialog, &QDialog::reject);
  return close;
}

}  // namespace tessora::ui
