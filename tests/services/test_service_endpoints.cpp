// Build-time overrides move the launcher to another service; one that is misread silently sends
// requests (with the user's token) to the wrong place, or drops the override without a trace.
#include "services/service_endpoints.h"

#include "tessora/build_config.h"

#include <QtTest/QtTest>

using tessora::ServiceAddressSettings;
using tessora::ServiceEndpoints;


namespace {
// Each service gets its own host, so a check can tell which default an endpoint took. The website
// and category assets share one.
ServiceAddressSettings defaults() {
  return {
      .auth = "https://auth.tessora.example",
      .games = "https://games.tessora.example",
      .website = "https://tessora.example",
      .categoryAssets = "https://tessora.example",
      .launcher = "https://launcher.tessora.example",
      .payments = "https://payments.tessora.example",
      .users = "https://users.tessora.example",
      .usersCdn = "https://cdn.tessora.example",
      .messenger = "https://messenger.tessora.example",
      .messengerWebSocket = "wss://messenger.tessora.example/websocket",
  };
}
}  // namespace

class ServiceEndpointsTest : public QObject {
  Q_OBJECT

 private slots:
  // Trimmed text with no scheme gets https. An explicit scheme and path are kept as written. Empty
  // or blank text, text without a host, a bare path or text that does not parse give no override.
  void addressOverride_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");  // empty: no override
    QTest::newRow("host and port: https") << "10.0.0.5:8080" << "https://10.0.0.5:8080";
    QTest::newRow("host") << " games.test " << "https://games.test";
    // The scheme http is kept, and so are the path and its trailing slash.
    QTest::newRow("scheme kept") << "http://games.test/api/" << "http://games.test/api/";
    QTest::newRow("empty") << "" << "";
    QTest::newRow("blank") << "   " << "";
    QTest::newRow("no host") << "http://" << "";
    QTest::newRow("path only") << "/launcher" << "";
    QTest::newRow("does not parse") << "http://bad host" << "";
  }
  void addressOverride() {
    QFETCH(QString, text);
    QFETCH(QString, expected);
    const auto uri = tessora::addressOverride(text);
    QCOMPARE(uri.has_value(), !expected.isEmpty());
    if (uri) QCOMPARE(uri->toString(), expected);
  }

  // A launcher override also replaces the payments backend, while games and website keep their
  // defaults.
  void launcherOverrideAlsoMovesPayments() {
    auto settings = defaults();
    settings.launcherOverride = QStringLiteral("10.0.0.5:8080");
    const auto endpoints = ServiceEndpoints::resolve(settings);
    QCOMPARE(endpoints.launcherBackendUri, QUrl(QStringLiteral("https://10.0.0.5:8080")));
    QCOMPARE(endpoints.paymentsBackendUri, QUrl(QStringLiteral("https://10.0.0.5:8080")));
    QCOMPARE(endpoints.gamesBaseUri, QUrl(QStringLiteral("https://games.tessora.example")));
    QCOMPARE(endpoints.websiteBaseUri, QUrl(QStringLiteral("https://tessora.example")));
  }

  // Each invalid or blank override falls back to its own default. Payments keeps its default
  // because the launcher override did not count.
  void overridesThatDoNotCountKeepTheDefaults() {
    auto settings = defaults();
    settings.launcherOverride = QStringLiteral("http://");
    settings.gamesOverride = QStringLiteral("  ");
    settings.websiteOverride = QStringLiteral("https://bad host");
    const auto endpoints = ServiceEndpoints::resolve(settings);
    QCOMPARE(endpoints.launcherBackendUri, QUrl(QStringLiteral("https://launcher.tessora.example")));
    QCOMPARE(endpoints.paymentsBackendUri, QUrl(QStringLiteral("https://payments.tessora.example")));
    QCOMPARE(endpoints.gamesBaseUri, QUrl(QStringLiteral("https://games.tessora.example")));
    QCOMPARE(endpoints.websiteBaseUri, QUrl(QStringLiteral("https://tessora.example")));
  }

  void gamesAndWebsiteOverridesUseHttps() {
    auto settings = defaults();
    settings.gamesOverride = QStringLiteral("games.staging.test");
    // A host with a path gets https and keeps the path.
    settings.websiteOverride = QStringLiteral("staging.test/site");
    const auto endpoints = ServiceEndpoints::resolve(settings);
    QCOMPARE(endpoints.gamesBaseUri, QUrl(QStringLiteral("https://games.staging.test")));
    QCOMPARE(endpoints.websiteBaseUri, QUrl(QStringLiteral("https://staging.test/site")));
    // Category images stay on the website's default host.
    QCOMPARE(endpoints.categoryAssetsBaseUri, QUrl(QStringLiteral("https://tessora.example")));
  }

  // current() hands out one shared instance, so two calls give the same address. It is built from
  // the build constants, and LauncherBackendConfig reports the same payments address.
  void currentFollowsTheBuild() {
    const auto& endpoints = ServiceEndpoints::current();
    QCOMPARE(&ServiceEndpoints::current(), &endpoints);
    QCOMPARE(endpoints.authBaseUri, QUrl(QString::fromUtf8(tessora::build::kAuthBaseUrl)));
    QCOMPARE(endpoints.messengerWebSocketUri, QUrl(QString::fromUtf8(tessora::build::kMessengerWebSocketUrl)));
    QVERIFY(endpoints.launcherBackendUri.isValid());
    QCOMPARE(tessora::LauncherBackendConfig::paymentsBackendUri(), endpoints.paymentsBackendUri);
  }
};

QTEST_GUILESS_MAIN(ServiceEndpointsTest)
#include "test_service_endpoints.moc"
