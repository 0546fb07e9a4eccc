#pragma once

// Client of the platform's auth service: sign-in, registration, the saved-token check, sign-out,
// password change and the account e-mail binding. Input is checked before anything is sent; the
// service's refusals become AuthException with a kind, and every transport problem becomes the one
// `serviceUnavailable` failure. The service's own texts are Russian and are shown as they stand.

#include "services/clock.h"
#include "services/http_transport.h"
#include "services/launcher_user.h"
#include "utils/service_exception.h"

#include <QMap>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <QCoroTask>

#include <optional>

namespace tessora {

// The code of an AuthException.
enum class AuthFailureKind { validation, authRejected, incorrectPassword, invalidSession, serviceUnavailable };

class AuthException : public CodedServiceException<AuthFailureKind> {
 public:
  AuthException(const QString& message, AuthFailureKind kind);
  // The standard failure for a service that gave no usable answer.
  static AuthException serviceUnavailable();

  AuthFailureKind kind() const noexcept { return code(); }
};

struct LauncherEmailBinding {
  QString email;  // "" when the service gave none
  bool isConfirmedEmail = false;
  bool emailChangeUsed = false;
  bool pendingEmailChange = false;

  friend bool operator==(const LauncherEmailBinding&, const LauncherEmailBinding&) = default;
};

struct LauncherEmailBindSendResult {
  bool requiresOldAndNewConfirmation = false;
};

class AuthApi {
 public:
  static constexpr std::chrono::milliseconds kStepLimit{12000};

  static QUrl defaultBaseUri();

  // `clock`: the system clock when null; it must outlive every operation started.
  explicit AuthApi(QUrl baseUri = defaultBaseUri(), http::TimeLimits limits = http::TimeLimits::uniform(kStepLimit),
                   http::Transport transport = http::Transport(), Clock* clock = nullptr);

  const QUrl& baseUri() const { return baseUri_; }

  // The e-mail pattern shared with the registration form: one "@", no white space, a dot after it.
  static bool isValidEmail(const QString& email);

  QCoro::Task<LauncherUser> signIn(QString login, QString password) const;
  QCoro::Task<LauncherUser> registerAccount(QString email, QString defaultLanguage, QString password,
                                            QString login) const;
  QCoro::Task<LauncherUser> validateToken(QString accessToken, std::optional<QString> displayName,
                                          std::optional<QString> email, QString login, QString userId) const;
  // Tells the service; never fails. Without a user it only waits a moment.
  QCoro::Task<void> signOut(std::optional<LauncherUser> user) const;
  QCoro::Task<void> changePassword(QString newPassword, QString oldPassword, LauncherUser user) const;
  QCoro::Task<LauncherEmailBindSendResult> sendEmailBinding(QString newEmail, LauncherUser user) const;
  QCoro::Task<LauncherEmailBinding> fetchEmailBinding(LauncherUser user) const;

 private:
  QCoro::Task<nlohmann::ordered_json> postJsonRaw(QString path, nlohmann::ordered_json body) const;
  QCoro::Task<nlohmann::ordered_json> getJson(QString path, http::QueryItems query) const;

  QUrl baseUri_;
  http::TimeLimits limits_;
  http::Transport transport_;
  Clock* clock_;
};

}  // namespace tessora
