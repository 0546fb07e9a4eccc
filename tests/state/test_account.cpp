/*
 * Tests the account layer: restoring a saved session, sign-in, registration, sign-out, settings
 * and account-security changes, each run against a SessionHarness that supplies a scripted server,
 * a keyring vault, a recording platform and a data folder. Every test function, and every data
 * row, gets a fresh harness from init(), and cleanup() destroys it, so files, vault entries and
 * recorded requests never carry over between tests. A test scripts server replies, starts
 * asynchronous Account, settings or security operations, drives them to completion with runTask,
 * then checks the user, the busy flags, the error and success texts, the saved-session JSON and
 * the vault. ReplyGate holds a reply back so that a sign-out can land while a request is still in
 * flight.
 */
#include "l10n/language_codes.h"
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
using tessora::Account;
using tessora::test::FileSizeLimit;
using tessora::test::runTask;
using tessora::test::ReplyGate;
using tessora::test::ServerReply;
using tessora::test::SessionHarness;
using Json = nlohmann::ordered_json;

namespace {

// Saved record with a user id and access token but no password, so the restored password can only
// come from the vault. The '+' in the token lets the loginToken query check show that the token
// arrives unchanged.
const QByteArray kSavedSession =
    R"({"schemaVersion":1,"login":"neo","userId":"42","accessToken":"tok+1","displayName":"Neo","email":"neo@mail.io"})";

// The fourth argument turns off exceptions, so malformed text gives a discarded value instead of
// throwing. The ordered_json type keeps keys in file order.
Json parse(const QByteArray& text) { return Json::parse(text.constBegin(), text.constEnd(), nullptr, false); }

// Expected messages are built from this English table, so the checks follow the string table and
// not copied literals.
const AppStrings kEnglish(u"en");

// Expected generic failure text: the English technical-problems message followed by the build's
// support URL.
QString technicalProblems() { return kEnglish.technicalProblems() + QString::fromUtf8(tessora::build::kSupportUrl); }

}  // namespace

class AccountTest : public QObject {
  Q_OBJECT

 private:
  // Owned through a unique_ptr so that init() can build a new harness for each test and cleanup()
  // can destroy it before the next one.
  std::unique_ptr<SessionHarness> h_;
  // Gives a reference for connect() and QSignalSpy, which need the Account object itself.
  Account& account() { return *h_->account; }

  // Signs in with the harness's default server replies. A failing QVERIFY here only returns from
  // this helper; the failure is still recorded, but the calling test keeps running.
  void signIn() {
    runTask(h_->account->signIn("neo", "secret1"));
    QVERIFY(h_->account->user());
  }

 private slots:
  void init() {
    h_ = std::make_unique<SessionHarness>();
  }
  void cleanup() { h_.reset(); }

  // Building the Account must bind the platform exactly once, to the account's own data store, and
  // start with the system language, no user and no busy state.
  void constructionBindsThePlatformToTheDataStore() {
    QCOMPARE(h_->platform.calls, QStringList{"bind"});
    QCOMPARE(h_->platform.boundDataStore.get(), &h_->account->dataStore());
    QCOMPARE(h_->settings().language(), tessora::systemLanguageCode());
    QVERIFY(!h_->account->user() && !h_->account->isBusy());
  }

  // --- Start-up with a saved session ---------------------------------------------------------

  void startUpRestoresTheSavedSession_data() {
    // Each row runs the restore once with the keyring reachable and once without it.
    QTest::addColumn<bool>("keyring");
    QTest::newRow("with a keyring") << true;
    QTest::newRow("keyring-less machine") << false;
  }

  void startUpRestoresTheSavedSession() {
    QFETCH(bool, keyring);
    h_->vault->reachable = keyring;
    // The password exists in the vault only when the keyring is reachable, so the other row
    // restores from the token alone.
    if (keyring) h_->vault->items.insert("neo", "secret1");
    h_->writeSavedSession(kSavedSession);
    // The local environment is initialised before the restore, as it would be at start-up.
    runTask(h_->account->initializeLocalEnvironment());
    runTask(h_->account->restoreSavedCredentials(true));

    QVERIFY(h_->account->user());
    QCOMPARE(h_->account->user()->userId(), QString("42"));
    QCOMPARE(h_->account->user()->displayName(), QString("Neo"));
    // With no keyring the session still restores, but the saved credentials carry an empty
    // password.
    QCOMPARE(h_->account->savedCredentials()->password, keyring ? QString("secret1") : QString());
    QVERIFY(!h_->account->isBusy() && !h_->account->isCheckingSavedSession() && !h_->errorText());
    // The restore also fetches the email binding, which here gets the harness's default reply.
    QCOMPARE(h_->security().emailBinding()->email, QString("neo@mail.io"));
    // value(0) yields an empty request when none was made, so a missing call fails the token check
    // without crashing.
    const auto request = h_->server.requests("/auth/loginToken").value(0);
    QCOMPARE(request.queryValue("token"), QString("tok+1"));
    // The session still survives the next start.
    const Json saved = parse(h_->savedSessionText());
    // After the restore the record is written back with the token, and the password never reaches
    // the file.
    QCOMPARE(saved.value("accessToken", ""), std::string("tok+1"));
    QVERIFY(!saved.contains("password"));
  }

  void startUpWithARefusedToken() {
    h_->vault->items.insert("neo", "secret1");
    h_->writeSavedSession(kSavedSession);
    // The server refuses the token with an error-typed answer.
    h_->server.reply("GET", "/auth/loginToken", ServerReply::json(R"({"type":"error"})"));
    // Records isCheckingSavedSession at each connection-state change, which shows the order in
    // which the screens appear.
    QList<bool> checkingAtEachChange;
    connect(&account(), &Account::connectionStateChanged, this,
            [&] { checkingAtEachChange << h_->account->isCheckingSavedSession(); });

    runTask(h_->account->restoreSavedCredentials(true));

    // value(0) is false when the signal never fired, so this check also fails if no state change
    // was emitted.
    QVERIFY(checkingAtEachChange.value(0));  // the checking screen showed first
    QVERIFY(!h_->account->isCheckingSavedSession());
    QVERIFY(!h_->account->user());
    QCOMPARE(h_->errorText(), std::optional<QString>("Session expired. Sign in again."));
    const Json saved = parse(h_->savedSessionText());
    QCOMPARE(saved.value("login", ""), std::string("neo"));
    // The refusal removes the user id and token from the record but keeps the login.
    QVERIFY(!saved.contains("userId") && !saved.contains("accessToken"));
    QCOMPARE(h_->vault->items.value("neo"), QString("secret1"));
    // The login and the vault password still make valid credentials, now without a session.
    QVERIFY(h_->account->savedCredentials()->isValid());
    QVERIFY(!h_->account->savedCredentials()->hasSession());
  }

  void startUpWithoutNetworkThenTryAgainTwice() {
    h_->writeSavedSession(kSavedSession);
    // enqueue makes only the first token request fail with 503; the later request gets the default
    // reply and succeeds.
    h_->server.enqueue("GET", "/auth/loginToken", ServerReply::withStatus(503));
    runTask(h_->account->restoreSavedCredentials(true));
    QVERIFY(h_->account->isAuthServiceUnavailable());
    QCOMPARE(h_->errorText(), std::optional<QString>(kEnglish.connectionUnavailableMessage()));
    QVERIFY(!h_->account->user() && !h_->account->isBusy());

    // "Try again", pressed twice before the first answer: one token sign-in serves both.
    auto first = h_->account->restoreSavedCredentials(true);
    // Starting a restore clears the unavailable flag and sets the checking flag before the task
    // runs.
    QVERIFY(!h_->account->isAuthServiceUnavailable());
    QVERIFY(h_->account->isCheckingSavedSession());
    auto second = h_->account->restoreSavedCredentials(true);
    runTask(std::move(first));
    runTask(std::move(second));
    // Two requests: the one that failed with 503 and one shared by both retries; a third would
    // mean the second call did not join the first.
    QCOMPARE(h_->server.requestCount("/auth/loginToken"), 2);
    QVERIFY(h_->account->user());
    QVERIFY(!h_->account->isAuthServiceUnavailable() && !h_->account->isCheckingSavedSession() && !h_->account->isBusy());
    QVERIFY(!h_->errorText());
  }

  void restoreWithoutAutoSignInOnlyReadsTheRecord() {
    h_->writeSavedSession(kSavedSession);
    // With auto sign-in off only the record is loaded, and no request reaches the server.
    runTask(h_->account->restoreSavedCredentials(false));
    QCOMPARE(h_->account->savedCredentials()->login, QString("neo"));
    QVERIFY(!h_->account->user());
    QCOMPARE(h_->server.requests().size(), 0);
  }

  // --- Sign-in and registration ----------------------------------------------------------------

  void signInSavesTheCredentials() {
    QSignalSpy busy(&account(), &Account::busyChanged);
    QSignalSpy signedIn(&account(), &Account::sessionChanged);
    // The login is padded with spaces; the vault key and saved login below show that it is trimmed
    // to "neo".
    runTask(h_->account->signIn(" neo ", "secret1"));
    QVERIFY(h_->account->user());
    QVERIFY(!h_->account->isBusy());
    // busyChanged fires once going busy and once going idle; sessionChanged fires once.
    QCOMPARE(busy.size(), 2);
    QCOMPARE(signedIn.size(), 1);
    QCOMPARE(h_->vault->items.value("neo"), QString("secret1"));
    QCOMPARE(h_->account->savedCredentials()->login, QString("neo"));
    const Json saved = parse(h_->savedSessionText());
    QCOMPARE(saved.value("userId", ""), std::string("42"));
    QVERIFY(h_->settings().settings());  // read on sign-in when not loaded yet
  }

  void wrongPasswordForgetsTheSavedCredentials() {
    h_->vault->items.insert("neo", "old-secret");
    // A record with only a login; restoring it without auto sign-in gives the sign-in saved
    // credentials to drop.
    h_->writeSavedSession(R"({"login":"neo"})");
    runTask(h_->account->restoreSavedCredentials(false));
    h_->server.reply("POST", "/auth/login/launcherPC",
                     ServerReply::json(R"({"type":"error_message","message":"Invalid password"})"));
    runTask(h_->account->signIn("neo", "wrong-secret"));
    QCOMPARE(h_->errorText(), std::optional<QString>("Incorrect password. Enter the password again."));
    // A wrong password removes the credentials file, the vault entry and the in-memory saved
    // credentials.
    QVERIFY(!QFile::exists(h_->credentialsFile()));
    QVERIFY(!h_->vault->items.contains("neo"));
    QVERIFY(!h_->account->savedCredentials());
    QVERIFY(!h_->account->isBusy());
  }

  void signInFailures_data() {
    QTest::addColumn<QString>("password");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<QString>("message");
    // A 500 answer shows the connection-unavailable message.
    QTest::newRow("service unavailable") << "secret1" << 500 << QByteArray("{}")
                                         << kEnglish.connectionUnavailableMessage();
    // Error code "0" in a 200 answer shows the refusal text expected by this row.
    QTest::newRow("refusal shown as received") << "secret1" << 200 << QByteArray(R"({"error":"0"})")
                                               << "Такой пользователь не найден.";
    // A three-character password gives the minimum-length message expected by this row.
    QTest::newRow("validation") << "abc" << 200 << QByteArray("{}") << "Пароль должен быть не короче 4 символов.";
  }

  void signInFailures() {
    QFETCH(QString, password);
    QFETCH(int, status);
    QFETCH(QByteArray, answer);
    QFETCH(QString, message);
    h_->server.reply("POST", "/auth/login/launcherPC", ServerReply::json(answer, status));
    runTask(h_->account->signIn("neo", password));
    QCOMPARE(h_->errorText(), std::optional<QString>(message));
    QVERIFY(!h_->account->user() && !h_->account->isBusy());
    QVERIFY(!h_->account->isAuthServiceUnavailable());  // only the token sign-in shows the connection screen
  }

  void registration_data() {
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<QString>("success");
    // The account is created in every row; only the answer to the follow-up email request changes.
    // "sent" gives the email-sent text, "disabled" and "queued" the secure-creation text.
    QTest::newRow("sent") << 200 << QByteArray(R"({"status":"sent"})") << kEnglish.registrationEmailSent();
    QTest::newRow("disabled") << 200 << QByteArray(R"({"status":"disabled"})") << kEnglish.registrationCreatedSecure();
    QTest::newRow("queued") << 200 << QByteArray(R"({"status":"queued"})") << kEnglish.registrationCreatedSecure();
    // A 404 status or a body that is not JSON both give the email-failed text, while the user
    // stays signed in.
    QTest::newRow("404") << 404 << QByteArray(R"({"status":"sent"})") << kEnglish.registrationEmailFailed();
    QTest::newRow("not json") << 200 << QByteArray("ok") << kEnglish.registrationEmailFailed();
  }

  void registration() {
    QFETCH(int, status);
    QFETCH(QByteArray, answer);
    QFETCH(QString, success);
    h_->server.reply("POST", "/launcher/v1/registration-email", ServerReply::json(answer, status));
    // Padded, mixed-case email and padded login; the email body below shows the email trimmed and
    // lower-cased and the login trimmed.
    runTask(h_->account->registerAccount(" Neo@Mail.IO ", "secret1", " neo "));
    QCOMPARE(h_->successText(), std::optional<QString>(success));
    QVERIFY(h_->account->user());
    // A newly registered user is sent to character onboarding.
    QVERIFY(h_->session().showCharacterOnboarding());
    QVERIFY(!h_->errorText() && !h_->account->isBusy());
    QCOMPARE(h_->vault->items.value("neo"), QString("secret1"));
    const auto registration = h_->server.requests("/auth/register/launcherPC").value(0);
    // The registration request carries the system language code as defaultLanguage.
    QCOMPARE(parse(registration.body).value("defaultLanguage", ""), tessora::systemLanguageCode().toStdString());
    const auto email = h_->server.requests("/launcher/v1/registration-email").value(0);
    // Compared byte for byte, so the key order and spacing of the body must stay exactly like
    // this.
    QCOMPARE(email.body, QByteArray(R"({"email":"neo@mail.io","login":"neo","password":"secret1"})"));
  }

  // --- Sign-out --------------------------------------------------------------------------------

  void signOutKeepsLanguageAndLogin() {
    signIn();
    // The language is changed and saved while signed in, so the next sign-in can read it back from
    // the settings.
    runTask(h_->settings().updateLanguage("de"));
    // Clearing the recorded requests means the logout lookup below only sees traffic from the
    // sign-out.
    h_->server.clearRequests();
    runTask(h_->account->signOut());

    QVERIFY(!h_->account->user() && !h_->account->isBusy() && !h_->errorText());
    // Sign-out drops the loaded settings and the session, yet keeps the language in effect and the
    // saved login.
    QVERIFY(!h_->settings().settings() && !h_->account->session());
    QCOMPARE(h_->settings().language(), QString("de"));
    QCOMPARE(h_->account->savedCredentials()->login, QString("neo"));
    QVERIFY(!h_->account->savedCredentials()->hasSession());
    const Json saved = parse(h_->savedSessionText());
    QVERIFY(!saved.contains("accessToken"));
    const auto logout = h_->server.requests("/auth/logout").value(0);
    // The logout request sends the token that was current before it was cleared.
    QCOMPARE(logout.queryValue("access_token"), QString("tok+1"));

    // The next sign-in reads the settings again.
    signIn();
    QCOMPARE(h_->settings().settings()->languageCode(), QString("de"));
  }

  void signOutWithAnUnwritableCredentialsFile() {
    signIn();
    {
      // The limit applies only inside this block and is lifted when it ends, before the checks
      // run.
      FileSizeLimit full(16);  // the saved sign-in cannot be rewritten
      runTask(h_->account->signOut());
    }
    // The sign-out still completes in memory; the failed write shows up only as the
    // technical-problems error.
    QVERIFY(!h_->account->user());
    QVERIFY(!h_->account->isBusy());
    QCOMPARE(h_->errorText(), std::optional<QString>(technicalProblems()));
  }

  void expiredSessionWithAnUnwritableCredentialsFile() {
    h_->writeSavedSession(kSavedSession);
    h_->server.reply("GET", "/auth/loginToken", ServerReply::json(R"({"type":"error"})"));
    // The environment is initialised before the limit starts, so only the restore runs with the
    // limited file.
    runTask(h_->account->initializeLocalEnvironment());
    {
      FileSizeLimit full(16);
      runTask(h_->account->restoreSavedCredentials(true));
    }
    QVERIFY(!h_->account->user() && !h_->account->isBusy() && !h_->account->isCheckingSavedSession());
    // When the token is refused and the file cannot be written, the expiry message is shown, not
    // the technical-problems one.
    QCOMPARE(h_->errorText(), std::optional<QString>("Session expired. Sign in again."));
  }

  // --- Answers that arrive after the user changed ----------------------------------------------

  void signOutDuringSignInDropsTheLateAnswers() {
    auto gate = std::make_shared<ReplyGate>();
    ServerReply lateBinding = ServerReply::json(R"({"type":"success","email":"late@mail.io"})");
    // The email-binding check answer waits behind the gate until open() is called.
    lateBinding.heldBy = gate;
    h_->server.reply("GET", "/auth/email/bind/check", lateBinding);
    auto signingIn = h_->account->signIn("neo", "secret1");
    // Waits up to 5000 ms for the sign-in to reach the held request, so the sign-out happens while
    // the sign-in is still in progress.
    QTRY_VERIFY_WITH_TIMEOUT(h_->server.requestCount("/auth/email/bind/check") == 1, 5000);
    runTask(h_->account->signOut());
    gate->open();
    runTask(std::move(signingIn));
    // The late answer must not bring back the user or the session, or write the token to the
    // record again.
    QVERIFY(!h_->account->user() && !h_->account->session() && !h_->account->isBusy());
    QVERIFY(!parse(h_->savedSessionText()).contains("accessToken"));
  }

  void signOutDuringPasswordChangeKeepsTheSavedPassword() {
    signIn();
    auto gate = std::make_shared<ReplyGate>();
    ServerReply late = ServerReply::json(R"({"type":"success"})");
    // The password-change answer is held until after the sign-out.
    late.heldBy = gate;
    h_->server.reply("POST", "/auth/changePassword", late);
    auto changing = h_->security().changePassword("new-secret", "secret1");
    QTRY_VERIFY_WITH_TIMEOUT(h_->server.requestCount("/auth/changePassword") == 1, 5000);
    runTask(h_->account->signOut());
    gate->open();
    runTask(std::move(changing));
    // A change that succeeds after the sign-out leaves the vault holding the old password.
    QCOMPARE(h_->vault->items.value("neo"), QString("secret1"));
    QVERIFY(!parse(h_->savedSessionText()).contains("accessToken"));
    QVERIFY(!h_->account->user() && !h_->account->isBusy());
  }

  void deletingTheControllerMidRequestIsSafe() {
    ServerReply stalled = ServerReply::json(R"({"type":"success"})");
    // The reply never sends its headers, so the sign-in stays pending until the 100 ms auth limits
    // end it.
    stalled.headDelay = ServerReply::kForever;
    h_->server.reply("POST", "/auth/login/launcherPC", stalled);
    auto options = h_->options();
    options.authLimits = tessora::http::TimeLimits::uniform(std::chrono::milliseconds(100));
    // A separate Account, outside the harness, that the test destroys itself.
    auto doomed = std::make_unique<Account>(true, h_->platform, options);
    auto signingIn = doomed->signIn("neo", "secret1");
    doomed.reset();
    // Passes if the pending task still finishes after its Account is gone, without hanging or
    // crashing.
    runTask(std::move(signingIn));
  }

  // --- Language and settings -------------------------------------------------------------------

  void updateLanguage() {
    runTask(h_->account->initializeLocalEnvironment());
    QSignalSpy changes(&h_->settings(), &tessora::SettingsController::languageChanged);
    const QString settingsFile = h_->dataRoot() + "/settings.json";
    // The file is removed so that its existence afterwards shows a write took place.
    QFile::remove(settingsFile);
    // The current code upper-cased counts as the same language: no file is written and no signal
    // is sent.
    runTask(h_->settings().updateLanguage(h_->settings().language().toUpper()));  // already in effect: nothing written
    QVERIFY(!QFile::exists(settingsFile));
    QCOMPARE(changes.size(), 0);

    runTask(h_->settings().updateLanguage("uk_UA"));
    // "uk_UA" is reduced to "uk" in the language, in the settings and in the account's strings.
    QCOMPARE(h_->settings().language(), QString("uk"));
    QCOMPARE(h_->settings().settings()->languageCode(), QString("uk"));
    QVERIFY(QFile::exists(settingsFile));
    QCOMPARE(changes.size(), 1);
    QCOMPARE(h_->account->strings().languageCode(), QString("uk"));
  }

  void settingsChangeMovesTheInstallRoot() {
    runTask(h_->account->initializeLocalEnvironment());
    const QString oldRoot = h_->account->dataStore().installRootDirectory();
    // A marker file under the old root shows whether the client folder was moved.
    QFile marker(oldRoot + "/clients/tessora/client.jar");
    QVERIFY(marker.open(QIODevice::WriteOnly));
    marker.close();
    const QString newRoot = h_->home() + "/Games/Tessora";
    // Clearing the recorded calls keeps only those made by the settings update.
    h_->platform.calls.clear();

    // Builds new settings that differ only in the install path.
    runTask(h_->settings().updateSettings(h_->settings().settings()->copyWith(std::nullopt, newRoot)));

    QVERIFY(!h_->errorText() && !h_->account->isBusy());
    QVERIFY(QFile::exists(newRoot + "/clients/tessora/client.jar"));
    QVERIFY(!QFile::exists(oldRoot + "/clients/tessora/client.jar"));
    // The downloads stop before the move; afterwards both preparations start again on the new root.
    QCOMPARE(h_->platform.calls, (QStringList{"cancelRuntimeDownload", "cancelClientDownload", "clearRuntimeCache",
                                              "clearClientCache", "ensureJavaRuntime", "ensureGameClient"}));
    QCOMPARE(h_->settings().settings()->installPath(), newRoot);

    // The same folder written differently moves nothing and keeps the caches.
    h_->platform.calls.clear();
    // A trailing slash names the same folder: nothing is moved or cancelled, the caches stay, and
    // only the two preparations run again.
    runTask(h_->settings().updateSettings(h_->settings().settings()->copyWith(std::nullopt, newRoot + "/")));
    QCOMPARE(h_->platform.calls, (QStringList{"ensureJavaRuntime", "ensureGameClient"}));
    QCOMPARE(h_->settings().settings()->installPath(), newRoot);
  }

  void dismissingNotifiesOnlyWhenSomethingWasPending() {
    QSignalSpy dismissed(&h_->notices(), &tessora::NoticeCentre::dismissed);
    // Dismissing an unknown id and withdrawing from a domain with no notices send no signal.
    h_->notices().dismiss(42);
    h_->notices().withdraw(tessora::NoticeDomain::account);
    QCOMPARE(dismissed.size(), 0);
    // A refused sign-in posts an error notice in the account domain.
    h_->server.reply("POST", "/auth/login/launcherPC", ServerReply::json(R"({"error":"0"})"));
    runTask(h_->account->signIn("neo", "secret1"));
    const auto error = h_->notices().latest(tessora::NoticeKind::error);
    QVERIFY(error);
    QCOMPARE(error->domain, tessora::NoticeDomain::account);
    h_->notices().dismiss(error->id);
    QCOMPARE(dismissed.size(), 1);
    // Dismissing that notice also clears the error text.
    QVERIFY(!h_->errorText());
  }

  // --- Account security ------------------------------------------------------------------------

  void changePassword_data() {
    QTest::addColumn<QString>("oldPassword");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<QString>("error");
    QTest::addColumn<QString>("vaultAfter");
    // Columns: old password, reply status and body, expected error (empty on success) and the
    // vault password afterwards. Only the success row updates the vault.
    QTest::newRow("success") << "secret1" << 200 << QByteArray(R"({"type":"success"})") << "" << "new-secret";
    // An empty old password fails with this message without sending a request, as the count check
    // below shows.
    QTest::newRow("empty old password") << "" << 200 << QByteArray(R"({"type":"success"})")
                                        << "Введите старый пароль." << "secret1";
    // Error code "2" means the old password was wrong, and the vault keeps the old password.
    QTest::newRow("wrong old password") << "nope" << 200 << QByteArray(R"({"error":"2"})")
                                        << "Старый пароль неправильный." << "secret1";
    // A 502 answer gives the generic technical-problems text.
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
    runTask(h_->security().changePassword("new-secret", oldPassword));
    // value_or turns a missing error into an empty string, which matches the success row's empty
    // column.
    QCOMPARE(h_->errorText().value_or(QString()), error);
    // Success text exists exactly when no error is expected.
    QCOMPARE(h_->successText().has_value(), error.isEmpty());
    if (error.isEmpty()) QCOMPARE(*h_->successText(), QString("Password changed successfully."));
    QCOMPARE(h_->vault->items.value("neo"), vaultAfter);
    // The in-memory saved credentials follow the vault.
    QCOMPARE(h_->account->savedCredentials()->password, vaultAfter);
    QVERIFY(!h_->security().isBusy());
    if (oldPassword.isEmpty()) QCOMPARE(h_->server.requestCount("/auth/changePassword"), 0);
  }

  void emailBinding() {
    signIn();
    // The signed-in user's email comes from the default binding check.
    QCOMPARE(h_->account->user()->email(), std::optional<QString>("neo@mail.io"));
    h_->server.reply("POST", "/auth/email/bind/send",
                     ServerReply::json(R"({"type":"success","requiresOldAndNewConfirmation":true})"));
    h_->server.reply("GET", "/auth/email/bind/check",
                     ServerReply::json(R"({"type":"success","email":"new@mail.io","pendingEmailChange":true})"));
    runTask(h_->security().sendEmailBinding("New@Mail.io"));
    QCOMPARE(h_->successText(),
             std::optional<QString>("We sent confirmation links to the old and new email addresses."));
    QVERIFY(h_->security().emailBinding()->pendingEmailChange);
    // The user's email follows the new binding.
    QCOMPARE(h_->account->user()->email(), std::optional<QString>("new@mail.io"));

    // A failing check keeps the earlier binding and e-mail.
    h_->server.reply("GET", "/auth/email/bind/check", ServerReply::withStatus(500));
    QSignalSpy changes(&h_->security(), &tessora::AccountSecurityController::emailBindingChanged);
    runTask(h_->security().refreshEmailBinding());
    // A failing check sends no change signal and keeps the earlier binding and email.
    QCOMPARE(changes.size(), 0);
    QCOMPARE(h_->security().emailBinding()->email, QString("new@mail.io"));
    QCOMPARE(h_->account->user()->email(), std::optional<QString>("new@mail.io"));

    // Error code "4" means the address is already bound to another account.
    h_->server.reply("POST", "/auth/email/bind/send", ServerReply::json(R"({"type":"error","error":"4"})"));
    runTask(h_->security().sendEmailBinding("taken@mail.io"));
    QCOMPARE(h_->errorText(), std::optional<QString>("Эта почта уже привязана к другому аккаунту."));
    // The error also clears the success text left by the earlier send.
    QVERIFY(!h_->successText());
  }

  void disposeStopsNotifications() {
    QSignalSpy busy(&account(), &Account::busyChanged);
    QSignalSpy signedIn(&account(), &Account::sessionChanged);
    // After dispose() a sign-in sends neither busyChanged nor sessionChanged.
    h_->account->dispose();
    runTask(h_->account->signIn("neo", "secret1"));
    QCOMPARE(busy.size(), 0);
    QCOMPARE(signedIn.size(), 0);
    QVERIFY(h_->account->isDisposed());
  }
};

// Runs the suite under a QCoreApplication with no GUI; the moc include is needed because the
// Q_OBJECT class is declared in this .cpp file.
QTEST_GUILESS_MAIN(AccountTest)
#include "test_account.moc"
