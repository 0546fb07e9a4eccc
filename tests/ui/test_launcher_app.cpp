// The application root: which top screen shows for which session state, how the screens' links
// move between the signed-out screens, and what incoming links leave for the session.

#include "support/session_harness.h"
#include "ui/app/tessora_launcher_app.h"
#include "ui/theme/launcher_theme.h"
#include "ui/widgets/auth_widgets.h"
#include "ui/widgets/launcher_window_frame.h"
#include "ui_test_helpers.h"

#include "state/messenger_controller.h"
#include "state/user_session.h"

#include <QSignalSpy>
#include <QtTest/QTest>

using tessora::AuthEntryMode;
using tessora::TessoraLauncherApp;
using tessora::TessoraLauncherAppValues;
using tessora::TopScreen;
using tessora::test::fieldError;
using tessora::test::press;
using tessora::test::ServerReply;
using tessora::test::SessionHarness;
using tessora::test::typeInto;

namespace {

const QByteArray kSavedSession =
    R"({"schemaVersion":1,"login":"neo","userId":"42","accessToken":"tok+1","displayName":"Neo","email":"neo@mail.io"})";

// Screens as numbers, so that failures print them.
using Screens = QList<int>;
int n(TopScreen screen) { return int(screen); }

Screens screensOf(const QSignalSpy& spy) {
  Screens screens;
  for (const QList<QVariant>& arguments : spy) screens << int(arguments.at(0).value<TopScreen>());
  return screens;
}

}  // namespace

class LauncherAppTest : public QObject {
  Q_OBJECT

 private:
  std::unique_ptr<SessionHarness> h_;

  std::unique_ptr<TessoraLauncherApp> makeApp(bool messengerWindow = false,
                                              std::optional<QString> friendToken = std::nullopt, qint64 dialogId = 0) {
    TessoraLauncherAppValues values;
    values.platform = &h_->platform;
    values.messengerWindow = messengerWindow;
    values.initialDialogId = dialogId;
    values.initialFriendInviteToken = std::move(friendToken);
    values.sessionOptions = h_->options();
    auto app = std::make_unique<TessoraLauncherApp>(std::move(values));
    app->resize(1024, 640);
    app->show();
    return app;
  }

  static QString screenKey(const TessoraLauncherApp& app) {
    return app.topScreenWidget() ? app.topScreenWidget()->objectName() : QString();
  }

 private slots:
  void initTestCase() {
    qRegisterMetaType<TopScreen>();
    // The cross-fade is covered on its own; elsewhere screens change at once.
    tessora::ui::LauncherTheme::setAnimationsEnabled(false);
  }
  void init() {
    h_ = std::make_unique<SessionHarness>();
    h_->account.reset();  // the root makes its own
  }
  void cleanup() { h_.reset(); }

  void startUp_data() {
    QTest::addColumn<QByteArray>("saved");
    QTest::addColumn<int>("tokenStatus");
    QTest::addColumn<QByteArray>("tokenAnswer");
    QTest::addColumn<Screens>("screens");
    QTest::addColumn<QString>("screenKey");
    // Without a saved session nothing is checked: the welcome screen is the first screen.
    QTest::newRow("nothing saved") << QByteArray() << 200 << QByteArray(R"({"type":"success"})")
                                   << Screens{n(TopScreen::welcome)} << "welcome_screen";
    QTest::newRow("saved session accepted") << kSavedSession << 200 << QByteArray(R"({"type":"success"})")
                                            << Screens{n(TopScreen::checking), n(TopScreen::home)} << "home_shell";
    QTest::newRow("saved session refused") << kSavedSession << 200 << QByteArray(R"({"type":"error"})")
                                           << Screens{n(TopScreen::checking), n(TopScreen::welcome)}
                                           << "welcome_screen";
    QTest::newRow("auth service unreachable") << kSavedSession << 503 << QByteArray("{}")
                                              << Screens{n(TopScreen::checking), n(TopScreen::connection)}
                                              << "auth_connection_error_screen";
  }

  void startUp() {
    QFETCH(QByteArray, saved);
    QFETCH(int, tokenStatus);
    QFETCH(QByteArray, tokenAnswer);
    QFETCH(Screens, screens);
    QFETCH(QString, screenKey);
    if (!saved.isEmpty()) h_->writeSavedSession(saved);
    h_->server.reply("GET", "/auth/loginToken", ServerReply::json(tokenAnswer, tokenStatus));

    auto app = makeApp();
    // With a saved session, the automatic sign-in raised the checking flag before the first screen
    // was chosen.
    const Screens first{n(app->topScreen())};
    QCOMPARE(first, screens.mid(0, 1));
    // Only the screen the start-up steps ended in was built (each screen costs time before the
    // window's first frame).
    QCOMPARE(app->topScreenWidget()->parentWidget()->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly).size(), 1);
    QSignalSpy changes(app.get(), &TessoraLauncherApp::topScreenChanged);
    QTRY_COMPARE(n(app->topScreen()), screens.last());
    QCOMPARE(LauncherAppTest::screenKey(*app), screenKey);
    QCOMPARE(first + screensOf(changes), screens);
    QCOMPARE(app->frame()->isDark(), screens.last() != n(TopScreen::home));
  }

  void expiredSessionIsExplainedOnTheWelcomeScreen() {
    h_->writeSavedSession(kSavedSession);
    h_->server.reply("GET", "/auth/loginToken", ServerReply::json(R"({"type":"error"})"));
    auto app = makeApp();
    QTRY_COMPARE(app->topScreen(), TopScreen::welcome);
    auto* banner = tessora::test::byKey<tessora::ui::AuthMessageBanner>(app.get(), "welcome_error_banner");
    QVERIFY(banner && !banner->isHidden());
    QCOMPARE(banner->text(), QString("Session expired. Sign in again."));
  }

  void tryAgainAfterAConnectionFailure() {
    h_->writeSavedSession(kSavedSession);
    h_->server.enqueue("GET", "/auth/loginToken", ServerReply::withStatus(503));
    auto app = makeApp();
    QTRY_COMPARE(app->topScreen(), TopScreen::connection);

    press(app->topScreenWidget(), "auth_connection_retry_button");
    QCOMPARE(app->topScreen(), TopScreen::checking);
    QTRY_COMPARE(app->topScreen(), TopScreen::home);
    QCOMPARE(h_->server.requestCount("/auth/loginToken"), 2);
  }

  void signedOutScreensFollowTheLinksAndSurviveSignOut() {
    auto app = makeApp();
    QTRY_COMPARE(app->topScreen(), TopScreen::welcome);

    press(app->topScreenWidget(), "welcome_existing_account_button");
    QCOMPARE(app->topScreen(), TopScreen::login);
    QCOMPARE(app->entryMode(), AuthEntryMode::login);
    QCOMPARE(screenKey(*app), QString("login_screen"));
    press(app->topScreenWidget(), "login_register_link");
    QCOMPARE(app->topScreen(), TopScreen::register_);
    QCOMPARE(screenKey(*app), QString("register_screen"));
    press(app->topScreenWidget(), "register_login_link");
    QCOMPARE(app->topScreen(), TopScreen::login);

    // Sign in from the form, then sign out: the sign-in screen comes back, not the welcome screen.
    typeInto(app->topScreenWidget(), "login_email_field", "neo");
    typeInto(app->topScreenWidget(), "login_password_field", "secret1");
    press(app->topScreenWidget(), "login_submit_button");
    QTRY_COMPARE(app->topScreen(), TopScreen::home);
    QVERIFY(!app->frame()->isDark());
    QCOMPARE(tessora::test::byKey<QLabel>(app->topScreenWidget(), "home_user_login")->text(), QString("@neo"));

    press(app->topScreenWidget(), "home_sign_out_button");
    QTRY_COMPARE(app->topScreen(), TopScreen::login);
    QCOMPARE(app->entryMode(), AuthEntryMode::login);
    QVERIFY(app->frame()->isDark());
    // The sign-in form refills the saved login and password.
    QTRY_COMPARE(tessora::test::byKey<QLineEdit>(app->topScreenWidget(), "login_email_field")->text(), QString("neo"));
  }

  void registrationFromTheWelcomeFlow() {
    auto app = makeApp();
    QTRY_COMPARE(app->topScreen(), TopScreen::welcome);
    press(app->topScreenWidget(), "welcome_first_time_button");
    press(app->topScreenWidget(), "welcome_create_account_button");
    QCOMPARE(app->topScreen(), TopScreen::register_);

    typeInto(app->topScreenWidget(), "register_username_field", "trinity");
    typeInto(app->topScreenWidget(), "register_email_field", "Trinity@Mail.io");
    typeInto(app->topScreenWidget(), "register_password_field", "secret1");
    press(app->topScreenWidget(), "register_submit_button");
    QTRY_COMPARE(app->topScreen(), TopScreen::home);
    QVERIFY(app->justRegistered());
    QVERIFY(app->account().session()->showCharacterOnboarding());
  }

  void messengerWindowSignsInWithoutTheWelcomeScreen() {
    auto app = makeApp(true);
    QSignalSpy changes(app.get(), &TessoraLauncherApp::topScreenChanged);
    QTRY_COMPARE(app->topScreen(), TopScreen::login);
    QVERIFY(!screensOf(changes).contains(n(TopScreen::welcome)));

    // Its registration link opens the registration screen as a page over the sign-in screen.
    press(app->topScreenWidget(), "login_register_link");
    QCOMPARE(app->topScreen(), TopScreen::login);
    QCOMPARE(app->pages()->depth(), 2);
    QWidget* page = app->pages()->currentPage();
    QCOMPARE(page->objectName(), QString("register_screen"));

    // Its sign-in link closes the page again.
    press(page, "register_login_link");
    QCOMPARE(app->pages()->depth(), 1);

    press(app->topScreenWidget(), "login_register_link");
    page = app->pages()->currentPage();
    typeInto(page, "register_username_field", "trinity");
    typeInto(page, "register_email_field", "trinity@mail.io");
    typeInto(page, "register_password_field", "secret1");
    press(page, "register_submit_button");
    // A finished registration goes back to the first page, which shows the messenger alone.
    QTRY_COMPARE(app->pages()->depth(), 1);
    QCOMPARE(app->topScreen(), TopScreen::home);
    QCOMPARE(screenKey(*app), QString("messenger_window_screen"));
  }

  void messengerWindowOpensItsDialogOnce() {
    h_->server.reply("POST", "/messenger/messenger",
                     ServerReply::json(R"({"dialogs":[{"id":15,"title":"Cora","lastMessageTime":5000}],"messages":[]})"));
    h_->server.reply("POST", "/messenger/dialog/read", ServerReply::json(R"({"type":"success"})"));
    h_->writeSavedSession(R"({"login":"neo","userId":"42","accessToken":"tok+1"})");
    auto app = makeApp(true, std::nullopt, 15);
    QTRY_COMPARE(app->topScreen(), TopScreen::home);
    QCOMPARE(screenKey(*app), QString("messenger_window_screen"));
    QVERIFY(!app->topScreenWidget()->findChild<QWidget*>("home_sidebar"));
    auto* separate = app->topScreenWidget()->findChild<QWidget*>("messenger_separate_window_button");
    QVERIFY(!separate || separate->isHidden());  // the window itself needs no button to open it
    QTRY_COMPARE(app->account().session()->messenger().activeDialogId(), qint64(15));

    // A message in another dialog raises the bar inside this window.
    app->account().session()->messenger()._handleFrame(QStringLiteral(
        R"({"type":"message/notify","message":{"id":"m9","dialogId":16,"text":"hi there","fromLogin":"max"}})"));
    auto* bar = app->topScreenWidget()->findChild<QWidget*>("messenger_notification_bar");
    QVERIFY(bar);
    QTRY_VERIFY(bar->isVisible());
  }

  void crossFadeBetweenSignedOutScreens() {
    tessora::ui::LauncherTheme::setAnimationsEnabled(true);
    auto app = makeApp();
    QTRY_COMPARE(app->topScreen(), TopScreen::welcome);
    QPointer<QWidget> welcome = app->topScreenWidget();
    press(welcome, "welcome_existing_account_button");
    // The new screen is in place at once; the old one goes when the event is handled.
    QCOMPARE(screenKey(*app), QString("login_screen"));
    QTRY_VERIFY(!welcome);
    // The picture of the old screen fades out over the new one and then goes too.
    auto overlays = [&] {
      int count = 0;
      for (QLabel* label : app->topScreenWidget()->parentWidget()->findChildren<QLabel*>(Qt::FindDirectChildrenOnly)) {
        count += label->graphicsEffect() ? 1 : 0;
      }
      return count;
    };
    QTRY_COMPARE(overlays(), 0);
    QVERIFY(!app->topScreenWidget()->graphicsEffect());
    tessora::ui::LauncherTheme::setAnimationsEnabled(false);
  }

  void incomingLinks_data() {
    QTest::addColumn<QString>("link");
    QTest::addColumn<QString>("token");
    QTest::newRow("friend invitation") << "tessora://friends?invite=abc123" << "abc123";
    QTest::newRow("friend invitation, host in capitals") << "TESSORA://FRIENDS?invite=abc123" << "abc123";
    QTest::newRow("game invitation is not for this") << "tessora://game-invite?inviteId=7" << "";
    QTest::newRow("unrelated address") << "https://example.org/friends/add?invite=abc" << "";
  }

  void incomingLinks() {
    QFETCH(QString, link);
    QFETCH(QString, token);
    auto app = makeApp();
    // Nobody is signed in: the invitation is kept all the same.
    app->handleIncomingLink(QUrl(link));
    QCOMPARE(app->pendingFriendInviteToken().value_or(QString()), token);
  }

  void friendTokenFromTheCommandLineIsKept() {
    auto app = makeApp(false, QString("tok-9"));
    QCOMPARE(app->pendingFriendInviteToken(), std::optional<QString>("tok-9"));
  }
};

QTEST_MAIN(LauncherAppTest)
#include "test_launcher_app.moc"
