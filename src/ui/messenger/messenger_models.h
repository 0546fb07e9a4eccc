#pragma once

// The messenger's lists as models with painting delegates (no widget per row): the dialog list with
// its search filter, and the open dialog's messages with date chips, sender names on the first
// bubble of another sender's run, quotes of replies, status lines and game invitation cards. Every
// text from people and services is drawn as plain text.

#include "l10n/app_strings.h"
#include "services/messenger_records.h"
#include "ui/messenger/messenger_texts.h"
#include "ui/messenger/wrapped_text_layout.h"

#include <QAbstractListModel>
#include <QCache>
#include <QDateTime>
#include <QHash>
#include <QStyledItemDelegate>

#include <functional>

namespace tessora::ui {

class DialogListModel : public QAbstractListModel {
  Q_OBJECT
 public:
  enum Role { dialogRole = Qt::UserRole + 1, activeRole };

  explicit DialogListModel(QObject* parent = nullptr) : QAbstractListModel(parent) {}

  void setDialogs(const QList<MessengerDialog>& dialogs);
  void setActiveDialogId(qint64 dialogId);
  // Keeps the dialogs whose lower-cased title, a space and lower-cased last message contain the
  // trimmed, lower-cased text.
  void setSearch(const QString& text);
  const QString& search() const { return search_; }
  std::optional<MessengerDialog> dialogAt(int row) const;

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

 private:
  void refilter();

  QList<MessengerDialog> all_;
  QList<int> rows_;
  QString search_;
  qint64 activeDialogId_ = 0;
};

class DialogDelegate : public QStyledItemDelegate {
 public:
  static constexpr int kRowHeight = 72;
  DialogDelegate(std::function<AppStrings()> strings, std::function<QDateTime()> now, QObject* parent = nullptr)
      : QStyledItemDelegate(parent), strings_(std::move(strings)), now_(std::move(now)) {}
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;

 private:
  std::function<AppStrings()> strings_;
  std::function<QDateTime()> now_;
};

// The open dialog's messages, oldest first. Only the newest messages are rows at first; older ones
// become rows as the reader scrolls up (showOlder), so opening a long dialog measures and lays out
// only what can be seen. Rows are always the newest messages, from the first shown one on.
class MessageListModel : public QAbstractListModel {
  Q_OBJECT
 public:
  // appearanceRole: a change of how a row is drawn that leaves its size as it was (a swipe, a join
  // under way).
  enum Role { messageRole = Qt::UserRole + 1, appearanceRole };
  // Rows shown when a dialog's messages arrive, and rows added per step up.
  static constexpr int kWindowStep = 50;

  explicit MessageListModel(QObject* parent = nullptr) : QAbstractListModel(parent) {}

  // Replaces the messages. Messages added, removed or changed next to unchanged ones are announced
  // as such (added older messages above the shown rows stay hidden until shown), so the view keeps
  // its place and measures only what is new; anything else starts over with the newest rows. Rows
  // next to added or removed ones (the end of a run, a day's chip) are not announced as changed:
  // the view lays every row out again after an insertion or removal.
  void setMessages(const QList<MessengerMessage>& messages);
  // Makes up to `count` more of the older hidden messages rows at the top; returns how many.
  int showOlder(int count = kWindowStep);
  // Older messages that are not rows yet.
  int hiddenOlderCount() const { return int(first_); }
  void setContext(QString ownUserId, bool isGroup, QHash<QString, QString> memberNames);
  // The message of a row.
  const MessengerMessage& messageAt(int row) const { return messages_.at(first_ + row); }
  // Every message, including the hidden older ones.
  const QList<MessengerMessage>& messages() const { return messages_; }
  // The row of a message id, or -1 when it is not a row.
  int rowOf(const QString& messageId) const;

  bool isOwn(const MessengerMessage& message) const { return message.fromUserId == ownUserId_; }
  // The message being dragged sideways (none: empty id), how far and how visible its reply mark is.
  void setSwipe(const QString& messageId, qreal offset, qreal markOpacity);
  const QString& swipedId() const { return swipedId_; }
  qreal swipeOffset() const { return swipeOffset_; }
  qreal swipeMarkOpacity() const { return swipeMarkOpacity_; }
  // The invitation being joined: its button shows progress and takes no presses.
  void setJoiningInviteId(std::optional<QString> inviteId);
  const std::optional<QString>& joiningInviteId() const { return joiningInviteId_; }
  bool isGroup() const { return isGroup_; }
  // "You", else the login, else the member's name, else the id.
  QString senderName(const MessengerMessage& message, const AppStrings& strings) const;

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

 private:
  void startOver(const QList<MessengerMessage>& messages);
  // Messages [from, to) of the list are gone / new: hidden ones adjust the window, shown ones are
  // removed or inserted rows.
  void removeSpan(qsizetype from, qsizetype to);
  void insertSpan(const QList<MessengerMessage>& messages, qsizetype from, qsizetype to);

  QList<MessengerMessage> messages_;
  qsizetype first_ = 0;  // the first message shown as a row
  QString ownUserId_;
  bool isGroup_ = false;
  QHash<QString, QString> memberNames_;
  std::optional<QString> joiningInviteId_;
  QString swipedId_;
  qreal swipeOffset_ = 0;
  qreal swipeMarkOpacity_ = 0;
};

// Draws the messages. What is measured of a message (its text's wrapped size at the bubble's width,
// its time as runs and days compare it) is kept per message, and each row's height per row, so
// laying the rows out again after a change measures only the rows that are new or changed. The
// view using it tells it which rows changed (rowsInserted and so on) before it lays them out.
class MessageDelegate : public QStyledItemDelegate {
 public:
  MessageDelegate(const MessageListModel& model, std::function<AppStrings()> strings, std::function<QDateTime()> now,
                  QObject* parent = nullptr);
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;

  // Where a game invitation's "Join game" button is drawn in the row, if the row has one.
  std::optional<QRect> joinButtonRect(const QStyleOptionViewItem& option, const QModelIndex& index) const;

  // The rows whose height may have changed: new, removed or changed rows and their neighbours (a
  // run's end, a day's chip depend on them).
  void rowsInserted(int first, int last);
  void rowsRemoved(int first, int last);
  void rowsChanged(int first, int last);
  void rowsReset();

 private:
  struct Layout;
  struct MeasuredText {
    QString source;  // the text measured: the message's text, or the deleted message's note
    bool deleted = false;
    int width = 0;   // the width it was wrapped at
    MessageTextParts parts;
    QSize body;
    QSize quote;
  };
  // Characters of laid-out texts kept for painting.
  static constexpr int kWrappedTextCost = 400'000;

  Layout layout(const QRect& rect, const QModelIndex& index) const;
  // Draws the text wrapped into the rectangle, reusing the layout kept under the key while the
  // text, font and size are the same.
  void drawWrappedOnce(QPainter* painter, const QString& key, const QString& text, const QFont& font, const QRect& rect) const;
  const MeasuredText& measure(const MessengerMessage& message, int width) const;
  MessageMoment momentOf(const MessengerMessage& message) const;
  void forgetRowHeights(int first, int last);

  const MessageListModel& model_;
  std::function<AppStrings()> strings_;
  std::function<QDateTime()> now_;
  mutable QHash<QString, MeasuredText> measured_;  // by message id
  mutable QHash<QString, std::pair<QDateTime, MessageMoment>> moments_;  // by message id
  mutable QCache<QString, WrappedTextLayout> wrapped_{kWrappedTextCost};  // by message id (and "/quote")
  mutable QList<int> rowHeights_;  // by row; 0: not measured
  mutable int rowsWidth_ = 0;      // the width the rows were measured at
};

}  // namespace tessora::ui
