#pragma once

// The plain rules behind the session's game operations: the downloads list, which downloads a player
// may cancel, the server a launch falls back to, the settings every launch relies on, and the texts
// of a failed server allocation.

#include "l10n/app_strings.h"
#include "models/catalog_records.h"
#include "models/launcher_api_exception.h"
#include "services/desktop/download_task.h"
#include "services/launcher_settings.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace tessora {

namespace download_ids {
inline const QString javaRuntime = QStringLiteral("runtime-java17");
inline const QString gameClient = QStringLiteral("client-tessora");
inline const QString launcherUpdate = QStringLiteral("launcher-update");
}  // namespace download_ids

// What a launch answers when the player must first choose a world type.
struct LauncherWorldGenerationRequest {
  QString requestId;
  QStringList worldTypes;

  bool operator==(const LauncherWorldGenerationRequest&) const = default;
};

// The list with `task` in the place of the first record of its id, or in front when there is none.
QList<DownloadTask> upsertDownload(const QList<DownloadTask>& downloads, const DownloadTask& task);

// A launcher update is queued, downloading or being verified.
bool isLauncherUpdateActive(const QList<DownloadTask>& downloads);

// Only the Java runtime and game client downloads, and only while queued or downloading.
bool canCancelDownload(const DownloadTask& task);

// The record a cancelled download shows at once, before its run notices the cancel.
DownloadTask cancelledDownload(const DownloadTask& task, const AppStrings& strings);

// The record of a launcher update check that failed.
DownloadTask failedLauncherUpdate(const QString& error, const AppStrings& strings);

// The server to join when the games service named none: the first one with a host, else the first.
std::optional<LauncherGameServer> launchServerFor(const LauncherGame& game);

// The install path made absolute, a stored Java 8 or 11 executable dropped, the game heap at 1024 MB
// and the language code normalised.
LauncherSettings normalizedRuntimeSettings(const LauncherSettings& settings);

// A review connect's refusals in words; any other failure's message as it stands.
QString moderationConnectFailureMessage(const AppStrings& strings, const LauncherApiException& failure);

// What the player reads when no game server could be allocated (decided by the failure's code).
QString allocationFailureMessage(const AppStrings& strings, const LauncherApiException& failure, bool moderation);

}  // namespace tessora
