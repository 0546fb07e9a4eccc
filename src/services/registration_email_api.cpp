#include "services/registration_email_api.h"

#include "services/json_values.h"

namespace tessora {

RegistrationEmailApi::RegistrationEmailApi(QUrl baseUri, http::TimeLimits limits, http::Transport transport)
    : baseUri_(std::move(baseUri)), limits_(limits), transport_(transport) {}

QCoro::Task<RegistrationEmailStatus> RegistrationEmailApi::sendRegistrationPassword(QString email, QString login,
                                                                                   QString password) const {
  nlohmann::ordered_json body;
  body["email"] = email.trimmed().toLower().toStdString();
  body["login"] = login.trimmed().toStdString();
  body["password"] = password.toStdString();
  const QUrl url = http::joinPath(baseUri_, QStringLiteral("/v1/registration-email"));

  http::Response response;
  QString text;
  try {
    response = co_await transport_.postJson(url, std::move(body), limits_);
    if (!response.ok()) {
      throw RegistrationEmailException(QStringLiteral("Launcher backend returned HTTP %1.").arg(response.status));
    }
    text = response.text();
  } catch (const http::TransportError& error) {
    throw RegistrationEmailException(error.message());
  }

  const QByteArray utf8 = text.toUtf8();
  nlohmann::ordered_json answer;
  try {
    answer = nlohmann::ordered_json::parse(utf8.constBegin(), utf8.constEnd());
  } catch (const nlohmann::json::parse_error& error) {
    throw RegistrationEmailException(QString::fromUtf8(error.what()));
  }
  if (!answer.is_object()) throw RegistrationEmailException(QStringLiteral("Launcher backend returned an invalid response."));

  const auto status = tolerant::textOf(answer, {"status"}).value_or(QString());
  const auto reason = tolerant::textOf(answer, {"reason"});
  if (status == QLatin1String("sent")) co_return RegistrationEmailStatus{RegistrationEmailDelivery::sent, std::nullopt};
  if (status == QLatin1String("skipped") || status == QLatin1String("disabled")) {
    co_return RegistrationEmailStatus{RegistrationEmailDelivery::skipped, reason.value_or(QStringLiteral("disabled"))};
  }
  co_return RegistrationEmailStatus{RegistrationEmailDelivery::failed, reason.value_or(QStringLiteral("unknown"))};
}

}  // namespace tessora
