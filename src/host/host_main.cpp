// tessora-launcher: creates the application, connects the links and the "tessora/launcher" channel, and
// hands the command line to the application library. A launcher start with a tessora:// link while
// this user's launcher runs hands the link over to it and ends here.
#include "host/game_invite_relay.h"
#include "host/link_forwarding.h"
#include "main/app_entry.h"
#include "main/launcher_host_channel.h"
#include "services/launch_arguments.h"
#include "services/launcher_update_manager.h"
#include "services/startup_diagnostics.h"

#include <QApplication>
#include <QWidget>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>

namespace {

// Brings this process's launcher window to the front, out of the task bar when it was minimised.
void bringLauncherWindowToFront() {
  for (QWidget* window : QApplication::topLevelWidgets()) {
    if (!window->isVisible() || window->windowType() != Qt::Window) continue;
    window->setWindowState(window->windowState() & ~Qt::WindowMinimized);
    window->show();
    window->raise();
    window->activateWindow();
  }
}

}  // namespace

int main(int argc, char** argv) {
  using namespace tessora;
  // "--version" prints the version and ends at once, with no window system needed: the self-update
  // asks a freshly unpacked launcher this way before installing it.
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--version") == 0) {
      std::fputs(currentLauncherVersion().toUtf8().append('\n').constData(), stdout);
      return 0;
    }
  }
  QApplication application(argc, argv);
  const QStringList arguments = QApplication::arguments().mid(1);

  const bool rendersScreens = std::any_of(arguments.cbegin(), arguments.cend(), [](const QString& argument) {
    return argument.startsWith(QLatin1String(kRenderScreensSwitch));
  });
  const bool launcherWindow = !rendersScreens &&
                              !hasSwitch(arguments, QLatin1String(launch_switch::kMessengerWindow)) &&
                              !hasSwitch(arguments, QLatin1String(launch_switch::kNotificationWindow));
  std::unique_ptr<host::LinkReceiver> receiver;
  if (launcherWindow) {
    const QString socketPath = host::linkSocketPath();
    const QList<QUrl> links = host::linksToHandOver(arguments);
    if (!links.isEmpty() && host::handOverLinks(socketPath, links)) return 0;
    receiver = std::make_unique<host::LinkReceiver>();
    // Without the socket this launcher still runs; a later start then opens its own window.
    receiver->listen(socketPath);
  }

  LauncherHostChannel channel;
  IncomingLinkSource incomingLinks;
  host::GameInviteRelay invites(&channel, &bringLauncherWindowToFront);
  if (receiver) {
    QObject::connect(receiver.get(), &host::LinkReceiver::linksReceived, &application, [&](const QList<QUrl>& links) {
      StartupDiagnostics::record(QStringLiteral("Links handed over by another start: %1").arg(links.size()));
      bringLauncherWindowToFront();
      invites.openLinks(links);
      for (const QUrl& link : links) incomingLinks.open(link);
    });
  }
  return runLauncherApplication(arguments, LauncherHost{&channel, &incomingLinks});
}
