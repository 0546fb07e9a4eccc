#pragma once

// The session's seam to the desktop services: the Java runtime, the game client, the game process
// and the launcher update, each reached through one long-lived manager. `DesktopPlatformBootstrap`
// is the desktop implementation; tests use a fake.

#include "l10n/app_strings.h"
#include "services/desktop/download_task.h"
#include "services/desktop/game_client_launcher.h"

#include <QString>

#include <QCoroTask>

#include <functional>
#include <memory>
#include <optional>

namespace tessora {

class GameProcess;
class LauncherDataStore;

class PlatformBootstrap {
 public:
  using TaskCallback = std::function<void(const DownloadTask&)>;
  // Receives the `mandatory` flag of a launcher update that is about to be installed.
  using UpdateAnnouncementCallback = std::function<void(bool mandatory)>;

  virtual ~PlatformBootstrap() = default;

  // Records the data store and creates each manager that does not exist yet; may be called again
  // (managers made earlier stay, with the data store they were made with).
  virtual void bind(std::shared_ptr<LauncherDataStore> dataStore) = 0;

  // The Java runtime manager's preparation of Java 17: the `java` executable's path.
  virtual QCoro::Task<std::optional<QString>> ensureJavaRuntime(TaskCallback onTask, AppStrings strings) = 0;
  // The game client manager's preparation of the client: the client JAR's path.
  virtual QCoro::Task<std::optional<QString>> ensureGameClient(TaskCallback onTask, AppStrings strings) = 0;
  // Starts the game with the inputs as given, adding the bound data store's screenshots folder
  // (none when not bound).
  virtual QCoro::Task<std::shared_ptr<GameProcess>> launchGameProcess(GameLaunchInputs inputs) = 0;

  // The launcher update manager's check, download and install step. Completes when there was nothing
  // to do; when an update is installed the process ends before it completes. Failures are thrown.
  virtual QCoro::Task<void> checkLauncherUpdate(TaskCallback onTask, UpdateAnnouncementCallback onAnnouncement,
                                                AppStrings strings) = 0;

  // Forget what the runtime or client manager has cached, so the next preparation checks the files
  // again. Nothing when not bound.
  virtual void clearRuntimeCache() = 0;
  virtual void clearClientCache() = 0;

  // Cancel the manager's current download. Nothing when not bound.
  virtual void cancelRuntimeDownload() = 0;
  virtual void cancelClientDownload() = 0;
};

}  // namespace tessora
