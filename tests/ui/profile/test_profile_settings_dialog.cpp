// The profile settings window: fields start from the loaded settings, the checks before saving
// (login, name, description, date of birth), the date lists (days of the month, leap years, no
// future years), the password and e-mail checks, and what Save sends (settings, then privacy).
#include "support/session_harness.h"
#include "support/task_runner.h"
#include "ui/profile/profile_settings_dialog.h"
#include "ui/ui_test_helpers.h"

#include <QComboBox>
#include <QPlainTextEdit>
#include <QtTest/QtTest>

using namespace tessora;
using namespace tessora::ui;
using tessora::test::runTask;
using tessora::test::ServerReply;
using tessora::test::SessionHarness;

class ProfileSettingsDialogTest : public QObject {
  Q_OBJECT

  std::unique_ptr<SessionHarness> h_;
  std::unique_ptr<ProfileSettingsDialog> dialog_;
  QList<ProfileImageTarget> pictures_;
  // Passed to the dialog as its idea of today, so the year list checked in dateLists does not
  // depend on the machine's clock.
  const QDate today_ = QDate(2026, 12, 15);

 private slots:
  // Each slot gets a new harness and dialog, so server replies queued by one test never reach the
  // next.
  void init() {
    h_ = std::make_unique<SessionHarness>();
    // Both replies are registered before sign-in and before the dialog exists, so they are in
    // place whenever the dialog's starting values are read.
    h_->server.reply("GET", "/users/settings/info",
                     ServerReply::json(R"({"login":"neo","realName":"Neo","status":"Hi","gender":2,"birthDay":29,"birthMonth":2,"birthYear":2004})"));
    h_->server.reply("GET", "/users/settings/privacy", ServerReply::json(R"({"type":"success","messages":"friends"})"));
    // The environment is prepared before signing in, and both tasks finish before the dialog is
    // built.
    runTask(h_->account->initializeLocalEnvironment());
    runTask(h_->account->signIn(QStringLiteral("neo"), QStringLiteral("secret1")));
    // Emptied here because the callback below appends to it for the whole life of the dialog.
    pictures_.clear();
    // The picture callback only records the target, so tests can see which picture button was
    // pressed without any picker opening.
    dialog_ = std::make_unique<ProfileSettingsDialog>(*h_->account, h_->session(),
                                                      [this](ProfileImageTarget t) { pictures_.append(t); }, today_);
  }
  void cleanup() {
    // The dialog is dropped before the harness whose account and session it was built from.
    dialog_.reset();
    h_.reset();
  }

  void startsFromTheLoadedSettings() {
    QCOMPARE(test::byKey<QLineEdit>(dialog_.get(), "profile_login_field")->text(), QStringLiteral("neo"));
    QCOMPARE(test::byKey<QPlainTextEdit>(dialog_.get(), "profile_status_field")->toPlainText(), QStringLiteral("Hi"));
    // Day 29 of month 2 survives loading only because 2004 is a leap year and February's day list
    // therefore holds 29 days.
    QCOMPARE(dialog_->day(), 29);
    QCOMPARE(dialog_->month(), 2);
    QCOMPARE(dialog_->year(), 2004);
    QCOMPARE(dialog_->privacy().messages, QStringLiteral("friends"));
    // The settings reply above carries no e-mail, so this value comes from elsewhere in the
    // signed-in session.
    QCOMPARE(test::byKey<QLineEdit>(dialog_.get(), "profile_email_field")->text(), QStringLiteral("neo@mail.io"));
    // One press gives exactly one callback, with the header target.
    test::press(dialog_.get(), "profile_change_header");
    QCOMPARE(pictures_, QList<ProfileImageTarget>({ProfileImageTarget::header}));
  }

  void dateLists() {
    // Year 0 leaves the year unchosen; January still offers all 31 days, so day 31 is kept.
    dialog_->setDate(31, 1, 0);
    QCOMPARE(dialog_->dayCount(), 31);
    QCOMPARE(dialog_->day(), 31);
    auto* month = test::byKey<QComboBox>(dialog_.get(), "profile_month");
    auto* year = test::byKey<QComboBox>(dialog_.get(), "profile_year");
    // The year is chosen before the month, so moving to February in 2024 clamps day 31 down to 29.
    year->setCurrentIndex(year->findData(2024));
    month->setCurrentIndex(month->findData(2));
    QCOMPARE(dialog_->day(), 29);  // leap year
    // Changing only the year to 2023 shortens February and clamps the day again, from 29 to 28.
    year->setCurrentIndex(year->findData(2023));
    QCOMPARE(dialog_->day(), 28);
    dialog_->setDate(31, 3, 2023);
    // March 31 followed by a switch to April clamps to April's last day, 30.
    month->setCurrentIndex(month->findData(4));
    QCOMPARE(dialog_->day(), 30);
    // No year later than today_'s year is offered.
    QCOMPARE(year->findData(today_.year() + 1), -1);
    QCOMPARE(year->count(), 101);  // "Year" and 100 years
  }

  // The field column names where the error should appear. It is empty when the save should go
  // through, and then the error column is unused.
  void checksBeforeSaving_data() {
    QTest::addColumn<QString>("login");
    QTest::addColumn<int>("day");
    QTest::addColumn<int>("month");
    QTest::addColumn<int>("year");
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("error");
    QTest::newRow("short login") << "ab" << 0 << 0 << 0 << "login" << "Login must contain 3-15 characters.";
    QTest::newRow("hyphen") << "ne-o" << 0 << 0 << 0 << "login" << "Login can contain only latin letters, digits, and underscores.";
    // A day and a month without a year is refused on the birth field rather than saved as a
    // partial date.
    QTest::newRow("day and month only") << "neo" << 5 << 3 << 0 << "birth" << "Fill day, month, and year or leave the date empty.";
    QTest::newRow("fine") << "neo_2" << 5 << 3 << 2000 << "" << "";
  }
  void checksBeforeSaving() {
    QFETCH(QString, login);
    QFETCH(int, day);
    QFETCH(int, month);
    QFETCH(int, year);
    QFETCH(QString, field);
    QFETCH(QString, error);
    // Both endpoints answer success, so only the dialog's own checks can stop a save.
    h_->server.reply("POST", "/users/settings/info/change", ServerReply::json(R"({"type":"success"})"));
    h_->server.reply("POST", "/users/settings/privacy/change", ServerReply::json(R"({"type":"success"})"));
    test::typeInto(dialog_.get(), "profile_login_field", login);
    dialog_->setDate(day, month, year);
    dialog_->save();
    // A refused row: the error is already set when save returns. qWait(0) lets any queued request
    // go out before the test checks that none did.
    if (!field.isEmpty()) {
      QCOMPARE(dialog_->fieldError(field), error);
      QTest::qWait(0);
      QCOMPARE(h_->server.requestCount("/users/settings/info/change"), 0);
      return;
    }
    // Settings are sent before privacy, so once the privacy request has arrived the settings
    // request is there to inspect.
    QTRY_COMPARE_WITH_TIMEOUT(h_->server.requestCount("/users/settings/privacy/change"), 1, 10000);
    QVERIFY(h_->server.requests("/users/settings/info/change").at(0).body.contains("\"login\":\"neo_2\""));
    QVERIFY(h_->server.requests("/users/settings/info/change").at(0).body.contains("\"birthYear\":2000"));
  }

  void refusedSettingsKeepPrivacyUnsent() {
    h_->server.reply("POST", "/users/settings/info/change", ServerReply::json(R"({"type":"error","error":1})"));
    dialog_->save();
    // The refusal reaches the harness's error text asynchronously, hence the timed wait.
    QTRY_VERIFY_WITH_TIMEOUT(h_->errorText().has_value(), 10000);
    QCOMPARE(*h_->errorText(), QStringLiteral("Login is already used."));
    // One event-loop turn gives the privacy request a chance to go out; it must not.
    QTest::qWait(0);
    QCOMPARE(h_->server.requestCount("/users/settings/privacy/change"), 0);
  }

  void passwordChecks() {
    test::press(dialog_.get(), "profile_change_password");
    // With nothing typed, pressing change puts a prompt on the oldPassword field.
    QCOMPARE(dialog_->fieldError("oldPassword"), QStringLiteral("Old password"));
    test::typeInto(dialog_.get(), "profile_old_password_field", "secret1");
    test::typeInto(dialog_.get(), "profile_new_password_field", "12345");
    test::press(dialog_.get(), "profile_change_password");
    // A five-character new password is refused, and the error is shown on the oldPassword field;
    // no request goes out.
    QCOMPARE(dialog_->fieldError("oldPassword"), QStringLiteral("Password must contain at least 6 characters."));
    QCOMPARE(h_->server.requestCount("/auth/changePassword"), 0);
    test::typeInto(dialog_.get(), "profile_new_password_field", "123456");
    test::press(dialog_.get(), "profile_change_password");
    QTRY_COMPARE_WITH_TIMEOUT(h_->server.requestCount("/auth/changePassword"), 1, 10000);
    // After the request succeeds the new-password field is emptied.
    QTRY_VERIFY_WITH_TIMEOUT(test::byKey<QLineEdit>(dialog_.get(), "profile_new_password_field")->text().isEmpty(), 10000);
  }

  void emailWithoutADotAfterTheAtIsRefused() {
    test::typeInto(dialog_.get(), "profile_email_field", "neo@mail");
    dialog_->sendEmail();
    // "neo@mail" has no dot after the @, so it is refused before any request.
    QCOMPARE(dialog_->fieldError("email"), QStringLiteral("Enter a valid email."));
    QCOMPARE(h_->server.requestCount("/auth/email/bind/send"), 0);
    test::typeInto(dialog_.get(), "profile_email_field", " Neo@Mail.io ");
    dialog_->sendEmail();
    QTRY_COMPARE_WITH_TIMEOUT(h_->server.requestCount("/auth/email/bind/send"), 1, 10000);
    // The spaces and capitals typed above are gone from the body, so the address is trimmed and
    // lowercased before sending.
    QVERIFY(h_->server.requests("/auth/email/bind/send").at(0).body.contains("neo@mail.io"));
  }

  void monthNamesFollowTheLanguage() {
    QCOMPARE(monthNames(QStringLiteral("en")).first(), QStringLiteral("January"));
    QCOMPARE(monthNames(QStringLiteral("uk")).first(), QStringLiteral("Січень"));
    QCOMPARE(monthNames(QStringLiteral("es")).first(), QStringLiteral("enero"));
    // An unknown language code falls back to the English names, here the twelfth month.
    QCOMPARE(monthNames(QStringLiteral("xx")).at(11), QStringLiteral("December"));
  }
};

QTEST_MAIN(ProfileSettingsDialogTest)
#include "test_profile_settings_dialog.moc"
