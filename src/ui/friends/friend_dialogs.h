#pragma once

// The friends page's windows: the invitation link with its QR code, a friend's profile, the
// question before a friend is removed, and the question a friend invitation link asks.

#include "services/user_records.h"

#include <QDialog>

#include <functional>

class QLabel;
class QPushButton;
class QStackedWidget;

namespace tessora {
class AppStrings;
class ProfileController;
}

namespace tessora::ui {

class QrCodeView;
class UserAvatar;

// "Add with QR": the code of the link's full text, the link as selectable text and "Copy link".
class FriendInviteDialog : public QDialog {
  Q_OBJECT

 public:
  FriendInviteDialog(const LauncherFriendInvite& invite, const AppStrings& strings, QWidget* parent = nullptr);

  QrCodeView* code() const { return code_; }
  QString linkText() const;

 signals:
  // The link went to the clipboard.
  void linkCopied();

 private:
  QrCodeView* code_;
  QLabel* link_;
};

// A user's profile over the page: avatar, name, "@login", description; "Message" for friends.
class FriendProfileDialog : public QDialog {
  Q_OBJECT

 public:
  FriendProfileDialog(LauncherFriend entry, ProfileController& profiles, const AppStrings& strings,
                      std::function<void(const QString& userId)> openMessage, QWidget* parent = nullptr);

  // Loading, shown or failed (for the tests).
  int shownState() const;
  void showProfile(const LauncherUserProfile& profile);
  void showFailure();

 private:
  LauncherFriend entry_;
  QStackedWidget* states_;
  UserAvatar* avatar_;
  QLabel* name_;
  QLabel* login_;
  QLabel* status_;
};

// The question before a friend is removed: true only for the red "Remove friend".
bool askToRemoveFriend(QWidget* parent, const LauncherFriend& entry, const AppStrings& strings);

// The friend-invitation question: the inviter's avatar, name and "@login", "Send a friend request
// to @login?" with Cancel and "Add friend".
class FriendInviteQuestion : public QDialog {
  Q_OBJECT

 public:
  FriendInviteQuestion(const LauncherFriend& inviter, const AppStrings& strings, QWidget* parent = nullptr);
  QPushButton* addButton() const { return add_; }

 private:
  QPushButton* add_;
};

}  // namespace tessora::ui
