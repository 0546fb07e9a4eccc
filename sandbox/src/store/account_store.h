#pragma once

// Accounts of the sandbox: passwords kept only as salted PBKDF2 digests, access tokens random and
// kept only as SHA-256 digests.

#include "http/sandbox_http.h"
#include "store/database.h"

#include <QString>

#include <optional>

namespace tessora::sandbox {

struct Account {
  QString id;
  QString login;
  QString email;
  QString realName;
  QString role;
  bool isAdmin = false;
  Json rights = Json::object();
  Json permissions = Json::array();
  bool emailConfirmed = false;
  bool emailChangeUsed = false;
  QString pendingEmail;
  qint64 pendingEmailSentAt = 0;
  bool canSignIn = false;  // has a password

  // "login", "role", "isAdmin", "rights", "permissions": what sign-in and token checks return.
  Json identityJson() const;
};

struct NewAccount {
  QString login;
  QString email;
  QString password;
  QString realName;
  QString role = QStringLiteral("Player");
  bool isAdmin = false;
  Json rights = Json::object();
  Json permissions = Json::array();
  QString defaultLanguage;
  bool emailConfirmed = false;
  QString id;  // empty: the next free number
};

class AccountStore {
 public:
  static constexpr int kPasswordIterations = 120000;

  explicit AccountStore(Database& db) : db_(db) {}

  std::optional<Account> byId(const QString& id);
  std::optional<Account> byLoginOrEmail(const QString& loginOrEmail);
  bool loginTaken(const QString& login);
  bool emailTaken(const QString& email, const QString& exceptUserId = {});

  Account create(const NewAccount& account);
  bool verifyPassword(const QString& userId, const QString& password);
  void setPassword(const QString& userId, const QString& password);

  // A new access token for the user (returned once, stored as a digest).
  QString issueToken(const QString& userId);
  // The account when the token belongs to that user id.
  std::optional<Account> authenticate(const QString& userId, const QString& token);
  std::optional<Account> authenticateRequest(const Request& request);  // userId + accessToken (query or body)
  void revokeToken(const QString& userId, const QString& token);

  Database& db() { return db_; }

 private:
  std::optional<Account> load(const QString& where, const QVariant& value);

  Database& db_;
};

}  // namespace tessora::sandbox
