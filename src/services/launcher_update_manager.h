#pragma once

// The launcher's own update: asks the launcher service whether a newer launcher exists for this
// platform; when one does, announces it, downloads the package under the install root, verifies its
// size and SHA-256 and hands it to the self-updater, which replaces the installation and ends the
// process. Progress goes out as "launcher-update" records. One run at a time: callers arriving while
// a run is going share it.

#include "l10n/app_strings.h"
#include "services/clock.h"
#include "services/desktop/download_task.h"
#include "services/desktop/runtime_platform.h"
#include "services/launcher_update_api.h"
#include "services/launcher_update_signature.h"
#include "tessora/build_config.h"
#include "tessora/build_config.h"

#include <QCoroTask>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>

namespace tessora {

class LauncherDataStore;
class LauncherSelfUpdater;

// The launcher's version as the update service compares it: the version name, then "+" and the
// build number when the trimmed build number is not empty.
inline QString launcherVersionText(const QString& versionName, const QString& buildNumber) {
  const QString build = buildNumber.trimmed();
  return build.isEmpty() ? versionName : versionName + QLatin1Char('+') + build;
}
// The version of this build (inline: the host program prints it for "--version").
inline QString currentLauncherVersion() {
  return launcherVersionText(QString::fromUtf8(build::kLauncherVersion), QString::fromUtf8(build::kLauncherBuildNumber));
}

// Where a package is stored: <updates folder>/<channel>/<version>/<os>/<arch>/<file name>, each
// of channel, version and file name reduced to one safe path segment.
QString launcherUpdatePackagePath(const QString& updatesDirectory, const LauncherUpdateInfo& info,
                                  const RuntimePlatform& platform);

// The file in the data root the update script appends a version to when installing it failed (one
// version a line; kept by "reinstall"), and the versions it holds. A version listed there is not
// installed again automatically.
QString failedLauncherUpdatesFile(const QString& dataRoot);
QStringList failedLauncherUpdateVersions(const QString& file);

class LauncherUpdateManager {
 public:
  using AnnouncementCallback = std::function<void(const LauncherUpdateInfo&)>;

  struct Options {
    QUrl baseUrl = LauncherUpdateApi::defaultBaseUrl();
    QString currentVersion = currentLauncherVersion();
    // Only the main launcher process installs updates. Elsewhere (the messenger window) a run checks
    // and announces an update, then stops: the main process installs it.
    bool installsUpdates = true;
    // Measures download speed; the process clock when none.
    Clock* clock = nullptr;
    // The publisher's Ed25519 key (raw, 32 bytes) the build pins; when set, an offer is installed only
    // with a signature that verifies under it. Empty: the digest alone vouches for the package.
    QByteArray trustedKey = pinnedUpdateKey(QString::fromUtf8(build::kUpdatePublicKey));
  };

  LauncherUpdateManager(std::shared_ptr<LauncherDataStore> dataStore,
                        std::shared_ptr<const LauncherSelfUpdater> selfUpdater, RuntimePlatform platform,
                        Options options);
  LauncherUpdateManager(std::shared_ptr<LauncherDataStore> dataStore,
                        std::shared_ptr<const LauncherSelfUpdater> selfUpdater, RuntimePlatform platform);
  ~LauncherUpdateManager();

  LauncherUpdateManager(const LauncherUpdateManager&) = delete;
  LauncherUpdateManager& operator=(const LauncherUpdateManager&) = delete;

  // Completes when there was nothing to do (or, outside the main process, after announcing). When
  // an update is installed, the self-updater ends the process. An update this installation cannot
  // install itself (not replaceable, or the same version failed before) is refused, after the
  // announcement, with a message that names its download address. Failures are thrown
  // (LauncherUpdateException for the update's own failures). Callers arriving during a run share it
  // (their callbacks and strings are not used).
  QCoro::Task<void> checkDownloadAndInstall(DownloadTaskCallback onTask, AnnouncementCallback onAnnouncement,
                                            AppStrings strings);

  const RuntimePlatform& platform() const;

  struct State;

 private:
  std::shared_ptr<State> state_;
};

}  // namespace tessora
