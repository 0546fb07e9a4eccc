/*
 * Drives AuthApi against a LocalHttpServer that answers each method and path with a scripted reply
 * and records every request. Each test registers replies and runs an operation through runTask or
 * expectThrow. It then checks the recorded request (body keys in order, field values, query
 * string) and the user, result or AuthException that came back. Input that fails validation must
 * raise a validation error before anything is sent. Server and transport failures map to the other
 * AuthFailureKind values, each with a fixed message for the user.
 */
#include "services/auth_api.h"
#include "support/local_http_server.h"
#include "support/task_runner.h"
#include "tessora/build_config.h"

#include <QtTest/QTest>

#include <nlohmann/json.hpp>

using tessora::AuthApi;
using tessora::AuthException;
using tessora::AuthFailureKind;
using tessora::LauncherUser;
using tessora::test::expectThrow;
using tessora::test::LocalHttpServer;
using tessora::test::runTask;
using tessora::test::ServerReply;
using Json = nlohmann::ordered_json;

// Lets the data columns hold AuthFailureKind.
Q_DECLARE_METATYPE(AuthFailureKind)

namespace {

// Every transport failure and every unusable sign-in answer must give this exact text, which ends
// with the configured support link.
const QString kUnavailable = QStringLiteral("У нас технические проблемы. Пожалуйста, обратитесь в поддержку: ") +
                             QString::fromUtf8(tessora::build::kSupportUrl);
const QString kWrongPassword = QStringLiteral("Неверный пароль.");

// The token contains +, / and =. Tests check that these are percent-encoded in query strings (%2B,
// %2F, %3D) but sent unchanged in JSON bodies.
LauncherUser signedInUser() {
  LauncherUser::Fields fields;
  fields.userId = QStringLiteral("42");
  fields.login = QStringLiteral("neo");
  fields.displayName = QStringLiteral("neo");
  fields.accessToken = QStringLiteral("tok+en/=");
  return LauncherUser(fields);
}

// ordered_json keeps keys in the order they were sent, so the list also checks the body's key
// order. A body that is not JSON makes parse throw.
QStringList bodyKeys(const QByteArray& body) {
  const Json object = Json::parse(body.constBegin(), body.constEnd());
  QStringList keys;
  for (auto it = object.begin(); it != object.end(); ++it) keys.append(QString::fromStdString(it.key()));
  return keys;
}

// at() throws on a missing key and get<std::string> throws on a non-string value, so either
// mismatch fails the test.
QString bodyValue(const QByteArray& body, const char* key) {
  const Json object = Json::parse(body.constBegin(), body.constEnd());
  return QString::fromStdString(object.at(key).get<std::string>());
}

}  // namespace

class AuthApiTest : public QObject {
  Q_OBJECT

 private:
  // Both are rebuilt in init, so each test and data row starts with a server that has recorded no
  // requests.
  std::unique_ptr<LocalHttpServer> server_;
  std::unique_ptr<AuthApi> api_;

 private slots:
  void init() {
    server_ = std::make_unique<LocalHttpServer>();
    // The base path's trailing "/" is dropped before the operation path.
    api_ = std::make_unique<AuthApi>(server_->url(QStringLiteral("/auth/")));
  }

  // The args column is read per operation: signIn takes (login, password), register (email,
  // password, login), changePassword (new, old) and bind (email). Sign-in passwords need 4
  // characters and registration passwords 6. Logins are trimmed before the 3 to 15 character
  // check, and registration passwords may not start or end with a space.
  void validationSendsNothing_data() {
    QTest::addColumn<QString>("operation");
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("message");
    QTest::newRow("blank login") << "signIn" << QStringList{"   ", "secret"} << "Введите логин или email.";
    QTest::newRow("three-character password") << "signIn" << QStringList{"neo", "abc"}
                                              << "Пароль должен быть не короче 4 символов.";
    QTest::newRow("bad e-mail") << "register" << QStringList{"neo@mail", "secret1", "neo"} << "Введите корректный email.";
    QTest::newRow("e-mail with a space") << "register" << QStringList{"n eo@mail.io", "secret1", "neo"}
                                         << "Введите корректный email.";
    // " ab " trims to two characters, so it fails as too short rather than as containing spaces.
    QTest::newRow("short login") << "register" << QStringList{"neo@mail.io", "secret1", " ab "}
                                 << "Логин должен быть не короче 3 символов.";
    QTest::newRow("16-character login") << "register" << QStringList{"neo@mail.io", "secret1", "abcdefghijklmnop"}
                                        << "Логин должен быть не длиннее 15 символов.";
    QTest::newRow("login with an inner space") << "register" << QStringList{"neo@mail.io", "secret1", "ne o"}
                                               << "Логин не должен содержать пробелы.";
    QTest::newRow("five-character password") << "register" << QStringList{"neo@mail.io", "12345", "neo"}
                                             << "Пароль должен быть не короче 6 символов.";
    QTest::newRow("password with a trailing space") << "register" << QStringList{"neo@mail.io", "secret1 ", "neo"}
                                                    << "Пароль не должен начинаться или заканчиваться пробелом.";
    // The old password only has to be present; the new one is checked for length.
    QTest::newRow("empty old password") << "changePassword" << QStringList{"newpass1", ""} << "Введите старый пароль.";
    QTest::newRow("short new password") << "changePassword" << QStringList{"12345", "old"}
                                        << "Новый пароль должен быть длиннее 6 символов.";
    QTest::newRow("binding to a bad e-mail") << "bind" << QStringList{"no-at-sign.io"} << "Введите корректный email.";
  }

  // An empty request log shows that validation stops each operation before it reaches the network.
  void validationSendsNothing() {
    QFETCH(QString, operation);
    QFETCH(QStringList, args);
    QFETCH(QString, message);
    std::optional<AuthException> error;
    if (operation == "signIn") {
      error = expectThrow<AuthException>(api_->signIn(args[0], args[1]));
    } else if (operation == "register") {
      error = expectThrow<AuthException>(api_->registerAccount(args[0], "en", args[1], args[2]));
    } else if (operation == "changePassword") {
      error = expectThrow<AuthException>(api_->changePassword(args[0], args[1], signedInUser()));
    } else {
      error = expectThrow<AuthException>(api_->sendEmailBinding(args[0], signedInUser()));
    }
    QCOMPARE(error->message(), message);
    QCOMPARE(error->kind(), AuthFailureKind::validation);
    QVERIFY(server_->requests().isEmpty());
  }

  // The login is trimmed but the password is sent as typed. The four keys go in this order with
  // fixed source and channel values, and the answer's login fills both the login and the display
  // name.
  void signInSendsTheDocumentedBody() {
    server_->reply("POST", "/auth/login/launcherPC",
                   ServerReply::json(R"({"type":"success","userId":"42","token":"t","login":"Neo"})"));
    const LauncherUser user = runTask(api_->signIn("  neo@mail.io ", "abcd"));
    const auto request = server_->lastRequest();
    QCOMPARE(bodyKeys(request.body), (QStringList{"login", "password", "source", "channel"}));
    QCOMPARE(bodyValue(request.body, "login"), QString("neo@mail.io"));
    QCOMPARE(bodyValue(request.body, "password"), QString("abcd"));
    QCOMPARE(bodyValue(request.body, "source"), QString("launcher_pc"));
    QCOMPARE(bodyValue(request.body, "channel"), QString("desktop"));
    QCOMPARE(user.userId(), QString("42"));
    QCOMPARE(user.accessToken(), QString("t"));
    QCOMPARE(user.login(), QString("Neo"));
    QCOMPARE(user.displayName(), QString("Neo"));
    QVERIFY(!user.email());
    // The answer carries no time, so signedInAt comes from the client, in UTC.
    QCOMPARE(user.signedInAt().timeSpec(), Qt::UTC);
  }

  // A numeric userId becomes text. With no login in the answer, the identifier the user typed is
  // used for both names.
  void signInWithoutLoginUsesTheTypedIdentifier() {
    server_->reply("POST", "/auth/login/launcherPC", ServerReply::json(R"({"type":"success","userId":7,"token":"t"})"));
    const LauncherUser user = runTask(api_->signIn("neo@mail.io", "abcd"));
    QCOMPARE(user.userId(), QString("7"));
    QCOMPARE(user.login(), QString("neo@mail.io"));
    QCOMPARE(user.displayName(), QString("neo@mail.io"));
  }

  // Anything the client cannot use gives serviceUnavailable with kUnavailable: any 500, success
  // without a token or with a blank user id, non-JSON, a JSON list, bad UTF-8 or a redirect.
  // error_message answers use the message, then the error field, then a default. Password wording
  // maps to incorrectPassword, and the captcha row gives a text naming the website domain. Codes
  // 0, 2 and -220 of type error have fixed texts whether sent as text or number. Any other code,
  // or none at all, counts as a wrong password.
  void signInFailures_data() {
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("message");
    QTest::addColumn<AuthFailureKind>("kind");
    const auto rejected = AuthFailureKind::authRejected;
    const auto unavailable = AuthFailureKind::serviceUnavailable;
    const auto wrong = AuthFailureKind::incorrectPassword;
    // On a 500 even a JSON error message is ignored; the status alone decides.
    QTest::newRow("500 with a JSON error body")
        << 500 << QByteArray(R"({"type":"error_message","message":"Пользователь заблокирован"})") << kUnavailable
        << unavailable;
    QTest::newRow("success without token") << 200 << QByteArray(R"({"type":"success","userId":"1"})") << kUnavailable
                                           << unavailable;
    QTest::newRow("success with a blank user id")
        << 200 << QByteArray(R"({"type":"success","userId":"  ","token":"t"})") << kUnavailable << unavailable;
    QTest::newRow("not json") << 200 << QByteArray("<html>") << kUnavailable << unavailable;
    QTest::newRow("json list") << 200 << QByteArray("[]") << kUnavailable << unavailable;
    QTest::newRow("malformed utf-8") << 200 << QByteArray("{\"type\":\"\xff\"}") << kUnavailable << unavailable;
    QTest::newRow("redirect") << 302 << QByteArray() << kUnavailable << unavailable;
    QTest::newRow("message: Invalid password")
        << 200 << QByteArray(R"({"type":"error_message","message":"Invalid password"})") << kWrongPassword << wrong;
    QTest::newRow("message: russian wrong password")
        << 200 << QByteArray(R"({"type":"error_message","message":"Неверный логин или пароль"})") << kWrongPassword
        << wrong;
    QTest::newRow("message mentions google")
        << 200 << QByteArray(R"({"type":"error_message","message":"Google check failed"})")
        << QStringLiteral("Необходимо пройти captcha. Откройте %1 и повторите попытку.")
               .arg(QString::fromUtf8(tessora::build::kWebsiteDomain))
        << rejected;
    QTest::newRow("message falls back to error")
        << 200 << QByteArray(R"({"type":"error_message","error":"Аккаунт заблокирован"})") << "Аккаунт заблокирован"
        << rejected;
    QTest::newRow("error_message without text") << 200 << QByteArray(R"({"type":"error_message"})")
                                                << "Ошибка авторизации." << rejected;
    QTest::newRow("error 0") << 200 << QByteArray(R"({"type":"error","error":"0"})") << "Такой пользователь не найден."
                             << rejected;
    QTest::newRow("error 2 as a number")
        << 200 << QByteArray(R"({"type":"error","error":2})")
        << "Слишком много попыток. Попробуйте авторизоваться позже." << rejected;
    QTest::newRow("error -220")
        << 200 << QByteArray(R"({"type":"error","error":"-220"})")
        << "Для аккаунта включена двухфакторная авторизация. Сейчас лаунчер ее не поддерживает." << rejected;
    QTest::newRow("unknown error") << 200 << QByteArray(R"({"type":"error","error":"17"})") << kWrongPassword << wrong;
    QTest::newRow("no error at all") << 200 << QByteArray(R"({})") << kWrongPassword << wrong;
  }

  void signInFailures() {
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(QString, message);
    QFETCH(AuthFailureKind, kind);
    // 302 goes out as a real redirect to a path with nothing registered, and the result must still
    // be serviceUnavailable.
    server_->reply("POST", "/auth/login/launcherPC",
                   status == 302 ? ServerReply::redirect("/elsewhere") : ServerReply::json(body, status));
    const auto error = expectThrow<AuthException>(api_->signIn("neo", "abcd"));
    QCOMPARE(error.message(), message);
    QCOMPARE(error.kind(), kind);
  }

  // 0: the head never arrives; 1: the reply stops after 5 bytes; 2: the URL belongs to a server
  // that is already gone.
  void transportFailuresAreUnavailable_data() {
    QTest::addColumn<int>("fault");
    QTest::newRow("stalled before the head") << 0;
    QTest::newRow("stalled in the body") << 1;
    QTest::newRow("connection refused") << 2;
  }

  void transportFailuresAreUnavailable() {
    QFETCH(int, fault);
    ServerReply reply = ServerReply::json(R"({"type":"success","userId":"1","token":"t"})");
    if (fault == 0) reply.headDelay = ServerReply::kForever;
    if (fault == 1) reply.pauseAfterBytes = 5;
    server_->reply("POST", "/auth/login/launcherPC", reply);
    QUrl base = server_->url(QStringLiteral("/auth"));
    // `closed` is destroyed at the end of this block, so `base` points at a server that no longer
    // exists.
    if (fault == 2) {
      LocalHttpServer closed;
      base = closed.url(QStringLiteral("/auth"));
    }
    // A uniform 300 ms limit keeps the stalled cases short.
    AuthApi api(base, tessora::http::TimeLimits::uniform(std::chrono::milliseconds(300)));
    const auto error = expectThrow<AuthException>(api.signIn("neo", "abcd"));
    QCOMPARE(error.kind(), AuthFailureKind::serviceUnavailable);
    QCOMPARE(error.message(), kUnavailable);
  }

  // The role field, trimmed, wins over isAdmin. A blank role falls back to isAdmin, where text
  // such as " YES " counts after trimming, in any case. Moderator can come from a rights map with
  // a yes value, or from permission lists or objects whose trimmed entries match in any case, with
  // nulls skipped. Otherwise the role is Player.
  void roles_data() {
    QTest::addColumn<QByteArray>("extra");
    QTest::addColumn<QString>("role");
    QTest::newRow("role given") << QByteArray(R"("role":" Creator ","isAdmin":true)") << "Creator";
    QTest::newRow("blank role, admin text") << QByteArray(R"("role":" ","isAdmin":" YES ")") << "Admin";
    QTest::newRow("rights map Games.Moderate yes") << QByteArray(R"("rights":{"Games.Moderate":"yes"})") << "Moderator";
    QTest::newRow("rights moderation false") << QByteArray(R"("rights":{"moderation":false})") << "Player";
    QTest::newRow("permission list") << QByteArray(R"("permissions":[" MODERATION ",null])") << "Moderator";
    QTest::newRow("permission object") << QByteArray(R"("permissions":{"a":"games.moderate"})") << "Moderator";
    QTest::newRow("admin text no") << QByteArray(R"("isAdmin":"no","permissions":"moderator")") << "Player";
  }

  void roles() {
    QFETCH(QByteArray, extra);
    QFETCH(QString, role);
    server_->reply("POST", "/auth/login/launcherPC",
                   ServerReply::json(R"({"type":"success","userId":"1","token":"t",)" + extra + "}"));
    QCOMPARE(runTask(api_->signIn("neo", "abcd")).role(), role);
  }

  void registerSendsTheDocumentedBody() {
    server_->reply("POST", "/auth/register/launcherPC",
                   ServerReply::json(R"({"type":"success","userId":"9","token":"t"})"));
    // The e-mail is trimmed and lower-cased and the login trimmed, while the inner space in the
    // password is kept. The body carries eight keys in this order.
    const LauncherUser user = runTask(api_->registerAccount(" Neo@Mail.IO ", "uk", "sec ret1", " neo "));
    const auto body = server_->lastRequest().body;
    QCOMPARE(bodyKeys(body), (QStringList{"login", "email", "password", "defaultLanguage", "registrationSource",
                                          "registrationChannel", "source", "channel"}));
    QCOMPARE(bodyValue(body, "login"), QString("neo"));
    QCOMPARE(bodyValue(body, "email"), QString("neo@mail.io"));
    QCOMPARE(bodyValue(body, "password"), QString("sec ret1"));
    QCOMPARE(bodyValue(body, "defaultLanguage"), QString("uk"));
    QCOMPARE(user.email(), std::optional<QString>("neo@mail.io"));
    QCOMPARE(user.login(), QString("neo"));
  }

  // Codes may be text or number. For -10, time_ms (number or text) is rounded up to whole seconds,
  // so 1500 gives 2 and 3000 gives 3; 0 or a missing value gives the "later" text. Unlike sign-in,
  // "Invalid password" is passed on as received.
  void registerFailures_data() {
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("message");
    QTest::newRow("0") << QByteArray(R"({"error":"0"})") << "Игрок с таким логином уже зарегистрирован, измените его.";
    QTest::newRow("-10 with 1500 ms") << QByteArray(R"({"error":"-10","time_ms":1500})")
                                      << "Слишком много попыток регистрации. Попробуйте через 2 сек.";
    QTest::newRow("-10 with text 3000 ms") << QByteArray(R"({"error":-10,"time_ms":"3000"})")
                                           << "Слишком много попыток регистрации. Попробуйте через 3 сек.";
    QTest::newRow("-10 with 0 ms") << QByteArray(R"({"error":"-10","time_ms":0})")
                                   << "Слишком много попыток регистрации. Попробуйте позже.";
    QTest::newRow("-10 without time") << QByteArray(R"({"error":"-10"})")
                                      << "Слишком много попыток регистрации. Попробуйте позже.";
    QTest::newRow("1") << QByteArray(R"({"error":"1"})") << "Пароль слишком слабый. Нужно минимум 6 символов.";
    QTest::newRow("3") << QByteArray(R"({"error":"3"})") << "Для регистрации необходимо пройти captcha.";
    QTest::newRow("4") << QByteArray(R"({"error":"4"})") << "Игрок с таким email уже зарегистрирован, измените его.";
    QTest::newRow("5") << QByteArray(R"({"error":"5"})") << "Уменьшите длину вашего ника до 15 символов.";
    QTest::newRow("6") << QByteArray(R"({"error":"6"})") << "Введите корректный email.";
    QTest::newRow("9") << QByteArray(R"({"error":"9"})") << "Не удалось создать аккаунт. Попробуйте позже.";
    QTest::newRow("other") << QByteArray(R"({"error":"77"})")
                           << "Регистрация не выполнена. Проверьте поля и попробуйте еще раз.";
    QTest::newRow("Invalid password stays as received")
        << QByteArray(R"({"type":"error_message","message":"Invalid password"})") << "Invalid password";
  }

  // Every registration failure, the passed-through message included, is authRejected.
  void registerFailures() {
    QFETCH(QByteArray, body);
    QFETCH(QString, message);
    server_->reply("POST", "/auth/register/launcherPC", ServerReply::json(body));
    const auto error = expectThrow<AuthException>(api_->registerAccount("neo@mail.io", "en", "secret1", "neo"));
    QCOMPARE(error.message(), message);
    QCOMPARE(error.kind(), AuthFailureKind::authRejected);
  }

  // The login comes from the answer, else the saved login, else the user id. The display name is
  // the saved name, else that login.
  void validateTokenBuildsTheSavedUser_data() {
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<QString>("savedLogin");
    QTest::addColumn<QString>("savedName");
    QTest::addColumn<QString>("login");
    QTest::addColumn<QString>("displayName");
    QTest::newRow("answer login, saved name") << QByteArray(R"({"type":"success","login":"Neo"})") << "neo@mail.io"
                                              << "The One" << "Neo" << "The One";
    QTest::newRow("saved login, no name") << QByteArray(R"({"type":"success"})") << "neo@mail.io" << ""
                                          << "neo@mail.io" << "neo@mail.io";
    QTest::newRow("nothing saved: the user id") << QByteArray(R"({"type":"success"})") << "" << "" << "42" << "42";
  }

  void validateTokenBuildsTheSavedUser() {
    QFETCH(QByteArray, answer);
    QFETCH(QString, savedLogin);
    QFETCH(QString, savedName);
    QFETCH(QString, login);
    QFETCH(QString, displayName);
    server_->reply("GET", "/auth/loginToken", ServerReply::json(answer));
    const auto name = savedName.isEmpty() ? std::nullopt : std::optional<QString>(savedName);
    const LauncherUser user =
        runTask(api_->validateToken(" tok+en ", name, QString("neo@mail.io"), savedLogin, " 42 "));
    // The token and user id are trimmed. The query puts userId first and encodes + as %2B.
    QCOMPARE(server_->lastRequest().query, QByteArray("userId=42&token=tok%2Ben"));
    QCOMPARE(user.userId(), QString("42"));
    QCOMPARE(user.accessToken(), QString("tok+en"));
    QCOMPARE(user.login(), login);
    QCOMPARE(user.displayName(), displayName);
    QCOMPARE(user.email(), std::optional<QString>("neo@mail.io"));
  }

  // A blank token fails as invalidSession without any request, a refused token fails as
  // invalidSession after one request, and a 503 gives serviceUnavailable.
  void validateTokenRefusals_data() {
    QTest::addColumn<QString>("token");
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<AuthFailureKind>("kind");
    QTest::addColumn<int>("requests");
    QTest::newRow("refused token") << "tok" << QByteArray(R"({"type":"error"})") << AuthFailureKind::invalidSession << 1;
    QTest::newRow("blank token, nothing sent")
        << "  " << QByteArray(R"({"type":"success"})") << AuthFailureKind::invalidSession << 0;
    QTest::newRow("server error") << "tok" << QByteArray() << AuthFailureKind::serviceUnavailable << 1;
  }

  void validateTokenRefusals() {
    QFETCH(QString, token);
    QFETCH(QByteArray, answer);
    QFETCH(AuthFailureKind, kind);
    QFETCH(int, requests);
    // An empty answer column selects a 503 reply.
    server_->reply("GET", "/auth/loginToken",
                   answer.isEmpty() ? ServerReply::withStatus(503) : ServerReply::json(answer));
    const auto error = expectThrow<AuthException>(api_->validateToken(token, std::nullopt, std::nullopt, "neo", "1"));
    QCOMPARE(error.kind(), kind);
    if (kind == AuthFailureKind::invalidSession) {
      QCOMPARE(error.message(), QString("Сессия устарела. Войдите в аккаунт заново."));
    }
    QCOMPARE(server_->requests().size(), requests);
  }

  // signOut returns normally whatever the status or body.
  void signOutTellsTheServiceAndNeverFails_data() {
    QTest::addColumn<int>("status");
    QTest::newRow("ok") << 200;
    QTest::newRow("server error") << 500;
  }

  void signOutTellsTheServiceAndNeverFails() {
    QFETCH(int, status);
    server_->reply("GET", "/auth/logout", ServerReply::json("not json", status));
    runTask(api_->signOut(signedInUser()));
    QCOMPARE(server_->lastRequest().path, QByteArray("/auth/logout"));
    // Sign-out names the token access_token in the query, while the binding check uses
    // accessToken; both encode +, / and =.
    QCOMPARE(server_->lastRequest().query, QByteArray("userId=42&access_token=tok%2Ben%2F%3D"));
  }

  // With no user nothing is sent. The second call goes to a separate server with no replies set
  // and must still return normally. server_ seeing no request covers only the first call.
  void signOutWithoutAUserSendsNothing() {
    runTask(api_->signOut(std::nullopt));
    LocalHttpServer closedServer;
    AuthApi unreachable(closedServer.url(QStringLiteral("/")));
    runTask(unreachable.signOut(signedInUser()));
    QVERIFY(server_->requests().isEmpty());
  }

  // An empty message marks the success row. Codes may be text or number, and an answer without a
  // code gives the general failure text.
  void changePassword_data() {
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<QString>("message");
    QTest::newRow("success") << QByteArray(R"({"type":"success"})") << "";
    QTest::newRow("0") << QByteArray(R"({"error":"0"})") << "Пользователь не найден.";
    QTest::newRow("1") << QByteArray(R"({"error":1})") << "Неверный токен авторизации. Войдите заново.";
    QTest::newRow("2") << QByteArray(R"({"error":"2"})") << "Старый пароль неправильный.";
    QTest::newRow("3") << QByteArray(R"({"error":"3"})") << "Новый пароль должен быть длиннее 6 символов.";
    QTest::newRow("other") << QByteArray(R"({"type":"error"})") << "Не удалось изменить пароль.";
  }

  void changePassword() {
    QFETCH(QByteArray, answer);
    QFETCH(QString, message);
    server_->reply("POST", "/auth/changePassword", ServerReply::json(answer));
    if (message.isEmpty()) {
      runTask(api_->changePassword("newpass1", "old", signedInUser()));
    } else {
      const auto error = expectThrow<AuthException>(api_->changePassword("newpass1", "old", signedInUser()));
      QCOMPARE(error.message(), message);
      QCOMPARE(error.kind(), AuthFailureKind::authRejected);
    }
    // The body is checked after failures too: four keys in this order, with the token sent
    // unencoded.
    const auto body = server_->lastRequest().body;
    QCOMPARE(bodyKeys(body), (QStringList{"userId", "accessToken", "oldPassword", "newPassword"}));
    QCOMPARE(bodyValue(body, "accessToken"), QString("tok+en/="));
    QCOMPARE(bodyValue(body, "newPassword"), QString("newpass1"));
  }

  void emailBindingErrors_data() {
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("message");
    QTest::newRow("0") << "0" << "Пользователь не найден.";
    QTest::newRow("1") << "1" << "Неверный токен авторизации. Войдите заново.";
    QTest::newRow("2") << "2" << "Письмо подтверждения уже было отправлено. Повторите попытку позже.";
    QTest::newRow("3") << "3" << "Сначала подтвердите текущую почту аккаунта.";
    QTest::newRow("4") << "4" << "Эта почта уже привязана к другому аккаунту.";
    QTest::newRow("5") << "5" << "Введите корректный email.";
    QTest::newRow("6") << "6" << "Новая почта совпадает с текущей.";
    QTest::newRow("7") << "7" << "Вы уже изменяли почту один раз. Повторная смена запрещена.";
    QTest::newRow("8") << "8" << "Сервис отправки писем настроен неправильно. Обратитесь в поддержку.";
    QTest::newRow("9") << "9" << "Почтовый сервис отклонил адрес. Проверьте email и попробуйте снова.";
    QTest::newRow("10") << "10" << "Сервис отправки писем временно ограничен. Попробуйте позже.";
    QTest::newRow("11") << "11" << "Сервис отправки писем временно недоступен. Попробуйте позже.";
    QTest::newRow("other") << "12" << "Не удалось отправить письмо подтверждения.";
  }

  // The send and check endpoints share one code table, so each code is served to both; only the
  // send error's kind is checked.
  void emailBindingErrors() {
    QFETCH(QString, code);
    QFETCH(QString, message);
    // The code is quoted, so every row sends it as text.
    const QByteArray answer = "{\"type\":\"error\",\"error\":\"" + code.toUtf8() + "\"}";
    server_->reply("POST", "/auth/email/bind/send", ServerReply::json(answer));
    server_->reply("GET", "/auth/email/bind/check", ServerReply::json(answer));
    const auto sendError = expectThrow<AuthException>(api_->sendEmailBinding("neo@mail.io", signedInUser()));
    QCOMPARE(sendError.message(), message);
    QCOMPARE(sendError.kind(), AuthFailureKind::authRejected);
    const auto checkError = expectThrow<AuthException>(api_->fetchEmailBinding(signedInUser()));
    QCOMPARE(checkError.message(), message);
  }

  void sendEmailBinding() {
    server_->reply("POST", "/auth/email/bind/send",
                   ServerReply::json(R"({"type":"success","requiresOldAndNewConfirmation":"1"})"));
    // The new e-mail is trimmed and lower-cased, and the text "1" counts as true.
    const auto result = runTask(api_->sendEmailBinding("  New@Mail.IO ", signedInUser()));
    QVERIFY(result.requiresOldAndNewConfirmation);
    const auto body = server_->lastRequest().body;
    QCOMPARE(bodyKeys(body), (QStringList{"userId", "accessToken", "newEmail"}));
    QCOMPARE(bodyValue(body, "newEmail"), QString("new@mail.io"));
  }

  void fetchEmailBinding() {
    server_->reply("GET", "/auth/email/bind/check",
                   ServerReply::json(R"({"type":"success","email":" a@b.io ","isConfirmedEmail":true,)"
                                     R"("emailChangeUsed":"yes","pendingEmailChange":"0"})"));
    const auto binding = runTask(api_->fetchEmailBinding(signedInUser()));
    // The email is trimmed, and the flags true, "yes" and "0" come out as true, true and false.
    QCOMPARE(binding, (tessora::LauncherEmailBinding{"a@b.io", true, true, false}));
    QCOMPARE(server_->lastRequest().query, QByteArray("userId=42&accessToken=tok%2Ben%2F%3D"));
  }
};

QTEST_GUILESS_MAIN(AuthApiTest)
#include "test_auth_api.moc"
