#pragma once

// The main screen after sign-in. It holds the current section and shows its page, with the sidebar
// on windows at least 900 pixels wide and the header with the bottom menu on narrower ones; it opens
// and closes a game's page over the sections, keeps the catalogue fresh every 20 seconds while the
// launcher is in the foreground, and shows the notice centre's notices one after another (a game's
// failure report as the failure dialog).

#include "ui/home/home_environment.h"
#include "ui/home/home_pages.h"
#include "ui/home/home_section.h"
#include "ui/home/home_sections.h"
#include "state/notice_centre.h"

#include <QHash>
#include <QPointer>
#include <QWidget>

#include <optional>

class QStackedWidget;
class QTimer;

namespace tessora {
class Account;
class UserSession;
}

namespace tessora::ui {

class InviteQuestions;

class BackSwipeStrip;
class BottomMenu;
class DownloadOverlayHost;
class PageStack;
class EmptyPageFrame;
class FloatingNotice;
class GameFailureDialog;
class HomeSidebar;
class NarrowHeader;

class HomeShell : public QWidget {
  Q_OBJECT

 public:
  static constexpr int kWideLayoutFrom = 900;
  static constexpr int kRefreshIntervalMs = 20000;
  static constexpr int kSuccessNoticeMs = 6000;
  static constexpr int kErrorNoticeMs = 7000;
  static constexpr int kOutdatedCoreNoticeMs = 14000;

  // Made while a user is signed in; when that session ends, the shell lets go of its pages.
  HomeShell(Account& account, HomePages pages, HomeEnvironment environment = {}, QWidget* parent = nullptr);
  ~HomeShell() override;

  Account& account() const { return account_; }
  // How long a notice stays on screen: by what it says, never by its wording.
  static int noticeDurationMs(const Notice& notice);
  const HomeEnvironment& environment() const { return environment_; }

  HomeSection section() const { return section_; }
  const std::optional<QString>& openedGameId() const { return openedGameId_; }
  bool isWideLayout() const;
  // The page on screen: the game page when one is open, else the section's page.
  QWidget* currentPage() const;
  // The notice on screen, if any, and those waiting for it to end.
  FloatingNotice* notice() const;
  const QList<Notice>& waitingNotices() const { return waiting_; }
  GameFailureDialog* failureDialog() const;
  QTimer* refreshTimer() const { return refreshTimer_; }

  const HomeSectionRegistry& sections() const { return sections_; }
  // The context the section pages are made with.
  const HomePageContext& pageContext() const { return context_; }

  // Navigation. A section that is hidden (or not declared) does not open.
  void openSection(HomeSection section);
  void openGame(const QString& gameId);
  // The gallery filtered to a game; nothing when the player has no screenshots of it.
  void openGameScreenshots(const std::optional<QString>& gameId, const std::optional<QString>& gameTitle);
  void closeGame();
  // Whether the narrow layout's back action has something to do.
  bool canGoBack() const;
  // The narrow layout's back action: close the game page, else the page's own back step (an open
  // chat), else the section's back target.
  void handleNestedBack();
  // The system's back action (the back key): true when the shell handled it; in the wide layout,
  // or with nothing to go back to, it is left to the window.
  bool handleSystemBack();

  // The application entered `state`; only the active state keeps the catalogue refreshing.
  void setApplicationState(Qt::ApplicationState state);

  // The settings dialog (after the memory figures are known).
  void showGameSettings();
  // The narrow layout's "App settings" page, opened as a new page over the shell.
  void openAppSettings();
  // The top-up screen: a dialog in the wide layout, a new page over the shell in the narrow one.
  void showTopUp();
  // The pages opened over the shell (the shell's own content is the first).
  PageStack* routes() const { return routes_; }
  DownloadOverlayHost* overlayHost() const { return overlay_; }

  // A floating notice over the shell (pages use it too); a newer one replaces it.
  void showNotice(const QString& text, NoticeKind kind);

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void rebuild();
  void applyLayout();
  // The gallery lists the screenshots folder again (start, return to the foreground, a game's end).
  void refreshScreenshots();
  void runningGameChanged();
  // The current section's page, when it takes part in layout and back handling.
  HomeSectionPage* currentSectionPage() const;
  bool narrowChromeShown() const;
  void showCurrentPage();
  QWidget* sectionPage(HomeSection section);
  // Takes the centre's pending notices into the shell's queue (a failure report opens its dialog).
  void takeNotices();
  void showNextNotice();
  void sessionEnding();
  void showNotice(const QString& text, NoticeKind kind, int durationMs);
  void showFailureDialog(const QString& report, const QString& logPath);
  void refreshCatalogSilently();
  // Something the player started is still running (sign-in or -out, a settings save, a reinstall,
  // a password change): sign-out waits.
  bool isBusy() const;
  void signOut();
  int noticeTopMargin() const;

  Account& account_;
  QPointer<UserSession> session_;
  QPointer<InviteQuestions> invites_;
  HomePages pages_;
  HomeSectionRegistry sections_;
  HomeEnvironment environment_;
  HomePageContext context_;

  HomeSection section_ = HomeSection::home;
  std::optional<QString> openedGameId_;
  bool wasGameRunning_ = false;
  QList<Notice> waiting_;
  bool takingNotices_ = false;

  HomeSidebar* sidebar_;
  NarrowHeader* header_;
  BottomMenu* menu_;
  QWidget* body_;
  QStackedWidget* stack_;
  DownloadOverlayHost* overlay_;
  PageStack* routes_;
  BackSwipeStrip* swipeStrip_;
  QHash<HomeSection, QWidget*> sectionPages_;
  QHash<HomeSection, EmptyPageFrame*> emptyFrames_;
  QPointer<QWidget> gamePage_;
  EmptyPageFrame* emptyGameFrame_ = nullptr;
  QPointer<FloatingNotice> notice_;
  QPointer<GameFailureDialog> failureDialog_;
  QTimer* refreshTimer_;
  std::optional<bool> wide_;
};

}  // namespace tessora::ui
