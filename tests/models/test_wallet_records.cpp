// The wallet records: prices in the minor units of any currency, the balance text and the product id
// a store would sell a package under.
#include "models/wallet_records.h"

#include <QtTest/QtTest>

#include <limits>

using tessora::LauncherTopUpPackage;
using tessora::LauncherWalletBalance;

// std::optional<QString> must be a registered metatype before QTest::addColumn and QFETCH can
// carry it in the product-id rows.
Q_DECLARE_METATYPE(std::optional<QString>)

class WalletRecordsTest : public QObject {
  Q_OBJECT

 private slots:
  // Amounts are in minor units, and the currency code picks the number of decimals: two by
  // default, none for JPY, three for KWD and BHD, so 1234 KWD reads 1.234. The sign goes before
  // the whole number, and a lowercase code is matched but printed as given.
  void formatsMinorUnitsOfEachCurrency_data() {
    QTest::addColumn<qint64>("amount");
    QTest::addColumn<QString>("currency");
    QTest::addColumn<QString>("text");
    QTest::newRow("dollars and cents") << qint64(499) << "USD" << "4.99 USD";
    QTest::newRow("cents only keep the leading zero") << qint64(5) << "USD" << "0.05 USD";
    QTest::newRow("free") << qint64(0) << "EUR" << "0.00 EUR";
    QTest::newRow("negative cents, sign in front") << qint64(-5) << "USD" << "-0.05 USD";
    QTest::newRow("negative dollars") << qint64(-1250) << "USD" << "-12.50 USD";
    QTest::newRow("yen have no minor unit") << qint64(500) << "JPY" << "500 JPY";
    QTest::newRow("code in lower case") << qint64(500) << "jpy" << "500 jpy";
    QTest::newRow("dinar has three decimals") << qint64(1234) << "KWD" << "1.234 KWD";
    QTest::newRow("dinar fils only") << qint64(7) << "BHD" << "0.007 BHD";
    QTest::newRow("unknown code: hundredths") << qint64(100001) << "XYZ" << "1000.01 XYZ";
    // qint64 max is 9223372036854775807, so its last two digits become the cents. The magnitude of
    // the minimum does not fit in qint64, yet the expected text still shows every digit of it.
    QTest::newRow("largest amount") << std::numeric_limits<qint64>::max() << "USD" << "92233720368547758.07 USD";
    QTest::newRow("smallest amount") << std::numeric_limits<qint64>::min() << "USD" << "-92233720368547758.08 USD";
  }
  void formatsMinorUnitsOfEachCurrency() {
    QFETCH(qint64, amount);
    QFETCH(QString, currency);
    QFETCH(QString, text);
    QCOMPARE(tessora::formatMinorUnits(amount, currency), text);
  }

  // No realMoneyCurrency is given, so it comes back as USD while currency() stays VELTOS. The
  // price is built from realMoneyAmount and the money currency, so 499 gives 4.99 USD.
  void packagePriceUsesItsMoneyCurrency() {
    const LauncherTopUpPackage package({.id = "p1", .title = "50 VELTOS", .veltosAmount = 50, .realMoneyAmount = 499});
    QCOMPARE(package.realMoneyCurrency(), QStringLiteral("USD"));
    QCOMPARE(package.currency(), QStringLiteral("VELTOS"));
    QCOMPARE(package.formattedPrice(), QStringLiteral("4.99 USD"));
  }

  // A balance is printed in whole units with no decimal point, in VELTOS unless another currency
  // is set.
  void balanceText() {
    QCOMPARE(LauncherWalletBalance({.balance = 120}).formatted(), QStringLiteral("120 VELTOS"));
    QCOMPARE(LauncherWalletBalance({.balance = -3, .currency = "GEMS"}).formatted(), QStringLiteral("-3 GEMS"));
  }

  // Only the apple column reaches the expected value. The other store's id is set in every row but
  // is never returned; a set id is trimmed, and a blank or absent one yields no id.
  void productIdForPlatform_data() {
    QTest::addColumn<std::optional<QString>>("apple");
    QTest::addColumn<std::optional<QString>>("expected");
    QTest::newRow("trimmed") << std::optional<QString>(" com.tessora.50 ") << std::optional<QString>("com.tessora.50");
    QTest::newRow("blank") << std::optional<QString>("  ") << std::optional<QString>();
    QTest::newRow("absent") << std::optional<QString>() << std::optional<QString>();
  }
  void productIdForPlatform() {
    QFETCH(std::optional<QString>, apple);
    QFETCH(std::optional<QString>, expected);
    const LauncherTopUpPackage package(
        {.id = "p1", .title = "t", .veltosAmount = 1, .googlePlayProductId = QString("google.only"), .appleProductId = apple});
    QCOMPARE(package.productIdForPlatform(), expected);
  }
};

QTEST_GUILESS_MAIN(WalletRecordsTest)
#include "test_wallet_records.moc"
