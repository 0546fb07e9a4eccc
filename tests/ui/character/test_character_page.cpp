// The Character section. With a web view (a stand-in engine here): the editor's address goes to the
// view whole, loading, failure, retry and reload, the page's messages count only from the website,
// links elsewhere go to the browser, and the view is told its size. Without one: the address shown
// leaves out the access token, the browser gets the whole address, Skip appears only during the
// first-time step, and ending the step clears it.
#include "support/session_harness.h"
#include "support/task_runner.h"
#include "services/tessora_web_config.h"
#include "ui/character/character_page.h"
#include "ui/character/character_web_engine.h"
#include "ui/ui_test_helpers.h"

#include <QJsonObject>
#include <QProgressBar>
#include <QtTest/QtTest>

using namespace tessora;
using namespace tessora::ui;
using tessora::test::runTask;
using tessora::test::SessionHarness;

namespace {

// Records each call the page makes on its web view, so tests can check loads, reloads and scripts
// without a browser engine.
class FakeWebView : public CharacterWebView {
 public:
  using CharacterWebView::CharacterWebView;
  void load(const QUrl& address) override { loads.append(address); }
  void reload() override { ++reloads; }
  void runScript(const QString& script) override { scripts.append(script); }

  QList<QUrl> loads;
  int reloads = 0;
  QStringList scripts;
};

// Keeps the hooks the page passes to createView, so tests can fire progress, finish, message and
// navigation events as if from a real page.
class FakeWebEngine : public CharacterWebEngine {
 public:
  CharacterWebView* createView(CharacterWebViewHooks given, QWidget* parent) override {
    hooks = std::move(given);
    view = new FakeWebView(parent);
    return view;
  }

  CharacterWebViewHooks hooks;
  // A QPointer clears itself if the page deletes the view, so checks on it do not touch a freed
  // object.
  QPointer<FakeWebView> view;
};

// Builds an address on the configured website by appending a path to its base address.
QUrl sitePage(const char* path) { return QUrl(TessoraWebConfig::standard().baseUri().toString() + QLatin1String(path)); }

}  // namespace

class CharacterPageTest : public QObject {
  Q_OBJECT

 private slots:
  void shownAddressDropsTokens_data() {
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("shown");
    // Only the access-token item is removed; the other items keep their order.
    QTest::newRow("launcher token") << "https://site.example/ua/character?launcher=1&launcherUserId=7&launcherAccessToken=s3cr%2Bt&launcherLogin=neo"
                                    << "https://site.example/ua/character?launcher=1&launcherUserId=7&launcherLogin=neo";
    // Every item whose name contains "token" is dropped. When none remain, the address ends
    // without a question mark.
    QTest::newRow("any token name") << "https://site.example/character?accessToken=x&token=y" << "https://site.example/character";
    QTest::newRow("nothing to drop") << "https://site.example/character?launcher=1" << "https://site.example/character?launcher=1";
  }
  void shownAddressDropsTokens() {
    QFETCH(QString, address);
    QFETCH(QString, shown);
    QCOMPARE(shownCharacterAddress(QUrl(address)).toString(), shown);
  }

  void fallbackCardDuringTheFirstStep() {
    SessionHarness h;
    runTask(h.account->initializeLocalEnvironment());
    runTask(h.account->registerAccount(QStringLiteral("neo@mail.io"), QStringLiteral("secret1"), QStringLiteral("neo")));
    QVERIFY(h.session().showCharacterOnboarding());
    QList<QUrl> opened;
    int done = 0;
    // The three callbacks open an address in the browser, report that the first-time step ended,
    // and supply the web engine.
    CharacterPage page(*h.account, h.session(),
                       {[&opened](const QUrl& url) { opened.append(url); return true; },
                        [&] {
                          ++done;
                          h.session().clearCharacterOnboarding();
                        },
                        [] { return static_cast<CharacterWebEngine*>(nullptr); }});
    QCOMPARE(page.view(), CharacterPage::View::fallback);
    // With no web view there is nothing to reload, so refresh is hidden.
    QVERIFY(test::byKey<QWidget>(&page, "character_refresh")->isHidden());
    // The shown address must hide the access token while keeping the onboarding flag.
    QVERIFY(!page.shownAddress().contains(QStringLiteral("tok")));
    QVERIFY(page.shownAddress().contains(QStringLiteral("onboarding=1")));
    QVERIFY(!test::byKey<QWidget>(&page, "character_skip")->isHidden());
    test::press(&page, "character_open_browser");
    QCOMPARE(opened.size(), 1);
    // The browser still gets the full address, including the decoded access token.
    QCOMPARE(QUrlQuery(opened.at(0)).queryItemValue(QStringLiteral("launcherAccessToken"), QUrl::FullyDecoded), QString(SessionHarness::kToken));
    test::press(&page, "character_skip");
    QCOMPARE(done, 1);
    // The skip callback clears the session's onboarding flag; the page then hides Skip by reading
    // that flag back.
    QVERIFY(!h.session().showCharacterOnboarding());
    QVERIFY(test::byKey<QWidget>(&page, "character_skip")->isHidden());
  }

  void editorLoadsInTheWebView() {
    SessionHarness h;
    runTask(h.account->initializeLocalEnvironment());
    runTask(h.account->registerAccount(QStringLiteral("neo@mail.io"), QStringLiteral("secret1"), QStringLiteral("neo")));
    FakeWebEngine engine;
    // A null browser callback and a null step callback are allowed; only the engine provider is
    // given.
    CharacterPage page(*h.account, h.session(), {nullptr, nullptr, [&engine] { return &engine; }});
    QVERIFY(engine.view);
    QCOMPARE(page.view(), CharacterPage::View::loading);
    QCOMPARE(engine.view->loads.size(), 1);
    const QUrlQuery query(engine.view->loads.first());
    QCOMPARE(query.queryItemValue(QStringLiteral("launcherAccessToken"), QUrl::FullyDecoded), QString(SessionHarness::kToken));
    // A freshly registered account is in its first-time step, so the editor address carries
    // onboarding=1.
    QCOMPARE(query.queryItemValue(QStringLiteral("onboarding")), QStringLiteral("1"));

    page.resize(900, 640);
    page.show();
    auto* bar = test::byKey<QProgressBar>(&page, "character_progress");
    // Partial progress shows the bar; page.show() beforehand is needed for isVisible to be true.
    engine.hooks.progress(40);
    QVERIFY(bar->isVisible());
    QCOMPARE(page.progress(), 40);
    // Progress of 100 hides the bar again.
    engine.hooks.progress(100);
    QVERIFY(!bar->isVisible());

    // The finished page is told the view's size, even when it did not change.
    const qsizetype scriptsBefore = engine.view->scripts.size();
    engine.hooks.finished(true);
    QCOMPARE(page.view(), CharacterPage::View::loaded);
    QCOMPARE(engine.view->scripts.size(), scriptsBefore + 1);
    const QSize size = engine.view->size();
    // The script must name both dimensions of the view in px form.
    QVERIFY(engine.view->scripts.last().contains(QStringLiteral("'%1px'").arg(size.width())));
    QVERIFY(engine.view->scripts.last().contains(QStringLiteral("'%1px'").arg(size.height())));
    // A resize tells it again.
    page.resize(1000, 700);
    // Resizing is reported asynchronously, so the new script is waited for rather than checked at
    // once.
    QTRY_COMPARE(engine.view->scripts.size(), scriptsBefore + 2);

    // Refresh reloads the page.
    test::press(&page, "character_refresh");
    // Refresh calls reload on the view rather than loading the address again, and puts the page
    // back into loading.
    QCOMPARE(engine.view->reloads, 1);
    QCOMPARE(page.view(), CharacterPage::View::loading);
  }

  void failedLoadOffersRetryWithoutTheAddress_data() {
    QTest::addColumn<bool>("crash");
    QTest::newRow("load failed") << false;
    // The page process ending after a successful load must also leave the page failed.
    QTest::newRow("page process ended") << true;
  }
  void failedLoadOffersRetryWithoutTheAddress() {
    QFETCH(bool, crash);
    SessionHarness h;
    runTask(h.account->initializeLocalEnvironment());
    runTask(h.account->signIn(QStringLiteral("neo"), QStringLiteral("secret1")));
    FakeWebEngine engine;
    QList<QUrl> opened;
    CharacterPage page(*h.account, h.session(),
                       {[&opened](const QUrl& url) { opened.append(url); return true; }, nullptr,
                        [&engine] { return &engine; }});
    page.show();
    if (crash) {
      engine.hooks.finished(true);
      engine.hooks.pageProcessEnded();
    } else {
      engine.hooks.finished(false);
    }
    QCOMPARE(page.view(), CharacterPage::View::failed);
    auto* card = test::byKey<QWidget>(&page, "character_failed");
    QVERIFY(card->isVisible());
    // No label on the failure card may show the token.
    for (const QLabel* label : card->findChildren<QLabel*>()) QVERIFY(!label->text().contains(QStringLiteral("tok")));
    QCOMPARE(test::byKey<QLabel>(&page, "character_failed_text")->text(), h.account->strings().characterLoadFailed());

    // Trying again loads the editor's address afresh.
    test::press(&page, "character_retry");
    QCOMPARE(page.view(), CharacterPage::View::loading);
    QCOMPARE(engine.view->loads.size(), 2);
    // Retry loads the editor address afresh instead of reloading, so a page that never loaded is
    // fetched from its address.
    QCOMPARE(engine.view->loads.last(), h.profile().characterSetupUri(false));
    QCOMPARE(engine.view->reloads, 0);
    test::press(&page, "character_failed_open_browser");
    // The failure card's browser button opens the same editor address the view loads.
    QCOMPARE(opened, QList<QUrl>{h.profile().characterSetupUri(false)});
  }

  void pageMessagesCountOnlyFromTheWebsite_data() {
    QTest::addColumn<QUrl>("page");
    QTest::addColumn<QJsonValue>("message");
    QTest::addColumn<bool>("ends");
    const QJsonValue done(QJsonObject{{QStringLiteral("action"), QStringLiteral("done")}});
    QTest::newRow("done from the editor") << sitePage("/character?launcher=1") << done << true;
    QTest::newRow("skip as text from the editor")
        << sitePage("/ua/character") << QJsonValue(QStringLiteral("{\"action\":\"skip\"}")) << true;
    QTest::newRow("close from the editor")
        << sitePage("/character") << QJsonValue(QJsonObject{{QStringLiteral("action"), QStringLiteral("close")}}) << false;
    // The same done message from a page on another host is ignored.
    QTest::newRow("done from another site") << QUrl(QStringLiteral("https://evil.example/character")) << done << false;
    // A local file page is not treated as the website either.
    QTest::newRow("done from a local file") << QUrl(QStringLiteral("file:///tmp/character.html")) << done << false;
  }
  void pageMessagesCountOnlyFromTheWebsite() {
    QFETCH(QUrl, page);
    QFETCH(QJsonValue, message);
    QFETCH(bool, ends);
    SessionHarness h;
    runTask(h.account->initializeLocalEnvironment());
    runTask(h.account->signIn(QStringLiteral("neo"), QStringLiteral("secret1")));
    FakeWebEngine engine;
    int done = 0;
    CharacterPage characterPage(*h.account, h.session(), {nullptr, [&done] { ++done; }, [&engine] { return &engine; }});
    engine.hooks.message(page, message);
    QCOMPARE(done, ends ? 1 : 0);
  }

  void linksElsewhereGoToTheBrowser() {
    SessionHarness h;
    runTask(h.account->initializeLocalEnvironment());
    runTask(h.account->signIn(QStringLiteral("neo"), QStringLiteral("secret1")));
    FakeWebEngine engine;
    QList<QUrl> opened;
    CharacterPage page(*h.account, h.session(),
                       {[&opened](const QUrl& url) { opened.append(url); return true; }, nullptr,
                        [&engine] { return &engine; }});
    const QUrl gallery(QStringLiteral("https://example.org/gallery"));
    // A clicked link to another host is handed to the browser.
    QCOMPARE(engine.hooks.navigation(gallery, CharacterNavigationKind::linkClicked, true),
             CharacterNavigationDecision::openOutside);
    // A link within the website stays in the view.
    QCOMPARE(engine.hooks.navigation(sitePage("/support"), CharacterNavigationKind::linkClicked, true),
             CharacterNavigationDecision::stay);
    // A redirect to another host is refused outright rather than opened outside.
    QCOMPARE(engine.hooks.navigation(gallery, CharacterNavigationKind::redirect, true), CharacterNavigationDecision::refuse);
    // The openOutside hook passes its address to the browser callback unchanged.
    engine.hooks.openOutside(gallery);
    QCOMPARE(opened, QList<QUrl>{gallery});
  }
};

QTEST_MAIN(CharacterPageTest)
#include "test_character_page.moc"
