#pragma once

// The top of the Profile section: the preview card (cover picture, avatar, name, "@login" and the
// description, "Edit profile" and "Show profile", the cover's camera button) and the statistics
// card (user id, friends, last active, play time and up to eight friends on wide cards; three
// figures on narrow ones).

#include <QWidget>

#include <functional>

class QLabel;
class QPushButton;
class QHBoxLayout;

namespace tessora {
class Account;
}

namespace tessora::ui {

class UserAvatar;

struct ProfileCardActions {
  std::function<void()> editProfile;
  std::function<void()> changeAvatar;
  std::function<void()> changeHeader;
};

class ProfileCards : public QWidget {
  Q_OBJECT

 public:
  ProfileCards(Account& account, ProfileCardActions actions, QWidget* parent = nullptr);

  void setWide(bool wide);
  void refresh();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  Account& account_;
  ProfileCardActions actions_;
  bool wide_ = true;

  QWidget* cover_;
  QPushButton* changeCover_;
  UserAvatar* avatar_;
  QLabel* name_;
  QLabel* login_;
  QLabel* status_;
  QLabel* userId_;
  QPushButton* edit_;
  QPushButton* show_;
  QWidget* wideStats_;
  QLabel* statLabels_[4];
  QLabel* statValues_[4];
  QHBoxLayout* friendAvatars_;
  QWidget* compactStats_;
  QLabel* compactValues_[3];
  QLabel* compactLabels_[3];
};

}  // namespace tessora::ui
