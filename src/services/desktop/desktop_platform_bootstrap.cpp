/*
 * Implements the desktop platform services. bind creates the Java runtime, game client and
 * launcher update managers once, and each manager reads its folder from the data store on every
 * run. The ensure, update-check, cache and cancel calls then forward to those managers. The
 * accessors and the forwarding coroutines throw PlatformNotBoundError until bind has run, while
 * the cache and cancel calls simply do nothing then. Launching hands the inputs to the game client
 * launcher after adding the data store's screenshots folder.
 */
#include "services/desktop/desktop_platform_bootstrap.h"

#include "services/desktop/game_process.h"
#include "services/launch_arguments.h"
#include "services/launcher_data_store.h"

#include <QCoreApplication>

namespace tessora {

DesktopPlatformBootstrap::DesktopPlatformBootstrap(std::shared_ptr<GameClientLauncher> launcher,
                                                   RuntimePlatform platform, Options options)
    : launcher_(std::move(launcher)), platform_(std::move(platform)), options_(std::move(options)) {}

// Uses the platform of the running process and default options.
DesktopPlatformBootstrap::DesktopPlatformBootstrap(std::shared_ptr<GameClientLauncher> launcher)
    : DesktopPlatformBootstrap(std::move(launcher), RuntimePlatform::current(), Options()) {}

DesktopPlatformBootstrap::~DesktopPlatformBootstrap() = default;

JavaRuntimeManager& DesktopPlatformBootstrap::runtime() const {
  if (!runtime_) throw PlatformNotBoundError();
  return *runtime_;
}

GameClientManager& DesktopPlatformBootstrap::client() const {
  if (!client_) throw PlatformNotBoundError();
  return *client_;
}

LauncherUpdateManager& DesktopPlatformBootstrap::updater() const {
  if (!updater_) throw PlatformNotBoundError();
  return *updater_;
}

void DesktopPlatformBootstrap::bind(std::shared_ptr<LauncherDataStore> dataStore) {
  // Every call replaces dataStore_, which launchGameProcess reads, but each manager is created
  // only on the first bind and keeps the store its folder lambda captured at that time.
  dataStore_ = dataStore;
  // The managers ask for their folder at the start of every run, so they follow a moved install root.
  if (!runtime_) {
    // The architecture is copied into a local so the folder lambda holds its own value rather than
    // reading platform_ through this.
    const QString arch = platform_.arch;
    runtime_ = std::make_unique<JavaRuntimeManager>(
        [dataStore, arch] { return dataStore->javaRuntimeDirectory(arch); }, platform_, options_.runtime);
  }
  if (!client_) {
    client_ = std::make_unique<GameClientManager>([dataStore] { return dataStore->gameClientDirectory(); },
                                                  options_.client);
  }
  if (!updater_) {
    LauncherUpdateManager::Options update = options_.update;
    // An explicit option wins; otherwise updates are installed only when neither the
    // messenger-window switch nor the notification-window switch is on the command line.
    if (options_.installsLauncherUpdates) {
      update.installsUpdates = *options_.installsLauncherUpdates;
    } else {
      const QStringList arguments = QCoreApplication::arguments();
      update.installsUpdates = !hasSwitch(arguments, QString::fromLatin1(launch_switch::kMessengerWindow)) &&
                               !hasSwitch(arguments, QString::fromLatin1(launch_switch::kNotificationWindow));
    }
    // An empty selfUpdater option means a default-constructed LauncherSelfUpdater.
    auto selfUpdater = options_.selfUpdater ? options_.selfUpdater : std::make_shared<const LauncherSelfUpdater>();
    updater_ = std::make_unique<LauncherUpdateManager>(dataStore, std::move(selfUpdater), platform_, std::move(update));
  }
}

QCoro::Task<std::optional<QString>> DesktopPlatformBootstrap::ensureJavaRuntime(TaskCallback onTask,
                                                                               AppStrings strings) {
  // The manager is resolved before awaiting, so an unbound bootstrap fails through the task with
  // PlatformNotBoundError before the manager is asked for anything.
  JavaRuntimeManager& manager = runtime();
  co_return co_await manager.ensureJava17(std::move(onTask), std::move(strings));
}

QCoro::Task<std::optional<QString>> DesktopPlatformBootstrap::ensureGameClient(TaskCallback onTask,
                                                                              AppStrings strings) {
  GameClientManager& manager = client();
  co_return co_await manager.ensureClient(std::move(onTask), std::move(strings));
}

QCoro::Task<std::shared_ptr<GameProcess>> DesktopPlatformBootstrap::launchGameProcess(GameLaunchInputs inputs) {
  // Any screenshots folder already in the inputs is overwritten: it becomes the data store's
  // folder when bound, and none otherwise.
  inputs.screenshotsDirectory =
      dataStore_ ? std::optional<QString>(dataStore_->screenshotsDirectory()) : std::nullopt;
  // A local copy of the shared pointer keeps the launcher alive across the suspension.
  const auto launcher = launcher_;
  co_return co_await launcher->launchJar(std::move(inputs));
}

QCoro::Task<void> DesktopPlatformBootstrap::checkLauncherUpdate(TaskCallback onTask,
                                                                UpdateAnnouncementCallback onAnnouncement,
                                                                AppStrings strings) {
  LauncherUpdateManager& manager = updater();
  // Only the update's mandatory flag goes on to the session.
  auto announce = [onAnnouncement = std::move(onAnnouncement)](const LauncherUpdateInfo& info) {
    // A null callback simply drops the announcement.
    if (onAnnouncement) onAnnouncement(info.mandatory);
  };
  co_await manager.checkDownloadAndInstall(std::move(onTask), std::move(announce), std::move(strings));
}

void DesktopPlatformBootstrap::clearRuntimeCache() {
  // Before bind there is no manager, so clearing and cancelling do nothing instead of throwing.
  if (runtime_) runtime_->clearCache();
}

void DesktopPlatformBootstrap::clearClientCache() {
  if (client_) client_->clearCache();
}

void DesktopPlatformBootstrap::cancelRuntimeDownload() {
  if (runtime_) runtime_->cancelCurrentDownload();
}

void DesktopPlatformBootstrap::cancelClientDownload() {
  if (client_) client_->cancelCurrentDownload();
}

}  // namespace tessora
