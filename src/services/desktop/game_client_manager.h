#pragma once

// Keeps the one game client installation identical to the current game manifest and returns the
// path of its entry JAR. Every request fetches the manifest afresh, removes files the manifest no
// longer lists (player data, protected paths and hidden files are spared), downloads missing or
// damaged files with eight workers and verifies every file. Progress goes out as "client-tessora"
// records.

#include "l10n/app_strings.h"
#include "services/desktop/download_task.h"
#include "services/desktop/process_runner.h"
#include "services/desktop/runtime_manifest_api.h"
#include "utils/service_exception.h"

#include <QCoroTask>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>

namespace tessora {

class GameClientManagerException : public ServiceException {
 public:
  using ServiceException::ServiceException;
};

// Deletes every regular file under the client folder that is not listed (by its "/"-separated path
// relative to the folder), not protected (equal to a protected path or below it) and not hidden (no
// segment starts with "."). Links are not followed and folders are never deleted.
void deleteUnlistedClientFiles(const QString& clientDirectory, const QStringList& listedPaths,
                               const QStringList& protectedPaths);

class GameClientManager {
 public:
  struct Options {
    QUrl baseUrl = RuntimeManifestApi::defaultBaseUrl();
    ProcessRunner processRunner = runProcessToCompletion;
  };

  // clientDirectory is asked at the start of every run (the install root may move).
  GameClientManager(std::function<QString()> clientDirectory, Options options);
  explicit GameClientManager(std::function<QString()> clientDirectory);
  ~GameClientManager();

  GameClientManager(const GameClientManager&) = delete;
  GameClientManager& operator=(const GameClientManager&) = delete;

  // The entry JAR's path. Callers arriving during a run share it (their callback and strings are not
  // used); there is no shortcut, every request verifies the whole installation.
  QCoro::Task<std::optional<QString>> ensureClient(DownloadTaskCallback onTask,
                                                   AppStrings strings);

  void cancelCurrentDownload();
  // Forgets the entry path of the last successful run (informational only).
  void clearCache();
  std::optional<QString> cachedEntryPath() const;

  struct State;

 private:
  std::shared_ptr<State> state_;
};

}  // namespace tessora
