#include "ui/messenger/message_list_view.h"

#include "ui/messenger/messenger_models.h"

#include <QScrollBar>

namespace tessora::ui {

MessageListView::MessageListView(MessageListModel* model, MessageDelegate* delegate, QWidget* parent)
    : QListView(parent), model_(model), delegate_(delegate) {
  setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
  setResizeMode(QListView::Adjust);
  // Rows are measured once (the delegate keeps what it measured), so laying out all rows at once is
  // cheap and the scroll range is right at once.
  setLayoutMode(QListView::SinglePass);
  delegate_->setParent(this);
  setItemDelegate(delegate_);
  setModel(model);
  connect(model, &QAbstractItemModel::rowsAboutToBeInserted, this, [this](const QModelIndex&, int start, int end) {
    pending_ = anchor();
    if (pending_.row >= start) pending_.row += end - start + 1;
  });
  // Connected after the list view's own handling of the removal.
  connect(model, &QAbstractItemModel::rowsRemoved, this, [this](const QModelIndex&, int start, int end) {
    delegate_->rowsRemoved(start, end);
    relayout(pending_);
  });
}

void MessageListView::rowsInserted(const QModelIndex& parent, int start, int end) {
  delegate_->rowsInserted(start, end);
  QListView::rowsInserted(parent, start, end);
  Anchor kept = pending_;
  // The reader's own message, just sent: shown wherever the reader was.
  if (end == model_->rowCount() - 1) {
    const MessengerMessage& last = model_->messageAt(end);
    if (last.pending && model_->isOwn(last)) kept.atEnd = true;
  }
  relayout(kept);
}

void MessageListView::reset() {
  delegate_->rowsReset();
  QListView::reset();
  relayout(Anchor{});
}

bool MessageListView::isAtEnd() const {
  const QScrollBar* bar = verticalScrollBar();
  return bar->maximum() - bar->value() <= kEndSlack;
}

bool MessageListView::isNearTop() const { return verticalScrollBar()->value() < viewport()->height(); }

int MessageListView::topRow() const {
  // Rows are as wide as the view and follow each other without gaps.
  const QModelIndex index = indexAt(QPoint(viewport()->width() / 2, 0));
  return index.isValid() ? index.row() : (model_->rowCount() > 0 ? 0 : -1);
}

MessageListView::Anchor MessageListView::anchor() const {
  Anchor anchor;
  anchor.atEnd = isAtEnd();
  anchor.row = topRow();
  if (anchor.row >= 0) anchor.top = visualRect(model_->index(anchor.row, 0)).top();
  return anchor;
}

void MessageListView::relayout(const Anchor& anchor) {
  doItemsLayout();
  if (anchor.atEnd || anchor.row < 0 || anchor.row >= model_->rowCount()) {
    scrollToBottom();
  } else {
    const int top = visualRect(model_->index(anchor.row, 0)).top();
    QScrollBar* bar = verticalScrollBar();
    bar->setValue(bar->value() + top - anchor.top);
  }
  // Too few rows to scroll: older ones are shown until the view is filled.
  scheduleShowingOlder();
}

void MessageListView::dataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight, const QList<int>& roles) {
  if (roles == QList<int>{MessageListModel::appearanceRole}) {
    // Drawn anew, measured as before: no layout.
    QAbstractItemView::dataChanged(topLeft, bottomRight, roles);
    return;
  }
  const Anchor kept = anchor();
  delegate_->rowsChanged(topLeft.row(), bottomRight.row());
  QListView::dataChanged(topLeft, bottomRight, roles);
  relayout(kept);
}

void MessageListView::rowsAboutToBeRemoved(const QModelIndex& parent, int start, int end) {
  pending_ = anchor();
  if (pending_.row > end) {
    pending_.row -= end - start + 1;
  } else if (pending_.row >= start) {
    // The top row goes: the row after the removed ones takes its place.
    pending_.row = start;
  }
  QListView::rowsAboutToBeRemoved(parent, start, end);
}

void MessageListView::resizeEvent(QResizeEvent* event) {
  const Anchor kept = anchor();
  QListView::resizeEvent(event);
  relayout(kept);
}

void MessageListView::scrollContentsBy(int dx, int dy) {
  QListView::scrollContentsBy(dx, dy);
  scheduleShowingOlder();
}

void MessageListView::scheduleShowingOlder() {
  if (growScheduled_ || model_->hiddenOlderCount() == 0 || !isNearTop()) return;
  // After the scroll or layout under way has been handled, not inside it.
  growScheduled_ = true;
  QMetaObject::invokeMethod(this, &MessageListView::showOlderIfNearTop, Qt::QueuedConnection);
}

void MessageListView::showOlderIfNearTop() {
  bool shown = false;
  while (model_->hiddenOlderCount() > 0 && isNearTop() && model_->showOlder() > 0) shown = true;
  growScheduled_ = false;
  if (shown) emit olderRowsShown();
}

}  // namespace tessora::ui
