/*
 * Formats money amounts given in minor units with the right number of decimals for their currency,
 * and derives the wallet records' display texts and store product id. formatMinorUnits relies on
 * currencyDecimals for the split between whole and minor units.
 */
#include "models/wallet_records.h"

#include <QStringList>

namespace tessora {

int currencyDecimals(const QString& currencyCode) {
  // ISO 4217 currencies whose minor unit is not the hundredth.
  static const QStringList kNoDecimals = {
      QStringLiteral("BIF"), QStringLiteral("CLP"), QStringLiteral("DJF"), QStringLiteral("GNF"), QStringLiteral("ISK"),
      QStringLiteral("JPY"), QStringLiteral("KMF"), QStringLiteral("KRW"), QStringLiteral("PYG"), QStringLiteral("RWF"),
      QStringLiteral("UGX"), QStringLiteral("UYI"), QStringLiteral("VND"), QStringLiteral("VUV"), QStringLiteral("XAF"),
      QStringLiteral("XOF"), QStringLiteral("XPF")};
  static const QStringList kThreeDecimals = {QStringLiteral("BHD"), QStringLiteral("IQD"), QStringLiteral("JOD"),
                                             QStringLiteral("KWD"), QStringLiteral("LYD"), QStringLiteral("OMR"),
                                             QStringLiteral("TND")};
  static const QStringList kFourDecimals = {QStringLiteral("CLF"), QStringLiteral("UYW")};
  // The code is trimmed and uppercased before lookup, so " jpy " gives 0.
  const QString code = currencyCode.trimmed().toUpper();
  if (kNoDecimals.contains(code)) return 0;
  if (kThreeDecimals.contains(code)) return 3;
  if (kFourDecimals.contains(code)) return 4;
  return 2;
}

QString formatMinorUnits(qint64 amount, const QString& currencyCode) {
  const int decimals = currencyDecimals(currencyCode);
  // The magnitude without overflow for the most negative value.
  const quint64 magnitude = amount < 0 ? quint64(-(amount + 1)) + 1 : quint64(amount);
  quint64 unit = 1;
  // unit is 10 to the power of decimals, for example 100 for two decimals.
  for (int i = 0; i < decimals; ++i) unit *= 10;
  QString text = amount < 0 ? QStringLiteral("-") : QString();
  text += QString::number(magnitude / unit);
  if (decimals > 0) {
    // The remainder is zero-padded to the decimal count: -5 in USD gives "-0." plus "05".
    text += QLatin1Char('.') + QStringLiteral("%1").arg(magnitude % unit, decimals, 10, QLatin1Char('0'));
  }
  // The code is appended as the caller gave it, untrimmed.
  return text + QLatin1Char(' ') + currencyCode;
}

// The balance is in whole units, so no decimals are added.
QString LauncherWalletBalance::formatted() const { return QString::number(f_.balance) + QLatin1Char(' ') + f_.currency; }

QString LauncherTopUpPackage::formattedPrice() const { return formatMinorUnits(f_.realMoneyAmount, f_.realMoneyCurrency); }

std::optional<QString> LauncherTopUpPackage::productIdForPlatform() const {
  if (!f_.appleProductId) return std::nullopt;
  const QString id = f_.appleProductId->trimmed();
  // A blank Apple id counts as none, for example "  " gives no product id.
  if (id.isEmpty()) return std::nullopt;
  return id;
}

}  // namespace tessora
