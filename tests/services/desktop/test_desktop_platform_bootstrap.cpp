/*
 * Checks the binding contract of DesktopPlatformBootstrap and its launcher-update path against a
 * local HTTP server. Before bind, each manager accessor and both async operations throw
 * PlatformNotBoundError, while the cache and cancel calls do nothing. A second bind replaces only
 * the data store and keeps the manager objects made by the first. The update test serves a
 * manifest and a package whose SHA-256 matches it. It then checks that the mandatory flag reaches
 * the callback and that the self-updater is asked to install only when the options allow it.
 */
#include "services/desktop/desktop_platform_bootstrap.h"
#include "services/launcher_data_store.h"
#include "support/local_http_server.h"
#include "support/task_runner.h"

#include <QCryptographicHash>

#include <QTemporaryDir>
#include <QtTest/QTest>

using tessora::DesktopPlatformBootstrap;
using tessora::GameClientLauncher;
using tessora::LauncherDataStore;
using tessora::PlatformNotBoundError;
using tessora::test::runTask;

namespace {

// Counts installs instead of replacing anything.
class CountingSelfUpdater : public tessora::LauncherSelfUpdater {
 public:
  // Mutable because apply is a const override; the test reads it afterwards to count how many
  // installs were asked for.
  mutable int installs = 0;
  // Returns a default-constructed installation, so the check looks at nothing on disk.
  tessora::LauncherInstallation checkInstallable() const override { return {}; }
  void apply(const tessora::LauncherUpdateToApply&) const override { ++installs; }
};

}  // namespace

class DesktopPlatformBootstrapTest : public QObject {
  Q_OBJECT

 private:
  // Each test gives its data store its own subdirectory, so stores never share files.
  QTemporaryDir dir_;

 private slots:
  void managersBeforeBindFail() {
    DesktopPlatformBootstrap platform(std::make_shared<GameClientLauncher>());
    try {
      platform.runtime();
      QFAIL("the runtime manager exists before bind");
    } catch (const PlatformNotBoundError& error) {
      // Pins the exact message, so any change to the error's wording is caught here.
      QCOMPARE(QString::fromUtf8(error.what()), QString("DesktopPlatformBootstrap.bind() was not called."));
    }
    QVERIFY_THROWS_EXCEPTION(PlatformNotBoundError, platform.client());
    QVERIFY_THROWS_EXCEPTION(PlatformNotBoundError, platform.updater());
    // The coroutine is driven through runTask, so an exception thrown inside the task reaches the
    // macro.
    QVERIFY_THROWS_EXCEPTION(PlatformNotBoundError,
                             runTask(platform.checkLauncherUpdate({}, {}, tessora::AppStrings(u"en"))));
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
    // The manager addresses are taken after the first bind so they can be compared after the
    // second.
    platform.bind(first);
    auto* runtime = &platform.runtime();
    auto* client = &platform.client();
    auto* updater = &platform.updater();
    // Rebinding must leave the managers at the same addresses, so references held to them stay
    // valid; only dataStore follows the new store.
    platform.bind(second);
    QCOMPARE(&platform.runtime(), runtime);
    QCOMPARE(&platform.client(), client);
    QCOMPARE(&platform.updater(), updater);
    QCOMPARE(platform.dataStore(), second);
  }

  void launcherUpdatePassesOnTheMandatoryFlag_data() {
    QTest::addColumn<bool>("mandatory");
    QTest::addColumn<bool>("installs");
    // The last row shows that installsLauncherUpdates=false stops the install even for a mandatory
    // update, while the flag is still announced.
    QTest::newRow("mandatory, main process") << true << true;
    QTest::newRow("optional, main process") << false << true;
    QTest::newRow("mandatory, messenger window") << true << false;
  }

  void launcherUpdatePassesOnTheMandatoryFlag() {
    QFETCH(bool, mandatory);
    QFETCH(bool, installs);
    tessora::test::LocalHttpServer server;
    const QByteArray package("new launcher");
    // The manifest's sha256 is computed from the served bytes, so the package matches the digest
    // the manifest claims.
    const QString digest = QCryptographicHash::hash(package, QCryptographicHash::Sha256).toHex();
    server.reply("GET", "/files/l.zip", tessora::test::ServerReply::bytes(package));
    server.reply("GET", "/v1/launcher/current/linux/x64",
                 tessora::test::ServerReply::json(
                     QStringLiteral("{\"current_version\":\"9.0.0\",\"update_available\":true,\"mandatory\":%1, \"artifact\":{\"file_name\":\"l.zip\",\"sha256\":\"%2\",\"download_url\":\"/files/l.zip\"}}")
                         .arg(QString(mandatory ? "true" : "false"), digest)
                         .toUtf8()));
    DesktopPlatformBootstrap::Options options;
    options.update.baseUrl = server.url("/");
    options.update.currentVersion = QStringLiteral("1.0.0");
    options.update.trustedKey.clear();  // the signature's own tests pin a key
    options.installsLauncherUpdates = installs;
    auto selfUpdater = std::make_shared<CountingSelfUpdater>();
    options.selfUpdater = selfUpdater;
    // The platform pair matches the path segments of the manifest route registered above.
    DesktopPlatformBootstrap platform(std::make_shared<GameClientLauncher>(), {"linux", "x64"}, options);
    platform.bind(std::make_shared<LauncherDataStore>(dir_.path() + "/update"));

    QList<bool> announced;
    // The callback records every flag it receives; exactly one call carrying the manifest's
    // mandatory value is expected.
    runTask(platform.checkLauncherUpdate({}, [&](bool flag) { announced << flag; }, tessora::AppStrings(u"en")));
    QCOMPARE(announced, QList<bool>{mandatory});
    QCOMPARE(selfUpdater->installs, installs ? 1 : 0);
  }
};

QTEST_GUILESS_MAIN(DesktopPlatformBootstrapTest)
#include "test_desktop_platform_bootstrap.moc"
