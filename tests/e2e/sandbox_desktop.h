#pragma once

// A launcher's desktop services and account options pointed at the running tessora-sandbox: the Java
// runtime, the game client and updates come from its launcher service (updates are never installed),
// and the demo game runs without a window for two seconds with HOME in the test's folder.

#include "../sandbox/sandbox_harness.h"

#include "services/desktop/desktop_platform_bootstrap.h"
#include "services/desktop/game_client_launcher.h"
#include "state/account.h"
#include "support/memory_credential_vault.h"

#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <memory>

namespace tessora::test {

// `launcherClock` decides when the game launcher's two-second start window has passed.
inline std::unique_ptr<DesktopPlatformBootstrap> sandboxDesktop(const Sandbox& sandbox, const QTemporaryDir& home,
                                                                Clock* launcherClock) {
  QProcessEnvironment game = QProcessEnvironment::systemEnvironment();
  game.remove(QStringLiteral("DISPLAY"));
  game.remove(QStringLiteral("WAYLAND_DISPLAY"));
  game.remove(QStringLiteral("TESSORA_DEMO_CLIENT_MODE"));
  game.insert(QStringLiteral("HOME"), home.path());
  game.insert(QStringLiteral("TESSORA_DEMO_PLAY_SECONDS"), QStringLiteral("2"));
  QDir().mkpath(home.filePath(QStringLiteral("tmp")));
  auto launcher = std::make_shared<GameClientLauncher>(
      GameClientLauncher::Options{launcherClock, home.filePath(QStringLiteral("tmp")), game.toStringList()});
  DesktopPlatformBootstrap::Options managers;
  managers.runtime.baseUrl = sandbox.url(QStringLiteral("/launcher"));
  managers.client.baseUrl = sandbox.url(QStringLiteral("/launcher"));
  managers.update.baseUrl = sandbox.url(QStringLiteral("/launcher"));
  managers.installsLauncherUpdates = false;  // a test never replaces the program that runs it
  return std::make_unique<DesktopPlatformBootstrap>(launcher, RuntimePlatform::current(), managers);
}

// The sandbox's services, an in-memory credential vault and the session's clock.
inline Account::Options sandboxAccountOptions(const Sandbox& sandbox, Clock* sessionClock) {
  Account::Options options;
  options.authBaseUri = sandbox.url(QStringLiteral("/auth"));
  options.launcherBaseUri = sandbox.url(QStringLiteral("/launcher"));
  options.gamesBaseUri = sandbox.url(QStringLiteral("/games"));
  options.vault = std::make_shared<MemoryCredentialVault>();
  options.clock = sessionClock;
  options.messengerBaseUri = sandbox.url(QStringLiteral("/messenger"));
  options.messengerWebSocketUri = QUrl(QStringLiteral("ws://127.0.0.1:%1/messenger/websocket").arg(sandbox.port()));
  return options;
}

}  // namespace tessora::test
