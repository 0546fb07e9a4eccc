#pragma once

// The messenger's lists as models with painting delegates (no widget per row): the dialog list with
// its search filter, and the open dialog's messages with date chips, sender names on the first
// bubble of another sender's run, quotes of replies, status lines and game invitation cards. Every
// text from people and services is drawn as plain text.

#include "l10n/app_strings.h"
#include "services/messenger_records.h"

#include <QAbstractListModel>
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

class MessageListModel : public QAbstractListModel {
  Q_OBJECT
 public:
  enum Role { messageRole = Qt::UserRole + 1 };

  explicit MessageListModel(QObject* parent = nullptr) : QAbstractListModel(parent) {}

  // Replaces the messages; an unchanged prefix and appended messages are announced as such, so
  // the view keeps its place and lays out only what is new.
  void setMessages(const QList<MessengerMessage>& messages);
  void setContext(QString ownUserId, bool isGroup, QHash<QString, QString> memberNames);
  const MessengerMessage& messageAt(int row) const { return messages_.at(row); }
  const QList<MessengerMessage>& messages() const { return messages_; }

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
  QList<MessengerMessage> messages_;
  QString ownUserId_;
  bool isGroup_ = false;
  QHash<QString, QString> memberNames_;
  std::optional<QString> joiningInviteId_;
  QString swipedId_;
  qreal swipeOffset_ = 0;
  qreal swipeMarkOpacity_ = 0;
};

class MessageDelegate : public QStyledItemDelegate {
 public:
  MessageDelegate(const MessageListModel& model, std::function<AppStrings()> strings, std::function<QDateTime()> now,
                  QObject* parent = nullptr)
      : QStyledItemDelegate(parent), model_(model), strings_(std::move(strings)), now_(std::move(now)) {}
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;

  // Where a game invitation's "Join game" button is drawn in the row, if the row has one.
  std::optional<QRect> joinButtonRect(const QStyleOptionViewItem& option, const QModelIndex& index) const;

 private:
  struct Layout;
  Layout layout(const QStyleOptionViewItem& option, const QModelIndex& index) const;

  const MessageListModel& model_;
  std::function<AppStrings()> strings_;
  std::function<QDateTime()> now_;
};

}  // namespace tessora::ui
