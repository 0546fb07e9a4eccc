#pragma once

// The Friends section: the friends list with incoming and sent requests in three tabs, player search
// (started 320 ms after the last keystroke, on the injected clock), the actions of each entry (add,
// remove after a question, accept, decline, cancel), a friend's profile, and "Add with QR" with the
// invitation link. Opening the page reloads the friends quietly.

#include "services/user_records.h"
#include "ui/home/home_section.h"

#include <QPointer>
#include <QSet>
#include <QWidget>

#include <QCoroTask>

#include <chrono>
#include <functional>

class QLabel;
class QLineEdit;
class QPushButton;
class QStackedWidget;

namespace tessora {
class Account;
class Clock;
class FriendsController;
class ProfileController;
}

namespace tessora::ui {

class FriendListView;
class PageHeader;

struct FriendsPageActions {
  // Opens the direct dialog with the user in the messenger.
  std::function<void(const QString& userId)> openDirectDialog;
  // Asks before a friend is removed; unset: the "Remove friend" question.
  std::function<bool(const LauncherFriend& entry)> confirmRemoval;
  // Shows a windowed piece of the page (the invitation, a profile); unset: shown non-modally.
  std::function<void(QDialog* dialog)> showDialog;
  std::function<void(const QString& text)> showSuccess;
};

class FriendsPage : public QWidget, public HomeSectionPage {
  Q_OBJECT

 public:
  static constexpr std::chrono::milliseconds kSearchDelay{320};
  enum class Tab { friends = 0, incoming = 1, outgoing = 2 };

  FriendsPage(Account& account, FriendsController& friends, ProfileController& profiles, Clock& clock,
              FriendsPageActions actions, QWidget* parent = nullptr);

  void setWideLayout(bool wide) override;
  bool isWide() const { return wide_; }

  // --- What the page shows (for the tests and the renders) ---------------------------------------
  bool isSearchMode() const;
  bool isSearching() const { return searching_; }
  Tab tab() const { return tab_; }
  void selectTab(Tab tab);
  const QList<LauncherFriend>& searchResults() const { return results_; }
  FriendListView* list() const { return list_; }
  QLineEdit* searchField() const { return search_; }
  const QSet<QString>& busyIds() const { return busy_; }

  // The actions of an entry (its relationship button, declining, its profile) and the invitation.
  QCoro::Task<void> handleAction(LauncherFriend entry);
  QCoro::Task<void> decline(LauncherFriend entry);
  void showProfile(const LauncherFriend& entry);
  QCoro::Task<void> showInviteDialog();
  // Runs the waiting search now instead of after the delay (the screen pictures).
  QCoro::Task<void> runPendingSearch();

 private:
  void retranslate();
  void rebuild();
  void onSearchTextChanged(const QString& text);
  void scheduleSearch();
  QCoro::Task<void> runSearch(QString query);
  void setBusy(const QString& userId, bool busy);
  void showDialog(QDialog* dialog);

  Account& account_;
  FriendsController& friends_;
  ProfileController& profiles_;
  Clock& clock_;
  FriendsPageActions actions_;
  bool wide_ = true;
  Tab tab_ = Tab::friends;
  bool searching_ = false;
  QList<LauncherFriend> results_;
  QSet<QString> busy_;
  // The pending search: dropping it cancels the clock's call.
  QPointer<QObject> searchTimer_;

  PageHeader* header_;
  QPushButton* refresh_;
  QPushButton* invite_;
  QLabel* badge_;
  QLineEdit* search_;
  QWidget* errorStrip_;
  QLabel* errorText_;
  QPushButton* retry_;
  QWidget* tabs_;
  QPushButton* tabButtons_[3];
  QStackedWidget* body_;
  FriendListView* list_;
  QLabel* empty_;
};

}  // namespace tessora::ui
