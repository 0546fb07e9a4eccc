#pragma once

// Platform services for session tests: records what the session asked for and does nothing else.

#include "services/platform_bootstrap.h"

#include <QStringList>

namespace tessora::test {

class FakePlatformBootstrap : public PlatformBootstrap {
 public:
  std::shared_ptr<LauncherDataStore> boundDataStore;
  QStringList calls;

  void bind(std::shared_ptr<LauncherDataStore> dataStore) override {
    boundDataStore = std::move(dataStore);
    calls << QStringLiteral("bind");
  }
  void clearRuntimeCache() override { calls << QStringLiteral("clearRuntimeCache"); }
  void clearClientCache() override { calls << QStringLiteral("clearClientCache"); }
  void cancelRuntimeDownload() override { calls << QStringLiteral("cancelRuntimeDownload"); }
  void cancelClientDownload() override { calls << QStringLiteral("cancelClientDownload"); }
};

}  // namespace tessora::test
