/*
 * Implements the auth client on top of the shared HTTP transport. Each public call first
 * normalises and checks its input, throwing a validation AuthException before any request is sent.
 * It then sends a JSON POST or a GET to a path under baseUri_ through postJsonRaw or getJson. Both
 * go through objectAnswer, which turns every transport or parsing failure into serviceUnavailable.
 * An answer counts as success only when its "type" is "success"; otherwise a mapper turns its
 * "error" code or message into an AuthException of a kind. Sign-in, registration and the token
 * check build the user from the answer with fieldsFromAnswer.
 */
#include "services/auth_api.h"

#include "services/json_answer.h"
#include "utils/json_values.h"
#include "services/service_endpoints.h"
#include "tessora/build_config.h"

#include <QDateTime>
#include <QRegularExpression>

#include <algorithm>

namespace tessora {
namespace {

using Json = nlohmann::ordered_json;

// Selects which error mapping mapAuthError uses: the login codes plus the wrong-password text
// check, or the registration codes.
enum class Operation { login, registration };

const QString kUnavailablePrefix = QStringLiteral("У нас технические проблемы. Пожалуйста, обратитесь в поддержку: ");
const QString kSessionOutdated = QStringLiteral("Сессия устарела. Войдите в аккаунт заново.");
const QString kWrongPassword = QStringLiteral("Неверный пароль.");
const QString kInvalidEmail = QStringLiteral("Введите корректный email.");

AuthException validation(const QString& message) { return AuthException(message, AuthFailureKind::validation); }
AuthException rejected(const QString& message) { return AuthException(message, AuthFailureKind::authRejected); }

// When textOf finds no "type", the empty string makes isSuccess false, so the caller goes to its
// error mapping.
QString typeOf(const Json& answer) { return tolerant::textOf(answer, {"type"}).value_or(QString()); }
bool isSuccess(const Json& answer) { return typeOf(answer) == QLatin1String("success"); }
QString errorCodeOf(const Json& answer) { return tolerant::textOf(answer, {"error"}).value_or(QString()); }

// The truth rule: a JSON boolean as it is; "true", "1", "yes" (trimmed, any case) are true; else false.
bool truth(const Json& answer, const char* key) { return tolerant::boolOr(answer, {key}, false); }

// Picks the role in order of precedence: a "role" text, then the admin flag, then a moderation
// right, then a moderation permission, else Player. For example, an answer with no role, isAdmin
// false and permissions ["moderator"] gives Moderator. Rights are read with value(), so an absent
// right counts as false.
QString roleFrom(const Json& answer, bool isAdmin, const QMap<QString, bool>& rights, const QStringList& permissions) {
  if (auto role = tolerant::textOf(answer, {"role"})) return *role;
  if (isAdmin) return QStringLiteral("Admin");
  if (rights.value(QStringLiteral("moderation")) || rights.value(QStringLiteral("games.moderate"))) {
    return QStringLiteral("Moderator");
  }
  for (const char* name : {"moderator", "moderation", "games.moderate"}) {
    if (permissions.contains(QLatin1String(name))) return QStringLiteral("Moderator");
  }
  return QStringLiteral("Player");
}

// The fields every answer contributes to the user record: role, admin flag, rights, permissions.
LauncherUser::Fields fieldsFromAnswer(const Json& answer) {
  LauncherUser::Fields user;
  user.isAdmin = truth(answer, "isAdmin");
  user.rights = LauncherUser::rightsFromJson(tolerant::field(answer, "rights"));
  user.permissions = LauncherUser::permissionsFromJson(tolerant::field(answer, "permissions"));
  user.role = roleFrom(answer, user.isAdmin, user.rights, user.permissions);
  // Stamped with the local time of parsing, not with a time taken from the answer.
  user.signedInAt = QDateTime::currentDateTimeUtc();
  return user;
}

QString captchaMessage() {
  return QStringLiteral("Необходимо пройти captcha. Откройте ") + QString::fromUtf8(build::kWebsiteDomain) +
         QStringLiteral(" и повторите попытку.");
}

// Expects already-lowercased text. The Russian check needs both word stems anywhere in the
// message, not next to each other.
bool looksLikeWrongPassword(const QString& lower) {
  return lower.contains(QLatin1String("incorrect password")) || lower.contains(QLatin1String("wrong password")) ||
         lower.contains(QLatin1String("invalid password")) ||
         (lower.contains(QStringLiteral("невер")) && lower.contains(QStringLiteral("парол")));
}

// Only three codes get their own authRejected text. Any other code, including the empty one from
// an answer without "error", is reported as incorrectPassword.
AuthException loginError(const QString& code) {
  if (code == QLatin1String("0")) return rejected(QStringLiteral("Такой пользователь не найден."));
  if (code == QLatin1String("2")) return rejected(QStringLiteral("Слишком много попыток. Попробуйте авторизоваться позже."));
  if (code == QLatin1String("-220")) {
    return rejected(QStringLiteral("Для аккаунта включена двухфакторная авторизация. Сейчас лаунчер ее не поддерживает."));
  }
  return AuthException(kWrongPassword, AuthFailureKind::incorrectPassword);
}

QString retryLaterMessage(const Json& answer) {
  const auto millis = tolerant::intOf(answer, {"time_ms"});
  if (millis && *millis > 0) {
    // Rounds up to whole seconds so a short wait is never shown as zero: 1500 ms gives
    // (1500+999)/1000 = 2, 1 ms gives 1 and 1000 ms gives 1. A missing or non-positive time_ms
    // falls through to the message without a number.
    const qint64 seconds = (*millis + 999) / 1000;
    return QStringLiteral("Слишком много попыток регистрации. Попробуйте через %1 сек.").arg(seconds);
  }
  return QStringLiteral("Слишком много попыток регистрации. Попробуйте позже.");
}

AuthException registerError(const QString& code, const Json& answer) {
  static const QMap<QString, QString> messages = {
      {QStringLiteral("0"), QStringLiteral("Игрок с таким логином уже зарегистрирован, измените его.")},
      {QStringLiteral("1"), QStringLiteral("Пароль слишком слабый. Нужно минимум 6 символов.")},
      {QStringLiteral("3"), QStringLiteral("Для регистрации необходимо пройти captcha.")},
      {QStringLiteral("4"), QStringLiteral("Игрок с таким email уже зарегистрирован, измените его.")},
      {QStringLiteral("5"), QStringLiteral("Уменьшите длину вашего ника до 15 символов.")},
      {QStringLiteral("6"), kInvalidEmail},
      {QStringLiteral("9"), QStringLiteral("Не удалось создать аккаунт. Попробуйте позже.")},
  };
  // Code -10 is handled before the table because its text depends on the answer's time_ms. Unknown
  // codes get the generic registration text.
  if (code == QLatin1String("-10")) return rejected(retryLaterMessage(answer));
  return rejected(messages.value(code, QStringLiteral("Регистрация не выполнена. Проверьте поля и попробуйте еще раз.")));
}

// An answer typed "error_message" carries free text, checked in this order: any mention of google
// or captcha becomes the captcha hint; then, for login only, wrong-password wording becomes
// incorrectPassword; otherwise the text is shown as given. Other answers are mapped by their
// "error" code.
AuthException mapAuthError(const Json& answer, Operation operation) {
  if (typeOf(answer) == QLatin1String("error_message")) {
    // The "message" key is tried first, then "error"; if neither is present, a generic text is
    // used.
    const QString message = tolerant::textOf(answer, {"message", "error"}).value_or(QStringLiteral("Ошибка авторизации."));
    const QString lower = message.toLower();
    if (lower.contains(QLatin1String("google")) || lower.contains(QLatin1String("captcha"))) {
      return rejected(captchaMessage());
    }
    if (operation == Operation::login && looksLikeWrongPassword(lower)) {
      return AuthException(kWrongPassword, AuthFailureKind::incorrectPassword);
    }
    return rejected(message);
  }
  const QString code = errorCodeOf(answer);
  return operation == Operation::login ? loginError(code) : registerError(code, answer);
}

AuthException passwordChangeError(const QString& code) {
  static const QMap<QString, QString> messages = {
      {QStringLiteral("0"), QStringLiteral("Пользователь не найден.")},
      {QStringLiteral("1"), QStringLiteral("Неверный токен авторизации. Войдите заново.")},
      {QStringLiteral("2"), QStringLiteral("Старый пароль неправильный.")},
      {QStringLiteral("3"), QStringLiteral("Новый пароль должен быть длиннее 6 символов.")},
  };
  // Unknown or missing codes fall back to the generic text, and every result here is authRejected.
  return rejected(messages.value(code, QStringLiteral("Не удалось изменить пароль.")));
}

AuthException emailBindError(const QString& code) {
  static const QMap<QString, QString> messages = {
      {QStringLiteral("0"), QStringLiteral("Пользователь не найден.")},
      {QStringLiteral("1"), QStringLiteral("Неверный токен авторизации. Войдите заново.")},
      {QStringLiteral("2"), QStringLiteral("Письмо подтверждения уже было отправлено. Повторите попытку позже.")},
      {QStringLiteral("3"), QStringLiteral("Сначала подтвердите текущую почту аккаунта.")},
      {QStringLiteral("4"), QStringLiteral("Эта почта уже привязана к другому аккаунту.")},
      {QStringLiteral("5"), kInvalidEmail},
      {QStringLiteral("6"), QStringLiteral("Новая почта совпадает с текущей.")},
      {QStringLiteral("7"), QStringLiteral("Вы уже изменяли почту один раз. Повторная смена запрещена.")},
      {QStringLiteral("8"), QStringLiteral("Сервис отправки писем настроен неправильно. Обратитесь в поддержку.")},
      {QStringLiteral("9"), QStringLiteral("Почтовый сервис отклонил адрес. Проверьте email и попробуйте снова.")},
      {QStringLiteral("10"), QStringLiteral("Сервис отправки писем временно ограничен. Попробуйте позже.")},
      {QStringLiteral("11"), QStringLiteral("Сервис отправки писем временно недоступен. Попробуйте позже.")},
  };
  return rejected(messages.value(code, QStringLiteral("Не удалось отправить письмо подтверждения.")));
}

bool containsWhiteSpace(const QString& text) {
  // Any character QChar::isSpace accepts counts, including non-ASCII spaces and tabs.
  return std::any_of(text.begin(), text.end(), [](QChar c) { return c.isSpace(); });
}

// The answer of a request as a JSON object. Transport failures, statuses outside 2xx, malformed UTF-8
// and bodies that are not a JSON object (too large or too deeply nested included) all give the
// standard unavailable failure.
QCoro::Task<Json> objectAnswer(QCoro::Task<http::Response> request) {
  // The failure details are dropped: whatever went wrong, the caller sees the same
  // serviceUnavailable exception.
  co_return co_await http::jsonObjectAnswer(std::move(request), [](const http::AnswerFailure&) {
    return std::make_exception_ptr(AuthException::serviceUnavailable());
  });
}

// The account a successful sign-in or registration answer names; `login` stands in for a login
// the answer leaves out. An answer without the user's id or token is a service fault.
LauncherUser::Fields signedInUser(const Json& answer, const QString& login) {
  // Only a text (or a number) names the account; an object or a list in their place is a broken answer.
  const auto userId = tolerant::scalarTextOf(answer, {"userId"});
  const auto token = tolerant::scalarTextOf(answer, {"token"});
  // Checked before any field is filled, so a user without an id or token is never returned.
  if (!userId || !token) throw AuthException::serviceUnavailable();
  LauncherUser::Fields user = fieldsFromAnswer(answer);
  user.userId = *userId;
  user.accessToken = *token;
  // The answer's login, when present, replaces the typed one, which may have been an email. The
  // display name starts out equal to it.
  user.login = tolerant::textOf(answer, {"login"}).value_or(login);
  user.displayName = user.login;
  return user;
}

}  // namespace

AuthException::AuthException(const QString& message, AuthFailureKind kind) : CodedServiceException(message, kind) {}

AuthException AuthException::serviceUnavailable() {
  // The message is the fixed prefix followed by the build's support URL.
  return AuthException(kUnavailablePrefix + QString::fromUtf8(build::kSupportUrl), AuthFailureKind::serviceUnavailable);
}

QUrl AuthApi::defaultBaseUri() { return ServiceEndpoints::current().authBaseUri; }

// A null clock is replaced by the system clock here, so clock_ is never null afterwards.
AuthApi::AuthApi(QUrl baseUri, http::TimeLimits limits, http::Transport transport, Clock* clock)
    : baseUri_(std::move(baseUri)), limits_(limits), transport_(transport), clock_(clock ? clock : &Clock::system()) {}

bool AuthApi::isValidEmail(const QString& email) {
  static const QRegularExpression pattern(QStringLiteral("^[^\\s@]+@[^\\s@]+\\.[^\\s@]+$"),
                                          QRegularExpression::UseUnicodePropertiesOption);
  return pattern.match(email).hasMatch();
}

QCoro::Task<Json> AuthApi::postJsonRaw(QString path, Json body) const {
  co_return co_await objectAnswer(transport_.postJson(http::joinPath(baseUri_, path), std::move(body), limits_));
}

QCoro::Task<Json> AuthApi::getJson(QString path, http::QueryItems query) const {
  co_return co_await objectAnswer(transport_.get(http::withQuery(http::joinPath(baseUri_, path), query), limits_));
}

QCoro::Task<LauncherUser> AuthApi::signIn(QString login, QString password) const {
  // The login is trimmed before the checks and is sent, and used as the fallback login, in its
  // trimmed form. The password is sent untrimmed.
  login = login.trimmed();
  if (login.isEmpty()) throw validation(QStringLiteral("Введите логин или email."));
  // Lengths are counted in UTF-16 code units. Sign-in needs at least 4, while registration needs
  // 6.
  if (password.size() < 4) throw validation(QStringLiteral("Пароль должен быть не короче 4 символов."));

  Json body;
  body["login"] = login.toStdString();
  body["password"] = password.toStdString();
  body["source"] = "launcher_pc";
  body["channel"] = "desktop";
  // Fixed source and channel tags go with the credentials. A transport failure throws from
  // postJsonRaw before the success check is reached.
  const Json answer = co_await postJsonRaw(QStringLiteral("/login/launcherPC"), std::move(body));
  if (!isSuccess(answer)) throw mapAuthError(answer, Operation::login);

  LauncherUser::Fields user = signedInUser(answer, login);
  co_return LauncherUser(std::move(user));
}

QCoro::Task<LauncherUser> AuthApi::registerAccount(QString email, QString defaultLanguage, QString password,
                                                   QString login) const {
  // The email is lowercased before validation, and this form is both sent and stored on the
  // returned user.
  email = email.trimmed().toLower();
  login = login.trimmed();
  if (!isValidEmail(email)) throw validation(kInvalidEmail);
  // The trimmed login must be 3 to 15 UTF-16 code units long, inclusive.
  if (login.size() < 3) throw validation(QStringLiteral("Логин должен быть не короче 3 символов."));
  if (login.size() > 15) throw validation(QStringLiteral("Логин должен быть не длиннее 15 символов."));
  if (containsWhiteSpace(login)) throw validation(QStringLiteral("Логин не должен содержать пробелы."));
  if (password.size() < 6) throw validation(QStringLiteral("Пароль должен быть не короче 6 символов."));
  // Inner spaces are allowed; only a leading or trailing one is refused, found by comparing with
  // the trimmed copy.
  if (password != password.trimmed()) {
    throw validation(QStringLiteral("Пароль не должен начинаться или заканчиваться пробелом."));
  }

  Json body;
  body["login"] = login.toStdString();
  body["email"] = email.toStdString();
  body["password"] = password.toStdString();
  body["defaultLanguage"] = defaultLanguage.toStdString();
  body["registrationSource"] = "launcher_pc";
  body["registrationChannel"] = "desktop";
  body["source"] = "launcher_pc";
  body["channel"] = "desktop";
  const Json answer = co_await postJsonRaw(QStringLiteral("/register/launcherPC"), std::move(body));
  if (!isSuccess(answer)) throw mapAuthError(answer, Operation::registration);

  LauncherUser::Fields user = signedInUser(answer, login);
  // The answer is not read for an email; the normalised address that was sent is recorded.
  user.email = email;
  co_return LauncherUser(std::move(user));
}

QCoro::Task<LauncherUser> AuthApi::validateToken(QString accessToken, std::optional<QString> displayName,
                                                 std::optional<QString> email, QString login, QString userId) const {
  userId = userId.trimmed();
  accessToken = accessToken.trimmed();
  // A blank id or token is refused as an outdated session without any request, the same kind a
  // failed check gives.
  if (userId.isEmpty() || accessToken.isEmpty()) throw AuthException(kSessionOutdated, AuthFailureKind::invalidSession);

  const http::QueryItems query{{QStringLiteral("userId"), userId}, {QStringLiteral("token"), accessToken}};
  const Json answer = co_await getJson(QStringLiteral("/loginToken"), query);
  // Any non-success answer means the saved session is no longer valid; unlike sign-in, the
  // answer's error is not mapped.
  if (!isSuccess(answer)) throw AuthException(kSessionOutdated, AuthFailureKind::invalidSession);

  LauncherUser::Fields user = fieldsFromAnswer(answer);
  user.userId = userId;
  user.accessToken = accessToken;
  // The login falls back from the answer's login to the saved login, then to the userId. An answer
  // without a login plus an empty saved login turns userId "42" into login "42".
  QString savedLogin = login.trimmed();
  if (savedLogin.isEmpty()) savedLogin = userId;
  user.login = tolerant::textOf(answer, {"login"}).value_or(savedLogin);
  const QString savedName = displayName.value_or(QString()).trimmed();
  // A blank saved display name yields the login. The email is passed through unchanged from the
  // caller.
  user.displayName = savedName.isEmpty() ? user.login : savedName;
  user.email = email;
  co_return LauncherUser(std::move(user));
}

QCoro::Task<void> AuthApi::signOut(std::optional<LauncherUser> user) const {
  if (!user) {
    // No request is made. The wait goes through clock_, so a test clock controls it.
    co_await clock_->sleep(std::chrono::milliseconds(120));
    co_return;
  }
  const http::QueryItems query{{QStringLiteral("userId"), user->userId()},
                               {QStringLiteral("access_token"), user->accessToken()}};
  try {
    // The response is neither parsed nor checked; only completion matters, and any exception is
    // swallowed below.
    co_await transport_.get(http::withQuery(http::joinPath(baseUri_, QStringLiteral("/logout")), query), limits_);
  } catch (...) {
    // Signing out locally never depends on the service.
  }
}

QCoro::Task<void> AuthApi::changePassword(QString newPassword, QString oldPassword, LauncherUser user) const {
  // The old password only has to be non-empty; the new one needs at least 6 code units.
  if (oldPassword.isEmpty()) throw validation(QStringLiteral("Введите старый пароль."));
  if (newPassword.size() < 6) throw validation(QStringLiteral("Новый пароль должен быть длиннее 6 символов."));

  Json body;
  body["userId"] = user.userId().toStdString();
  body["accessToken"] = user.accessToken().toStdString();
  body["oldPassword"] = oldPassword.toStdString();
  body["newPassword"] = newPassword.toStdString();
  const Json answer = co_await postJsonRaw(QStringLiteral("/changePassword"), std::move(body));
  // The code comes from "error"; a missing or unknown code gives the generic authRejected failure.
  if (!isSuccess(answer)) throw passwordChangeError(errorCodeOf(answer));
}

QCoro::Task<LauncherEmailBindSendResult> AuthApi::sendEmailBinding(QString newEmail, LauncherUser user) const {
  // Uses the same lowercasing and pattern check as registration.
  newEmail = newEmail.trimmed().toLower();
  if (!isValidEmail(newEmail)) throw validation(kInvalidEmail);

  Json body;
  body["userId"] = user.userId().toStdString();
  body["accessToken"] = user.accessToken().toStdString();
  body["newEmail"] = newEmail.toStdString();
  const Json answer = co_await postJsonRaw(QStringLiteral("/email/bind/send"), std::move(body));
  if (!isSuccess(answer)) throw emailBindError(errorCodeOf(answer));
  // A missing flag follows the truth rule and defaults to false.
  co_return LauncherEmailBindSendResult{truth(answer, "requiresOldAndNewConfirmation")};
}

QCoro::Task<LauncherEmailBinding> AuthApi::fetchEmailBinding(LauncherUser user) const {
  const http::QueryItems query{{QStringLiteral("userId"), user.userId()},
                               {QStringLiteral("accessToken"), user.accessToken()}};
  const Json answer = co_await getJson(QStringLiteral("/email/bind/check"), query);
  // Shares the e-mail binding code table with sendEmailBinding.
  if (!isSuccess(answer)) throw emailBindError(errorCodeOf(answer));
  LauncherEmailBinding binding;
  // A missing email becomes an empty string and each missing flag becomes false, so every field of
  // the result is set.
  binding.email = tolerant::textOf(answer, {"email"}).value_or(QString());
  binding.isConfirmedEmail = truth(answer, "isConfirmedEmail");
  binding.emailChangeUsed = truth(answer, "emailChangeUsed");
  binding.pendingEmailChange = truth(answer, "pendingEmailChange");
  co_return binding;
}

}  // namespace tessora
