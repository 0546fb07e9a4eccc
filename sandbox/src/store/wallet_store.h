#pragma once

// Wallets of the sandbox: the top-up packages on offer, each account's VELTOS balance and the test
// purchases made on the website's checkout page. No money changes hands; a purchase only credits
// the package's VELTOS.

#include "store/database.h"

#include <QList>
#include <QString>

#include <optional>

namespace tessora::sandbox {

struct TopUpPackageRecord {
  QString id;
  QString title;              // empty: the launcher makes one from the amount
  qint64 veltosAmount = 0;
  qint64 priceMinor = 0;      // minor units of moneyCurrency
  QString moneyCurrency;      // "USD", ...
  bool available = true;
  QString appleProductId;     // empty: none
  QString googleProductId;    // empty: none
};

struct CompletedPurchase {
  TopUpPackageRecord package;
  qint64 balance = 0;  // after the credit
};

class WalletStore {
 public:
  explicit WalletStore(Database& db) : db_(db) {}

  // Every package in the order of the offer, unavailable ones included.
  QList<TopUpPackageRecord> packages();
  std::optional<TopUpPackageRecord> package(const QString& id);
  // 0 for an account that never had VELTOS.
  qint64 balance(const QString& userId);
  // Credits the package's VELTOS to the user and records the purchase, in one transaction. None when
  // the package does not exist or is not on offer.
  std::optional<CompletedPurchase> completePurchase(const QString& userId, const QString& packageId);
  // How many purchases the user made.
  int purchaseCount(const QString& userId);

 private:
  Database& db_;
};

// Seeds the package offer and the balances of the seeded accounts once per data folder (also into
// a folder seeded before wallets existed).
void seedWalletsIfEmpty(Database& db);

}  // namespace tessora::sandbox
