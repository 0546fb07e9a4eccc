#pragma once

// The session's seam to the desktop services: the Java runtime, the game client, the game process
// and the launcher update, each reached through one long-lived manager. `DesktopPlatformBootstrap`
// is the desktop implementation; tests use a fake.

#include <memory>

namespace tessora {

class LauncherDataStore;

class PlatformBootstrap {
 public:
  virtual ~PlatformBootstrap() = default;

  // Records the data store and creates each manager that does not exist yet; may be called again
  // (managers made earlier stay, with the data store they were made with).
  virtual void bind(std::shared_ptr<LauncherDataStore> dataStore) = 0;

  // Forget what the runtime or client manager has cached, so the next preparation checks the files
  // again. Nothing when not bound.
  virtual void clearRuntimeCache() = 0;
  virtual void clearClientCache() = 0;

  // Cancel the manager's current download. Nothing when not bound.
  virtual void cancelRuntimeDownload() = 0;
  virtual void cancelClientDownload() = 0;
};

}  // namespace tessora
