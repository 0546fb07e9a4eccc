// The sandbox's auth service must answer exactly what the launcher reads: success and refusal
// shapes, error codes, tokens that stop working, and no secret in its files or its log.
#include "sandbox_harness.h"

#include <QDirIterator>
#include <QRegularExpression>
#include <QtTest/QtTest>

using namespace tessora::test;

namespace {
// Returns the names of the files in the outbox folder, sorted by name, or an empty list when the
// folder does not exist yet. Tests take one list before a request and one after it to find the
// mails that request wrote.
QStringList outboxFiles(const QString& dataDir) {
  return QDir(dataDir + QStringLiteral("/outbox")).entryList(QDir::Files, QDir::Name);
}
// Returns the whole contents of the file, or an empty array when it cannot be opened.
QByteArray readFile(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}
// Finds the first confirmation link in a mail; its token runs up to the next whitespace. A mail
// without a link gives an empty string.
QString linkIn(const QByteArray& mail) {
  static const QRegularExpression link(QStringLiteral("(http://127\\.0\\.0\\.1:\\d+/auth/email/bind/confirm\\?token=\\S+)"));
  return link.match(QString::fromUtf8(mail)).captured(1);
}
}  // namespace

// Every slot talks to one sandbox process started in initTestCase, so accounts, lockouts and
// address changes carry over from slot to slot. Slots run in declaration order, so the sign-in by
// e-mail happens before the player's address is changed.
class SandboxAccountsTest : public QObject {
  Q_OBJECT

 private slots:
  // QSKIP in initTestCase skips every slot of the class.
  void initTestCase() {
    if (!Sandbox::available()) QSKIP("built without tessora-sandbox");
    QVERIFY2(sandbox_.start(), "tessora-sandbox did not start");
  }

  // The row names pair each refusal with its error code, and role is filled only on success. The
  // studio account gets the same code as an unknown login, and a login given as an e-mail address
  // matches in any letter case.
  void signIn_data() {
    QTest::addColumn<QString>("login");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("error");
    QTest::addColumn<QString>("role");
    QTest::newRow("player") << "player" << kSeedPassword << "success" << "" << "Player";
    QTest::newRow("by e-mail, any case") << "Player@Tessora.Sandbox" << kSeedPassword << "success" << "" << "Player";
    QTest::newRow("moderator") << "moderator" << kSeedPassword << "success" << "" << "Moderator";
    QTest::newRow("wrong password") << "creator" << "not-the-password" << "error" << "1" << "";
    QTest::newRow("unknown login") << "nobody_here" << kSeedPassword << "error" << "0" << "";
    QTest::newRow("studio account cannot sign in") << "Tessora" << kSeedPassword << "error" << "0" << "";
  }
  void signIn() {
    QFETCH(QString, login);
    QFETCH(QString, password);
    QFETCH(QString, type);
    QFETCH(QString, error);
    QFETCH(QString, role);
    // text() returns an empty string for a missing key, so the empty error and role columns check
    // that those keys are absent or empty.
    const Json answer = sandbox_.signIn(login, password);
    QCOMPARE(text(answer, "type"), type);
    QCOMPARE(text(answer, "error"), error);
    QCOMPARE(text(answer, "role"), role);
    if (type == QLatin1String("success")) {
      QVERIFY(!text(answer, "userId").isEmpty());
      QVERIFY(text(answer, "token").size() >= 32);
      QVERIFY(answer["rights"].is_object());
      QVERIFY(answer["permissions"].is_array());
    }
  }

  void moderatorCarriesTheModerationRight() {
    const Json answer = sandbox_.signIn(QStringLiteral("moderator"), kSeedPassword);
    QCOMPARE(answer["rights"].value("games.moderate", false), true);
  }

  // The checks use 1001 as the player's user id and 1002 as someone else's. The token is
  // percent-encoded because it travels in a query string.
  void tokenCheckAndSignOut() {
    const Json player = sandbox_.signIn(QStringLiteral("player"), kSeedPassword);
    const QString token = text(player, "token");
    const QString check = QStringLiteral("/auth/loginToken?userId=1001&token=") + percent(token);
    const Json valid = sandbox_.get(check).json();
    QCOMPARE(text(valid, "type"), QStringLiteral("success"));
    QCOMPARE(text(valid, "login"), QStringLiteral("player"));

    // The token of one player is no token for another.
    QCOMPARE(text(sandbox_.get(QStringLiteral("/auth/loginToken?userId=1002&token=") + percent(token)).json(), "type"),
             QStringLiteral("error"));

    // Sign-out takes the token as access_token, while the check takes it as token. After sign-out,
    // the same check request must be refused.
    const HttpResult out = sandbox_.get(QStringLiteral("/auth/logout?userId=1001&access_token=") + percent(token));
    QCOMPARE(out.status, 200);
    const HttpResult expired = sandbox_.get(check);
    QCOMPARE(expired.status, 200);  // a refusal, never an HTTP error
    QCOMPARE(text(expired.json(), "type"), QStringLiteral("error"));
  }

  // A freshly registered login is used so that the seed accounts stay usable by later slots. Five
  // wrong passwords each get code 1. The sixth attempt, with the right password, gets code 2, so
  // the lock decides the answer, not the password.
  void repeatedWrongPasswordsLockTheLogin() {
    registerUser(QStringLiteral("locked_out"), QStringLiteral("right-one"));
    for (int i = 0; i < 5; ++i) {
      QCOMPARE(text(sandbox_.signIn(QStringLiteral("locked_out"), QStringLiteral("wrong-one")), "error"), QStringLiteral("1"));
    }
    QCOMPARE(text(sandbox_.signIn(QStringLiteral("locked_out"), QStringLiteral("right-one")), "error"), QStringLiteral("2"));
  }

  // Every row is refused. PLAYER collides with the seed login despite its case, a 16-character
  // login is too long, and a trailing space in the password gets the same code as a short
  // password.
  void registration_data() {
    QTest::addColumn<QString>("login");
    QTest::addColumn<QString>("email");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("error");
    QTest::newRow("login taken, any case") << "PLAYER" << "fresh1@example.com" << "secret1" << "0";
    QTest::newRow("e-mail taken") << "fresh_one" << "player@tessora.sandbox" << "secret1" << "4";
    QTest::newRow("login of 16 characters") << "abcdefghijklmnop" << "fresh2@example.com" << "secret1" << "5";
    QTest::newRow("bad e-mail") << "fresh_two" << "no-at-sign" << "secret1" << "6";
    QTest::newRow("short password") << "fresh_three" << "fresh3@example.com" << "12345" << "1";
    QTest::newRow("password with edge space") << "fresh_four" << "fresh4@example.com" << "secret1 " << "1";
    QTest::newRow("login with a space") << "fresh five" << "fresh5@example.com" << "secret1" << "7";
  }
  void registration() {
    QFETCH(QString, login);
    QFETCH(QString, email);
    QFETCH(QString, password);
    QFETCH(QString, error);
    const HttpResult answer = sandbox_.post(QStringLiteral("/auth/register/launcherPC"),
                                            Json{{"login", login.toStdString()}, {"email", email.toStdString()},
                                                 {"password", password.toStdString()}, {"defaultLanguage", "en"}});
    // A refusal still comes back with HTTP 200; only the type and error fields set it apart.
    QCOMPARE(answer.status, 200);
    QCOMPARE(text(answer.json(), "type"), QStringLiteral("error"));
    QCOMPARE(text(answer.json(), "error"), error);
  }

  void registeredAccountSignsInAndGetsItsMail() {
    const Json created = sandbox_.post(QStringLiteral("/auth/register/launcherPC"),
                                       Json{{"login", "newcomer"}, {"email", "Newcomer@Example.com"},
                                            {"password", "first-secret"}, {"defaultLanguage", "en"}})
                             .json();
    QCOMPARE(text(created, "type"), QStringLiteral("success"));
    // The address is stored in lower case.
    QCOMPARE(text(created, "email"), QStringLiteral("newcomer@example.com"));
    QCOMPARE(text(sandbox_.signIn(QStringLiteral("newcomer"), QStringLiteral("first-secret")), "type"), QStringLiteral("success"));

    // The registration e-mail goes only to the owner of the account, and never holds the password.
    const Json mismatch = sandbox_.post(QStringLiteral("/launcher/v1/registration-email"),
                                        Json{{"email", "newcomer@example.com"}, {"login", "newcomer"}, {"password", "guess"}})
                              .json();
    // When the password is not the account's, no mail is written and the status is skipped.
    QCOMPARE(text(mismatch, "status"), QStringLiteral("skipped"));
    const QStringList before = outboxFiles(sandbox_.dataDir());
    // Surrounding spaces and upper case in the address still match the owner.
    const Json sent = sandbox_.post(QStringLiteral("/launcher/v1/registration-email"),
                                    Json{{"email", " NEWCOMER@example.com "}, {"login", "newcomer"}, {"password", "first-secret"}})
                          .json();
    QCOMPARE(text(sent, "status"), QStringLiteral("sent"));
    const QStringList after = outboxFiles(sandbox_.dataDir());
    // Exactly one new file must appear; the loop below picks the name that was not there before.
    QCOMPARE(after.size(), before.size() + 1);
    QString mailName;
    for (const QString& name : after) {
      if (!before.contains(name)) mailName = name;
    }
    const QByteArray mail = readFile(sandbox_.dataDir() + QStringLiteral("/outbox/") + mailName);
    QVERIFY(mail.contains("To: newcomer@example.com"));
    QVERIFY(mail.contains("Login: newcomer"));
    QVERIFY(!mail.contains("first-secret"));

    // Its confirmation link confirms the address.
    const QString link = linkIn(mail);
    QVERIFY(!link.isEmpty());
    // Opening the link confirms the address. A new sign-in fetches a token for the check, which
    // takes the user id from the registration answer.
    QCOMPARE(sandbox_.send("GET", QUrl(link), {}).status, 200);
    const QString token = text(sandbox_.signIn(QStringLiteral("newcomer"), QStringLiteral("first-secret")), "token");
    const Json binding = sandbox_.get(QStringLiteral("/auth/email/bind/check?userId=") + text(created, "userId") +
                                      QStringLiteral("&accessToken=") + percent(token))
                             .json();
    QCOMPARE(binding.value("isConfirmedEmail", false), true);
  }

  void passwordChange_data() {
    QTest::addColumn<bool>("validToken");
    QTest::addColumn<QString>("oldPassword");
    QTest::addColumn<QString>("newPassword");
    QTest::addColumn<QString>("error");
    QTest::newRow("token not valid") << false << "pw-change-1" << "another-1" << "1";
    QTest::newRow("old password wrong") << true << "not-it" << "another-1" << "2";
    QTest::newRow("new password too short") << true << "pw-change-1" << "12345" << "3";
  }
  void passwordChange() {
    QFETCH(bool, validToken);
    QFETCH(QString, oldPassword);
    QFETCH(QString, newPassword);
    QFETCH(QString, error);
    // Each row registers its own login, built from the first eight characters of its data tag with
    // spaces removed: "token not valid" becomes pw_tokenno and "old password wrong" becomes
    // pw_oldpass. Reusing one login would be refused as taken, and that answer carries no token.
    const Json user = registerUser(QStringLiteral("pw_") + QString::fromLatin1(QTest::currentDataTag()).left(8).remove(QLatin1Char(' ')),
                                   QStringLiteral("pw-change-1"));
    // The first row sends the text forged as the access token and the other rows send the real
    // one, so their error codes come from the password checks.
    const Json answer = sandbox_.post(QStringLiteral("/auth/changePassword"),
                                      Json{{"userId", user["userId"]},
                                           {"accessToken", validToken ? user["token"] : Json("forged")},
                                           {"oldPassword", oldPassword.toStdString()},
                                           {"newPassword", newPassword.toStdString()}})
                            .json();
    QCOMPARE(text(answer, "type"), QStringLiteral("error"));
    QCOMPARE(text(answer, "error"), error);
  }

  void passwordChangeReplacesThePassword() {
    const Json user = registerUser(QStringLiteral("pw_ok"), QStringLiteral("pw-change-1"));
    const Json answer = sandbox_.post(QStringLiteral("/auth/changePassword"),
                                      Json{{"userId", user["userId"]}, {"accessToken", user["token"]},
                                           {"oldPassword", "pw-change-1"}, {"newPassword", "pw-change-2"}})
                            .json();
    QCOMPARE(text(answer, "type"), QStringLiteral("success"));
    // The old password now fails with the wrong-password code, and the new one signs in.
    QCOMPARE(text(sandbox_.signIn(QStringLiteral("pw_ok"), QStringLiteral("pw-change-1")), "error"), QStringLiteral("1"));
    QCOMPARE(text(sandbox_.signIn(QStringLiteral("pw_ok"), QStringLiteral("pw-change-2")), "type"), QStringLiteral("success"));
  }

  void emailChangeNeedsBothAddressesAndHappensOnce() {
    const Json player = sandbox_.signIn(QStringLiteral("player"), kSeedPassword);
    const Json identity = Json{{"userId", player["userId"]}, {"accessToken", player["token"]}};
    auto send = [&](const char* address) {
      Json body = identity;
      body["newEmail"] = address;
      return sandbox_.post(QStringLiteral("/auth/email/bind/send"), body).json();
    };
    const QString check = QStringLiteral("/auth/email/bind/check?userId=1001&accessToken=") + percent(text(player, "token"));

    // Refusals by cause: an address held by another account gives 4, the player's current address
    // gives 6, and a malformed one gives 5.
    QCOMPARE(text(send("creator@tessora.sandbox"), "error"), QStringLiteral("4"));
    QCOMPARE(text(send("player@tessora.sandbox"), "error"), QStringLiteral("6"));
    QCOMPARE(text(send("not an address"), "error"), QStringLiteral("5"));

    const QStringList before = outboxFiles(sandbox_.dataDir());
    // Surrounding spaces and mixed case are accepted; the address is stored trimmed and in lower
    // case, as the final check shows. The change needs confirmation from both the old and the new
    // address.
    const Json sent = send(" Player.New@Example.com ");
    QCOMPARE(text(sent, "type"), QStringLiteral("success"));
    QCOMPARE(sent.value("requiresOldAndNewConfirmation", false), true);
    QCOMPARE(text(send("player.other@example.com"), "error"), QStringLiteral("2"));  // sent a moment ago
    // While the change is pending, the outbox holds one new mail per address, each with its own
    // link.
    QCOMPARE(sandbox_.get(check).json().value("pendingEmailChange", false), true);

    QStringList links;
    for (const QString& name : outboxFiles(sandbox_.dataDir())) {
      if (!before.contains(name)) links << linkIn(readFile(sandbox_.dataDir() + QStringLiteral("/outbox/") + name));
    }
    // The links follow the outbox's name order. After the first confirmation the address is
    // unchanged; only the second confirmation completes the change.
    QCOMPARE(links.size(), 2);
    QCOMPARE(sandbox_.send("GET", QUrl(links[0]), {}).status, 200);
    QCOMPARE(text(sandbox_.get(check).json(), "email"), QStringLiteral("player@tessora.sandbox"));  // one of two
    QCOMPARE(sandbox_.send("GET", QUrl(links[1]), {}).status, 200);
    const Json done = sandbox_.get(check).json();
    QCOMPARE(text(done, "email"), QStringLiteral("player.new@example.com"));
    QCOMPARE(done.value("isConfirmedEmail", false), true);
    // The change is marked used and no longer pending, so a third request is refused with code 7:
    // an account can change its address only once.
    QCOMPARE(done.value("emailChangeUsed", false), true);
    QCOMPARE(done.value("pendingEmailChange", true), false);
    QCOMPARE(text(send("third@example.com"), "error"), QStringLiteral("7"));
  }

  // A body that is not JSON still gets HTTP 200 with the type error_message, not an HTTP error.
  void refusalsOfBrokenRequestsAreAnswers() {
    const HttpResult answer = sandbox_.send("POST", sandbox_.url(QStringLiteral("/auth/login/launcherPC")), "not json");
    QCOMPARE(answer.status, 200);
    QCOMPARE(text(answer.json(), "type"), QStringLiteral("error_message"));
  }

  // Runs last: everything above went through the log and the database.
  void noSecretInTheLogOrTheDatabase() {
    // A fresh sign-in followed by a request with accessToken in its query gives the log a line to
    // check. The log records the path and status, but not the token, the seed password or the
    // query text.
    const Json player = sandbox_.signIn(QStringLiteral("player"), kSeedPassword);
    const QByteArray token = QByteArray::fromStdString(player["token"].get<std::string>());
    QCOMPARE(sandbox_.get(QStringLiteral("/games/games?userId=1001&accessToken=") + percent(QString::fromLatin1(token))).status, 200);
    const QByteArray log = sandbox_.log();
    QVERIFY(log.contains("GET /games/games 200"));
    QVERIFY(!log.contains(token));
    QVERIFY(!log.contains(kSeedPassword));
    QVERIFY(!log.contains("accessToken="));

    QByteArray database;
    // The pattern takes the database file and any file whose name extends it, such as SQLite's
    // journal files, since recent writes can sit there. first-secret was set in the registration
    // slot above, so this check relies on that slot having run.
    QDirIterator files(sandbox_.dataDir(), {QStringLiteral("sandbox.sqlite*")}, QDir::Files);
    while (files.hasNext()) database += readFile(files.next());
    QVERIFY(database.size() > 0);
    QVERIFY(!database.contains(token));
    QVERIFY(!database.contains(kSeedPassword));
    QVERIFY(!database.contains("first-secret"));
  }

 private:
  // Registers the login with an e-mail address built from it and returns the answer without
  // checking it. Callers read userId and token from the answer, and a refusal leaves both out.
  Json registerUser(const QString& login, const QString& password) {
    const Json answer = sandbox_.post(QStringLiteral("/auth/register/launcherPC"),
                                      Json{{"login", login.toStdString()},
                                           {"email", QString(login + QStringLiteral("@example.com")).toStdString()},
                                           {"password", password.toStdString()}})
                            .json();
    return answer;
  }

  // One process serves the whole class, and its destructor stops it.
  Sandbox sandbox_;
};

QTEST_GUILESS_MAIN(SandboxAccountsTest)
#include "test_accounts.moc"
