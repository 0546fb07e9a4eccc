/*
 * Fetches the top-up packages on offer and the signed-in user's balance from the payments service,
 * and turns its JSON into wallet records. Each call joins a fixed path onto `baseUri_`, sends
 * through `transport_` within `limits_`, and awaits `jsonObjectAnswer`, which uses
 * `paymentsErrors` to turn every transfer, status or body failure into a `PaymentsApiException`.
 * An object whose "type" is not "success" is then refused with the service's own error text. The
 * remaining fields are read leniently through the tolerant helpers: alternative key names are
 * accepted and missing texts get defaults.
 */
#include "services/payments_api.h"

#include "services/json_answer.h"
#include "services/service_endpoints.h"
#include "utils/json_values.h"

#include <algorithm>
#include <numeric>
#include <vector>

namespace tessora {

namespace {

using Json = nlohmann::ordered_json;

// Failures of the transfer are the network's; whatever arrived but cannot be used is the server's.
http::AnswerErrorMapper paymentsErrors(QString path) {
  // The path is moved into the lambda, so the mapper keeps its own copy for building messages.
  return [path = std::move(path)](const http::AnswerFailure& failure) {
    switch (failure.problem) {
      case http::AnswerProblem::transport:
        return std::make_exception_ptr(PaymentsApiException(failure.detail, PaymentsFailure::network));
      case http::AnswerProblem::status:
        return std::make_exception_ptr(PaymentsApiException(
            QStringLiteral("Payments service returned HTTP %1 for %2.").arg(failure.status).arg(path), PaymentsFailure::server));
      case http::AnswerProblem::invalidUtf8:
      case http::AnswerProblem::malformed:
        return std::make_exception_ptr(PaymentsApiException(failure.detail, PaymentsFailure::server));
      // These three problems do not use the detail text. They fall through to the generic "invalid
      // JSON" message below, still of the server kind.
      case http::AnswerProblem::tooLarge:
      case http::AnswerProblem::tooDeep:
      case http::AnswerProblem::notObject:
        break;
    }
    return std::make_exception_ptr(
        PaymentsApiException(QStringLiteral("Payments service returned invalid JSON for %1.").arg(path), PaymentsFailure::server));
  };
}

// Whether the answer's "type" is exactly "success" (not trimmed).
bool isSuccess(const Json& answer) {
  // The comparison is exact, so "Success" or " success" counts as a refusal, just like a missing
  // "type".
  return tolerant::textForm(tolerant::field(answer, "type")) == QStringLiteral("success");
}

// What the service said about a refusal.
QString serverError(const Json& answer) {
  // "error" wins over "message". When neither holds a text, the refusal reads "unknown".
  if (auto error = tolerant::textOf(tolerant::field(answer, "error"))) return *error;
  if (auto message = tolerant::textOf(tolerant::field(answer, "message"))) return *message;
  return QStringLiteral("unknown");
}

}  // namespace

QString paymentsFailureName(PaymentsFailure failure) {
  switch (failure) {
    case PaymentsFailure::network:
      return QStringLiteral("PaymentsFailure.network");
    case PaymentsFailure::server:
      return QStringLiteral("PaymentsFailure.server");
  }
  // Reached only for a value outside the two enumerators, which yields an empty name.
  return {};
}

QUrl PaymentsApi::defaultBaseUri() { return LauncherBackendConfig::paymentsBackendUri(); }

PaymentsApi::PaymentsApi(QUrl baseUri, http::TimeLimits limits, http::Transport transport)
    : baseUri_(std::move(baseUri)), limits_(limits), transport_(transport) {}

std::optional<qint64> PaymentsApi::parseWholeVeltos(const Json& value) { return tolerant::wholeNumberOf(value); }

std::optional<LauncherTopUpPackage> PaymentsApi::readTopUpPackage(const Json& item) {
  if (!item.is_object()) return std::nullopt;
  const QString id = tolerant::textOf(tolerant::field(item, "id")).value_or(QString());
  // The first key found in the listed order supplies the amount. For example, an item with both
  // "amount": 100 and "veltos": 50 gets 100.
  const auto amount = parseWholeVeltos(tolerant::firstPresent(item, {"veltosAmount", "amount", "veltos"}));
  const auto price = parseWholeVeltos(tolerant::firstPresent(item, {"realMoneyAmount", "price"}));
  // A negative price is no offer: it would be shown as money paid to the player.
  if (id.isEmpty() || !amount || *amount < 1 || !price || *price < 0) return std::nullopt;
  const Json& available = tolerant::field(item, "available");
  // Only an explicit false drops the entry. A missing or non-boolean "available" keeps it.
  if (available.is_boolean() && !available.get<bool>()) return std::nullopt;

  LauncherTopUpPackage::Fields f;
  f.id = id;
  f.veltosAmount = *amount;
  f.realMoneyAmount = *price;
  // Without a title, one is built from the amount, e.g. 500 becomes "500 " followed by the default
  // currency.
  f.title = tolerant::textOf(tolerant::field(item, "title"))
                .value_or(QString::number(*amount) + QStringLiteral(" ") +
                          QString::fromLatin1(LauncherWalletBalance::kDefaultCurrency));
  f.currency = tolerant::textOr(tolerant::field(item, "currency"), QString::fromLatin1(LauncherWalletBalance::kDefaultCurrency));
  f.realMoneyCurrency = tolerant::textOr(tolerant::field(item, "realMoneyCurrency"),
                                         QString::fromLatin1(LauncherTopUpPackage::kDefaultMoneyCurrency));
  // The store product ids are optional, and each is looked up under two names.
  f.googlePlayProductId = tolerant::textOf(item, {"googlePlayProductId", "googleProductId"});
  f.appleProductId = tolerant::textOf(item, {"appleProductId", "appStoreProductId"});
  return LauncherTopUpPackage(std::move(f));
}

QCoro::Task<QList<LauncherTopUpPackage>> PaymentsApi::fetchTopUpPackages() const {
  const QString path = QString::fromLatin1(kPackagesPath);
  const Json answer = co_await http::jsonObjectAnswer(transport_.get(http::joinPath(baseUri_, path), limits_),
                                                      paymentsErrors(path));
  if (!isSuccess(answer)) {
    throw PaymentsApiException(QStringLiteral("Payments service refused the package list: ") + serverError(answer),
                               PaymentsFailure::server);
  }
  // Entries that `readTopUpPackage` rejects do not appear in `listed`.
  const QList<LauncherTopUpPackage> listed =
      tolerant::readList(tolerant::firstPresent(answer, {"items", "packages"}), &PaymentsApi::readTopUpPackage);
  // Largest first; equal amounts keep the service's order. (The order is worked out on positions:
  // g++ 12 warns wrongly about rotating records with optional texts.)
  std::vector<qsizetype> order(size_t(listed.size()));
  // Example: amounts [100, 500, 100] give positions [0, 1, 2]. The stable descending sort turns
  // these into [1, 0, 2], so the result is 500, then the first 100, then the second.
  std::iota(order.begin(), order.end(), 0);
  std::stable_sort(order.begin(), order.end(),
                   [&listed](qsizetype a, qsizetype b) { return listed[a].veltosAmount() > listed[b].veltosAmount(); });
  QList<LauncherTopUpPackage> packages;
  packages.reserve(listed.size());
  for (qsizetype i : order) packages.append(listed[i]);
  co_return packages;
}

QCoro::Task<LauncherWalletBalance> PaymentsApi::fetchBalance(LauncherUser user) const {
  const QString path = QString::fromLatin1(kBalancePath);
  // The credentials travel in the POST body, not in the address.
  Json body = Json::object();
  body["userId"] = user.userId().toStdString();
  body["accessToken"] = user.accessToken().toStdString();
  const Json answer = co_await http::jsonObjectAnswer(
      transport_.postJson(http::joinPath(baseUri_, path), std::move(body), limits_), paymentsErrors(path));
  if (!isSuccess(answer)) {
    throw PaymentsApiException(QStringLiteral("Payments service refused the balance request: ") + serverError(answer),
                               PaymentsFailure::server);
  }
  // A fractional or non-numeric balance such as 10.5 or "10.0" fails the call as a server failure,
  // instead of being rounded.
  const auto balance = parseWholeVeltos(tolerant::field(answer, "balance"));
  if (!balance) {
    throw PaymentsApiException(QStringLiteral("Payments service returned a non-integer velto balance."),
                               PaymentsFailure::server);
  }
  co_return LauncherWalletBalance({.balance = *balance,
                                   .currency = tolerant::textOr(tolerant::field(answer, "currency"),
                                                                QString::fromLatin1(LauncherWalletBalance::kDefaultCurrency))});
}

}  // namespace tessora
