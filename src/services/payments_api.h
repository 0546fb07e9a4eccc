#pragma once

// Client of the payments service: the top-up packages on offer and the signed-in user's VELTOS
// balance. The purchase itself happens on the website's checkout page, never through this client.

#include "models/wallet_records.h"
#include "services/http_transport.h"
#include "services/launcher_user.h"
#include "utils/service_exception.h"

#include <QList>
#include <QString>
#include <QUrl>

#include <QCoroTask>
#include <nlohmann/json.hpp>

#include <chrono>
#include <optional>

namespace tessora {

enum class PaymentsFailure {
  network,  // the service could not be reached or did not answer in time
  server,   // the service answered with an error or an unusable body
};

// "PaymentsFailure.network", "PaymentsFailure.server".
QString paymentsFailureName(PaymentsFailure failure);

class PaymentsApiException : public CodedServiceException<PaymentsFailure> {
 public:
  PaymentsApiException(QString message, PaymentsFailure failure) : CodedServiceException(std::move(message), failure) {}
  PaymentsFailure failure() const noexcept { return code(); }
};

class PaymentsApi {
 public:
  static constexpr std::chrono::milliseconds kStepLimit{6000};
  static constexpr char kPackagesPath[] = "/topup/packages";
  static constexpr char kBalancePath[] = "/balance";

  // The build's payments service address.
  static QUrl defaultBaseUri();

  explicit PaymentsApi(QUrl baseUri = defaultBaseUri(), http::TimeLimits limits = http::TimeLimits::uniform(kStepLimit),
                       http::Transport transport = http::Transport());

  const QUrl& baseUri() const { return baseUri_; }

  // The packages on offer, largest VELTOS amount first. Entries without an id, an amount of at least
  // 1 or a price that is a whole number of at least 0, and those marked unavailable, are left out.
  QCoro::Task<QList<LauncherTopUpPackage>> fetchTopUpPackages() const;
  QCoro::Task<LauncherWalletBalance> fetchBalance(LauncherUser user) const;

  // A whole number of VELTOS: an integer, a whole finite real, or a text of an optional "-" and
  // decimal digits; anything else (10.5, "10.0", "+3", absent) is none.
  static std::optional<qint64> parseWholeVeltos(const nlohmann::ordered_json& value);
  // One entry of the package list; none when it is left out.
  static std::optional<LauncherTopUpPackage> readTopUpPackage(const nlohmann::ordered_json& item);

 private:
  QUrl baseUri_;
  http::TimeLimits limits_;
  http::Transport transport_;
};

}  // namespace tessora
