/*
 * Asks the launcher service to send the registration e-mail by POSTing the e-mail, login and
 * password, then maps the reply's "status" to a delivery outcome. Transfer and body failures
 * become `RegistrationEmailException`s through `answerErrorsOf`.
 */
#include "services/registration_email_api.h"

#include "services/json_answer.h"
#include "utils/json_values.h"

namespace tessora {

RegistrationEmailApi::RegistrationEmailApi(QUrl baseUri, http::TimeLimits limits, http::Transport transport)
    : baseUri_(std::move(baseUri)), limits_(limits), transport_(transport) {}

QCoro::Task<RegistrationEmailStatus> RegistrationEmailApi::sendRegistrationPassword(QString email, QString login,
                                                                                   QString password) const {
  nlohmann::ordered_json body;
  // The e-mail is trimmed and lower-cased and the login only trimmed, while the password is sent
  // exactly as typed.
  body["email"] = email.trimmed().toLower().toStdString();
  body["login"] = login.trimmed().toStdString();
  body["password"] = password.toStdString();
  const QUrl url = http::joinPath(baseUri_, QStringLiteral("/v1/registration-email"));

  const nlohmann::ordered_json answer =
      co_await http::jsonObjectAnswer(transport_.postJson(url, std::move(body), limits_),
                                      http::answerErrorsOf<RegistrationEmailException>(QStringLiteral("Launcher backend")));

  const auto status = tolerant::textOf(answer, {"status"}).value_or(QString());
  const auto reason = tolerant::textOf(answer, {"reason"});
  // Only an exact "sent" counts as delivered, and it carries no reason.
  if (status == QLatin1String("sent")) co_return RegistrationEmailStatus{RegistrationEmailDelivery::sent, std::nullopt};
  // "skipped" and "disabled" both mean skipped, with the reason defaulting to "disabled".
  if (status == QLatin1String("skipped") || status == QLatin1String("disabled")) {
    co_return RegistrationEmailStatus{RegistrationEmailDelivery::skipped, reason.value_or(QStringLiteral("disabled"))};
  }
  // Any other status, including a missing one, is a failure whose reason defaults to "unknown".
  co_return RegistrationEmailStatus{RegistrationEmailDelivery::failed, reason.value_or(QStringLiteral("unknown"))};
}

}  // namespace tessora
