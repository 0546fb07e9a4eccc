// The character editor in the real embedded web view against the real tessora-sandbox, off screen:
// the player signs in, the Character page loads the website's editor with the session's token
// (the website greets the player), is told the view's size, saves a new colour that is still there
// after a reload, sends a link to another site to the browser, and ends the step with the page's
// "done" message. Another player signing in afterwards gets a fresh web view that brings no website
// session of the first one along.
//
// Needs the web engine plugin; a build without QtWebEngine skips.
#include "../sandbox/sandbox_harness.h"

#include "state/account.h"
#include "state/profile_controller.h"
#include "state/user_session.h"
#include "support/fake_platform_bootstrap.h"
#include "support/fast_forward_clock.h"
#include "support/memory_credential_vault.h"
#include "support/scoped_environment.h"
#include "support/task_runner.h"
#include "ui/character/character_page.h"
#include "ui/character/character_web_engine_loader.h"
#include "ui/theme/launcher_theme.h"

#ifdef TESSORA_TEST_WEB_ENGINE
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineView>
#endif

#include <QtTest/QTest>

using namespace tessora;
using tessora::test::runTask;

class CharacterWithSandboxTest : public QObject {
  Q_OBJECT

 private:
  test::Sandbox sandbox_;
  QTemporaryDir home_;
  test::ScopedEnvironment environment_;
  test::FastForwardClock clock_;
  test::FakePlatformBootstrap platform_;
  std::unique_ptr<Account> account_;
  QList<QUrl> opened_;
  int done_ = 0;

#ifdef TESSORA_TEST_WEB_ENGINE
  // The value of `script` in the page shown by `page`.
  static QVariant evaluate(ui::CharacterPage& page, const QString& script) {
    auto* view = page.findChild<QWebEngineView*>();
    if (!view) return {};
    std::optional<QVariant> result;
    view->page()->runJavaScript(script, [&result](const QVariant& value) { result = value; });
    if (!QTest::qWaitFor([&result] { return result.has_value(); }, 10000)) return {};
    return *result;
  }

  static QString textOf(ui::CharacterPage& page, const char* id) {
    return evaluate(page, QStringLiteral("(function(){var e=document.getElementById('%1');return e?e.textContent:'';})()")
                              .arg(QLatin1String(id)))
        .toString();
  }

  std::unique_ptr<ui::CharacterPage> openCharacterPage() {
    ui::CharacterPageActions actions;
    actions.openUrl = [this](const QUrl& url) {
      opened_ << url;
      return true;
    };
    actions.done = [this] { ++done_; };
    auto page = std::make_unique<ui::CharacterPage>(*account_, *account_->session(), std::move(actions));
    page->resize(900, 640);
    page->show();
    return page;
  }
#endif

 public:
  static void initMain() {
    // Chromium's own sandbox needs set-up this test machine does not have; GPU access neither.
    if (qEnvironmentVariableIsEmpty("QTWEBENGINE_CHROMIUM_FLAGS")) {
      qputenv("QTWEBENGINE_CHROMIUM_FLAGS", "--no-sandbox --disable-gpu");
    }
  }

 private slots:
  void initTestCase() {
#ifndef TESSORA_TEST_WEB_ENGINE
    QSKIP("built without QtWebEngine: the Character section shows its fallback card");
#else
    if (!test::Sandbox::available()) QSKIP("built without tessora-sandbox");
    ui::setCharacterWebEnginePluginFolder(QStringLiteral(TESSORA_CHARACTER_WEB_PLUGIN_DIR));
    QVERIFY2(ui::characterWebEngine(), "the web engine plugin did not load");
    QVERIFY2(sandbox_.start(), "tessora-sandbox did not start");
    QVERIFY(home_.isValid());
    environment_.set("HOME", home_.path().toUtf8());
    ui::LauncherTheme::setAnimationsEnabled(false);

    Account::Options options;
    options.authBaseUri = sandbox_.url(QStringLiteral("/auth"));
    options.launcherBaseUri = sandbox_.url(QStringLiteral("/launcher"));
    options.gamesBaseUri = sandbox_.url(QStringLiteral("/games"));
    options.paymentsBaseUri = sandbox_.url(QStringLiteral("/payments"));
    options.usersBaseUri = sandbox_.url(QStringLiteral("/users"));
    options.messengerBaseUri = sandbox_.url(QStringLiteral("/messenger"));
    options.messengerWebSocketUri = QUrl();
    options.websiteBaseUri = sandbox_.url(QStringLiteral("/site"));
    options.vault = std::make_shared<test::MemoryCredentialVault>();
    options.clock = &clock_;
    account_ = std::make_unique<Account>(true, platform_, options);
    runTask(account_->initializeLocalEnvironment());
#endif
  }

  void cleanupTestCase() { account_.reset(); }

#ifdef TESSORA_TEST_WEB_ENGINE
  void editorSignsInSavesAndEnds() {
    runTask(account_->signIn(QStringLiteral("player"), QString::fromLatin1(test::kSeedPassword)));
    QVERIFY(account_->session());
    auto page = openCharacterPage();
    QTRY_COMPARE_WITH_TIMEOUT(page->view(), ui::CharacterPage::View::loaded, 60000);
    // The website took the token from the address.
    QCOMPARE(textOf(*page, "login"), QStringLiteral("player"));
    QCOMPARE(textOf(*page, "earlier-session"), QString());
    auto* view = page->findChild<QWebEngineView*>();
    QVERIFY(view);
    QVERIFY(view->page()->profile()->isOffTheRecord());
    // The page was told the view's size.
    const QString size = QStringLiteral("%1px x %2px").arg(view->width()).arg(view->height());
    QTRY_COMPARE_WITH_TIMEOUT(textOf(*page, "size"), size, 20000);

    // A new colour, saved on the website, is what the editor shows after a reload.
    evaluate(*page, QStringLiteral("document.querySelector('input[value=teal]').click();"
                                   "document.getElementById('save').click();"));
    QTRY_COMPARE_WITH_TIMEOUT(textOf(*page, "status"), QStringLiteral("Saved"), 20000);
    page->reload();
    QTRY_COMPARE_WITH_TIMEOUT(page->view(), ui::CharacterPage::View::loaded, 60000);
    QTRY_COMPARE_WITH_TIMEOUT(textOf(*page, "colour"), QStringLiteral("teal"), 20000);
    // Within one sign-in the website's session goes along.
    QCOMPARE(textOf(*page, "earlier-session"), QStringLiteral("player"));

    // A link to another site opens in the browser; the editor stays.
    evaluate(*page, QStringLiteral("document.getElementById('outside').click();"));
    QTRY_COMPARE_WITH_TIMEOUT(opened_.size(), 1, 20000);
    QCOMPARE(opened_.first(), QUrl(QStringLiteral("https://example.org/characters")));
    QCOMPARE(page->view(), ui::CharacterPage::View::loaded);
    QVERIFY(sandbox_.url(QStringLiteral("/site")).isParentOf(view->url()));

    // The page's "done" ends the step.
    evaluate(*page, QStringLiteral("document.getElementById('done').click();"));
    QTRY_COMPARE_WITH_TIMEOUT(done_, 1, 20000);
  }

  void nextSignInBringsNoWebsiteSessionAlong() {
    // Sign-out takes the main screen, and the page with its web view, away.
    runTask(account_->signOut());
    runTask(account_->signIn(QStringLiteral("creator"), QString::fromLatin1(test::kSeedPassword)));
    QVERIFY(account_->session());
    auto page = openCharacterPage();
    QTRY_COMPARE_WITH_TIMEOUT(page->view(), ui::CharacterPage::View::loaded, 60000);
    QCOMPARE(textOf(*page, "login"), QStringLiteral("creator"));
    QCOMPARE(textOf(*page, "earlier-session"), QString());
    QCOMPARE(textOf(*page, "colour"), QStringLiteral("orange"));
  }
#endif
};

QTEST_MAIN(CharacterWithSandboxTest)
#include "test_character_with_sandbox.moc"
