// tessora-launcher: creates the application, connects the links and the "tessora/launcher" channel, and
// hands the command line to the application library. A launcher start while this user's launcher runs
// hands its links (if any) over to it, which comes to the front, and ends here. "--version" and
// "--help" print and end before anything starts.
#include "host/command_line_info.h"
#include "host/game_invite_relay.h"
#include "host/launcher_instance_lock.h"
#include "host/link_forwarding.h"
#include "main/app_entry.h"
#include "main/launcher_host_channel.h"
#include "services/launch_arguments.h"
#include "services/launcher_data_store.h"
#include "services/launcher_update_manager.h"
#include "services/startup_diagnostics.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QFileInfo>
#include <QThread>
#include <QWidget>

#include <algorithm>
#include <cstdio>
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

// Prints what "--version" or "--help" asks for; false when the arguments ask for neither.
bool printInformation(int argc, char** argv) {
  using namespace tessora::host;
  QStringList arguments;
  for (int i = 1; i < argc; ++i) arguments << QString::fromLocal8Bit(argv[i]);
  QString text;
  switch (informationRequest(arguments)) {
    case InformationRequest::none:
      return false;
    case InformationRequest::version:
      text = versionText(tessora::currentLauncherVersion());
      break;
    case InformationRequest::help:
      text = helpText(argc > 0 ? QFileInfo(QString::fromLocal8Bit(argv[0])).fileName()
                               : QStringLiteral("tessora-launcher"));
      break;
  }
  std::fputs(text.toLocal8Bit().constData(), stdout);
  std::fflush(stdout);
  return true;
}

// A launcher that holds the data folder but does not answer on the socket yet is most likely still
// starting: its socket opens right after its lock is taken. Asks it to come to the front for a while.
bool handOverWhileItStarts(const QString& socketPath, const QList<QUrl>& links) {
  const QDeadlineTimer deadline(3000);
  do {
    if (tessora::host::handOverLinks(socketPath, links, std::chrono::milliseconds(1000))) return true;
    QThread::msleep(100);
  } while (!deadline.hasExpired());
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace tessora;
  // "--version" and "--help" end here, with no window system needed: the self-update asks a freshly
  // unpacked launcher for its version this way before installing it.
  if (printInformation(argc, argv)) return 0;
  QApplication application(argc, argv);
  const QStringList arguments = QApplication::arguments().mid(1);

  const bool rendersScreens = std::any_of(arguments.cbegin(), arguments.cend(), [](const QString& argument) {
    return argument.startsWith(QLatin1String(kRenderScreensSwitch));
  });
  const bool launcherWindow = !rendersScreens &&
                              !hasSwitch(arguments, QLatin1String(launch_switch::kMessengerWindow)) &&
                              !hasSwitch(arguments, QLatin1String(launch_switch::kNotificationWindow));
  std::unique_ptr<host::LinkReceiver> receiver;
  std::unique_ptr<host::LauncherInstanceLock> instanceLock;
  if (launcherWindow) {
    const QString socketPath = host::linkSocketPath();
    const QList<QUrl> links = host::linksToHandOver(arguments);
    if (host::handOverLinks(socketPath, links)) return 0;
    // The data folder is this launcher's alone while it runs; the socket opens only once it is held.
    instanceLock = std::make_unique<host::LauncherInstanceLock>(LauncherDataStore::defaultRootDirectory());
    if (instanceLock->tryAcquire() == host::LauncherInstanceLock::Outcome::heldByAnother) {
      if (handOverWhileItStarts(socketPath, links)) return 0;
      std::fprintf(stderr, "Tessora Launcher is already running (process %lld holds %s).\n",
                   static_cast<long long>(instanceLock->holderProcessId()),
                   qPrintable(instanceLock->path()));
      return 1;
    }
    receiver = std::make_unique<host::LinkReceiver>();
    // Without the socket this launcher still runs; the lock keeps a later start out.
    receiver->listen(socketPath);
  }

  LauncherHostChannel channel;
  IncomingLinkSource incomingLinks;
  host::GameInviteRelay invites(&channel, &bringLauncherWindowToFront);
  if (receiver) {
    QObject::connect(receiver.get(), &host::LinkReceiver::activationRequested, &application, [] {
      StartupDiagnostics::record(QStringLiteral("Another start brought the launcher to the front"));
      bringLauncherWindowToFront();
    });
    QObject::connect(receiver.get(), &host::LinkReceiver::linksReceived, &application, [&](const QList<QUrl>& links) {
      StartupDiagnostics::record(QStringLiteral("Links handed over by another start: %1").arg(links.size()));
      invites.openLinks(links);
      for (const QUrl& link : links) incomingLinks.open(link);
    });
  }
  return runLauncherApplication(arguments, LauncherHost{&channel, &incomingLinks});
}
