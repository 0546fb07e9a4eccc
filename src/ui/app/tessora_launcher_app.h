#pragma once

// The root of the launcher window and of the messenger window. It owns the process's account,
// starts it, chooses the top screen from its state (checking, no connection, welcome, sign-in,
// registration or the home shell) and turns incoming links into account actions.

#include "state/account.h"
#include "ui/home/home_environment.h"
#include "ui/home/home_pages.h"

#include <QString>
#include <QUrl>
#include <QWidget>

#include <memory>
#include <optional>

class QStackedLayout;

namespace tessora::ui {
class LauncherWindowFrame;
class PageStack;
}  // namespace tessora::ui

namespace tessora {

class PlatformBootstrap;
class ScreenshotGalleryDataSource;

struct TessoraLauncherAppValues {
  PlatformBootstrap* platform = nullptr;  // required; must outlive the root
  bool messengerWindow = false;
  qint64 initialDialogId = 0;
  std::optional<QString> initialGameInviteId;
  std::optional<QString> initialFriendInviteToken;
  SessionOptions sessionOptions;
  // Where the gallery finds the player's screenshots (the launcher window only); none: no gallery.
  std::shared_ptr<ScreenshotGalleryDataSource> screenshotService;
  // The pages the main screen hosts (an empty factory shows the section's empty page frame) and
  // what it asks of the desktop (unset members take the system's versions).
  ui::HomePages homePages;
  ui::HomeEnvironment homeEnvironment;
};

// Which signed-out screen is shown; changed only by the screens' links, kept across sign-out.
enum class AuthEntryMode { welcome, login, register_ };

enum class TopScreen { checking, connection, welcome, login, register_, home };

class TessoraLauncherApp : public QWidget {
  Q_OBJECT

 public:
  static constexpr int kCrossFadeMs = 280;
  static constexpr char kTitle[] = "Tessora Launcher";

  explicit TessoraLauncherApp(TessoraLauncherAppValues values, QWidget* parent = nullptr);
  ~TessoraLauncherApp() override;

  Account& account();

  // One link from outside (the command line of a second start, the system): a friend invitation
  // link is kept for the session; anything else is dropped silently.
  void handleIncomingLink(const QUrl& uri);

  TopScreen topScreen() const { return topScreen_; }
  // The widget of the current top screen (under any page opened over it).
  QWidget* topScreenWidget() const { return current_; }
  AuthEntryMode entryMode() const { return entryMode_; }
  bool justRegistered() const { return justRegistered_; }
  bool isMessengerWindow() const { return values_.messengerWindow; }
  // The friend invitation token of the last friend link, waiting for the signed-in user's answer.
  const std::optional<QString>& pendingFriendInviteToken() const;
  ui::LauncherWindowFrame* frame() const { return frame_; }
  ui::PageStack* pages() const { return pages_; }

 signals:
  // The top screen changed (after the new screen is in place; a cross-fade may still run).
  void topScreenChanged(tessora::TopScreen screen);

 private:
  void _startUp();
  void _build();
  TopScreen _screenFor() const;
  QWidget* _buildHome(TopScreen screen);
  void _setEntryMode(AuthEntryMode mode);
  void _show(QWidget* screen, bool crossFade);
  // The signed-in user's session ends: the home shell, which uses it, goes at once.
  void _dropHome();

  TessoraLauncherAppValues values_;
  std::unique_ptr<Account> account_;
  AuthEntryMode entryMode_ = AuthEntryMode::welcome;
  bool justRegistered_ = false;
  // Set while the constructor starts the account: its changes then build no screen, and the screen
  // it ends up in is built once afterwards.
  bool startingUp_ = false;
  std::optional<TopScreen> shown_;
  TopScreen topScreen_ = TopScreen::checking;
  QString appliedLanguage_;

  ui::LauncherWindowFrame* frame_ = nullptr;
  ui::PageStack* pages_ = nullptr;
  QWidget* screenHost_ = nullptr;
  QStackedLayout* screenLayout_ = nullptr;
  QWidget* current_ = nullptr;
};

}  // namespace tessora
