#pragma once

// What runs in a launcher process after the startup log is open: the choice of the kind of process
// from its switches, its root window, the window set-up after the first frame, and the host's links.

#include "main/launcher_host_channel.h"
#include "services/desktop/desktop_window_service.h"

#include <QCoroTask>
#include <QPointer>
#include <QStringList>
#include <QWidget>

#include <memory>

namespace tessora {

class DesktopPlatformBootstrap;
class Account;

enum class LauncherProcessKind { launcher, messengerWindow, notification };

// "--notification-window" wins over "--messenger-window"; anything else is the launcher window.
LauncherProcessKind launcherProcessKind(const QStringList& arguments);

// The application's side of "tessora/launcher": an "openGameInvite" call hands its "inviteId" to the
// account the way an invite from the command line is handed (acceptGameInviteById); then the host is
// told "hostReady". Calls that come after the account is gone are dropped.
void registerOnLauncherChannel(LauncherHostChannel& channel, Account& account);

// Puts a window that is about to be shown for the first time where the window set-up after the first
// frame will put it, so it does not jump: the launcher window at its size, centred, with its title and
// background; a notification card in the corner, framed as one.
void placeLauncherWindowBeforeFirstShow(QWidget& window);
void placeNotificationWindowBeforeFirstShow(QWidget& window);

class LauncherProcess {
 public:
  LauncherProcess(QStringList arguments, LauncherHost host);
  ~LauncherProcess();

  // Chooses the kind of process and starts its root window, the first-frame signal and the window
  // set-up after the first frame.
  QCoro::Task<void> run();

 private:
  QCoro::Task<void> runNotification();
  void runLauncherWindow(LauncherProcessKind kind);

  const QStringList arguments_;
  const LauncherHost host_;
  // Declared before the window: the window's account uses the platform services until it goes.
  std::unique_ptr<DesktopPlatformBootstrap> platform_;
  std::unique_ptr<QWidget> window_;
  std::shared_ptr<DesktopWindowService> windowService_;
};

}  // namespace tessora
