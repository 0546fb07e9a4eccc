#pragma once

// The Character section: the website's character editor. This build has no embedded web view, so
// the page shows the fallback card: the editor's address (without the access token it carries),
// "Open in browser" (the full address goes to the browser only) and, during the first-time
// character step, "Skip". Back, Skip and the browser's return all end the step.

#include "ui/home/home_section.h"

#include <QUrl>
#include <QWidget>

#include <functional>

class QLabel;
class QPushButton;

namespace tessora {
class Account;
class UserSession;
}

namespace tessora::ui {

class PageHeader;

// The address as it may be shown: every query item that names a token removed.
QUrl shownCharacterAddress(const QUrl& address);

struct CharacterPageActions {
  std::function<bool(const QUrl&)> openUrl;
  // The step is over (back, Skip): the shell clears the onboarding and opens the Profile section.
  std::function<void()> done;
};

class CharacterPage : public QWidget, public HomeSectionPage {
  Q_OBJECT

 public:
  CharacterPage(Account& account, UserSession& session, CharacterPageActions actions, QWidget* parent = nullptr);

  void setWideLayout(bool wide) override;
  bool fillsNarrowScreen() const override { return true; }
  QString shownAddress() const;
  void openInBrowser();
  void finish();

 private:
  void refresh();

  Account& account_;
  UserSession& session_;
  CharacterPageActions actions_;
  bool wide_ = true;
  QPushButton* back_;
  PageHeader* header_;
  QPushButton* skipTop_;
  QLabel* unsupported_;
  QLabel* address_;
  QPushButton* open_;
  QPushButton* skip_;
};

}  // namespace tessora::ui
