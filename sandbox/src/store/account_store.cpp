/*
 * Reads and writes the users and tokens tables through the shared Database and turns a user row
 * into an Account. Every lookup goes through load, which selects kColumns and reads the columns by
 * position, so that list and the index reads in load must change together. A password is stored as
 * a random salt, a PBKDF2 digest and its iteration count, and an account without a digest cannot
 * sign in. An access token is returned once by issueToken and afterwards only its SHA-256 hex
 * digest is kept, so authenticate and revokeToken hash the presented token before comparing.
 */
#include "store/account_store.h"

#include "store/crypto.h"

#include <QDateTime>

namespace tessora::sandbox {

namespace {
// The last entry is a boolean expression, read as canSignIn, rather than the digest itself; the
// order of this list fixes the indexes used in load.
const QString kColumns = QStringLiteral(
    "id, login, email, real_name, role, is_admin, rights, permissions, email_confirmed, email_change_used,"
    " pending_email, pending_email_sent_at, password_digest IS NOT NULL");

// The same token text always gives the same hex string, so issuing, checking and revoking all
// store or look up this digest rather than the token.
QString tokenHash(const QString& token) { return QString::fromLatin1(sha256Hex(token.toUtf8())); }
}  // namespace

Json Account::identityJson() const {
  Json out = Json::object();
  out["login"] = toStd(login);
  out["role"] = toStd(role);
  out["isAdmin"] = isAdmin;
  out["rights"] = rights;
  out["permissions"] = permissions;
  return out;
}

std::optional<Account> AccountStore::load(const QString& where, const QVariant& value) {
  // The where text is pasted into the statement while its value is bound; callers pass fixed
  // column tests. Only the first row is read.
  QSqlQuery query = db_.exec(QStringLiteral("SELECT ") + kColumns + QStringLiteral(" FROM users WHERE ") + where, {value});
  if (!query.next()) return std::nullopt;
  Account a;
  a.id = query.value(0).toString();
  a.login = query.value(1).toString();
  a.email = query.value(2).toString();
  a.realName = query.value(3).toString();
  a.role = query.value(4).toString();
  a.isAdmin = query.value(5).toBool();
  // rights and permissions are stored as JSON text, with an empty object and an empty array as
  // their fallback values.
  a.rights = parseJsonOr(query.value(6).toString(), Json::object());
  a.permissions = parseJsonOr(query.value(7).toString(), Json::array());
  a.emailConfirmed = query.value(8).toBool();
  a.emailChangeUsed = query.value(9).toBool();
  a.pendingEmail = query.value(10).toString();
  // A NULL pending_email_sent_at reads as 0.
  a.pendingEmailSentAt = query.value(11).toLongLong();
  a.canSignIn = query.value(12).toBool();
  return a;
}

std::optional<Account> AccountStore::byId(const QString& id) {
  // A blank id returns nullopt without a query, and the id is trimmed before binding.
  if (id.trimmed().isEmpty()) return std::nullopt;
  return load(QStringLiteral("id = ?"), id.trimmed());
}

std::optional<Account> AccountStore::byLoginOrEmail(const QString& loginOrEmail) {
  const QString key = loginOrEmail.trimmed();
  if (key.isEmpty()) return std::nullopt;
  // A login match wins over an email match, so text that is one account's login and another's
  // email resolves to the login owner.
  if (auto byLogin = load(QStringLiteral("login = ?"), key)) return byLogin;
  return load(QStringLiteral("email = ?"), key);
}

bool AccountStore::loginTaken(const QString& login) {
  return db_.scalar(QStringLiteral("SELECT 1 FROM users WHERE login = ?"), {login}).has_value();
}

bool AccountStore::emailTaken(const QString& email, const QString& exceptUserId) {
  // Addresses in pending_email count as taken too, so an address cannot be claimed while another
  // account is changing to it. The row with exceptUserId is skipped.
  return db_.scalar(QStringLiteral("SELECT 1 FROM users WHERE (email = ? OR pending_email = ?) AND id <> COALESCE(?, '')"),
                    {email, email, exceptUserId})
      .has_value();
}

Account AccountStore::create(const NewAccount& account) {
  QString id = account.id;
  if (id.isEmpty()) {
    // MAX runs over text ids cast to integers; on an empty table the row holds NULL, which
    // converts to 0. Ids continue from above 1000: an empty table gives 1001, and a highest id of
    // 1005 gives 1006.
    const qint64 highest = db_.scalar(QStringLiteral("SELECT MAX(CAST(id AS INTEGER)) FROM users")).value_or(0).toLongLong();
    id = QString::number(std::max<qint64>(highest, 1000) + 1);
  }
  QVariant salt, digest, iterations;
  // Without a password, salt, digest and iterations stay null QVariants and are stored as NULL,
  // which load reports as canSignIn false and verifyPassword rejects.
  if (!account.password.isEmpty()) {
    const QByteArray s = randomSalt();
    salt = s;
    digest = passwordDigest(account.password, s, kPasswordIterations);
    iterations = kPasswordIterations;
  }
  // An empty email is bound as NULL. The email column is UNIQUE, and SQLite allows many NULLs but
  // only one empty string.
  db_.exec(QStringLiteral("INSERT INTO users (id, login, email, real_name, password_salt, password_digest,"
                          " password_iterations, role, is_admin, rights, permissions, default_language,"
                          " email_confirmed, created_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
           {id, account.login, account.email.isEmpty() ? QVariant() : QVariant(account.email), account.realName,
            salt, digest, iterations, account.role, account.isAdmin, fromStd(account.rights.dump()),
            fromStd(account.permissions.dump()), account.defaultLanguage, account.emailConfirmed,
            QDateTime::currentMSecsSinceEpoch()});
  // Re-reads the row, so the returned Account holds exactly what the database stored.
  return *byId(id);
}

bool AccountStore::verifyPassword(const QString& userId, const QString& password) {
  QSqlQuery query = db_.exec(
      QStringLiteral("SELECT password_salt, password_digest, password_iterations FROM users WHERE id = ?"), {userId});
  // A missing row, or a NULL digest for an account without a password, fails without any hashing.
  if (!query.next() || query.value(1).isNull()) return false;
  // Hashes with the salt and iteration count stored in this row, so a row written with a count
  // other than kPasswordIterations still verifies.
  const QByteArray computed = passwordDigest(password, query.value(0).toByteArray(), query.value(2).toInt());
  return constantTimeEquals(computed, query.value(1).toByteArray());
}

void AccountStore::setPassword(const QString& userId, const QString& password) {
  // Each change gets a fresh salt and the current kPasswordIterations.
  const QByteArray salt = randomSalt();
  db_.exec(QStringLiteral("UPDATE users SET password_salt = ?, password_digest = ?, password_iterations = ? WHERE id = ?"),
           {salt, passwordDigest(password, salt, kPasswordIterations), kPasswordIterations, userId});
}

QString AccountStore::issueToken(const QString& userId) {
  // The plain token goes back to the caller and is never stored.
  const QString token = randomToken(32);
  db_.exec(QStringLiteral("INSERT INTO tokens (token_hash, user_id, created_at) VALUES (?, ?, ?)"),
           {tokenHash(token), userId, QDateTime::currentMSecsSinceEpoch()});
  return token;
}

std::optional<Account> AccountStore::authenticate(const QString& userId, const QString& token) {
  if (userId.trimmed().isEmpty() || token.isEmpty()) return std::nullopt;
  // Both the digest and the trimmed user id must match, so a valid token presented with another
  // user's id fails.
  if (!db_.scalar(QStringLiteral("SELECT 1 FROM tokens WHERE token_hash = ? AND user_id = ?"),
                  {tokenHash(token), userId.trimmed()})) {
    return std::nullopt;
  }
  return byId(userId);
}

std::optional<Account> AccountStore::authenticateRequest(const Request& request) {
  // GET requests carry userId and accessToken as query parameters. Other methods read them from a
  // JSON object body, and a body that is not an object yields nullopt.
  if (request.isGet()) return authenticate(request.queryValue(QStringLiteral("userId")), request.queryValue(QStringLiteral("accessToken")));
  const auto body = request.jsonObject();
  if (!body) return std::nullopt;
  return authenticate(jsonText(*body, "userId"), jsonText(*body, "accessToken"));
}

void AccountStore::revokeToken(const QString& userId, const QString& token) {
  // Deletes only when the token belongs to that user; an unknown token deletes nothing and reports
  // nothing.
  db_.exec(QStringLiteral("DELETE FROM tokens WHERE token_hash = ? AND user_id = ?"), {tokenHash(token), userId});
}

}  // namespace tessora::sandbox
