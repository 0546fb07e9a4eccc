#pragma once

// The auth service: sign-in, registration, token check, sign-out, password change and the e-mail
// binding. Refusals are HTTP 200 answers whose "type" is not "success".

#include "http/sandbox_http.h"
#include "sandbox_context.h"

#include <QHash>
#include <QList>

namespace tessora::sandbox {

class AuthService : public Service {
 public:
  explicit AuthService(SandboxContext& context) : ctx_(context) {}
  QString prefix() const override { return QStringLiteral("/auth"); }
  std::optional<Response> handle(const Request& request) override;

  // Creates the confirmation link for an address and writes nothing; used by the registration
  // e-mail of the launcher service too.
  QString createConfirmationLink(const QString& userId, const QString& address, const QString& kind);

 private:
  Response signIn(const Request& request);
  Response registerAccount(const Request& request);
  Response checkToken(const Request& request);
  Response signOut(const Request& request);
  Response changePassword(const Request& request);
  Response sendEmailBinding(const Request& request);
  Response checkEmailBinding(const Request& request);
  Response confirmEmail(const Request& request);

  // The refusal for an unknown user ("0") or a token that is not the user's ("1"); nullopt with the
  // account set otherwise.
  std::optional<Response> refuseStranger(const QString& userId, const QString& token, std::optional<Account>& account);
  bool tooManyFailures(const QString& login);
  void recordFailure(const QString& login);

  SandboxContext& ctx_;
  QHash<QString, QList<qint64>> signInFailures_;  // by lower-cased login: failure times (ms)
  QList<qint64> registrations_;                   // times of recent registrations (ms)
};

}  // namespace tessora::sandbox
