/*
 * Stateless helpers that derive download records, the launch server, runtime settings and failure
 * texts from their inputs. Each one returns a new value and leaves its arguments untouched.
 */
#include "state/game_launch_rules.h"

#include "l10n/language_codes.h"
#include "services/launcher_data_store.h"

namespace tessora {

QList<DownloadTask> upsertDownload(const QList<DownloadTask>& downloads, const DownloadTask& task) {
  // Works on a copy. The first record with the same id is replaced and returned at once, so later
  // duplicates stay; an unknown id goes to the front.
  QList<DownloadTask> updated = downloads;
  for (DownloadTask& existing : updated) {
    if (existing.id == task.id) {
      existing = task;
      return updated;
    }
  }
  updated.prepend(task);
  return updated;
}

bool isLauncherUpdateActive(const QList<DownloadTask>& downloads) {
  for (const DownloadTask& task : downloads) {
    // Only the launcher-update id counts, and only in these three states; any other status does
    // not block.
    if (task.id == download_ids::launcherUpdate &&
        (task.status == DownloadStatus::queued || task.status == DownloadStatus::downloading ||
         task.status == DownloadStatus::verifying)) {
      return true;
    }
  }
  return false;
}

bool canCancelDownload(const DownloadTask& task) {
  if (task.status != DownloadStatus::queued && task.status != DownloadStatus::downloading) return false;
  return task.id == download_ids::javaRuntime || task.id == download_ids::gameClient;
}

DownloadTask cancelledDownload(const DownloadTask& task, const AppStrings& strings) {
  DownloadTaskChanges changes;
  changes.status = DownloadStatus::cancelled;
  changes.progress = 0.0;
  // Progress and speed are zeroed and the remaining label shows the cancelled text, while copyWith
  // keeps the task's other fields.
  changes.speedLabel = QStringLiteral("0 MB/s");
  changes.remainingLabel = strings.cancelled();
  return task.copyWith(changes);
}

DownloadTask failedLauncherUpdate(const QString& error, const AppStrings& strings) {
  DownloadTask task;
  task.id = download_ids::launcherUpdate;
  task.title = strings.launcherUpdateTitle();
  task.status = DownloadStatus::failed;
  task.progress = 0.0;
  task.speedLabel = QStringLiteral("0 MB/s");
  task.remainingLabel = strings.failed();
  task.errorMessage = error;
  return task;
}

std::optional<LauncherGameServer> launchServerFor(const LauncherGame& game) {
  const QList<LauncherGameServer>& servers = game.servers();
  if (servers.isEmpty()) return std::nullopt;
  for (const LauncherGameServer& server : servers) {
    // A host that is only whitespace counts as none. If no server has a host, the first server is
    // still returned rather than nothing.
    if (server.host() && !server.host()->trimmed().isEmpty()) return server;
  }
  return servers.first();
}

LauncherSettings normalizedRuntimeSettings(const LauncherSettings& settings) {
  LauncherSettings::Fields fields = settings.fields();
  fields.installPath = LauncherDataStore::normalizeInstallPath(fields.installPath);
  if (fields.javaExecutablePath) {
    // Backslashes become slashes so both separators match: C:\x\runtimes\java8\bin\java.exe
    // becomes C:/x/runtimes/java8/bin/java.exe, contains /runtimes/java8/, and is dropped.
    const QString path = QString(*fields.javaExecutablePath).replace(u'\\', u'/');
    if (path.contains(QStringLiteral("/runtimes/java8/")) || path.contains(QStringLiteral("/runtimes/java11/"))) {
      fields.javaExecutablePath.reset();
    }
  }
  // The game always gets the recommended heap; the machine's bounds are only shown in the settings.
  fields.maxMemoryMb = LauncherSettings::kDefaultMaxMemoryMb;
  fields.languageCode = normalizeLanguageCode(fields.languageCode);
  return LauncherSettings(fields);
}

QString moderationConnectFailureMessage(const AppStrings& strings, const LauncherApiException& failure) {
  switch (failure.code()) {
    case LauncherApiError::moderationAccessDenied: return strings.moderationAccessDenied();
    case LauncherApiError::moderationReviewUnavailable: return strings.moderationReviewUnavailable();
    case LauncherApiError::moderationSnapshotUnavailable: return strings.moderationSnapshotUnavailable();
    default: return failure.message();
  }
}

QString allocationFailureMessage(const AppStrings& strings, const LauncherApiException& failure, bool moderation) {
  switch (failure.code()) {
    case LauncherApiError::allGameServersBusy: return strings.allGameServersBusy();
    case LauncherApiError::gameCoreVersionUnsupported: return strings.gameCoreVersionUnsupported();
    case LauncherApiError::gameServerCrashed: return strings.gameServerCrashed();
    // The three allocation codes win for both kinds of connect. Any other code falls to the review
    // texts only when moderation is set, and otherwise gives the failure's own message.
    default: return moderation ? moderationConnectFailureMessage(strings, failure) : failure.message();
  }
}

}  // namespace tessora
