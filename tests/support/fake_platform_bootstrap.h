#pragma once

// Platform services for session tests: records what the session asked for. The preparations answer
// with the configured paths; starting a game is refused unless a test supplies a starter.

#include "services/platform_bootstrap.h"

#include <QStringList>

#include <stdexcept>

namespace tessora::test {

class FakePlatformBootstrap : public PlatformBootstrap {
 public:
  std::shared_ptr<LauncherDataStore> boundDataStore;
  QStringList calls;
  std::optional<QString> javaPath = QStringLiteral("/opt/java17/bin/java");
  std::optional<QString> clientPath = QStringLiteral("/opt/tessora/client.jar");
  std::function<QCoro::Task<std::shared_ptr<GameProcess>>(GameLaunchInputs)> startGame;
  QList<GameLaunchInputs> launches;

  void bind(std::shared_ptr<LauncherDataStore> dataStore) override {
    boundDataStore = std::move(dataStore);
    calls << QStringLiteral("bind");
  }
  // What a preparation does in this test (e.g. report progress, wait, fail); none: answer the path.
  std::function<QCoro::Task<std::optional<QString>>(TaskCallback)> javaRun;
  std::function<QCoro::Task<std::optional<QString>>(TaskCallback)> clientRun;

  QCoro::Task<std::optional<QString>> ensureJavaRuntime(TaskCallback onTask, AppStrings) override {
    calls << QStringLiteral("ensureJavaRuntime");
    if (javaRun) co_return co_await javaRun(std::move(onTask));
    // A copy: g++ 12 moves from a member named in co_return.
    std::optional<QString> path = javaPath;
    co_return path;
  }
  QCoro::Task<std::optional<QString>> ensureGameClient(TaskCallback onTask, AppStrings) override {
    calls << QStringLiteral("ensureGameClient");
    if (clientRun) co_return co_await clientRun(std::move(onTask));
    std::optional<QString> path = clientPath;
    co_return path;
  }
  QCoro::Task<std::shared_ptr<GameProcess>> launchGameProcess(GameLaunchInputs inputs) override {
    calls << QStringLiteral("launchGameProcess");
    launches << inputs;
    if (!startGame) throw std::runtime_error("no game starter in this test");
    co_return co_await startGame(std::move(inputs));
  }
  // What a launcher update check does in this test; none: nothing to do.
  std::function<QCoro::Task<void>(TaskCallback, UpdateAnnouncementCallback)> updateCheck;
  QCoro::Task<void> checkLauncherUpdate(TaskCallback onTask, UpdateAnnouncementCallback onAnnouncement,
                                        AppStrings) override {
    calls << QStringLiteral("checkLauncherUpdate");
    if (updateCheck) co_await updateCheck(std::move(onTask), std::move(onAnnouncement));
  }
  void clearRuntimeCache() override { calls << QStringLiteral("clearRuntimeCache"); }
  void clearClientCache() override { calls << QStringLiteral("clearClientCache"); }
  // Called after a cancel is recorded (e.g. to end a waiting run).
  std::function<void()> onCancelRuntime;
  std::function<void()> onCancelClient;
  void cancelRuntimeDownload() override {
    calls << QStringLiteral("cancelRuntimeDownload");
    if (onCancelRuntime) onCancelRuntime();
  }
  void cancelClientDownload() override {
    calls << QStringLiteral("cancelClientDownload");
    if (onCancelClient) onCancelClient();
  }
};

}  // namespace tessora::test
