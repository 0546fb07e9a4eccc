#pragma once

// The open dialog's messages, newest at the bottom, over a MessageListModel. Every change of the
// rows is laid out at once and keeps what the reader sees in place: while the reader is at the
// newest message the list follows new ones (and always after the reader's own message); otherwise
// the message at the top of the view stays where it is when rows are added, removed or change size
// above it. Scrolling near the top turns the model's hidden older messages into rows, a step at a
// time, so a long dialog is measured only as far as it is read.

#include <QListView>

namespace tessora::ui {

class MessageDelegate;
class MessageListModel;

class MessageListView : public QListView {
  Q_OBJECT

 public:
  // How close to the end still counts as reading the newest messages, in pixels.
  static constexpr int kEndSlack = 140;

  // Draws the rows with `delegate`, which it takes over.
  MessageListView(MessageListModel* model, MessageDelegate* delegate, QWidget* parent = nullptr);

  bool isAtEnd() const;
  void reset() override;
  // Whether the top of the rows is in view or close to it (within a screen).
  bool isNearTop() const;
  // The row at the top of the view, or -1.
  int topRow() const;

 signals:
  // Older hidden messages became rows.
  void olderRowsShown();

 protected:
  void dataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight, const QList<int>& roles) override;
  void rowsInserted(const QModelIndex& parent, int start, int end) override;
  void rowsAboutToBeRemoved(const QModelIndex& parent, int start, int end) override;
  void resizeEvent(QResizeEvent* event) override;
  void scrollContentsBy(int dx, int dy) override;

 private:
  // What the reader sees: the top row and its distance from the view's top, or the end.
  struct Anchor {
    int row = -1;
    int top = 0;
    bool atEnd = true;
  };
  Anchor anchor() const;
  // Lays the rows out now and puts the view back to the anchor.
  void relayout(const Anchor& anchor);
  void scheduleShowingOlder();
  void showOlderIfNearTop();

  MessageListModel* model_;
  MessageDelegate* delegate_;
  Anchor pending_;  // taken before rows are inserted or removed
  bool growScheduled_ = false;
};

}  // namespace tessora::ui
