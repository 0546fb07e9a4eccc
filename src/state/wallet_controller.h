#pragma once

// The signed-in user's wallet: the VELTOS balance, the top-up packages on offer (fetched once per
// sign-in) and the website checkout address of a package. The purchase itself happens on the
// website; the balance is read again when the player asks for it.

#include "models/wallet_records.h"

#include <QFuture>
#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QUrl>

#include <QCoroTask>

#include <optional>

namespace tessora {

class Account;
class UserSession;

// A store's own purchase path (in-app purchases). This launcher has none: the flag stays unset and
// every package is bought on the website.
struct StorePurchaseService {
  bool isAvailable = false;
};

// Why the package list could not be loaded.
enum class TopUpPackagesProblem {
  offline,      // the payments service could not be reached
  serviceDown,  // it answered with an error or something unusable
};

class WalletController : public QObject {
  Q_OBJECT

 public:
  WalletController(UserSession& session, QObject* parent = nullptr);

  // The last balance received; none until the first answer.
  const std::optional<LauncherWalletBalance>& walletBalance() const { return walletBalance_; }
  bool isLoadingWalletBalance() const { return isLoadingWalletBalance_; }
  // The cached package list, largest first; empty until loaded.
  const QList<LauncherTopUpPackage>& topUpPackages() const { return topUpPackages_; }
  bool isLoadingTopUpPackages() const { return packagesLoad_.has_value(); }
  const std::optional<TopUpPackagesProblem>& topUpPackagesProblem() const { return topUpPackagesProblem_; }
  // The text shown instead of the packages, in the current language; none when the last load worked.
  std::optional<QString> topUpPackagesError() const;
  const StorePurchaseService& storePurchases() const { return storePurchases_; }

  // The package list; requested only while the cached list is empty (a call during a request joins
  // it). A failure leaves the list as it was and sets the problem.
  QCoro::Task<QList<LauncherTopUpPackage>> loadTopUpPackages();
  // Reads the balance again; a failure keeps the last one (it only reaches the startup log).
  QCoro::Task<void> refreshWalletBalance();
  // The website's checkout page for the package, in the interface language. It carries no
  // credentials: the player signs in on the website.
  QUrl topUpCheckoutUri(const LauncherTopUpPackage& package) const;
  // The store's price of the package, when a store sells it; none in this launcher.
  std::optional<QString> storePriceFor(const LauncherTopUpPackage& package) const;

  // --- For the account ---------------------------------------------------------------------------
  QCoro::Task<void> _loadWalletBalance();

 signals:
  // The balance or its loading flag changed.
  void balanceChanged();
  // The package list, its problem or its loading flag changed.
  void topUpPackagesChanged();

 private:
  Account& account() const;
  QCoro::Task<void> _requestTopUpPackages();

  UserSession& session_;
  std::optional<LauncherWalletBalance> walletBalance_;
  bool isLoadingWalletBalance_ = false;
  int balanceLoads_ = 0;  // balance requests under way
  QList<LauncherTopUpPackage> topUpPackages_;
  std::optional<TopUpPackagesProblem> topUpPackagesProblem_;
  std::optional<QFuture<void>> packagesLoad_;
  StorePurchaseService storePurchases_;
  // Store prices by product id; empty while no store sells the packages.
  QHash<QString, QString> storePrices_;
};

// The price shown for a package: the store's price when there is one, else its own price.
QString packagePriceLabel(const WalletController& wallet, const LauncherTopUpPackage& package);

}  // namespace tessora
