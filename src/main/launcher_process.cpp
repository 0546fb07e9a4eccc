/*
 * Runs one launcher process from its command line. run() picks the kind from the switches, then
 * either reads a notification file and shows a fixed-size card, or builds the launcher or
 * messenger window with its platform services, window manager and start-up values. Both paths
 * place the window before its first show, record a startup-log line, and queue the first-frame
 * signal and the asynchronous window set-up. The window path also hooks up the host's link source
 * and, for the launcher kind only, the host channel. The destructor clears both hooks before the
 * window goes, because the host's objects outlive this one.
 */
#include "main/launcher_process.h"

#include "services/desktop/desktop_platform_bootstrap.h"
#include "services/desktop/game_client_launcher.h"
#include "services/desktop/screenshot_gallery_service.h"
#include "main/first_frame.h"
#include "services/launch_arguments.h"
#include "services/startup_diagnostics.h"
#include "state/account.h"
#include "utils/detached_task.h"
#include "ui/app/desktop_messenger_notification_app.h"
#include "ui/app/tessora_launcher_app.h"
#include "ui/catalog/catalog_home_pages.h"
#include "ui/widgets/launcher_widgets.h"
#include "ui/window/qt_window_manager.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QPalette>
#include <QScreen>

namespace tessora {

namespace {

constexpr char kLauncherWindowTitle[] = "Tessora Launcher";

// Falls back to 1440x900 when there is no primary screen, and to the whole screen size when the
// screen reports an empty available area.
QSizeF primaryDisplayArea() {
  const QScreen* screen = QGuiApplication::primaryScreen();
  if (!screen) return QSizeF(1440, 900);
  return QSizeF(screen->availableGeometry().isEmpty() ? screen->size() : screen->availableGeometry().size());
}

// The origin when there is no primary screen; the notification position is offset by this corner
// so a primary screen that does not start at the origin still gets the card on it.
QPointF primaryDisplayTopLeft() {
  const QScreen* screen = QGuiApplication::primaryScreen();
  return screen ? QPointF(screen->availableGeometry().topLeft()) : QPointF();
}

// The first-frame signal, then the window set-up. Qt hands an event to the watcher installed last
// first, so the set-up's watcher goes in first: the readiness signal is written the moment the frame
// is there, not after the set-up.
void afterFirstFrame(const QStringList& arguments, std::function<QCoro::Task<void>()> windowSetUp) {
  configureWindowAfterFirstFrame(std::move(windowSetUp));
  registerFirstFrameSignal(arguments);
}

}  // namespace

LauncherProcessKind launcherProcessKind(const QStringList& arguments) {
  if (hasSwitch(arguments, QLatin1String(launch_switch::kNotificationWindow))) return LauncherProcessKind::notification;
  if (hasSwitch(arguments, QLatin1String(launch_switch::kMessengerWindow))) return LauncherProcessKind::messengerWindow;
  return LauncherProcessKind::launcher;
}

void registerOnLauncherChannel(LauncherHostChannel& channel, Account& account) {
  QPointer<Account> target(&account);
  // Replaces any earlier application handler; every method other than openGameInvite is ignored.
  channel.setApplicationHandler([target](const QString& method, const QVariantMap& arguments) {
    if (method != QLatin1String(LauncherHostChannel::kOpenGameInvite) || !target) return;
    const QString inviteId = arguments.value(QLatin1String(LauncherHostChannel::kInviteIdArgument)).toString();
    // Not awaited: the handler returns at once and the invite is accepted in the background.
    startDetached(target->acceptGameInviteById(inviteId), QStringLiteral("game invite from the host"));
  });
  // Sent only after the handler is set, so an invite the host sends in answer to hostReady already
  // finds a handler.
  channel.invokeOnHost(QLatin1String(LauncherHostChannel::kHostReady));
}

void placeLauncherWindowBeforeFirstShow(QWidget& window) {
  // Size and minimum size come from the layout for the primary display area, so a small screen
  // gets a smaller window.
  const LauncherWindowLayout layout = launcherWindowLayout(primaryDisplayArea());
  window.setMinimumSize(layout.minimumSize);
  window.resize(layout.size);
  // Centres a frame of the window's new size on the available area; without a primary screen the
  // window keeps the position it was given.
  QRect frame(QPoint(), window.size());
  if (const QScreen* screen = QGuiApplication::primaryScreen()) {
    frame.moveCenter(screen->availableGeometry().center());
    window.move(frame.topLeft());
  }
  // With auto-fill the widget paints the palette's window colour itself, so the first frame shows
  // the main background colour instead of an empty surface.
  QPalette palette = window.palette();
  palette.setColor(QPalette::Window, QColor::fromRgb(DesktopWindowService::kMainBackgroundRgb));
  window.setPalette(palette);
  window.setAutoFillBackground(true);
  window.setWindowTitle(QLatin1String(kLauncherWindowTitle));
}

void placeNotificationWindowBeforeFirstShow(QWidget& window) {
  QtWindowManager::prepareNotificationWindow(window);
  // The card's size is fixed, so neither the user nor its layout can resize it.
  window.setFixedSize(DesktopWindowService::kNotificationWidth, DesktopWindowService::kNotificationHeight);
  window.move(notificationWindowPosition(primaryDisplayArea(), primaryDisplayTopLeft()).toPoint());
  window.setWindowTitle(QLatin1String(kDefaultNotificationTitle));
}

LauncherProcess::LauncherProcess(QStringList arguments, LauncherHost host)
    : arguments_(std::move(arguments)), host_(host) {}

LauncherProcess::~LauncherProcess() {
  // The links and the channel outlive this process object; nothing may reach the window after it.
  if (host_.links) host_.links->setListener({});
  if (host_.channel) host_.channel->setApplicationHandler({});
  // Destroys the window in the body, before any member is destroyed, so it goes while
  // windowService_ and platform_ still exist.
  window_.reset();
}

QCoro::Task<void> LauncherProcess::run() {
  StartupDiagnostics::installToolkitHandlers();
  StartupDiagnostics::record(QStringLiteral("Toolkit binding initialized"));
  // Only the notification path is awaited, because it reads its file first; the window path is
  // synchronous and returns once its window is shown.
  const LauncherProcessKind kind = launcherProcessKind(arguments_);
  if (kind == LauncherProcessKind::notification) {
    co_await runNotification();
  } else {
    runLauncherWindow(kind);
  }
}

QCoro::Task<void> LauncherProcess::runNotification() {
  const QStringList arguments = arguments_;
  const auto dialogId = dialogIdArgument(arguments);
  // The file named by the notification-file switch is read asynchronously; its content and the
  // dialog id from the switches make the title, body and dialog of the card.
  const auto file = co_await readNotificationFile(argumentValue(arguments, QLatin1String(launch_switch::kNotificationFile)));
  const NotificationContent content = notificationContent(file, dialogId);

  auto card = std::make_unique<DesktopMessengerNotificationApp>(content.title, content.body, content.dialogId,
                                                                 &DesktopMessengerNotificationApp::startOwnExecutableDetached);
  placeNotificationWindowBeforeFirstShow(*card);
  // The manager keeps a raw pointer to the card; that pointer stays valid after the next line
  // because window_ then owns the same object.
  windowService_ = std::make_shared<DesktopWindowService>(std::make_shared<QtWindowManager>(card.get()));
  window_ = std::move(card);
  window_->show();
  StartupDiagnostics::record(QStringLiteral("Notification runApp invoked"));
  // The lambda holds the service through a shared pointer, so the service stays alive for as long
  // as the set-up action is kept.
  afterFirstFrame(arguments, [service = windowService_] { return service->configureNotificationWindow(); });
}

void LauncherProcess::runLauncherWindow(LauncherProcessKind kind) {
  // The first frame shows the window without waiting for its background picture.
  ui::BackgroundArt::setDrawInBackground(true);
  // The platform services are created first because their pointer goes into the values the window
  // is built from.
  platform_ = std::make_unique<DesktopPlatformBootstrap>(std::make_shared<GameClientLauncher>());

  TessoraLauncherAppValues values;
  values.platform = platform_.get();
  values.messengerWindow = kind == LauncherProcessKind::messengerWindow;
  // Without a dialog-id switch the window starts with dialog 0.
  values.initialDialogId = dialogIdArgument(arguments_).value_or(0);
  values.initialGameInviteId = gameInviteId(arguments_);
  values.initialFriendInviteToken = friendInviteToken(arguments_);
  // The launch minimises and restores this window around a game; the window comes after it.
  auto windowManager = std::make_shared<QtWindowManager>();
  values.sessionOptions.windowManager = windowManager;
  values.homePages = ui::catalogHomePages();
  if (kind == LauncherProcessKind::launcher) {
    values.screenshotService =
        std::make_shared<ScreenshotGalleryService>(ScreenshotGalleryService::defaultScreenshotsDirectory());
  }
  // The manager is created without a window because the values need it before the window exists;
  // the window is handed to it on the next lines.
  auto app = std::make_unique<TessoraLauncherApp>(std::move(values));
  TessoraLauncherApp* root = app.get();
  windowManager->setWindow(root);

  placeLauncherWindowBeforeFirstShow(*root);
  // The service and the session options share the same window manager, so both act on the same
  // root window.
  windowService_ = std::make_shared<DesktopWindowService>(windowManager);
  window_ = std::move(app);
  root->show();
  StartupDiagnostics::record(QStringLiteral("Main runApp invoked"));
  afterFirstFrame(arguments_, [service = windowService_] { return service->configureInitialWindow(); });

  // Links handed over by later starts reach the root; game invites also come over the channel, which
  // only the launcher window takes (a messenger window never starts a game for an invite).
  if (host_.links) {
    // The QPointer drops links that arrive after the root window is destroyed.
    host_.links->setListener([target = QPointer<TessoraLauncherApp>(root)](const QUrl& link) {
      if (target) target->handleIncomingLink(link);
    });
  }
  // Only the launcher kind registers on the channel, so a messenger window never tells the host it
  // is ready for invites.
  if (host_.channel && kind == LauncherProcessKind::launcher) registerOnLauncherChannel(*host_.channel, root->account());
}

}  // namespace tessora
