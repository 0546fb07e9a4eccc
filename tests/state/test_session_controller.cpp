/*
 * Exercises SessionController through a SessionHarness that supplies a scripted server, a keyring
 * vault, a recording platform and a data directory on disk. Every slot gets a fresh harness from
 * init and loses it in cleanup, so no server script, vault entry or file carries over between
 * slots. Each test starts the controller's asynchronous operations, waits on them with runTask,
 * and then checks the controller's state, the saved-session JSON, the vault and the requests the
 * server recorded. Data-driven slots pair a _data table with a body that QFETCHes each column in
 * order.
 */
#include "l10n/language_codes.h"
#include "state/session_controller.h"
#include "support/file_size_limit.h"
#include "support/session_harness.h"
#include "support/task_runner.h"
#include "tessora/build_config.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QtTest/QTest>

#include <nlohmann/json.hpp>

using tessora::AppStrings;
using tessora::LauncherSettings;
using tessora::SessionController;
using tessora::test::FileSizeLimit;
using tessora::test::runTask;
using tessora::test::ServerReply;
using tessora::test::SessionHarness;
using Json = nlohmann::ordered_json;

namespace {

// A saved-session record with schema version, identity, email and access token. The token tok+1 is
// what the token sign-in must send as its token query value.
const QByteArray kSavedSession =
    R"({"schemaVersion":1,"login":"neo","userId":"42","accessToken":"tok+1","displayName":"Neo","email":"neo@mail.io"})";

// Passes allow_exceptions as false, so malformed text returns a discarded value instead of
// throwing out of the test.
Json parse(const QByteArray& text) { return Json::parse(text.constBegin(), text.constEnd(), nullptr, false); }

// Expected messages come from these English strings wherever a test does not spell the wording out
// literally.
const AppStrings kEnglish(u"en");

// Expected generic failure text: the technical-problems message followed directly by the support
// URL from the build configuration.
QString technicalProblems() { return kEnglish.technicalProblems() + QString::fromUtf8(tessora::build::kSupportUrl); }

}  // namespace

// Each slot runs against its own harness. session() reaches the controller the harness owns, and
// signIn() sets up the signed-in precondition that several slots share.
class SessionControllerTest : public QObject {
  Q_OBJECT

 private:
  std::unique_ptr<SessionHarness> h_;
  SessionController& session() { return *h_->session; }

  // Uses the harness's default server answers. A failing QVERIFY here returns only from this
  // helper, so the calling slot carries on after it.
  void signIn() {
    runTask(session().signIn("neo", "secret1"));
    QVERIFY(session().user());
  }

 private slots:
  // A new harness per slot gives each test its own server script, vault and data directory.
  void init() {
    h_ = std::make_unique<SessionHarness>();
  }
  void cleanup() { h_.reset(); }

  // Construction alone must bind the platform exactly once, to the controller's own data store.
  // The controller must start idle, with no user and the system language.
  void constructionBindsThePlatformToTheDataStore() {
    QCOMPARE(h_->platform.calls, QStringList{"bind"});
    QCOMPARE(h_->platform.boundDataStore.get(), &session().dataStore());
    QCOMPARE(session().language(), tessora::systemLanguageCode());
    QVERIFY(!session().user() && !session().isBusy());
  }

  // --- Start-up with a saved session ---------------------------------------------------------

  void startUpRestoresTheSavedSession_data() {
    // Runs the restore once with a reachable keyring and once without; only the restored password
    // depends on it.
    QTest::addColumn<bool>("keyring");
    QTest::newRow("with a keyring") << true;
    QTest::newRow("keyring-less machine") << false;
  }

  void startUpRestoresTheSavedSession() {
    QFETCH(bool, keyring);
    h_->vault->reachable = keyring;
    if (keyring) h_->vault->items.insert("neo", "secret1");
    h_->writeSavedSession(kSavedSession);
    // The local environment is prepared before the restore, the same order a real start-up takes.
    // Passing true to restoreSavedCredentials also signs in with the saved token.
    runTask(session().initializeLocalEnvironment());
    runTask(session().restoreSavedCredentials(true));

    QVERIFY(session().user());
    QCOMPARE(session().user()->userId(), QString("42"));
    QCOMPARE(session().user()->displayName(), QString("Neo"));
    // Without a keyring the password comes back empty, while the token sign-in still succeeds.
    QCOMPARE(session().savedCredentials()->password, keyring ? QString("secret1") : QString());
    QVERIFY(!session().isBusy() && !session().isCheckingSavedSession() && !session().errorMessage());
    QCOMPARE(session().emailBinding()->email, QString("neo@mail.io"));
    // The plus sign in tok+1 must arrive unchanged as the token query value.
    const auto request = h_->server.requests("/auth/loginToken").value(0);
    QCOMPARE(request.queryValue("token"), QString("tok+1"));
    // The session still survives the next start.
    const Json saved = parse(h_->savedSessionText());
    // The record is rewritten with the token kept for the next start, and a password is never
    // written into it.
    QCOMPARE(saved.value("accessToken", ""), std::string("tok+1"));
    QVERIFY(!saved.contains("password"));
  }

  // The server refuses the saved token. The checking state must show first. The record is then cut
  // down to the login alone, while the keyring password stays.
  void startUpWithARefusedToken() {
    h_->vault->items.insert("neo", "secret1");
    h_->writeSavedSession(kSavedSession);
    h_->server.reply("GET", "/auth/loginToken", ServerReply::json(R"({"type":"error"})"));
    // Records isCheckingSavedSession at every changed signal, so the first entry shows what the
    // screen displayed before the answer came.
    QList<bool> checkingAtEachChange;
    connect(&session(), &SessionController::changed, this,
            [&] { checkingAtEachChange << session().isCheckingSavedSession(); });

    runTask(session().restoreSavedCredentials(true));

    QVERIFY(checkingAtEachChange.value(0));  // the checking screen showed first
    QVERIFY(!session().isCheckingSavedSession());
    QVERIFY(!session().user());
    QCOMPARE(session().errorMessage(), std::optional<QString>("Session expired. Sign in again."));
    const Json saved = parse(h_->savedSessionText());
    QCOMPARE(saved.value("login", ""), std::string("neo"));
    // userId and accessToken are removed from the file; login remains, so savedCredentials stays
    // valid without a session.
    QVERIFY(!saved.contains("userId") && !saved.contains("accessToken"));
    QCOMPARE(h_->vault->items.value("neo"), QString("secret1"));
    QVERIFY(session().savedCredentials()->isValid());
    QVERIFY(!session().savedCredentials()->hasSession());
  }

  // A 503 on the token sign-in marks the auth service unavailable and shows the connection
  // message, not the expired-session one.
  void startUpWithoutNetworkThenTryAgainTwice() {
    h_->writeSavedSession(kSavedSession);
    // Queued for the first token request only; the retries below get a successful answer.
    h_->server.enqueue("GET", "/auth/loginToken", ServerReply::withStatus(503));
    runTask(session().restoreSavedCredentials(true));
    QVERIFY(session().isAuthServiceUnavailable());
    QCOMPARE(session().errorMessage(), std::optional<QString>(kEnglish.connectionUnavailableMessage()));
    QVERIFY(!session().user() && !session().isBusy());

    // "Try again", pressed twice before the first answer: one token sign-in serves both.
    auto first = session().restoreSavedCredentials(true);
    // Starting a retry clears the unavailable flag at once and shows the checking state before any
    // answer arrives.
    QVERIFY(!session().isAuthServiceUnavailable());
    QVERIFY(session().isCheckingSavedSession());
    // The second retry is started while the first is still in flight.
    auto second = session().restoreSavedCredentials(true);
    runTask(std::move(first));
    runTask(std::move(second));
    // Two requests in total: the failed one and a single request shared by both retries.
    QCOMPARE(h_->server.requestCount("/auth/loginToken"), 2);
    QVERIFY(session().user());
    QVERIFY(!session().isAuthServiceUnavailable() && !session().isCheckingSavedSession() && !session().isBusy());
    QVERIFY(!session().errorMessage());
  }

  // With false, the record is only read into savedCredentials; no request of any kind reaches the
  // server.
  void restoreWithoutAutoSignInOnlyReadsTheRecord() {
    h_->writeSavedSession(kSavedSession);
    runTask(session().restoreSavedCredentials(false));
    QCOMPARE(session().savedCredentials()->login, QString("neo"));
    QVERIFY(!session().user());
    QCOMPARE(h_->server.requests().size(), 0);
  }

  // --- Sign-in and registration ----------------------------------------------------------------

  void signInSavesTheCredentials() {
    QSignalSpy changes(&session(), &SessionController::changed);
    // The login is trimmed: " neo " ends up in the vault and in the record as "neo".
    runTask(session().signIn(" neo ", "secret1"));
    QVERIFY(session().user());
    QVERIFY(!session().isBusy());
    // At least two change notifications over one sign-in; the exact count is left open.
    QVERIFY(changes.size() >= 2);
    QCOMPARE(h_->vault->items.value("neo"), QString("secret1"));
    QCOMPARE(session().savedCredentials()->login, QString("neo"));
    const Json saved = parse(h_->savedSessionText());
    QCOMPARE(saved.value("userId", ""), std::string("42"));
    // Settings are loaded during sign-in even though initializeLocalEnvironment was never called
    // here.
    QVERIFY(session().settings());  // read on sign-in when not loaded yet
  }

  // A rejected password must remove the credentials file, the vault entry and the in-memory
  // savedCredentials together.
  void wrongPasswordForgetsTheSavedCredentials() {
    h_->vault->items.insert("neo", "old-secret");
    // A record that holds only a login, with no schema version and no token.
    h_->writeSavedSession(R"({"login":"neo"})");
    runTask(session().restoreSavedCredentials(false));
    h_->server.reply("POST", "/auth/login/launcherPC",
                     ServerReply::json(R"({"type":"error_message","message":"Invalid password"})"));
    runTask(session().signIn("neo", "wrong-secret"));
    QCOMPARE(session().errorMessage(), std::optional<QString>("Incorrect password. Enter the password again."));
    QVERIFY(!QFile::exists(h_->credentialsFile()));
    QVERIFY(!h_->vault->items.contains("neo"));
    QVERIFY(!session().savedCredentials());
    QVERIFY(!session().isBusy());
  }

  // Rows cover an HTTP 500, a refusal whose message is expected exactly as the server's answer
  // maps it, and a three-character password whose validation message is expected.
  void signInFailures_data() {
    QTest::addColumn<QString>("password");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<QString>("message");
    QTest::newRow("service unavailable") << "secret1" << 500 << QByteArray("{}")
                                         << kEnglish.connectionUnavailableMessage();
    QTest::newRow("refusal shown as received") << "secret1" << 200 << QByteArray(R"({"error":"0"})")
                                               << "Такой пользователь не найден.";
    QTest::newRow("validation") << "abc" << 200 << QByteArray("{}") << "Пароль должен быть не короче 4 символов.";
  }

  void signInFailures() {
    QFETCH(QString, password);
    QFETCH(int, status);
    QFETCH(QByteArray, answer);
    QFETCH(QString, message);
    h_->server.reply("POST", "/auth/login/launcherPC", ServerReply::json(answer, status));
    runTask(session().signIn("neo", password));
    QCOMPARE(session().errorMessage(), std::optional<QString>(message));
    QVERIFY(!session().user() && !session().isBusy());
    QVERIFY(!session().isAuthServiceUnavailable());  // only the token sign-in shows the connection screen
  }

  // The registration-email answer only selects the success text. Every row still ends signed in
  // with onboarding shown, including a 404 and a body that is not JSON.
  void registration_data() {
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<QString>("success");
    QTest::newRow("sent") << 200 << QByteArray(R"({"status":"sent"})") << kEnglish.registrationEmailSent();
    QTest::newRow("disabled") << 200 << QByteArray(R"({"status":"disabled"})") << kEnglish.registrationCreatedSecure();
    QTest::newRow("queued") << 200 << QByteArray(R"({"status":"queued"})") << kEnglish.registrationCreatedSecure();
    QTest::newRow("404") << 404 << QByteArray(R"({"status":"sent"})") << kEnglish.registrationEmailFailed();
    QTest::newRow("not json") << 200 << QByteArray("ok") << kEnglish.registrationEmailFailed();
  }

  void registration() {
    QFETCH(int, status);
    QFETCH(QByteArray, answer);
    QFETCH(QString, success);
    h_->server.reply("POST", "/launcher/v1/registration-email", ServerReply::json(answer, status));
    // Email, password and login carry surrounding spaces and the email is mixed-case. The body
    // check below expects them trimmed and the email lowercased.
    runTask(session().registerAccount(" Neo@Mail.IO ", "secret1", " neo "));
    QCOMPARE(session().successMessage(), std::optional<QString>(success));
    QVERIFY(session().user());
    QVERIFY(session().showCharacterOnboarding());
    QVERIFY(!session().errorMessage() && !session().isBusy());
    QCOMPARE(h_->vault->items.value("neo"), QString("secret1"));
    const auto registration = h_->server.requests("/auth/register/launcherPC").value(0);
    // Registration sends the system language as defaultLanguage.
    QCOMPARE(parse(registration.body).value("defaultLanguage", ""), tessora::systemLanguageCode().toStdString());
    const auto email = h_->server.requests("/launcher/v1/registration-email").value(0);
    // Compared byte for byte, so key order and spacing of the email request body matter.
    QCOMPARE(email.body, QByteArray(R"({"email":"neo@mail.io","login":"neo","password":"secret1"})"));
  }

  // --- Sign-out --------------------------------------------------------------------------------

  void signOutKeepsLanguageAndLogin() {
    signIn();
    runTask(session().updateLanguage("de"));
    // Cleared so that the logout request found below can only come from signOut.
    h_->server.clearRequests();
    runTask(session().signOut());

    QVERIFY(!session().user() && !session().isBusy() && !session().errorMessage());
    QVERIFY(!session().settings() && !session().emailBinding());
    QCOMPARE(session().language(), QString("de"));
    QCOMPARE(session().savedCredentials()->login, QString("neo"));
    QVERIFY(!session().savedCredentials()->hasSession());
    const Json saved = parse(h_->savedSessionText());
    QVERIFY(!saved.contains("accessToken"));
    const auto logout = h_->server.requests("/auth/logout").value(0);
    // The sign-in's token, tok+1, travels as the access_token query value.
    QCOMPARE(logout.queryValue("access_token"), QString("tok+1"));

    // The next sign-in reads the settings again.
    signIn();
    // The re-read settings report the language chosen before sign-out.
    QCOMPARE(session().settings()->languageCode(), QString("de"));
  }

  // Even when the record cannot be rewritten, sign-out still ends the session and shows the
  // generic technical-problems text.
  void signOutWithAnUnwritableCredentialsFile() {
    signIn();
    {
      // The limit lasts only for this block, so the checks after it run without it.
      FileSizeLimit full(16);  // the saved sign-in cannot be rewritten
      runTask(session().signOut());
    }
    QVERIFY(!session().user());
    QVERIFY(!session().isBusy());
    QCOMPARE(session().errorMessage(), std::optional<QString>(technicalProblems()));
  }

  // A refused token while the record cannot be rewritten still shows the expired-session text, not
  // the technical one.
  void expiredSessionWithAnUnwritableCredentialsFile() {
    h_->writeSavedSession(kSavedSession);
    h_->server.reply("GET", "/auth/loginToken", ServerReply::json(R"({"type":"error"})"));
    runTask(session().initializeLocalEnvironment());
    {
      FileSizeLimit full(16);
      runTask(session().restoreSavedCredentials(true));
    }
    QVERIFY(!session().user() && !session().isBusy() && !session().isCheckingSavedSession());
    QCOMPARE(session().errorMessage(), std::optional<QString>("Session expired. Sign in again."));
  }

  // --- Answers that arrive after the user changed ----------------------------------------------

  void signOutDuringSignInDropsTheLateAnswers() {
    // The email-binding check that sign-in performs is held back by 300 ms, so sign-out can land
    // while sign-in is still running.
    ServerReply slowBinding = ServerReply::json(R"({"type":"success","email":"late@mail.io"})");
    slowBinding.headDelay = std::chrono::milliseconds(300);
    h_->server.reply("GET", "/auth/email/bind/check", slowBinding);
    auto signingIn = session().signIn("neo", "secret1");
    // Waits until sign-in has actually reached the binding check before signing out.
    QTRY_VERIFY_WITH_TIMEOUT(h_->server.requestCount("/auth/email/bind/check") == 1, 5000);
    runTask(session().signOut());
    runTask(std::move(signingIn));
    QVERIFY(!session().user() && !session().emailBinding() && !session().isBusy());
    // Neither the late binding nor the token may bring the session back or reach the file.
    QVERIFY(!parse(h_->savedSessionText()).contains("accessToken"));
  }

  // The password change answers only after sign-out, and its success must not put the new password
  // into the vault.
  void signOutDuringPasswordChangeKeepsTheSavedPassword() {
    signIn();
    ServerReply slow = ServerReply::json(R"({"type":"success"})");
    slow.headDelay = std::chrono::milliseconds(300);
    h_->server.reply("POST", "/auth/changePassword", slow);
    auto changing = session().changePassword("new-secret", "secret1");
    QTRY_VERIFY_WITH_TIMEOUT(h_->server.requestCount("/auth/changePassword") == 1, 5000);
    runTask(session().signOut());
    runTask(std::move(changing));
    QCOMPARE(h_->vault->items.value("neo"), QString("secret1"));
    QVERIFY(!parse(h_->savedSessionText()).contains("accessToken"));
    QVERIFY(!session().user() && !session().isBusy());
  }

  // The controller is destroyed while its sign-in waits on a reply that never comes. The test
  // passes only if awaiting the task returns afterwards. Auth time limits of 100 ms keep the
  // stalled reply from holding the task.
  void deletingTheControllerMidRequestIsSafe() {
    ServerReply stalled = ServerReply::json(R"({"type":"success"})");
    stalled.headDelay = ServerReply::kForever;
    h_->server.reply("POST", "/auth/login/launcherPC", stalled);
    auto options = h_->options();
    options.authLimits = tessora::http::TimeLimits::uniform(std::chrono::milliseconds(100));
    // Built from the harness platform and options but owned here, so it can be destroyed before
    // the harness is.
    auto doomed = std::make_unique<SessionController>(true, h_->platform, options);
    auto signingIn = doomed->signIn("neo", "secret1");
    doomed.reset();
    runTask(std::move(signingIn));
  }

  // --- Language and settings -------------------------------------------------------------------

  void updateLanguage() {
    runTask(session().initializeLocalEnvironment());
    QSignalSpy changes(&session(), &SessionController::changed);
    const QString settingsFile = h_->dataRoot() + "/settings.json";
    // Removed so that its existence afterwards shows whether anything was written.
    QFile::remove(settingsFile);
    runTask(session().updateLanguage(session().language().toUpper()));  // already in effect: nothing written
    QVERIFY(!QFile::exists(settingsFile));
    QCOMPARE(changes.size(), 0);

    // A region-qualified code is cut to its language: uk_UA becomes uk in the controller, the
    // settings and the strings.
    runTask(session().updateLanguage("uk_UA"));
    QCOMPARE(session().language(), QString("uk"));
    QCOMPARE(session().settings()->languageCode(), QString("uk"));
    QVERIFY(QFile::exists(settingsFile));
    // Exactly one notification: for this change, and none for the case-only no-op above.
    QCOMPARE(changes.size(), 1);
    QCOMPARE(session().strings().languageCode(), QString("uk"));
  }

  // Changing the install path moves the client files to the new root and reruns the platform
  // preparations in a fixed order.
  void settingsChangeMovesTheInstallRoot() {
    runTask(session().initializeLocalEnvironment());
    const QString oldRoot = session().dataStore().installRootDirectory();
    // A marker file under the old root shows whether the move happened.
    QFile marker(oldRoot + "/clients/tessora/client.jar");
    QVERIFY(marker.open(QIODevice::WriteOnly));
    marker.close();
    const QString newRoot = h_->home() + "/Games/Tessora";
    // Cleared so that only the calls caused by updateSettings are compared.
    h_->platform.calls.clear();

    // copyWith keeps the language by passing nullopt and replaces only the install path.
    runTask(session().updateSettings(session().settings()->copyWith(std::nullopt, newRoot)));

    QVERIFY(!session().errorMessage() && !session().isBusy());
    QVERIFY(QFile::exists(newRoot + "/clients/tessora/client.jar"));
    QVERIFY(!QFile::exists(oldRoot + "/clients/tessora/client.jar"));
    // The downloads stop before the move; afterwards both preparations start again on the new root.
    QCOMPARE(h_->platform.calls, (QStringList{"cancelRuntimeDownload", "cancelClientDownload", "clearRuntimeCache",
                                              "clearClientCache", "ensureJavaRuntime", "ensureGameClient"}));
    QCOMPARE(session().settings()->installPath(), newRoot);

    // The same folder written differently moves nothing and keeps the caches.
    h_->platform.calls.clear();
    runTask(session().updateSettings(session().settings()->copyWith(std::nullopt, newRoot + "/")));
    QCOMPARE(h_->platform.calls, (QStringList{"ensureJavaRuntime", "ensureGameClient"}));
    // The trailing slash is dropped, so the stored path equals newRoot exactly.
    QCOMPARE(session().settings()->installPath(), newRoot);
  }

  // clearErrorMessage and clearSuccessMessage emit changed only when a message was actually
  // present.
  void clearMessagesNotifyOnlyWhenSomethingWasShown() {
    QSignalSpy changes(&session(), &SessionController::changed);
    session().clearErrorMessage();
    session().clearSuccessMessage();
    QCOMPARE(changes.size(), 0);
    runTask(session().changePassword("new-secret", "old"));  // nobody signed in
    // Without a signed-in user, a password change reports an expired session.
    QCOMPARE(session().errorMessage(), std::optional<QString>("Session expired. Sign in again."));
    changes.clear();
    session().clearErrorMessage();
    QCOMPARE(changes.size(), 1);
    QVERIFY(!session().errorMessage());
  }

  // --- Account security ------------------------------------------------------------------------

  void changePassword_data() {
    QTest::addColumn<QString>("oldPassword");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<QString>("error");
    QTest::addColumn<QString>("vaultAfter");
    QTest::newRow("success") << "secret1" << 200 << QByteArray(R"({"type":"success"})") << "" << "new-secret";
    QTest::newRow("empty old password") << "" << 200 << QByteArray(R"({"type":"success"})")
                                        << "Введите старый пароль." << "secret1";
    QTest::newRow("wrong old password") << "nope" << 200 << QByteArray(R"({"error":"2"})")
                                        << "Старый пароль неправильный." << "secret1";
    QTest::newRow("service down") << "secret1" << 502 << QByteArray("{}") << technicalProblems() << "secret1";
  }

  void changePassword() {
    QFETCH(QString, oldPassword);
    QFETCH(int, status);
    QFETCH(QByteArray, answer);
    QFETCH(QString, error);
    QFETCH(QString, vaultAfter);
    signIn();
    h_->server.reply("POST", "/auth/changePassword", ServerReply::json(answer, status));
    runTask(session().changePassword("new-secret", oldPassword));
    // An empty expected error means no error message at all. The success text must be present
    // exactly when no error is.
    QCOMPARE(session().errorMessage().value_or(QString()), error);
    QCOMPARE(session().successMessage().has_value(), error.isEmpty());
    if (error.isEmpty()) QCOMPARE(*session().successMessage(), QString("Password changed successfully."));
    QCOMPARE(h_->vault->items.value("neo"), vaultAfter);
    QCOMPARE(session().savedCredentials()->password, vaultAfter);
    QVERIFY(!session().isBusy());
    // An empty old password is refused before any request is sent.
    if (oldPassword.isEmpty()) QCOMPARE(h_->server.requestCount("/auth/changePassword"), 0);
  }

  // Sending a binding refreshes it. A later failed refresh keeps the earlier data but still
  // notifies once. A refused send sets only an error.
  void emailBinding() {
    signIn();
    QCOMPARE(session().user()->email(), std::optional<QString>("neo@mail.io"));
    h_->server.reply("POST", "/auth/email/bind/send",
                     ServerReply::json(R"({"type":"success","requiresOldAndNewConfirmation":true})"));
    h_->server.reply("GET", "/auth/email/bind/check",
                     ServerReply::json(R"({"type":"success","email":"new@mail.io","pendingEmailChange":true})"));
    runTask(session().sendEmailBinding("New@Mail.io"));
    // requiresOldAndNewConfirmation selects the text that names both addresses.
    QCOMPARE(session().successMessage(),
             std::optional<QString>("We sent confirmation links to the old and new email addresses."));
    QVERIFY(session().emailBinding()->pendingEmailChange);
    QCOMPARE(session().user()->email(), std::optional<QString>("new@mail.io"));

    // A failing check keeps the earlier binding and e-mail.
    h_->server.reply("GET", "/auth/email/bind/check", ServerReply::withStatus(500));
    QSignalSpy changes(&session(), &SessionController::changed);
    runTask(session().refreshEmailBinding());
    // The failed check still produces exactly one change notification.
    QCOMPARE(changes.size(), 1);
    QCOMPARE(session().emailBinding()->email, QString("new@mail.io"));
    QCOMPARE(session().user()->email(), std::optional<QString>("new@mail.io"));

    h_->server.reply("POST", "/auth/email/bind/send", ServerReply::json(R"({"type":"error","error":"4"})"));
    runTask(session().sendEmailBinding("taken@mail.io"));
    QCOMPARE(session().errorMessage(), std::optional<QString>("Эта почта уже привязана к другому аккаунту."));
    QVERIFY(!session().successMessage());
  }

  // After dispose, operations still run, but no changed signal is emitted and isDisposed reports
  // true.
  void disposeStopsNotifications() {
    QSignalSpy changes(&session(), &SessionController::changed);
    session().dispose();
    runTask(session().signIn("neo", "secret1"));
    QCOMPARE(changes.size(), 0);
    QVERIFY(session().isDisposed());
  }
};

// Runs the slots without a GUI application object. The moc include supplies the meta-object for
// the Q_OBJECT class defined in this file.
QTEST_GUILESS_MAIN(SessionControllerTest)
#include "test_session_controller.moc"
