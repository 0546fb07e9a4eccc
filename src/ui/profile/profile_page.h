#pragma once

// The "Profile" section of the main screen: who is signed in, the way into the settings (the
// settings dialog on wide windows, the "App settings" page on narrow ones), sign-out and, on wide
// windows, the "Launcher files" block.

#include "ui/home/home_section.h"

#include <QWidget>

#include <functional>

class QLabel;
class QVBoxLayout;

namespace tessora {
class Account;
}

namespace tessora::ui {

class DownloadsSettingsBlock;
class PageHeader;
class ProfileRow;

struct ProfilePageActions {
  std::function<void()> openGameSettings;  // the settings dialog
  std::function<void()> openAppSettings;   // the narrow layout's "App settings" page
};

class ProfilePage : public QWidget, public HomeSectionPage {
  Q_OBJECT

 public:
  ProfilePage(Account& account, ProfilePageActions actions, QWidget* parent = nullptr);

  void setWide(bool wide);
  void setWideLayout(bool wide) override { setWide(wide); }
  bool isWide() const { return wide_; }

 private:
  void refresh();
  void signOut();

  Account& account_;
  ProfilePageActions actions_;
  bool wide_ = true;

  QVBoxLayout* column_;
  PageHeader* header_;
  QLabel* avatar_;
  QLabel* name_;
  QLabel* login_;
  QLabel* userId_;
  ProfileRow* language_;
  ProfileRow* appSettings_;
  ProfileRow* gameSettings_;
  ProfileRow* signOut_;
  DownloadsSettingsBlock* downloads_;
};

}  // namespace tessora::ui
