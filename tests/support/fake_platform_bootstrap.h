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
  QCoro::Task<std::optional<QString>> ensureJavaRuntime(TaskCallback, AppStrings) override {
    calls << QStringLiteral("ensureJavaRuntime");
    co_return javaPath;
  }
  QCoro::Task<std::optional<QString>> ensureGameClient(TaskCallback, AppStrings) override {
    calls << QStringLiteral("ensureGameClient");
    co_return clientPath;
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
  void cancelRuntimeDownload() override { calls << QStringLiteral("cancelRuntimeDownload"); }
  void cancelClientDownload() override { calls << QStringLiteral("cancelClientDownload"); }
};

}  // namespace tessora::test
