// The payments client against a local server: what it sends, how it reads the loosely shaped package
// list and balance, and how every kind of failure ends as network or server.
#include "services/payments_api.h"
#include "support/local_http_server.h"
#include "support/task_runner.h"

#include <QtTest/QtTest>

using tessora::LauncherTopUpPackage;
using tessora::LauncherUser;
using tessora::PaymentsApi;
using tessora::PaymentsApiException;
using tessora::PaymentsFailure;
using tessora::test::expectThrow;
using tessora::test::LocalHttpServer;
using tessora::test::runTask;
using tessora::test::ServerReply;
using Json = nlohmann::ordered_json;

// Lets PaymentsFailure be a QTest data column in failures_data.
Q_DECLARE_METATYPE(PaymentsFailure)

namespace {

// The token holds '+', '/' and '='. This lets the balance test check that the token goes into the
// JSON body as written, and lets the failures test check that no error message echoes it.
LauncherUser player() {
  return LauncherUser({.userId = QStringLiteral("1001"), .login = QStringLiteral("player"), .displayName = QStringLiteral("Pat"),
                       .accessToken = QStringLiteral("tok+en/=")});
}

// Flattens a parsed package to id|title|amount|price|currency|google|apple, with "-" for an absent
// product id, or returns "skipped" when readTopUpPackage gave nothing. Each row then needs a
// single string compare.
QString describe(const std::optional<LauncherTopUpPackage>& p) {
  if (!p) return QStringLiteral("skipped");
  return QStringList{p->id(), p->title(), QString::number(p->veltosAmount()), p->formattedPrice(), p->currency(),
                     p->googlePlayProductId().value_or("-"), p->appleProductId().value_or("-")}
      .join(QLatin1Char('|'));
}

}  // namespace

class PaymentsApiTest : public QObject {
  Q_OBJECT

 private:
  std::unique_ptr<LocalHttpServer> server_;
  std::unique_ptr<PaymentsApi> api_;

 private slots:
  void init() {
    server_ = std::make_unique<LocalHttpServer>();
    // The client's base is /payments/, so the package and balance endpoints sit at
    // /payments/topup/packages and /payments/balance.
    api_ = std::make_unique<PaymentsApi>(server_->url(QStringLiteral("/payments/")));
  }

  // The package list is requested with an empty query and no user credentials, and it comes back
  // sorted by veltos amount, largest first.
  void packagesAreAskedForWithoutCredentialsAndListedLargestFirst() {
    server_->reply("GET", "/payments/topup/packages", ServerReply::json(R"({"type":"success","items":[
        {"id":"small","veltosAmount":10,"realMoneyAmount":99},
        {"id":"big","veltosAmount":500,"realMoneyAmount":3999},
        {"id":"mid","veltosAmount":50,"realMoneyAmount":449},
        {"id":"mid-twin","veltosAmount":50,"realMoneyAmount":459}]})"));
    const auto packages = runTask(api_->fetchTopUpPackages());
    QStringList ids;
    for (const auto& p : packages) ids << p.id();
    // The two 50-amount packages come out as mid, then mid-twin, which is both their input order
    // and their price order.
    QCOMPARE(ids, QStringList({"big", "mid", "mid-twin", "small"}));

    const auto request = server_->lastRequest();
    QCOMPARE(request.method, QByteArray("GET"));
    QCOMPARE(request.query, QByteArray());
    QCOMPARE(request.header("accept"), QByteArray("application/json"));
    QCOMPARE(request.header("user-agent"), QByteArray("TessoraLauncher/1.0"));
  }

  // Each row maps one shape of the package list answer to the ids read from it.
  void packageListShapes_data() {
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<QStringList>("ids");
    // When items is an object its values are read as packages, and the key "a" plays no part.
    // "amount" and "price" are accepted as other spellings of the amount and price.
    QTest::newRow("items as an object") << QByteArray(R"({"type":"success","items":{"a":{"id":"x","amount":5,"price":1}}})")
                                        << QStringList{"x"};
    // With no items key the "packages" list is used. An amount given as the text "7" is read, and
    // a price of 0 is allowed.
    QTest::newRow("packages key") << QByteArray(R"({"type":"success","packages":[{"id":"y","veltos":"7","price":0}]})")
                                  << QStringList{"y"};
    QTest::newRow("items win over packages")
        << QByteArray(R"({"type":"success","items":[{"id":"i","amount":1,"price":1}],"packages":[{"id":"p","amount":1,"price":1}]})")
        << QStringList{"i"};
    // Entries that are not objects are dropped one by one rather than failing the whole list.
    QTest::newRow("entries that are no objects") << QByteArray(R"({"type":"success","items":[1,"x",null,[],{"id":"z","amount":2,"price":3}]})")
                                                 << QStringList{"z"};
    // An items value that is neither a list nor an object yields an empty list, not an error.
    QTest::newRow("items of another kind") << QByteArray(R"({"type":"success","items":"none"})") << QStringList{};
    QTest::newRow("no items") << QByteArray(R"({"type":"success"})") << QStringList{};
  }
  void packageListShapes() {
    QFETCH(QByteArray, answer);
    QFETCH(QStringList, ids);
    server_->reply("GET", "/payments/topup/packages", ServerReply::json(answer));
    QStringList got;
    for (const auto& p : runTask(api_->fetchTopUpPackages())) got << p.id();
    QCOMPARE(got, ids);
  }

  void readsOnePackage_data() {
    QTest::addColumn<QByteArray>("item");
    QTest::addColumn<QString>("read");  // id|title|amount|price|currency|google|apple, or "skipped"
    // The id is trimmed, the title defaults to "<amount> VELTOS", the currency defaults to VELTOS
    // and the money currency to USD. realMoneyAmount is in hundredths, so 499 formats as 4.99 USD.
    QTest::newRow("defaults") << QByteArray(R"({"id":" p1 ","veltosAmount":50,"realMoneyAmount":499})")
                              << "p1|50 VELTOS|50|4.99 USD|VELTOS|-|-";
    // The other spellings amount, price, googleProductId and appStoreProductId are all read, and
    // every text is trimmed. The real 199.0 is taken as 199 hundredths, which gives 1.99 EUR.
    QTest::newRow("everything given, trimmed")
        << QByteArray(R"({"id":"p2","title":" Starter ","amount":"120","price":199.0,"currency":" GEMS ",
                          "realMoneyCurrency":" EUR ","googleProductId":" g.2 ","appStoreProductId":" a.2 "})")
        << "p2|Starter|120|1.99 EUR|GEMS|g.2|a.2";
    // When two spellings are present, the first-listed one wins. veltosAmount beats amount and
    // realMoneyAmount beats price, so the price is 0.00 USD although price says 5.
    // googlePlayProductId and appleProductId beat the older keys.
    QTest::newRow("first key spelling wins") << QByteArray(R"({"id":"p3","veltosAmount":30,"amount":99,"realMoneyAmount":0,"price":5,
                          "googlePlayProductId":"g.main","googleProductId":"g.old","appleProductId":"a.main","appStoreProductId":"a.old"})")
                                             << "p3|30 VELTOS|30|0.00 USD|VELTOS|g.main|a.main";
    // For JPY the amount is not divided by 100: 480 stays 480 JPY.
    QTest::newRow("yen price has no decimals") << QByteArray(R"({"id":"jp","veltosAmount":100,"realMoneyAmount":480,"realMoneyCurrency":"JPY"})")
                                               << "jp|100 VELTOS|100|480 JPY|VELTOS|-|-";
    // A blank title or currency counts as missing and takes the default. A price of 1 hundredth
    // reads as 0.01 USD.
    QTest::newRow("blank title and currencies") << QByteArray(R"({"id":"p4","veltosAmount":9,"price":1,"title":"  ","currency":"","realMoneyCurrency":" "})")
                                                << "p4|9 VELTOS|9|0.01 USD|VELTOS|-|-";
    QTest::newRow("blank product ids") << QByteArray(R"({"id":"p5","veltosAmount":9,"price":1,"appleProductId":" ","googlePlayProductId":""})")
                                       << "p5|9 VELTOS|9|0.01 USD|VELTOS|-|-";
    // Only the boolean false in "available" drops a package; the text "false" is ignored.
    QTest::newRow("available as the text false is kept") << QByteArray(R"({"id":"p6","veltosAmount":9,"price":1,"available":"false"})")
                                                         << "p6|9 VELTOS|9|0.01 USD|VELTOS|-|-";
    QTest::newRow("available as the boolean false") << QByteArray(R"({"id":"p7","veltosAmount":9,"price":1,"available":false})") << "skipped";
    // A missing or blank id drops the package.
    QTest::newRow("no id") << QByteArray(R"({"veltosAmount":9,"price":1})") << "skipped";
    QTest::newRow("blank id") << QByteArray(R"({"id":"  ","veltosAmount":9,"price":1})") << "skipped";
    // The amount must be a positive whole number. A zero, a fraction, real-number text or a
    // leading plus sign all drop the package.
    QTest::newRow("no amount") << QByteArray(R"({"id":"p","price":1})") << "skipped";
    QTest::newRow("amount zero") << QByteArray(R"({"id":"p","veltosAmount":0,"price":1})") << "skipped";
    QTest::newRow("amount with a fraction") << QByteArray(R"({"id":"p","veltosAmount":10.5,"price":1})") << "skipped";
    QTest::newRow("amount as real text") << QByteArray(R"({"id":"p","veltosAmount":"10.0","price":1})") << "skipped";
    QTest::newRow("amount with a plus") << QByteArray(R"({"id":"p","veltosAmount":"+10","price":1})") << "skipped";
    // The price must be present, not negative either as a number or as text, and fit in 64 bits.
    QTest::newRow("no price") << QByteArray(R"({"id":"p","veltosAmount":9})") << "skipped";
    QTest::newRow("negative price") << QByteArray(R"({"id":"p","veltosAmount":9,"realMoneyAmount":-5})") << "skipped";
    QTest::newRow("negative price as text") << QByteArray(R"({"id":"p","veltosAmount":9,"price":"-1"})") << "skipped";
    QTest::newRow("price beyond 64 bits") << QByteArray(R"({"id":"p","veltosAmount":9,"price":"99999999999999999999"})") << "skipped";
  }
  void readsOnePackage() {
    QFETCH(QByteArray, item);
    QFETCH(QString, read);
    // readTopUpPackage is static and reads a single JSON object, so these rows need no server.
    QCOMPARE(describe(PaymentsApi::readTopUpPackage(Json::parse(item.toStdString()))), read);
  }

  // A package answer is refused unless its type is exactly "success". The reason is the trimmed
  // error, else the trimmed message, else "unknown".
  void refusedPackageList_data() {
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<QString>("message");
    QTest::newRow("no reason") << QByteArray(R"({"type":"error"})") << "Payments service refused the package list: unknown";
    QTest::newRow("error first") << QByteArray(R"({"type":"error","error":" closed ","message":"m"})")
                                 << "Payments service refused the package list: closed";
    // A blank error does not count, so the trimmed message is used.
    QTest::newRow("blank error, message") << QByteArray(R"({"error":" ","message":" later "})")
                                          << "Payments service refused the package list: later";
    // The type is not trimmed before it is compared, so " success" is refused.
    QTest::newRow("type is compared untrimmed") << QByteArray(R"({"type":" success","items":[]})")
                                                << "Payments service refused the package list: unknown";
    QTest::newRow("type in another case") << QByteArray(R"({"type":"Success","items":[]})")
                                          << "Payments service refused the package list: unknown";
  }
  void refusedPackageList() {
    QFETCH(QByteArray, answer);
    QFETCH(QString, message);
    server_->reply("GET", "/payments/topup/packages", ServerReply::json(answer));
    const auto error = expectThrow<PaymentsApiException>(api_->fetchTopUpPackages());
    QCOMPARE(error.message(), message);
    // Every refusal has the server kind.
    QCOMPARE(error.failure(), PaymentsFailure::server);
  }

  // The balance request is a POST whose JSON body holds userId and then accessToken. The token
  // appears verbatim, with no percent-encoding, and the query stays empty.
  void balanceIsAskedForWithTheUsersCredentialsInTheBody() {
    server_->reply("POST", "/payments/balance", ServerReply::json(R"({"type":"success","balance":120})"));
    const auto balance = runTask(api_->fetchBalance(player()));
    QCOMPARE(balance.balance(), 120);
    // With no currency in the answer, the formatted balance uses VELTOS.
    QCOMPARE(balance.formatted(), QStringLiteral("120 VELTOS"));
    const auto request = server_->lastRequest();
    QCOMPARE(request.body, QByteArray(R"({"userId":"1001","accessToken":"tok+en/="})"));
    QCOMPARE(request.query, QByteArray());
    QCOMPARE(request.header("content-type"), QByteArray("application/json; charset=utf-8"));
    QCOMPARE(request.header("accept"), QByteArray("application/json"));
  }

  // The balance must be a whole number. It may be a real number with no fraction or trimmed text,
  // and a blank currency falls back to VELTOS.
  void readsTheBalance_data() {
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<QString>("formatted");  // empty: fails with the message below
    QTest::addColumn<QString>("message");
    QTest::newRow("whole real") << QByteArray(R"({"type":"success","balance":12.0})") << "12 VELTOS" << "";
    QTest::newRow("text") << QByteArray(R"({"type":"success","balance":" 7 ","currency":" GEMS "})") << "7 GEMS" << "";
    QTest::newRow("zero, blank currency") << QByteArray(R"({"type":"success","balance":0,"currency":" "})") << "0 VELTOS" << "";
    QTest::newRow("fraction as text") << QByteArray(R"({"type":"success","balance":"12.5"})") << ""
                                      << "Payments service returned a non-integer velto balance.";
    QTest::newRow("fraction") << QByteArray(R"({"type":"success","balance":12.5})") << ""
                              << "Payments service returned a non-integer velto balance.";
    // A missing balance gets the same non-integer message as a fraction.
    QTest::newRow("no balance") << QByteArray(R"({"type":"success"})") << ""
                                << "Payments service returned a non-integer velto balance.";
    QTest::newRow("refused") << QByteArray(R"({"type":"error","error":"Invalid user or access token."})") << ""
                             << "Payments service refused the balance request: Invalid user or access token.";
    // A missing type is a refusal, even though a valid balance is present.
    QTest::newRow("no type") << QByteArray(R"({"balance":5})") << "" << "Payments service refused the balance request: unknown";
  }
  void readsTheBalance() {
    QFETCH(QByteArray, answer);
    QFETCH(QString, formatted);
    QFETCH(QString, message);
    server_->reply("POST", "/payments/balance", ServerReply::json(answer));
    // An empty formatted column means the row expects a failure carrying the message column.
    if (!formatted.isEmpty()) {
      QCOMPARE(runTask(api_->fetchBalance(player())).formatted(), formatted);
      return;
    }
    const auto error = expectThrow<PaymentsApiException>(api_->fetchBalance(player()));
    QCOMPARE(error.message(), message);
    QCOMPARE(error.failure(), PaymentsFailure::server);
  }

  // Each row sends one bad answer to either the balance or the package endpoint and gives the
  // failure kind expected from it.
  void failures_data() {
    QTest::addColumn<bool>("balance");
    QTest::addColumn<int>("status");  // -1: no answer at all
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<PaymentsFailure>("failure");
    QTest::addColumn<QString>("message");  // empty: only the kind is checked
    // A failing status wins over a body that would otherwise succeed, and the message names the
    // status and the path.
    QTest::newRow("balance status") << true << 503 << QByteArray(R"({"type":"success","balance":1})") << PaymentsFailure::server
                                    << "Payments service returned HTTP 503 for /balance.";
    QTest::newRow("packages status") << false << 404 << QByteArray() << PaymentsFailure::server
                                     << "Payments service returned HTTP 404 for /topup/packages.";
    // Valid JSON that is not an object is still reported as invalid JSON for that path.
    QTest::newRow("a list") << false << 200 << QByteArray("[1]") << PaymentsFailure::server
                            << "Payments service returned invalid JSON for /topup/packages.";
    QTest::newRow("a text") << true << 200 << QByteArray(R"("success")") << PaymentsFailure::server
                            << "Payments service returned invalid JSON for /balance.";
    QTest::newRow("not JSON") << true << 200 << QByteArray("<html>") << PaymentsFailure::server << "";
    // The raw 0xff byte makes the body invalid UTF-8, which is also a server failure.
    QTest::newRow("not UTF-8") << false << 200 << QByteArray("{\"type\":\"success\",\"x\":\"\xff\"}") << PaymentsFailure::server << "";
    QTest::newRow("no answer") << true << -1 << QByteArray() << PaymentsFailure::network << "";
  }
  void failures() {
    QFETCH(bool, balance);
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(PaymentsFailure, failure);
    QFETCH(QString, message);
    // A status of -1 turns into a reply whose head is never sent. Only the time limit then ends
    // the call, and that case is the network kind.
    ServerReply reply = ServerReply::json(body, status < 0 ? 200 : status);
    if (status < 0) reply.headDelay = ServerReply::kForever;
    server_->reply(balance ? "POST" : "GET", balance ? "/payments/balance" : "/payments/topup/packages", reply);
    // A separate client uses a base without a trailing slash and still reaches the same paths. Its
    // uniform 300 ms limit keeps the stalled row short.
    PaymentsApi api(server_->url(QStringLiteral("/payments")), tessora::http::TimeLimits::uniform(std::chrono::milliseconds(300)));
    const auto error = balance ? expectThrow<PaymentsApiException>(api.fetchBalance(player()))
                               : expectThrow<PaymentsApiException>(api.fetchTopUpPackages());
    QCOMPARE(error.failure(), failure);
    if (!message.isEmpty()) QCOMPARE(error.message(), message);
    // Whatever the failure, no message may contain the user's access token.
    QVERIFY(!error.message().contains(QStringLiteral("tok+en")));
  }

  // The server is destroyed first, so nothing listens at the address and the connection fails;
  // that maps to the network kind.
  void unreachableServiceIsANetworkFailure() {
    const QUrl gone = server_->url(QStringLiteral("/payments"));
    server_.reset();
    const auto error = expectThrow<PaymentsApiException>(PaymentsApi(gone).fetchTopUpPackages());
    QCOMPARE(error.failure(), PaymentsFailure::network);
    // paymentsFailureName gives the type-qualified name of a failure kind.
    QCOMPARE(tessora::paymentsFailureName(error.failure()), QStringLiteral("PaymentsFailure.network"));
  }
};

QTEST_GUILESS_MAIN(PaymentsApiTest)
#include "test_payments_api.moc"
