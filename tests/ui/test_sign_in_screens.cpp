// The signed-out screens on a real session: field checks and their messages, the service's messages,
// busy states, the saved credentials in the sign-in form, and the welcome screen's texts and
// language picker.

#include "l10n/app_strings.h"
#include "l10n/language_codes.h"
#include "support/session_harness.h"
#include "support/task_runner.h"
#include "ui/screens/sign_in_screens.h"
#include "ui/screens/welcome_screen.h"
#include "ui/theme/launcher_theme.h"
#include "ui/widgets/auth_widgets.h"
#include "ui_test_helpers.h"

#include <QComboBox>
#include <QFile>
#include <QtTest/QTest>

using tessora::AppStrings;
using tessora::test::byKey;
using tessora::test::fieldError;
using tessora::test::press;
using tessora::test::runTask;
using tessora::test::ServerReply;
using tessora::test::SessionHarness;
using tessora::test::typeInto;
using tessora::ui::AuthGradientButton;
using tessora::ui::AuthMessageBanner;
using tessora::ui::LoginScreen;
using tessora::ui::RegisterScreen;
using tessora::ui::WelcomeScreen;

namespace {

// English strings used to build the expected texts. init() switches each session to "en" before
// any screen is built, so a screen's own text matches these.
const AppStrings kEnglish(u"en");

// Returns the banner's text only while the banner is found and not hidden. A missing or hidden
// banner gives an empty string, so tests check "no message" with isEmpty().
QString bannerText(const QWidget* screen, const QString& key) {
  auto* banner = byKey<AuthMessageBanner>(screen, key);
  return banner && !banner->isHidden() ? banner->text() : QString();
}

}  // namespace

// Every test slot gets a new SessionHarness from init(), and cleanup() destroys it. Server
// replies, saved sessions and vault entries set by one test therefore never reach the next one.
class SignInScreensTest : public QObject {
  Q_OBJECT

 private:
  // Owned per test; account() dereferences it without a check, so it is only usable between init()
  // and cleanup().
  std::unique_ptr<SessionHarness> h_;
  tessora::Account& account() { return *h_->account; }

 private slots:
  // Runs once before all test slots, so every screen built here has animations off from its first
  // frame.
  void initTestCase() { tessora::ui::LauncherTheme::setAnimationsEnabled(false); }
  void init() {
    h_ = std::make_unique<SessionHarness>();
    // runTask waits until the language update finishes, so screens created in the slot start in
    // English.
    runTask(h_->settings().updateLanguage("en"));
  }
  // Destroys the harness after each slot; the screens are locals of the slot and are already gone.
  void cleanup() { h_.reset(); }

  // --- Sign-in form ----------------------------------------------------------------------------

  void signInChecks_data() {
    // Each row gives the two inputs and the error expected under each field; an empty expected
    // error means that field passes.
    QTest::addColumn<QString>("login");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("loginError");
    QTest::addColumn<QString>("passwordError");
    // The rows pin the sign-in rules: login is trimmed, so "   " is required but " neo " passes;
    // password length 3 ("abc") fails against the minimum of 4 and "abcd" passes.
    const QString required = kEnglish.validationLoginRequired();
    const QString shortPassword = kEnglish.validationPasswordShort(4);
    QTest::newRow("empty login") << "" << "secret1" << required << "";
    QTest::newRow("blank login") << "   " << "secret1" << required << "";
    QTest::newRow("three-character password") << "neo" << "abc" << "" << shortPassword;
    QTest::newRow("both wrong") << "" << "" << required << shortPassword;
    QTest::newRow("four characters pass") << "neo" << "abcd" << "" << "";
    QTest::newRow("padded login passes") << " neo " << "abcd" << "" << "";
  }

  // Types both fields, submits with the button and compares the two error labels. Rows with any
  // error must send nothing; clean rows must sign in and send the password as typed.
  void signInChecks() {
    QFETCH(QString, login);
    QFETCH(QString, password);
    QFETCH(QString, loginError);
    QFETCH(QString, passwordError);
    LoginScreen screen(account());
    typeInto(&screen, "login_email_field", login);
    typeInto(&screen, "login_password_field", password);
    press(&screen, "login_submit_button");

    QCOMPARE(fieldError(&screen, "login_email_field"), loginError);
    QCOMPARE(fieldError(&screen, "login_password_field"), passwordError);
    // processEvents gives a queued request a chance to reach the local server, so a count of 0
    // means nothing was sent rather than not yet sent.
    if (!loginError.isEmpty() || !passwordError.isEmpty()) {
      QCoreApplication::processEvents();
      QCOMPARE(h_->server.requestCount("/auth/login/launcherPC"), 0);
      return;
    }
    // Polls until the sign-in completes and the account has a user.
    QTRY_VERIFY(h_->account->user());
    const auto request = h_->server.requests("/auth/login/launcherPC").value(0);
    // Builds the fragment as it appears in the request JSON, e.g. "abcd" gives "password":"abcd".
    // This matches only passwords with no characters JSON would escape, which holds for every row
    // here.
    const QByteArray sentPassword = "\"password\":\"" + password.toUtf8() + "\"";
    QVERIFY(request.body.contains(sentPassword));
  }

  // Return in the password field has to start the same sign-in as the button.
  void doneKeyInThePasswordFieldSubmits() {
    LoginScreen screen(account());
    typeInto(&screen, "login_email_field", "neo");
    typeInto(&screen, "login_password_field", "secret1");
    QTest::keyClick(byKey<QLineEdit>(&screen, "login_password_field"), Qt::Key_Return);
    QTRY_VERIFY(h_->account->user());
  }

  // The error is shown once in English. Switching to "uk" must re-translate the visible error and
  // the placeholder without a new submit.
  void fieldErrorsFollowTheLanguage() {
    LoginScreen screen(account());
    press(&screen, "login_submit_button");
    QCOMPARE(fieldError(&screen, "login_email_field"), kEnglish.validationLoginRequired());
    runTask(h_->settings().updateLanguage("uk"));
    QCOMPARE(fieldError(&screen, "login_email_field"), AppStrings(u"uk").validationLoginRequired());
    QCOMPARE(byKey<QLineEdit>(&screen, "login_email_field")->placeholderText(), AppStrings(u"uk").loginOrEmail());
  }

  // kForever keeps the reply's head from ever arriving, so the session stays busy for the rest of
  // the test.
  void busySignInDisablesTheButtonAndTheLink() {
    h_->server.reply("POST", "/auth/login/launcherPC", [] {
      ServerReply never = ServerReply::json("{}");
      never.headDelay = ServerReply::kForever;
      return never;
    }());
    int registrations = 0;
    // The second argument is the register-link callback; the counter shows whether the link acted.
    LoginScreen screen(account(), [&] { ++registrations; });
    auto* button = byKey<AuthGradientButton>(&screen, "login_submit_button");
    QCOMPARE(button->text(), QString("LOG IN"));
    typeInto(&screen, "login_email_field", "neo");
    typeInto(&screen, "login_password_field", "secret1");
    press(&screen, "login_submit_button");

    // Right after the press the session is already busy, without waiting for any reply.
    QVERIFY(h_->account->isBusy());
    QVERIFY(button->isBusy() && !button->isEnabled());
    QVERIFY(button->text().isEmpty());  // the indicator instead of the label
    // press() clicks through QPushButton, and a disabled button ignores the click, so the counter
    // staying 0 proves the link is disabled in effect.
    QVERIFY(!byKey<QPushButton>(&screen, "login_register_link")->isEnabled());
    press(&screen, "login_register_link");
    QCOMPARE(registrations, 0);
    // Neither the button nor the done key sends a second request.
    press(&screen, "login_submit_button");
    // Return in the password field is the other route to a submit and must also be ignored while
    // busy.
    QTest::keyClick(byKey<QLineEdit>(&screen, "login_password_field"), Qt::Key_Return);
    // Waits for the one request to land, then lets any second queued request arrive before
    // checking the count is still 1.
    QTRY_COMPARE(h_->server.requestCount("/auth/login/launcherPC"), 1);
    QCoreApplication::processEvents();
    QCOMPARE(h_->server.requestCount("/auth/login/launcherPC"), 1);
  }

  // The service's "Invalid password" is shown as the app's own sentence, not the raw message.
  void wrongPasswordShowsTheMessage() {
    h_->server.reply("POST", "/auth/login/launcherPC",
                     ServerReply::json(R"({"type":"error_message","message":"Invalid password"})"));
    LoginScreen screen(account());
    // No banner text before any submit.
    QVERIFY(bannerText(&screen, "login_error_banner").isEmpty());
    typeInto(&screen, "login_email_field", "neo");
    typeInto(&screen, "login_password_field", "wrong-secret");
    press(&screen, "login_submit_button");
    QTRY_COMPARE(bannerText(&screen, "login_error_banner"), QString("Incorrect password. Enter the password again."));
    // After a failed sign-in the button is enabled again, so the user can retry.
    QVERIFY(byKey<AuthGradientButton>(&screen, "login_submit_button")->isEnabled());
  }

  // The vault holds the password under the login, and the saved session names that login. Both
  // fields fill once the credentials are loaded in the background, hence the QTRY wait.
  void savedCredentialsFillTheFormOnce() {
    h_->vault->items.insert("neo", "secret1");
    h_->writeSavedSession(R"({"login":"neo"})");
    LoginScreen screen(account());
    auto* login = byKey<QLineEdit>(&screen, "login_email_field");
    QTRY_COMPARE(login->text(), QString("neo"));
    QCOMPARE(byKey<QLineEdit>(&screen, "login_password_field")->text(), QString("secret1"));
    // What the user types afterwards stays, whatever the session announces.
    login->setText("trinity");
    // A language change makes the session notify the screen again; the typed "trinity" must not be
    // overwritten by the saved login.
    runTask(h_->settings().updateLanguage("ru"));
    QCOMPARE(login->text(), QString("trinity"));
  }

  // The saved session has tokens but the vault has no password for "neo". The wait ensures the
  // credentials were loaded before the empty field is checked.
  void withoutAPasswordNothingIsFilledIn() {
    h_->writeSavedSession(R"({"login":"neo","userId":"42","accessToken":"tok+1"})");
    LoginScreen screen(account());
    QTRY_VERIFY(h_->account->savedCredentials());
    QCOMPARE(byKey<QLineEdit>(&screen, "login_email_field")->text(), QString());
  }

  // --- Registration form -----------------------------------------------------------------------

  void registrationChecks_data() {
    // Same shape as the sign-in rows, with a third field; empty expected error means pass.
    QTest::addColumn<QString>("login");
    QTest::addColumn<QString>("email");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("loginError");
    QTest::addColumn<QString>("emailError");
    QTest::addColumn<QString>("passwordError");
    const QString ok;
    // Rows pin the registration rules: trimmed login of 3 to 15 characters ("ab" short, 16 long,
    // 15 passes) with no space or tab inside; e-mail trimmed, one at sign and a dot in the domain;
    // password at least 6 characters with no leading or trailing space.
    QTest::newRow("short login") << "ab" << "neo@mail.io" << "secret1" << kEnglish.validationLoginShort() << ok << ok;
    QTest::newRow("short after trimming") << " ab " << "neo@mail.io" << "secret1" << kEnglish.validationLoginShort()
                                          << ok << ok;
    QTest::newRow("16 characters") << "abcdefghijklmnop" << "neo@mail.io" << "secret1"
                                   << kEnglish.validationLoginLong() << ok << ok;
    QTest::newRow("15 characters pass") << "abcdefghijklmno" << "neo@mail.io" << "secret1" << ok << ok << ok;
    QTest::newRow("space inside") << "neo one" << "neo@mail.io" << "secret1" << kEnglish.validationLoginSpaces() << ok
                                  << ok;
    QTest::newRow("tab inside") << "neo\tone" << "neo@mail.io" << "secret1" << kEnglish.validationLoginSpaces() << ok
                                << ok;
    QTest::newRow("no dot in the domain") << "neo" << "neo@mail" << "secret1" << ok << kEnglish.validationEmail() << ok;
    QTest::newRow("two at signs") << "neo" << "neo@@mail.io" << "secret1" << ok << kEnglish.validationEmail() << ok;
    QTest::newRow("padded e-mail passes") << "neo" << "  neo@mail.io " << "secret1" << ok << ok << ok;
    QTest::newRow("five-character password") << "neo" << "neo@mail.io" << "12345" << ok << ok
                                              << kEnglish.validationPasswordShort(6);
    QTest::newRow("leading space") << "neo" << "neo@mail.io" << " secret" << ok << ok
                                   << kEnglish.validationPasswordSpaces();
    QTest::newRow("trailing space") << "neo" << "neo@mail.io" << "secret " << ok << ok
                                    << kEnglish.validationPasswordSpaces();
    // An empty login reports "short", not a separate "required" message as on the sign-in form.
    QTest::newRow("all wrong") << "" << "" << "" << kEnglish.validationLoginShort() << kEnglish.validationEmail()
                               << kEnglish.validationPasswordShort(6);
  }

  // Constructor callbacks: the second is for the login link, the third runs after a successful
  // registration and is counted here.
  void registrationChecks() {
    QFETCH(QString, login);
    QFETCH(QString, email);
    QFETCH(QString, password);
    QFETCH(QString, loginError);
    QFETCH(QString, emailError);
    QFETCH(QString, passwordError);
    int registered = 0;
    RegisterScreen screen(account(), [] {}, [&] { ++registered; });
    typeInto(&screen, "register_username_field", login);
    typeInto(&screen, "register_email_field", email);
    typeInto(&screen, "register_password_field", password);
    press(&screen, "register_submit_button");

    QCOMPARE(fieldError(&screen, "register_username_field"), loginError);
    QCOMPARE(fieldError(&screen, "register_email_field"), emailError);
    QCOMPARE(fieldError(&screen, "register_password_field"), passwordError);
    // Any error must keep the request from being sent, with the same processEvents settling as the
    // sign-in test.
    if (!loginError.isEmpty() || !emailError.isEmpty() || !passwordError.isEmpty()) {
      QCoreApplication::processEvents();
      QCOMPARE(h_->server.requestCount("/auth/register/launcherPC"), 0);
      return;
    }
    QTRY_COMPARE(registered, 1);
    QVERIFY(h_->account->user());
    const auto body = h_->server.requests("/auth/register/launcherPC").value(0).body;
    const QByteArray sentEmail = R"("email":"neo@mail.io")";
    QVERIFY2(body.contains(sentEmail), body.constData());
  }

  // A reply of type "error" must keep the user on the form. No callback fires, no user is set, and
  // the typed login remains.
  void refusedRegistrationStaysOnTheForm() {
    h_->server.reply("POST", "/auth/register/launcherPC", ServerReply::json(R"({"type":"error","error":"0"})"));
    int registered = 0;
    RegisterScreen screen(account(), [] {}, [&] { ++registered; });
    typeInto(&screen, "register_username_field", "neo");
    typeInto(&screen, "register_email_field", "neo@mail.io");
    typeInto(&screen, "register_password_field", "secret1");
    press(&screen, "register_submit_button");
    // Waits until the refused request is fully handled before reading the banner.
    QTRY_VERIFY(!h_->account->isBusy());
    // The service's own text, as received.
    QCOMPARE(bannerText(&screen, "register_error_banner"),
             QString("Игрок с таким логином уже зарегистрирован, измените его."));
    QCOMPARE(registered, 0);
    QVERIFY(!h_->account->user());
    QCOMPARE(byKey<QLineEdit>(&screen, "register_username_field")->text(), QString("neo"));
  }

  // Same busy check as sign-in: the reply never comes, so the button and the login link stay
  // disabled.
  void busyRegistrationDisablesTheButtonAndTheLink() {
    h_->server.reply("POST", "/auth/register/launcherPC", [] {
      ServerReply never = ServerReply::json("{}");
      never.headDelay = ServerReply::kForever;
      return never;
    }());
    int logIns = 0;
    // Only the login-link callback is given here; its counter must stay 0 after the press on the
    // disabled link.
    RegisterScreen screen(account(), [&] { ++logIns; });
    typeInto(&screen, "register_username_field", "neo");
    typeInto(&screen, "register_email_field", "neo@mail.io");
    typeInto(&screen, "register_password_field", "secret1");
    press(&screen, "register_submit_button");
    auto* button = byKey<AuthGradientButton>(&screen, "register_submit_button");
    QVERIFY(button->isBusy() && !button->isEnabled());
    press(&screen, "register_login_link");
    QCOMPARE(logIns, 0);
  }

  // --- Welcome screen --------------------------------------------------------------------------

  void welcomeTexts_data() {
    // Raw saved-session JSON; an empty value means nothing is written.
    QTest::addColumn<QByteArray>("saved");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("subtitle");
    QTest::newRow("nothing saved") << QByteArray() << kEnglish.welcomeTitle() << kEnglish.welcomeSubtitle();
    QTest::newRow("saved login") << QByteArray(R"({"login":"neo"})") << kEnglish.welcomeReturningTitle()
                                 << "We found saved sign-in data for neo.";
    // A login of only spaces counts as no login, so first-visit texts show even though tokens
    // exist.
    QTest::newRow("session without a login") << QByteArray(R"({"login":"  ","userId":"42","accessToken":"tok+1"})") << kEnglish.welcomeTitle()
                                       << kEnglish.welcomeSubtitle();
  }

  void welcomeTexts() {
    QFETCH(QByteArray, saved);
    QFETCH(QString, title);
    QFETCH(QString, subtitle);
    // The vault entry is added in every row. The credentials are restored to completion before the
    // screen is built, so it reads the restored state when constructed.
    if (!saved.isEmpty()) h_->writeSavedSession(saved);
    h_->vault->items.insert("neo", "secret1");
    runTask(h_->account->restoreSavedCredentials(false));
    // Empty callbacks; only texts are checked.
    WelcomeScreen screen(account(), {}, {});
    QCOMPARE(byKey<QLabel>(&screen, "welcome_title")->text(), title);
    QCOMPARE(byKey<QLabel>(&screen, "welcome_subtitle")->text(), subtitle);
    QVERIFY(byKey<QWidget>(&screen, "welcome_onboarding_screen"));
    // No error banner is visible in any of these saved states.
    QVERIFY(bannerText(&screen, "welcome_error_banner").isEmpty());
  }

  // The screen is shown so isVisible() reflects real visibility, which needs a visible window.
  void welcomeViewsAndActions() {
    int logIns = 0;
    int registrations = 0;
    WelcomeScreen screen(account(), [&] { ++logIns; }, [&] { ++registrations; });
    screen.show();
    // Starts in the choice view. The first-time button switches to the story view, whose create
    // button calls the register callback; back returns to choice, and the existing-account button
    // calls the login callback.
    QCOMPARE(screen.view(), WelcomeScreen::View::choice);
    QVERIFY(byKey<QWidget>(&screen, "welcome_choice")->isVisible());
    press(&screen, "welcome_first_time_button");
    QCOMPARE(screen.view(), WelcomeScreen::View::firstTime);
    QVERIFY(byKey<QWidget>(&screen, "first_time_story")->isVisible());
    QCOMPARE(byKey<QLabel>(&screen, "first_time_title")->text(), kEnglish.welcomeFirstTimeTitle());
    QCOMPARE(byKey<QLabel>(&screen, "first_time_body")->text(), kEnglish.welcomeFirstTimeBody());
    press(&screen, "welcome_create_account_button");
    QCOMPARE(registrations, 1);
    press(&screen, "welcome_back_choice_button");
    QCOMPARE(screen.view(), WelcomeScreen::View::choice);
    press(&screen, "welcome_existing_account_button");
    QCOMPARE(logIns, 1);

    // Never disabled, not even while the session is busy.
    h_->server.reply("POST", "/auth/login/launcherPC", [] {
      ServerReply never = ServerReply::json("{}");
      never.headDelay = ServerReply::kForever;
      return never;
    }());
    auto signIn = h_->account->signIn("neo", "secret1");
    QVERIFY(h_->account->isBusy());
    // All four navigation buttons are checked; VERIFY2 names the failing key.
    for (const char* key : {"welcome_first_time_button", "welcome_existing_account_button",
                            "welcome_create_account_button", "welcome_back_choice_button"}) {
      QVERIFY2(byKey<QPushButton>(&screen, key)->isEnabled(), key);
    }
  }

  // The picker must list display names in exactly supportedLanguageCodes() order, start on
  // English, and label itself with the detected-language text plus a colon.
  void languagePickerRelabelsTheScreen() {
    WelcomeScreen screen(account(), {}, {});
    auto* picker = byKey<QComboBox>(&screen, "welcome_language_dropdown");
    QStringList names;
    for (int i = 0; i < picker->count(); ++i) names << picker->itemText(i);
    QStringList expected;
    for (const QString& code : tessora::supportedLanguageCodes()) expected << tessora::languageDisplayName(code);
    QCOMPARE(names, expected);
    QCOMPARE(picker->currentText(), QString("English"));
    QCOMPARE(byKey<QLabel>(&screen, "welcome_language_label")->text(), kEnglish.welcomeDetectedLanguage() + ":");

    // findText gives -1 when the name is absent; the check stops the test before an invalid index
    // is used.
    const int russian = picker->findText("Русский");
    QVERIFY(russian >= 0);
    picker->setCurrentIndex(russian);
    // setCurrentIndex does not emit activated(), which Qt sends only for user choices, so the test
    // emits it to act as the user.
    emit picker->activated(russian);
    // The setting changes in the background; polls until it reads "ru".
    QTRY_COMPARE(h_->settings().language(), QString("ru"));

    const AppStrings ru(u"ru");
    // Every text is relabelled, including first_time_body, which is not in the current choice
    // view.
    QCOMPARE(byKey<QLabel>(&screen, "welcome_language_label")->text(), ru.welcomeDetectedLanguage() + ":");
    QCOMPARE(byKey<QLabel>(&screen, "welcome_title")->text(), ru.welcomeTitle());
    QCOMPARE(byKey<QLabel>(&screen, "welcome_subtitle")->text(), ru.welcomeSubtitle());
    QCOMPARE(byKey<QPushButton>(&screen, "welcome_first_time_button")->text(), ru.welcomeTryFirstTime());
    QCOMPARE(byKey<QPushButton>(&screen, "welcome_existing_account_button")->text(), ru.welcomeAlreadyAccount());
    QCOMPARE(byKey<QPushButton>(&screen, "welcome_create_account_button")->text(), ru.welcomeCreateAccount());
    QCOMPARE(byKey<QLabel>(&screen, "first_time_body")->text(), ru.welcomeFirstTimeBody());
    QCOMPARE(picker->currentText(), QString("Русский"));
    // The choice is stored.
    QFile settings(h_->dataRoot() + "/settings.json");
    QVERIFY(settings.open(QIODevice::ReadOnly));
    const QByteArray stored = R"("ru")";
    QVERIFY(settings.readAll().contains(stored));
  }
};

// Generates main() that runs every private slot; the .moc include is needed because the Q_OBJECT
// class is defined in this .cpp.
QTEST_MAIN(SignInScreensTest)
#include "test_sign_in_screens.moc"
