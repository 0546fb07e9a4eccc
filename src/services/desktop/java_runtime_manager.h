#pragma once

// Makes sure a verified, runnable Java 17 exists under the runtime folder and returns its `java`
// executable: fetches the runtime manifest, downloads missing or damaged files with six workers,
// verifies every file by size and SHA-256, makes the executables runnable and proves the result
// with "java -version". Progress goes out as "runtime-java17" records.

#include "l10n/app_strings.h"
#include "services/desktop/download_task.h"
#include "services/desktop/process_runner.h"
#include "services/desktop/runtime_manifest_api.h"
#include "services/desktop/runtime_platform.h"
#include "utils/service_exception.h"

#include <QCoroTask>
#include <QString>
#include <QUrl>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace tessora {

class JavaRuntimeException : public ServiceException {
 public:
  using ServiceException::ServiceException;
};


// "java -version" must run within the time limit, exit with 0 and name major version 17.
// Throws JavaRuntimeException with the failure's text.
QCoro::Task<void> probeJava17(ProcessRunner runner, QString executable, QString workingDirectory,
                              std::chrono::milliseconds timeLimit);

// True when the first "version <digits>" (optionally quoted) or "openjdk <digits>" in the output,
// followed by ".", white space or a quote, names 17.
bool outputNamesJava17(const QString& output);

class JavaRuntimeManager {
 public:
  struct Options {
    QUrl baseUrl = RuntimeManifestApi::defaultBaseUrl();
    ProcessRunner processRunner = runProcessToCompletion;
    std::chrono::milliseconds probeTimeLimit{20000};
  };

  // runtimeDirectory is asked at the start of every run (the install root may move).
  JavaRuntimeManager(std::function<QString()> runtimeDirectory, RuntimePlatform platform, Options options);
  JavaRuntimeManager(std::function<QString()> runtimeDirectory, RuntimePlatform platform);
  ~JavaRuntimeManager();

  JavaRuntimeManager(const JavaRuntimeManager&) = delete;
  JavaRuntimeManager& operator=(const JavaRuntimeManager&) = delete;

  // The verified executable's path. A cached path whose file still exists is returned at once;
  // callers arriving during a run share it (their callback and strings are not used).
  QCoro::Task<std::optional<QString>> ensureJava17(DownloadTaskCallback onTask, AppStrings strings);

  void cancelCurrentDownload();
  // The next ensureJava17 verifies again from the manifest.
  void clearCache();

  const RuntimePlatform& platform() const;

  struct State;

 private:
  std::shared_ptr<State> state_;
};

}  // namespace tessora
