#pragma once

// Client of the launcher service's registration e-mail: after a registration it asks the service to
// send the new player a message with the sign-in data. The outcome only picks the success text.

#include "services/http_transport.h"
#include "utils/service_exception.h"

#include <QString>
#include <QUrl>

#include <QCoroTask>

#include <optional>

namespace tessora {

enum class RegistrationEmailDelivery { sent, skipped, failed };

struct RegistrationEmailStatus {
  RegistrationEmailDelivery delivery = RegistrationEmailDelivery::failed;
  std::optional<QString> reason;  // none for `sent`
};

enum class RegistrationEmailError {
  failed,         // anything not listed below
  unavailable,    // no answer: time-out, socket, TLS or protocol failure
  httpStatus,     // a status outside 200 to 299
  invalidAnswer,  // not UTF-8, not JSON, not an object, too large or too deeply nested
};

class RegistrationEmailException : public CodedServiceException<RegistrationEmailError> {
 public:
  explicit RegistrationEmailException(QString message, RegistrationEmailError code = RegistrationEmailError::failed)
      : CodedServiceException(std::move(message), code) {}
};

class RegistrationEmailApi {
 public:
  static constexpr std::chrono::milliseconds kStepLimit{8000};

  explicit RegistrationEmailApi(QUrl baseUri, http::TimeLimits limits = http::TimeLimits::uniform(kStepLimit),
                                http::Transport transport = http::Transport());

  QCoro::Task<RegistrationEmailStatus> sendRegistrationPassword(QString email, QString login, QString password) const;

 private:
  QUrl baseUri_;
  http::TimeLimits limits_;
  http::Transport transport_;
};

}  // namespace tessora
