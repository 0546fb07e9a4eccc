#pragma once

// The desktop platform services: one Java runtime manager, one game client manager, one launcher
// update manager and the game process launcher, created when the session binds its data store and
// kept for the life of the process.

#include "services/desktop/game_client_launcher.h"
#include "services/desktop/game_client_manager.h"
#include "services/desktop/java_runtime_manager.h"
#include "services/desktop/launcher_self_updater.h"
#include "services/desktop/runtime_platform.h"
#include "services/launcher_update_manager.h"
#include "services/platform_bootstrap.h"

#include <memory>
#include <stdexcept>

namespace tessora {

// A manager was asked for before `bind`.
class PlatformNotBoundError : public std::logic_error {
 public:
  PlatformNotBoundError() : std::logic_error("DesktopPlatformBootstrap.bind() was not called.") {}
};

class DesktopPlatformBootstrap final : public PlatformBootstrap {
 public:
  struct Options {
    JavaRuntimeManager::Options runtime;
    GameClientManager::Options client;
    // installsUpdates is decided at bind from the process's command line unless set here: only the
    // main launcher process installs updates (not the messenger window or a notification).
    LauncherUpdateManager::Options update;
    std::optional<bool> installsLauncherUpdates;
    std::shared_ptr<const LauncherSelfUpdater> selfUpdater;  // none: the real one
  };

  DesktopPlatformBootstrap(std::shared_ptr<GameClientLauncher> launcher, RuntimePlatform platform, Options options);
  explicit DesktopPlatformBootstrap(std::shared_ptr<GameClientLauncher> launcher);
  ~DesktopPlatformBootstrap() override;

  GameClientLauncher& launcher() const { return *launcher_; }
  // Throw PlatformNotBoundError before `bind`.
  JavaRuntimeManager& runtime() const;
  GameClientManager& client() const;
  LauncherUpdateManager& updater() const;
  const std::shared_ptr<LauncherDataStore>& dataStore() const { return dataStore_; }

  void bind(std::shared_ptr<LauncherDataStore> dataStore) override;
  QCoro::Task<std::optional<QString>> ensureJavaRuntime(TaskCallback onTask, AppStrings strings) override;
  QCoro::Task<std::optional<QString>> ensureGameClient(TaskCallback onTask, AppStrings strings) override;
  QCoro::Task<std::shared_ptr<GameProcess>> launchGameProcess(GameLaunchInputs inputs) override;
  QCoro::Task<void> checkLauncherUpdate(TaskCallback onTask, UpdateAnnouncementCallback onAnnouncement,
                                        AppStrings strings) override;
  void clearRuntimeCache() override;
  void clearClientCache() override;
  void cancelRuntimeDownload() override;
  void cancelClientDownload() override;

 private:
  std::shared_ptr<GameClientLauncher> launcher_;
  RuntimePlatform platform_;
  Options options_;
  std::shared_ptr<LauncherDataStore> dataStore_;
  std::unique_ptr<JavaRuntimeManager> runtime_;
  std::unique_ptr<GameClientManager> client_;
  std::unique_ptr<LauncherUpdateManager> updater_;
};

}  // namespace tessora
