#include "services/desktop/desktop_platform_bootstrap.h"
#include "services/launcher_data_store.h"
#include "support/task_runner.h"

#include <QTemporaryDir>
#include <QtTest/QTest>

using tessora::DesktopPlatformBootstrap;
using tessora::GameClientLauncher;
using tessora::LauncherDataStore;
using tessora::PlatformNotBoundError;
using tessora::test::runTask;

class DesktopPlatformBootstrapTest : public QObject {
  Q_OBJECT

 private:
  QTemporaryDir dir_;

 private slots:
  void managersBeforeBindFail() {
    DesktopPlatformBootstrap platform(std::make_shared<GameClientLauncher>());
    try {
      platform.runtime();
      QFAIL("the runtime manager exists before bind");
    } catch (const PlatformNotBoundError& error) {
      QCOMPARE(QString::fromUtf8(error.what()), QString("DesktopPlatformBootstrap.bind() was not called."));
    }
    QVERIFY_THROWS_EXCEPTION(PlatformNotBoundError, platform.client());
    QVERIFY_THROWS_EXCEPTION(PlatformNotBoundError,
                             runTask(platform.ensureGameClient({}, tessora::AppStrings(u"en"))));
    // Cache and cancel requests before bind do nothing.
    platform.clearRuntimeCache();
    platform.clearClientCache();
    platform.cancelRuntimeDownload();
    platform.cancelClientDownload();
  }

  void bindTwiceKeepsTheFirstManagers() {
    DesktopPlatformBootstrap platform(std::make_shared<GameClientLauncher>());
    auto first = std::make_shared<LauncherDataStore>(dir_.path() + "/one");
    auto second = std::make_shared<LauncherDataStore>(dir_.path() + "/two");
    platform.bind(first);
    auto* runtime = &platform.runtime();
    auto* client = &platform.client();
    platform.bind(second);
    QCOMPARE(&platform.runtime(), runtime);
    QCOMPARE(&platform.client(), client);
    QCOMPARE(platform.dataStore(), second);
  }
};

QTEST_GUILESS_MAIN(DesktopPlatformBootstrapTest)
#include "test_desktop_platform_bootstrap.moc"
