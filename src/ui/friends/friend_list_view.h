#pragma once

// The friends page's lists (friends, requests, search results): a model of friend entries and a
// delegate that paints each entry (avatar with status dot, name, what the friend plays or "@login")
// with its buttons, so a list of a thousand friends costs what the visible rows cost.

#include "services/user_records.h"

#include <QAbstractListModel>
#include <QListView>
#include <QSet>
#include <QStyledItemDelegate>

namespace tessora {
class AppStrings;
}

namespace tessora::ui {

// What a button of an entry does.
enum class FriendTileAction {
  open,          // the entry itself: the profile
  viewProfile,
  message,
  decline,
  relationship,  // add, remove, accept or cancel, by the relationship
};

// The text under the name: the game when playing (its title, else its id), else "@login".
QString friendSubtitle(const LauncherFriend& entry);

class FriendListModel : public QAbstractListModel {
  Q_OBJECT

 public:
  enum Role { entryRole = Qt::UserRole + 1, busyRole };

  explicit FriendListModel(QObject* parent = nullptr);

  void setEntries(QList<LauncherFriend> entries);
  const QList<LauncherFriend>& entries() const { return entries_; }
  // Entries whose action is under way show a progress mark instead of their buttons.
  void setBusyIds(QSet<QString> ids);

  int rowCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;

 private:
  QList<LauncherFriend> entries_;
  QSet<QString> busy_;
};

class FriendTileDelegate : public QStyledItemDelegate {
  Q_OBJECT

 public:
  static constexpr int kRowHeight = 74;
  static constexpr int kAvatar = 54;

  explicit FriendTileDelegate(QObject* parent = nullptr);

  void setWide(bool wide) { wide_ = wide; }
  void setStrings(const AppStrings& strings);

  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override;

  struct Button {
    FriendTileAction action;
    QString text;
    bool danger = false;
    bool primary = false;
    QRect rect;
  };
  // The buttons of an entry in its row, right to left as laid out.
  QList<Button> buttonsFor(const LauncherFriend& entry, const QRect& row) const;

 signals:
  void actionTriggered(const tessora::LauncherFriend& entry, tessora::ui::FriendTileAction action);

 private:
  bool wide_ = true;
  QString viewProfile_, message_, decline_, add_, remove_, accept_, cancel_;
};

class FriendListView : public QListView {
  Q_OBJECT

 public:
  explicit FriendListView(QWidget* parent = nullptr);

  FriendListModel& friendModel() const { return *model_; }
  FriendTileDelegate& tileDelegate() const { return *delegate_; }

 private:
  FriendListModel* model_;
  FriendTileDelegate* delegate_;
};

}  // namespace tessora::ui
