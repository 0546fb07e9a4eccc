#pragma once

// The Character section: the website's character editor in an embedded web view. The page's address
// carries the user's access token (the website signs the player in with it): it goes to the web view
// or the browser only, never to the screen or a log. The editor stays on the website; links elsewhere
// open in the system browser. The page ends the step with a "done" or "skip" message of its
// "TessoraCharacterFlow" handler, as Back and Skip do.
//
// Where no web view is available (a build without QtWebEngine, or its plugin fails to load), a card
// shows the address without the token, "Open in browser" and, during the first-time step, "Skip".

#include "ui/character/character_web_rules.h"
#include "ui/home/home_section.h"

#include <QPointer>
#include <QUrl>
#include <QWidget>

#include <functional>

class QLabel;
class QProgressBar;
class QPushButton;
class QStackedWidget;

namespace tessora {
class Account;
class UserSession;
}

namespace tessora::ui {

class CharacterWebEngine;
class CharacterWebView;
class PageHeader;

// The address as it may be shown: every query item that names a token removed.
QUrl shownCharacterAddress(const QUrl& address);

struct CharacterPageActions {
  std::function<bool(const QUrl&)> openUrl;
  // The step is over (back, Skip, the page's "done" or "skip"): the shell clears the onboarding and
  // opens the Profile section.
  std::function<void()> done;
  // The web engine to show the editor with; unset: the one the launcher loads on first use. A null
  // engine means the fallback card.
  std::function<CharacterWebEngine*()> webEngine;
};

class CharacterPage : public QWidget, public HomeSectionPage {
  Q_OBJECT

 public:
  enum class View { fallback, loading, loaded, failed };

  CharacterPage(Account& account, UserSession& session, CharacterPageActions actions, QWidget* parent = nullptr);
  ~CharacterPage() override;

  void setWideLayout(bool wide) override;
  bool fillsNarrowScreen() const override { return true; }
  QString shownAddress() const;
  View view() const { return view_; }
  // The load progress shown (0 to 100).
  int progress() const;
  void openInBrowser();
  // Loads the editor again (the Refresh button).
  void reload();
  void finish();

 signals:
  void viewChanged(View view);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void refresh();
  QUrl address() const;
  void createWebView(CharacterWebEngine& engine);
  void setView(View view);
  void showProgress(int percent);
  void loadFinished(bool ok);
  void sendSize(bool forced);
  void receive(const QUrl& page, const QJsonValue& message);

  Account& account_;
  UserSession& session_;
  CharacterPageActions actions_;
  CharacterSite site_;
  CharacterSizeRelay sizeRelay_;
  View view_ = View::fallback;
  bool wide_ = true;
  bool finished_ = false;
  QPushButton* back_;
  PageHeader* header_;
  QPushButton* skipTop_;
  QPushButton* reload_;
  QProgressBar* progress_;
  QStackedWidget* body_;
  QWidget* fallbackCard_;
  QLabel* unsupported_;
  QLabel* address_;
  QPushButton* open_;
  QPushButton* skip_;
  QWidget* failedCard_;
  QLabel* failedText_;
  QPushButton* retry_;
  QPushButton* failedOpen_;
  QPointer<CharacterWebView> webView_;
  // The same view as a plain object, only compared with what the event filter sees: a view being
  // destroyed is no longer a CharacterWebView, and reading webView_ then would cast it to one.
  QPointer<QObject> webViewObject_;
};

}  // namespace tessora::ui
