/*
 * Routes the auth endpoints to handlers that all answer HTTP 200 JSON whose "type" is "success",
 * "error" or "error_message". Sign-in keeps per-login failure times in memory, and registration
 * keeps one list of recent registration times shared by every caller. Handlers that need an
 * existing user call refuseStranger first, which fills the account they then read. E-mail binding
 * stores only hashes of one-time tokens in email_confirmations and writes the mails into the
 * outbox folder. confirmEmail moves the pending address into place only once every 'new' and 'old'
 * row of that user is confirmed.
 */
#include "services/auth_service.h"

#include "http/sandbox_log.h"
#include "store/crypto.h"

#include <QDateTime>
#include <QRegularExpression>

namespace tessora::sandbox {

namespace {

// Together with the window below: once five failures fall within the last 600000 ms (ten minutes),
// sign-in for that login is refused.
constexpr int kMaxSignInFailures = 5;
constexpr qint64 kSignInFailureWindowMs = 10 * 60 * 1000;
// Counted over all callers together, not per login or address.
constexpr int kMaxRegistrationsPerMinute = 30;
// The shortest gap between two binding requests while an earlier one is still pending.
constexpr qint64 kEmailResendPauseMs = 60 * 1000;

// Copies each top-level key of body next to "type": "success"; with no argument the answer is just
// {"type":"success"}.
Response success(Json body = Json::object()) {
  Json out = Json::object();
  out["type"] = "success";
  for (auto it = body.begin(); it != body.end(); ++it) out[it.key()] = it.value();
  return Response::json(out);
}

// Codes are strings whose meaning depends on the handler: "1" is a wrong password in signIn but a
// badly formed password in registerAccount.
Response errorCode(const char* code, Json extra = Json::object()) {
  Json out = Json::object();
  out["type"] = "error";
  out["error"] = code;
  for (auto it = extra.begin(); it != extra.end(); ++it) out[it.key()] = it.value();
  return Response::json(out);
}

// Carries free text instead of a code; used only when the request body is not a JSON object.
Response errorMessage(const QString& message) {
  Json out = Json::object();
  out["type"] = "error_message";
  out["message"] = toStd(message);
  return Response::json(out);
}

bool validEmail(const QString& email) {
  static const QRegularExpression pattern(QStringLiteral("^[^\\s@]+@[^\\s@]+\\.[^\\s@]+$"));
  return pattern.match(email).hasMatch();
}

// Identity fields are copied after userId and token, so identity keys with those names would
// replace them; "email" is added only when the account has one.
Json signedInAnswer(const Account& account, const QString& token) {
  Json out = Json::object();
  out["userId"] = toStd(account.id);
  out["token"] = toStd(token);
  const Json identity = account.identityJson();
  for (auto it = identity.begin(); it != identity.end(); ++it) out[it.key()] = it.value();
  if (!account.email.isEmpty()) out["email"] = toStd(account.email);
  return out;
}

// Wall-clock time, so a clock change shifts the failure and registration windows.
qint64 nowMs() { return QDateTime::currentMSecsSinceEpoch(); }

}  // namespace

// Matches method and path exactly; every other request gets nullopt from this service.
std::optional<Response> AuthService::handle(const Request& request) {
  const QString& p = request.path;
  if (request.isPost() && p == QLatin1String("/login/launcherPC")) return signIn(request);
  if (request.isPost() && p == QLatin1String("/register/launcherPC")) return registerAccount(request);
  if (request.isGet() && p == QLatin1String("/loginToken")) return checkToken(request);
  if (request.isGet() && p == QLatin1String("/logout")) return signOut(request);
  if (request.isPost() && p == QLatin1String("/changePassword")) return changePassword(request);
  if (request.isPost() && p == QLatin1String("/email/bind/send")) return sendEmailBinding(request);
  if (request.isGet() && p == QLatin1String("/email/bind/check")) return checkEmailBinding(request);
  if (request.isGet() && p == QLatin1String("/email/bind/confirm")) return confirmEmail(request);
  return std::nullopt;
}

// Lower-cases the login so "Bob" and "bob" share one counter, and drops times older than the
// window on each check. Example: failures at minutes 0 to 4, checked at minute 10.5, drop the one
// at minute 0 and leave four, so sign-in is allowed again.
bool AuthService::tooManyFailures(const QString& login) {
  // operator[] inserts an empty list, so every checked login keeps an entry until a successful
  // sign-in removes it.
  auto& times = signInFailures_[login.toLower()];
  const qint64 since = nowMs() - kSignInFailureWindowMs;
  times.removeIf([since](qint64 t) { return t < since; });
  return times.size() >= kMaxSignInFailures;
}

// Called only for a wrong password; unknown logins and accounts that cannot sign in are not
// counted.
void AuthService::recordFailure(const QString& login) { signInFailures_[login.toLower()].append(nowMs()); }

Response AuthService::signIn(const Request& request) {
  const auto body = request.jsonObject();
  if (!body) return errorMessage(QStringLiteral("Некорректный запрос."));
  const QString login = jsonText(*body, "login").trimmed();
  const QString password = jsonText(*body, "password");
  // Checked before the account lookup, so even the right password gets "2" while five failures sit
  // in the window.
  if (tooManyFailures(login)) return errorCode("2");
  const auto account = ctx_.accounts.byLoginOrEmail(login);
  // "0" covers both an unknown login or e-mail and an account whose canSignIn is false.
  if (!account || !account->canSignIn) return errorCode("0");
  if (!ctx_.accounts.verifyPassword(account->id, password)) {
    recordFailure(login);
    return errorCode("1");
  }
  // A success wipes the whole failure history of that login.
  signInFailures_.remove(login.toLower());
  return success(signedInAnswer(*account, ctx_.accounts.issueToken(account->id)));
}

Response AuthService::registerAccount(const Request& request) {
  const auto body = request.jsonObject();
  if (!body) return errorMessage(QStringLiteral("Некорректный запрос."));
  const qint64 now = nowMs();
  // Keeps only registrations from the last 60000 ms; the limit counts successful registrations,
  // since times are appended after create.
  registrations_.removeIf([now](qint64 t) { return t < now - 60000; });
  if (registrations_.size() >= kMaxRegistrationsPerMinute) {
    // time_ms is the wait until the oldest counted registration leaves the window: registered at
    // 1000, now 31000, gives 1000 + 60000 - 31000 = 30000.
    return errorCode("-10", Json{{"time_ms", registrations_.first() + 60000 - now}});
  }
  const QString login = jsonText(*body, "login").trimmed();
  // The e-mail is stored lower-cased while the login keeps its case.
  const QString email = jsonText(*body, "email").trimmed().toLower();
  const QString password = jsonText(*body, "password");
  static const QRegularExpression loginPattern(QStringLiteral("^[A-Za-z0-9_]{3,15}$"));
  // The order of checks decides the code: a request with both a bad e-mail and a bad login gets
  // "6".
  if (!validEmail(email)) return errorCode("6");
  // Longer logins get "5" here before the pattern runs, so "7" is left for logins under 3
  // characters or with characters outside letters, digits and underscore.
  if (login.size() > 15) return errorCode("5");
  if (!loginPattern.match(login).hasMatch()) return errorCode("7");
  // Rejects passwords under 6 characters or with leading or trailing whitespace, so " secret1"
  // gets "1".
  if (password.size() < 6 || password.trimmed() != password) return errorCode("1");
  // A taken login is reported before a taken e-mail.
  if (ctx_.accounts.loginTaken(login)) return errorCode("0");
  if (ctx_.accounts.emailTaken(email)) return errorCode("4");

  NewAccount fresh;
  fresh.login = login;
  fresh.email = email;
  fresh.password = password;
  fresh.defaultLanguage = jsonText(*body, "defaultLanguage").trimmed();
  const Account account = ctx_.accounts.create(fresh);
  registrations_.append(now);
  logLine(QStringLiteral("account registered: ") + account.login + QStringLiteral(" (id ") + account.id + QLatin1Char(')'));
  return success(signedInAnswer(account, ctx_.accounts.issueToken(account.id)));
}

// Any failure of the userId and token pair, whatever the cause, answers "1".
Response AuthService::checkToken(const Request& request) {
  const auto account = ctx_.accounts.authenticate(request.queryValue(QStringLiteral("userId")),
                                                  request.queryValue(QStringLiteral("token")));
  if (!account) return errorCode("1");
  return success(account->identityJson());
}

// Answers success whether or not the pair authenticates; a token is revoked only when it does.
Response AuthService::signOut(const Request& request) {
  const QString userId = request.queryValue(QStringLiteral("userId"));
  const QString token = request.queryValue(QStringLiteral("access_token"));
  if (ctx_.accounts.authenticate(userId, token)) ctx_.accounts.revokeToken(userId.trimmed(), token);
  return success();
}

// Looks the user up before checking the token so an unknown user ("0") and a wrong token ("1") get
// different codes.
std::optional<Response> AuthService::refuseStranger(const QString& userId, const QString& token,
                                                    std::optional<Account>& account) {
  if (!ctx_.accounts.byId(userId)) return errorCode("0");
  account = ctx_.accounts.authenticate(userId, token);
  if (!account) return errorCode("1");
  return std::nullopt;
}

// Codes: "0" for a missing body or unknown user, "1" for a bad token, "2" for a wrong old
// password, "3" for a new password under 6 characters.
Response AuthService::changePassword(const Request& request) {
  const auto body = request.jsonObject();
  if (!body) return errorCode("0");
  std::optional<Account> account;
  if (auto refusal = refuseStranger(jsonText(*body, "userId"), jsonText(*body, "accessToken"), account)) return *refusal;
  if (!ctx_.accounts.verifyPassword(account->id, jsonText(*body, "oldPassword"))) return errorCode("2");
  const QString newPassword = jsonText(*body, "newPassword");
  // Only the length is checked here; the whitespace rule of registration is not applied.
  if (newPassword.size() < 6) return errorCode("3");
  ctx_.accounts.setPassword(account->id, newPassword);
  return success();
}

// The database keeps only the SHA-256 hex of the token; the plain token lives only in the returned
// link, so confirmEmail hashes the incoming token to find the row.
QString AuthService::createConfirmationLink(const QString& userId, const QString& address, const QString& kind) {
  const QString token = randomToken(24);
  ctx_.db.exec(QStringLiteral("INSERT INTO email_confirmations (token_hash, user_id, address, kind, created_at)"
                              " VALUES (?, ?, ?, ?, ?)"),
               {QString::fromLatin1(sha256Hex(token.toUtf8())), userId, address, kind, nowMs()});
  // Gives publicBase + "/auth/email/bind/confirm?token=...", the path handled by confirmEmail.
  return ctx_.url(prefix() + QStringLiteral("/email/bind/confirm?token=") + token);
}

Response AuthService::sendEmailBinding(const Request& request) {
  const auto body = request.jsonObject();
  if (!body) return errorCode("0");
  std::optional<Account> account;
  if (auto refusal = refuseStranger(jsonText(*body, "userId"), jsonText(*body, "accessToken"), account)) return *refusal;
  const QString newEmail = jsonText(*body, "newEmail").trimmed().toLower();
  // Further codes in this order: "6" for the same address already confirmed, "7" once the one
  // change is used, "2" for a resend too soon, "4" for an address held elsewhere.
  if (!validEmail(newEmail)) return errorCode("5");
  // The same address is refused only when confirmed; an unconfirmed current address can be sent
  // again.
  if (newEmail == account->email.toLower() && account->emailConfirmed) return errorCode("6");
  if (account->emailChangeUsed) return errorCode("7");
  // The pause holds only while an address is pending: sent at 1000 and asked again at 40000 gives
  // 39000 < 60000, so "2".
  if (!account->pendingEmail.isEmpty() && nowMs() - account->pendingEmailSentAt < kEmailResendPauseMs) {
    return errorCode("2");
  }
  if (ctx_.accounts.emailTaken(newEmail, account->id)) return errorCode("4");

  // Only a confirmed existing address has to approve the move too; then a second link goes to the
  // old address and confirmEmail waits for both.
  const bool bothAddresses = account->emailConfirmed && !account->email.isEmpty();
  // Deleting earlier 'new' and 'old' rows first makes links from earlier requests stop working
  // before the new pending address and tokens are written.
  ctx_.db.transaction([&] {
    ctx_.db.exec(QStringLiteral("DELETE FROM email_confirmations WHERE user_id = ? AND kind IN ('new', 'old')"), {account->id});
    ctx_.db.exec(QStringLiteral("UPDATE users SET pending_email = ?, pending_email_sent_at = ? WHERE id = ?"),
                 {newEmail, nowMs(), account->id});
    const QString newLink = createConfirmationLink(account->id, newEmail, QStringLiteral("new"));
    writeOutboxMail(ctx_.paths, QStringLiteral("email-bind-new"), newEmail, QStringLiteral("Confirm your new e-mail"),
                    QStringLiteral("Hello, ") + account->login +
                        QStringLiteral("!\n\nConfirm this address for your Tessora account:\n") + newLink);
    if (bothAddresses) {
      const QString oldLink = createConfirmationLink(account->id, account->email, QStringLiteral("old"));
      writeOutboxMail(ctx_.paths, QStringLiteral("email-bind-old"), account->email,
                      QStringLiteral("Confirm the e-mail change"),
                      QStringLiteral("Hello, ") + account->login + QStringLiteral("!\n\nSomeone asked to move your Tessora "
                                                                                 "account to ") +
                          newEmail + QStringLiteral(". Confirm the change:\n") + oldLink);
    }
  });
  // Tells the caller whether one or two confirmation links went out.
  return success(Json{{"requiresOldAndNewConfirmation", bothAddresses}});
}

// Read-only status of the account's address and any pending change.
Response AuthService::checkEmailBinding(const Request& request) {
  std::optional<Account> account;
  if (auto refusal = refuseStranger(request.queryValue(QStringLiteral("userId")),
                                    request.queryValue(QStringLiteral("accessToken")), account)) {
    return *refusal;
  }
  Json out = Json::object();
  out["email"] = toStd(account->email);
  out["isConfirmedEmail"] = account->emailConfirmed;
  out["emailChangeUsed"] = account->emailChangeUsed;
  out["pendingEmailChange"] = !account->pendingEmail.isEmpty();
  return success(out);
}

// Answers an HTML page rather than JSON, with the same page for unknown, used and empty tokens.
Response AuthService::confirmEmail(const Request& request) {
  const QString token = request.queryValue(QStringLiteral("token"));
  const QString hash = QString::fromLatin1(sha256Hex(token.toUtf8()));
  QSqlQuery row = ctx_.db.exec(QStringLiteral("SELECT user_id, address, kind FROM email_confirmations WHERE token_hash = ?"), {hash});
  auto page = [](const QString& title, const QString& text) {
    return Response::html(QStringLiteral("<!doctype html><html><head><meta charset=\"utf-8\"><title>") + htmlEscape(title) +
                          QStringLiteral("</title></head><body style=\"font-family:sans-serif;margin:3em\"><h1>") +
                          htmlEscape(title) + QStringLiteral("</h1><p>") + htmlEscape(text) + QStringLiteral("</p></body></html>"));
  };
  // An empty token is refused even if a row's hash happened to match it.
  if (token.isEmpty() || !row.next()) return page(QStringLiteral("Link not valid"), QStringLiteral("This confirmation link is not valid any more."));
  const QString userId = row.value(0).toString();
  const QString address = row.value(1).toString();
  const QString kind = row.value(2).toString();
  ctx_.db.transaction([&] {
    // Marking this row first keeps it out of the waiting query below.
    ctx_.db.exec(QStringLiteral("UPDATE email_confirmations SET confirmed = 1 WHERE token_hash = ?"), {hash});
    // A registration link confirms the address only while the account still has that same e-mail,
    // then deletes its row.
    if (kind == QLatin1String("registration")) {
      ctx_.db.exec(QStringLiteral("UPDATE users SET email_confirmed = 1 WHERE id = ? AND email = ?"), {userId, address});
      ctx_.db.exec(QStringLiteral("DELETE FROM email_confirmations WHERE token_hash = ?"), {hash});
      return;
    }
    // With two links, the first click only marks its own row and returns; the second click finds
    // nothing waiting and applies the change.
    const bool waiting = ctx_.db.scalar(QStringLiteral("SELECT 1 FROM email_confirmations WHERE user_id = ? AND"
                                                       " kind IN ('new', 'old') AND confirmed = 0"),
                                        {userId})
                             .has_value();
    if (waiting) return;
    // email_change_used becomes 1 only if a confirmed address already existed, so first binding an
    // address does not use up the one change; the CASE reads the values from before this UPDATE.
    ctx_.db.exec(QStringLiteral("UPDATE users SET email_change_used = CASE WHEN email_confirmed = 1 AND email IS NOT NULL"
                                " THEN 1 ELSE email_change_used END, email = pending_email, email_confirmed = 1,"
                                " pending_email = NULL, pending_email_sent_at = NULL WHERE id = ? AND pending_email IS NOT NULL"),
                 {userId});
    // Clears the now confirmed rows so the user can start a later change.
    ctx_.db.exec(QStringLiteral("DELETE FROM email_confirmations WHERE user_id = ? AND kind IN ('new', 'old')"), {userId});
  });
  // Names the address from the token row even when the UPDATE matched no pending address.
  return page(QStringLiteral("E-mail confirmed"), QStringLiteral("Thank you: ") + address + QStringLiteral(" is confirmed."));
}

}  // namespace tessora::sandbox
