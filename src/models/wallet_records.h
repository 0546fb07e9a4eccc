#pragma once

// The wallet's records: the player's VELTOS balance and the top-up packages the payments service
// offers. Immutable values: fields set once through Fields, read through getters.

#include <QString>

#include <optional>
#include <utility>

namespace tessora {

// The text of an amount given in the currency's minor units, followed by a space and the code
// ("4.99 USD", "500 JPY", "1.234 KWD", "-0.05 USD"): as many decimals as the currency has minor
// units (two for any code not known to differ), the sign in front of the whole number.
QString formatMinorUnits(qint64 amount, const QString& currencyCode);

// How many decimals the currency's minor unit has (ISO 4217): 0 for JPY and the like, 3 for KWD and
// the like, 2 for every other code. Letter case does not matter.
int currencyDecimals(const QString& currencyCode);

class LauncherWalletBalance {
 public:
  static constexpr char kDefaultCurrency[] = "VELTOS";

  struct Fields {
    qint64 balance = 0;  // whole VELTOS
    QString currency = QString::fromLatin1(kDefaultCurrency);

    bool operator==(const Fields&) const = default;
  };

  explicit LauncherWalletBalance(Fields fields) : f_(std::move(fields)) {}

  qint64 balance() const { return f_.balance; }
  const QString& currency() const { return f_.currency; }
  // "120 VELTOS".
  QString formatted() const;

  bool operator==(const LauncherWalletBalance&) const = default;

 private:
  Fields f_;
};

class LauncherTopUpPackage {
 public:
  static constexpr char kDefaultMoneyCurrency[] = "USD";

  struct Fields {
    QString id;                 // never empty
    QString title;              // the service's title, else "<amount> VELTOS"
    qint64 veltosAmount = 1;    // VELTOS credited; at least 1
    qint64 realMoneyAmount = 0; // the price in minor units of realMoneyCurrency; never negative
    QString currency = QString::fromLatin1(LauncherWalletBalance::kDefaultCurrency);
    QString realMoneyCurrency = QString::fromLatin1(kDefaultMoneyCurrency);
    std::optional<QString> googlePlayProductId;
    std::optional<QString> appleProductId;

    bool operator==(const Fields&) const = default;
  };

  explicit LauncherTopUpPackage(Fields fields) : f_(std::move(fields)) {}

  const QString& id() const { return f_.id; }
  const QString& title() const { return f_.title; }
  qint64 veltosAmount() const { return f_.veltosAmount; }
  qint64 realMoneyAmount() const { return f_.realMoneyAmount; }
  const QString& currency() const { return f_.currency; }
  const QString& realMoneyCurrency() const { return f_.realMoneyCurrency; }
  const std::optional<QString>& googlePlayProductId() const { return f_.googlePlayProductId; }
  const std::optional<QString>& appleProductId() const { return f_.appleProductId; }
  const Fields& fields() const { return f_; }

  // The price with its currency ("4.99 USD"); see formatMinorUnits.
  QString formattedPrice() const;
  // The product id under which a store sells this package: the trimmed Apple product id when it is
  // not blank. (The Google Play id is kept but no store of this launcher uses it.)
  std::optional<QString> productIdForPlatform() const;

  bool operator==(const LauncherTopUpPackage&) const = default;

 private:
  Fields f_;
};

}  // namespace tessora
