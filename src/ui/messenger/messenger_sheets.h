#pragma once

// The messenger's windows, shown as sheets inside the launcher window:
// - the new-dialog window: a direct dialog with a friend, or a conference with friends picked from
//   the friends list (new chats are started only with friends);
// - the group window of the open conference: its picture, name, description and members, and for
//   those who manage it the administrator roles, removing and adding members, and saving.
// - the edit window of one of the user's own messages.
// The group window follows the messenger while it is open and closes when its group goes away.

#include "l10n/app_strings.h"
#include "services/messenger_records.h"
#include "services/user_records.h"

#include <QDialog>
#include <QSet>

#include <functional>

class QButtonGroup;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QScrollArea;
class QToolButton;
class QWidget;

namespace tessora {
class MessengerController;
}

namespace tessora::ui {

class PersonRowList;
class UserAvatar;

class NewDialogSheet : public QDialog {
  Q_OBJECT

 public:
  enum class Mode { direct, conference };
  // The buttons of a friend's row.
  static constexpr int kOpenAction = 1;

  NewDialogSheet(MessengerController& messenger, QList<LauncherFriend> friends, AppStrings strings,
                 QWidget* parent = nullptr);

  Mode mode() const { return mode_; }
  void setMode(Mode mode);
  // User ids of the chosen friends, in the friends list's order.
  QStringList selectedIds() const;

 private:
  void pressFriend(int row, std::optional<int> action);
  void toggle(const QString& userId);
  void showFriends();
  void showSelection();
  void create();

  MessengerController& messenger_;
  QList<LauncherFriend> friends_;
  AppStrings strings_;
  Mode mode_ = Mode::direct;
  QSet<QString> selected_;
  QList<LauncherFriend> shown_;

  QPushButton* directButton_ = nullptr;
  QPushButton* conferenceButton_ = nullptr;
  QWidget* conferenceBox_ = nullptr;
  QLineEdit* title_ = nullptr;
  QLabel* selectedCount_ = nullptr;
  QLineEdit* search_ = nullptr;
  PersonRowList* list_ = nullptr;
  QLabel* empty_ = nullptr;
  QScrollArea* chips_ = nullptr;
  QHBoxLayout* chipRow_ = nullptr;
  QPushButton* createButton_ = nullptr;
};

class GroupSheet : public QDialog {
  Q_OBJECT

 public:
  static constexpr int kMaxMembers = 50;
  // The buttons of a member's row and of a friend's row.
  static constexpr int kToggleAdminAction = 1;
  static constexpr int kRemoveAction = 2;
  static constexpr int kAddAction = 3;

  struct Options {
    QString ownUserId;
    // The picture file for the group's avatar ("" when none was picked).
    std::function<QString(QWidget* parent)> pickImageFile;
  };

  GroupSheet(MessengerController& messenger, QList<LauncherFriend> friends, AppStrings strings, Options options,
             QWidget* parent = nullptr);

  qint64 dialogId() const { return dialogId_; }
  bool isManaging() const { return managing_; }

 private:
  std::optional<MessengerDialog> group() const;
  void showGroup();
  void showFriendsToAdd();
  void pressMember(int row, std::optional<int> action);
  void pressFriend(int row);
  void pickAvatar();
  void save();

  MessengerController& messenger_;
  QList<LauncherFriend> friends_;
  AppStrings strings_;
  Options options_;
  qint64 dialogId_ = 0;
  bool managing_ = false;
  QList<MessengerMember> members_;
  QList<LauncherFriend> addable_;

  QLabel* title_ = nullptr;
  UserAvatar* avatar_ = nullptr;
  QToolButton* avatarButton_ = nullptr;
  QLabel* avatarError_ = nullptr;
  QLineEdit* name_ = nullptr;
  QPlainTextEdit* description_ = nullptr;
  QLabel* memberCount_ = nullptr;
  PersonRowList* membersList_ = nullptr;
  QWidget* addBox_ = nullptr;
  QLineEdit* search_ = nullptr;
  PersonRowList* addList_ = nullptr;
  QLabel* addEmpty_ = nullptr;
  QLabel* error_ = nullptr;
  QPushButton* saveButton_ = nullptr;
};

// The text of one of the user's own messages, editable; Save sends the edit (at most 500 characters).
class EditMessageSheet : public QDialog {
  Q_OBJECT

 public:
  EditMessageSheet(MessengerController& messenger, MessengerMessage message, const AppStrings& strings,
                   QWidget* parent = nullptr);

 private:
  void save();

  MessengerController& messenger_;
  MessengerMessage message_;
  QPlainTextEdit* field_ = nullptr;
};

// Opens the window over the window of `parent`; it deletes itself when closed.
NewDialogSheet* showNewDialogSheet(QWidget* parent, MessengerController& messenger, QList<LauncherFriend> friends,
                                   AppStrings strings);
GroupSheet* showGroupSheet(QWidget* parent, MessengerController& messenger, QList<LauncherFriend> friends,
                           AppStrings strings, GroupSheet::Options options);
EditMessageSheet* showEditMessageSheet(QWidget* parent, MessengerController& messenger, MessengerMessage message,
                                       const AppStrings& strings);

}  // namespace tessora::ui
