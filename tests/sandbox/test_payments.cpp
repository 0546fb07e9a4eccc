// The payments service (the package offer, the balance of a signed-in account) and the website's
// checkout page, whose "Pay" makes a test purchase that the balance then shows.
#include "sandbox_harness.h"

#include <QtTest/QtTest>

using namespace tessora::test;

namespace {

// Builds an application/x-www-form-urlencoded body from the pairs, in the given order, with '&'
// only between pairs, so an empty list gives an empty body. In values, spaces are left out of the
// percent-encoding and then turned into '+', while a literal '+' is encoded as %2B, so the two
// stay apart: "a b+c" becomes "a+b%2Bc". Names get plain percent-encoding, so a space there would
// become %20.
QByteArray form(const QList<std::pair<QString, QString>>& fields) {
  QByteArray body;
  for (const auto& [name, value] : fields) {
    if (!body.isEmpty()) body += '&';
    body += QUrl::toPercentEncoding(name) + '=' + QUrl::toPercentEncoding(value, " ").replace(' ', '+');
  }
  return body;
}

}  // namespace

class SandboxPaymentsTest : public QObject {
  Q_OBJECT

 private slots:
  // One sandbox server serves every test function of this class and is started once here, so
  // balances carry over between functions. That is why the payment tests compare against a balance
  // read first rather than a fixed number. QSKIP marks the class skipped, not failed, when the
  // harness was built without the server.
  void initTestCase() {
    if (!Sandbox::available()) QSKIP("built without tessora-sandbox");
    QVERIFY2(sandbox_.start(), "tessora-sandbox did not start");
  }

  // The first package is checked field by field. The loop then requires a positive price on every
  // package and at least one package listed with "available": false, that is, offered in the list
  // but not for sale.
  void packagesAreOfferedInOrderWithPricesAndCurrencies() {
    const HttpResult answer = sandbox_.get(QStringLiteral("/payments/topup/packages"));
    QCOMPARE(answer.status, 200);
    const Json body = answer.json();
    QCOMPARE(text(body, "type"), QStringLiteral("success"));
    const Json& items = body["items"];
    QVERIFY(items.is_array());
    QVERIFY(items.size() >= 3);
    QCOMPARE(text(items[0], "id"), QStringLiteral("veltos-50"));
    QCOMPARE(items[0]["veltosAmount"].get<qint64>(), 50);
    QCOMPARE(items[0]["realMoneyAmount"].get<qint64>(), 99);
    QCOMPARE(text(items[0], "realMoneyCurrency"), QStringLiteral("USD"));
    QCOMPARE(text(items[0], "currency"), QStringLiteral("VELTOS"));
    bool listsOneNotOnSale = false;
    for (const Json& item : items) {
      QVERIFY(item["realMoneyAmount"].get<qint64>() > 0);
      if (item["available"] == false) listsOneNotOnSale = true;
    }
    QVERIFY(listsOneNotOnSale);
  }

  // Both rows answer HTTP 200, so a refused token is visible only in the "type" field.
  void balanceNeedsTheAccountsToken_data() {
    QTest::addColumn<bool>("ownToken");
    QTest::addColumn<QString>("type");
    QTest::newRow("own token") << true << "success";
    QTest::newRow("another token") << false << "error";
  }
  // With the own token, the seeded moderator balance of 40 is asserted outright; no function in
  // this class pays into the moderator's account. With a made-up token for the same user id, no
  // balance field may appear.
  void balanceNeedsTheAccountsToken() {
    QFETCH(bool, ownToken);
    QFETCH(QString, type);
    const Json moderator = sandbox_.signIn(QStringLiteral("moderator"), kSeedPassword);
    const Json body{{"userId", text(moderator, "userId").toStdString()},
                    {"accessToken", ownToken ? text(moderator, "token").toStdString() : std::string("not-the-token")}};
    const HttpResult answer = sandbox_.post(QStringLiteral("/payments/balance"), body);
    QCOMPARE(answer.status, 200);
    QCOMPARE(text(answer.json(), "type"), type);
    if (ownToken) {
      QCOMPARE(answer.json()["balance"].get<qint64>(), 40);
      QCOMPARE(text(answer.json(), "currency"), QStringLiteral("VELTOS"));
    } else {
      QVERIFY(!answer.json().contains("balance"));
    }
  }

  void balanceOfABodyThatIsNotJsonIsABadRequest() {
    // The body is form text, not JSON. Unlike a wrong token, which still gets 200 with an error
    // type, an unparseable body is refused at the HTTP level with 400.
    const HttpResult answer = sandbox_.send("POST", sandbox_.url(QStringLiteral("/payments/balance")), "userId=1001");
    QCOMPARE(answer.status, 400);
  }

  // The checkout form keeps the page's language segment: Ukrainian pages post to
  // /site/ua/balance/pay and English ones to /site/balance/pay.
  void checkoutPagePreselectsThePackageAndPostsToItsLanguage_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("action");
    QTest::newRow("English") << "/site/balance?launcher=1&packageId=veltos-300" << "action=\"/site/balance/pay\"";
    QTest::newRow("Ukrainian") << "/site/ua/balance?launcher=1&packageId=veltos-300" << "action=\"/site/ua/balance/pay\"";
  }
  // The packageId in the query decides which package's input carries "checked", and the page shows
  // that package's price as text.
  void checkoutPagePreselectsThePackageAndPostsToItsLanguage() {
    QFETCH(QString, path);
    QFETCH(QString, action);
    const HttpResult page = sandbox_.get(path);
    QCOMPARE(page.status, 200);
    const QString html = QString::fromUtf8(page.body);
    QVERIFY(html.contains(QStringLiteral("value=\"veltos-300\" checked")));
    QVERIFY(html.contains(action));
    QVERIFY(html.contains(QStringLiteral("4.49 USD")));
    // A package that is not on sale is not offered.
    QVERIFY(!html.contains(QStringLiteral("veltos-winter")));
  }

  // Pays through the website form with a login and password rather than a token, then checks both
  // the confirmation page and the balance API. With a starting balance of 120, the page must say
  // "420 VELTOS" and the API must then return 420. The password must not be echoed into the page.
  void payingCreditsTheAccountAndTheBalanceShowsIt() {
    const Json player = sandbox_.signIn(QStringLiteral("player"), kSeedPassword);
    const Json credentials{{"userId", text(player, "userId").toStdString()}, {"accessToken", text(player, "token").toStdString()}};
    const qint64 before = sandbox_.post(QStringLiteral("/payments/balance"), credentials).json()["balance"].get<qint64>();

    const HttpResult paid = sandbox_.send(
        "POST", sandbox_.url(QStringLiteral("/site/balance/pay")),
        form({{"packageId", "veltos-300"}, {"login", "player"}, {"password", QString::fromLatin1(kSeedPassword)}}));
    QCOMPARE(paid.status, 200);
    QVERIFY(paid.body.contains("Payment complete"));
    QVERIFY(paid.body.contains(QByteArray(QByteArray::number(before + 300) + " VELTOS")));
    QVERIFY(!paid.body.contains(kSeedPassword));

    const Json after = sandbox_.post(QStringLiteral("/payments/balance"), credentials).json();
    QCOMPARE(after["balance"].get<qint64>(), before + 300);
  }

  // Bad credentials give 403 with one shared message, so an unknown login cannot be told apart
  // from a wrong password. The studio account is refused here with an empty password. A package
  // that is not on sale, unknown or missing gives 400.
  void refusedPaymentsCreditNothing_data() {
    QTest::addColumn<QString>("packageId");
    QTest::addColumn<QString>("login");
    QTest::addColumn<QString>("password");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("says");
    const QString seed = QString::fromLatin1(kSeedPassword);
    QTest::newRow("wrong password") << "veltos-50" << "creator" << "wrong-password" << 403 << "Wrong login or password.";
    QTest::newRow("unknown login") << "veltos-50" << "nobody-here" << seed << 403 << "Wrong login or password.";
    QTest::newRow("studio cannot sign in") << "veltos-50" << "Tessora" << "" << 403 << "Wrong login or password.";
    QTest::newRow("not on sale") << "veltos-winter" << "creator" << seed << 400 << "Choose a package that is on sale.";
    QTest::newRow("unknown package") << "veltos-9" << "creator" << seed << 400 << "Choose a package that is on sale.";
    QTest::newRow("no package") << "" << "creator" << seed << 400 << "Choose a package that is on sale.";
  }
  // Reads the creator's balance before and after the refused payment. The balance must be
  // unchanged, whatever earlier rows or functions did to it.
  void refusedPaymentsCreditNothing() {
    QFETCH(QString, packageId);
    QFETCH(QString, login);
    QFETCH(QString, password);
    QFETCH(int, status);
    QFETCH(QString, says);
    const Json creator = sandbox_.signIn(QStringLiteral("creator"), kSeedPassword);
    const Json credentials{{"userId", text(creator, "userId").toStdString()}, {"accessToken", text(creator, "token").toStdString()}};
    const qint64 before = sandbox_.post(QStringLiteral("/payments/balance"), credentials).json()["balance"].get<qint64>();

    const HttpResult refused = sandbox_.send("POST", sandbox_.url(QStringLiteral("/site/balance/pay")),
                                             form({{"packageId", packageId}, {"login", login}, {"password", password}}));
    QCOMPARE(refused.status, status);
    QVERIFY(QString::fromUtf8(refused.body).contains(says));
    QCOMPARE(sandbox_.post(QStringLiteral("/payments/balance"), credentials).json()["balance"].get<qint64>(), before);
  }

 private:
  Sandbox sandbox_;
};

QTEST_GUILESS_MAIN(SandboxPaymentsTest)
#include "test_payments.moc"
