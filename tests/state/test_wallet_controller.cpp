// The signed-in user's wallet: the balance step of the sign-in, refreshing, the package list fetched
// once per sign-in, its failures, and the checkout address. Balance and package answers are held by
// the local server, so an answer arriving after sign-out (or for a user who has gone while another
// one signed in) is the same race on every machine: it dies with its controller and changes nothing.
#include "support/session_harness.h"
#include "support/task_runner.h"

#include <QPointer>
#include <QSignalSpy>
#include <QUrlQuery>
#include <QtTest/QTest>

#include <memory>

using namespace tessora;
using tessora::test::ReplyGate;
using tessora::test::runTask;
using tessora::test::ServerReply;
using tessora::test::SessionHarness;

// Registers TopUpPackagesProblem as a metatype so it can be a QTest data column.
Q_DECLARE_METATYPE(TopUpPackagesProblem)

namespace {

// The balance is asked for with POST and the packages with GET; the tests below queue answers with
// the matching method.
const QByteArray kBalancePath = "/payments/balance";
const QByteArray kPackagesPath = "/payments/topup/packages";

// balanceAnswer(120) yields {"type":"success","balance":120}.
QByteArray balanceAnswer(int balance) {
  return QByteArray(R"({"type":"success","balance":)") + QByteArray::number(balance) + "}";
}

// The id of v100 is padded with spaces and listed second; packagesAreFetchedOncePerSignIn expects
// it back first with the id trimmed.
const QByteArray kThreePackages = R"({"type":"success","items":[
    {"id":"v10","veltosAmount":10,"realMoneyAmount":99},
    {"id":" v100 ","veltosAmount":100,"realMoneyAmount":899,"appleProductId":"com.tessora.v100"},
    {"id":"v50","veltosAmount":50,"realMoneyAmount":449}]})";

// Drops the package list so the task fits in a Task<void>; unlike a catching wrapper, exceptions
// still reach runTask.
QCoro::Task<void> ignoring(QCoro::Task<QList<LauncherTopUpPackage>> task) { co_await std::move(task); }

}  // namespace

class WalletControllerTest : public QObject {
  Q_OBJECT

 private:
  std::unique_ptr<SessionHarness> h_;

  // Uses the harness's default login; the balance request body checked later shows it as user 42
  // with token tok+1.
  void signIn() {
    runTask(h_->account->signIn(QStringLiteral("neo"), QStringLiteral("secret1")));
    QVERIFY(h_->account->session());
  }

  // The second user: another id and token.
  void signInSecondUser() {
    h_->server.enqueue("POST", "/auth/login/launcherPC",
                       ServerReply::json(R"({"type":"success","userId":"77","token":"tok+2"})"));
    runTask(h_->account->signIn(QStringLiteral("trinity"), QStringLiteral("secret2")));
    QCOMPARE(h_->account->user()->userId(), QStringLiteral("77"));
  }

 private slots:
  void init() { h_ = std::make_unique<SessionHarness>(); }
  void cleanup() { h_.reset(); }

  // The balance answer is held, so signIn finishing proves the sign-in does not wait for the
  // balance.
  void signInLoadsTheBalanceWithoutWaitingForIt() {
    auto gate = std::make_shared<ReplyGate>();
    h_->server.enqueue("POST", kBalancePath, held(ServerReply::json(balanceAnswer(120)), gate));
    signIn();  // ends although the balance has not arrived
    QTRY_COMPARE(h_->server.requestCount(kBalancePath), 1);
    WalletController& wallet = h_->wallet();
    QVERIFY(wallet.isLoadingWalletBalance());
    QVERIFY(!wallet.walletBalance());

    // Created after loading began, so only the arrival's notice is counted: exactly one.
    QSignalSpy changed(&wallet, &WalletController::balanceChanged);
    gate->open();
    QTRY_VERIFY(!wallet.isLoadingWalletBalance());
    QCOMPARE(wallet.walletBalance()->formatted(), QStringLiteral("120 VELTOS"));
    QCOMPARE(changed.count(), 1);
    const auto request = h_->server.requests(kBalancePath).first();
    // The balance request body carries the session's user id and access token.
    QCOMPARE(request.body, QByteArray(R"({"userId":"42","accessToken":"tok+1"})"));
  }

  void everyBalanceLoadEndsWithANotice_data() {
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("answer");
    // 120 is the balance from the sign-in load; failing rows expect it unchanged.
    QTest::addColumn<int>("balance");  // expected afterwards
    QTest::newRow("new balance") << 200 << balanceAnswer(420) << 420;
    QTest::newRow("refused: the last balance stays") << 200 << QByteArray(R"({"type":"error","error":"no"})") << 120;
    QTest::newRow("service error: the last balance stays") << 503 << QByteArray() << 120;
    QTest::newRow("not an integer: the last balance stays") << 200 << QByteArray(R"({"type":"success","balance":"1.5"})") << 120;
  }
  void everyBalanceLoadEndsWithANotice() {
    QFETCH(int, status);
    QFETCH(QByteArray, answer);
    QFETCH(int, balance);
    // Standing 120 answer for the sign-in load; the held answer enqueued later is the refresh's.
    h_->server.reply("POST", kBalancePath, ServerReply::json(balanceAnswer(120)));
    signIn();
    WalletController& wallet = h_->wallet();
    // Waits for the sign-in load to finish so its notices do not mix with the refresh's.
    QTRY_VERIFY(wallet.walletBalance() && !wallet.isLoadingWalletBalance());

    auto gate = std::make_shared<ReplyGate>();
    h_->server.enqueue("POST", kBalancePath, held(ServerReply::json(answer, status), gate));
    // What a view sees on each notice: loading first, then the result with loading over.
    QList<bool> loadingSeen;
    connect(&wallet, &WalletController::balanceChanged, this,
            [&] { loadingSeen.append(wallet.isLoadingWalletBalance()); });
    QCoro::Task<void> refresh = wallet.refreshWalletBalance();
    // Checked right after the call, so the loading notice must be sent before the refresh first
    // suspends.
    QCOMPARE(loadingSeen, QList<bool>({true}));
    gate->open();
    runTask(std::move(refresh));
    // Every outcome, failures included, ends with a second notice in which loading is over.
    QCOMPARE(loadingSeen, QList<bool>({true, false}));
    QCOMPARE(wallet.walletBalance()->balance(), balance);
  }

  void overlappingBalanceLoadsStayLoadingUntilBothEnd() {
    signIn();
    WalletController& wallet = h_->wallet();
    QTRY_VERIFY(!wallet.isLoadingWalletBalance());
    auto first = std::make_shared<ReplyGate>();
    auto second = std::make_shared<ReplyGate>();
    h_->server.enqueue("POST", kBalancePath, held(ServerReply::json(balanceAnswer(1)), first));
    h_->server.enqueue("POST", kBalancePath, held(ServerReply::json(balanceAnswer(2)), second));
    QCoro::Task<void> a = wallet.refreshWalletBalance();
    // The sign-in's own load is request 1, so a's is request 2 and b's is request 3; waiting
    // between the calls keeps the requests in a known order.
    QTRY_COMPARE(h_->server.requestCount(kBalancePath), 2);
    QCoro::Task<void> b = wallet.refreshWalletBalance();
    QTRY_COMPARE(h_->server.requestCount(kBalancePath), 3);
    second->open();
    runTask(std::move(b));
    QCOMPARE(wallet.walletBalance()->balance(), 2);
    // b has ended but a is still pending, so loading stays on until both end.
    QVERIFY(wallet.isLoadingWalletBalance());
    first->open();
    runTask(std::move(a));
    // The answer that came last wins.
    QCOMPARE(wallet.walletBalance()->balance(), 1);
    QVERIFY(!wallet.isLoadingWalletBalance());
  }

  void lateAnswersDieWithTheirSession_data() {
    QTest::addColumn<bool>("packages");
    QTest::addColumn<bool>("secondUser");
    QTest::newRow("balance, signed out") << false << false;
    QTest::newRow("balance, another user signed in") << false << true;
    QTest::newRow("packages, signed out") << true << false;
    QTest::newRow("packages, another user signed in") << true << true;
  }
  void lateAnswersDieWithTheirSession() {
    QFETCH(bool, packages);
    QFETCH(bool, secondUser);
    // Standing answer 7 serves both users' sign-in loads, so after release a balance of 7 shows
    // the second user's own answer survived the late 9000.
    h_->server.reply("POST", kBalancePath, ServerReply::json(balanceAnswer(7)));
    signIn();
    QTRY_VERIFY(h_->wallet().walletBalance());
    // Nulled when the first user's wallet controller is destroyed at sign-out.
    QPointer<WalletController> first(&h_->wallet());

    auto gate = std::make_shared<ReplyGate>();
    QCoro::Task<void> late;
    if (packages) {
      h_->server.enqueue("GET", kPackagesPath, held(ServerReply::json(kThreePackages), gate));
      late = ignoring(h_->wallet().loadTopUpPackages());
      QTRY_COMPARE(h_->server.requestCount(kPackagesPath), 1);
    } else {
      h_->server.enqueue("POST", kBalancePath, held(ServerReply::json(balanceAnswer(9000)), gate));
      late = h_->wallet().refreshWalletBalance();
      // Request 1 was the sign-in's load, so 2 means the held refresh has reached the server.
      QTRY_COMPARE(h_->server.requestCount(kBalancePath), 2);
    }

    runTask(h_->account->signOut());
    QVERIFY(!first);
    if (secondUser) {
      signInSecondUser();
      // Waits for the second user's own balance before the spies exist, so its notice is not
      // counted.
      QTRY_VERIFY(h_->wallet().walletBalance());
    }
    // Spies only for the second-user rows; when signed out there is no wallet to watch.
    std::unique_ptr<QSignalSpy> balance, offer;
    if (secondUser) {
      balance = std::make_unique<QSignalSpy>(&h_->wallet(), &WalletController::balanceChanged);
      offer = std::make_unique<QSignalSpy>(&h_->wallet(), &WalletController::topUpPackagesChanged);
    }

    gate->open();
    runTask(std::move(late));

    if (!secondUser) {
      QVERIFY(!h_->account->session());
      return;
    }
    WalletController& wallet = h_->wallet();
    QCOMPARE(wallet.walletBalance()->balance(), 7);  // the second user's own answer
    QVERIFY(wallet.topUpPackages().isEmpty());
    QVERIFY(!wallet.isLoadingTopUpPackages());
    QVERIFY(balance->isEmpty());
    QVERIFY(offer->isEmpty());
    const auto last = h_->server.requests(kBalancePath).last();
    // The last balance request carries the second user's id and token.
    QCOMPARE(last.body, QByteArray(R"({"userId":"77","accessToken":"tok+2"})"));
  }

  void packagesAreFetchedOncePerSignIn() {
    h_->server.reply("GET", kPackagesPath, ServerReply::json(kThreePackages));
    signIn();
    WalletController& wallet = h_->wallet();
    QSignalSpy changed(&wallet, &WalletController::topUpPackagesChanged);
    const QList<LauncherTopUpPackage> first = runTask(wallet.loadTopUpPackages());
    QCOMPARE(first.size(), 3);
    QCOMPARE(first.first().id(), QStringLiteral("v100"));
    // Notices of the first load; the cached second load must add none.
    const int notices = changed.count();
    QVERIFY(notices > 0);
    // The second load answers the same list without a second request.
    QCOMPARE(runTask(wallet.loadTopUpPackages()), first);
    QCOMPARE(h_->server.requestCount(kPackagesPath), 1);
    QCOMPARE(changed.count(), notices);  // the cached list is answered without a notice

    // A new sign-in asks again.
    runTask(h_->account->signOut());
    signIn();
    // After sign-out and a new sign-in the list is fetched again: request 2.
    runTask(h_->wallet().loadTopUpPackages());
    QCOMPARE(h_->server.requestCount(kPackagesPath), 2);
  }

  void loadsWhileARequestRunsShareIt() {
    signIn();
    WalletController& wallet = h_->wallet();
    auto gate = std::make_shared<ReplyGate>();
    h_->server.enqueue("GET", kPackagesPath, held(ServerReply::json(kThreePackages), gate));
    // A second load starts while the first is held; both must get the list from the single
    // request.
    QCoro::Task<QList<LauncherTopUpPackage>> dialog = wallet.loadTopUpPackages();
    QVERIFY(wallet.isLoadingTopUpPackages());
    QCoro::Task<QList<LauncherTopUpPackage>> page = wallet.loadTopUpPackages();
    QTRY_COMPARE(h_->server.requestCount(kPackagesPath), 1);
    gate->open();
    QCOMPARE(runTask(std::move(dialog)).size(), 3);
    QCOMPARE(runTask(std::move(page)).size(), 3);
    QCOMPARE(h_->server.requestCount(kPackagesPath), 1);
    QVERIFY(!wallet.isLoadingTopUpPackages());
  }

  void packageFailuresSayWhatHappenedAndARetryAsksAgain_data() {
    QTest::addColumn<bool>("unreachable");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<TopUpPackagesProblem>("problem");
    QTest::addColumn<QString>("text");
    const QString offline = QStringLiteral("No connection to the payment service. Check your internet and try again.");
    const QString down = QStringLiteral("The payment service is not responding. We know about it, try again later.");
    // With no connection the failure is offline; every other row is serviceDown with the same
    // text.
    QTest::newRow("no connection") << true << 200 << QByteArray() << TopUpPackagesProblem::offline << offline;
    QTest::newRow("service error") << false << 502 << QByteArray() << TopUpPackagesProblem::serviceDown << down;
    QTest::newRow("refused") << false << 200 << QByteArray(R"({"type":"error"})") << TopUpPackagesProblem::serviceDown << down;
    QTest::newRow("not JSON") << false << 200 << QByteArray("<html>") << TopUpPackagesProblem::serviceDown << down;
  }
  void packageFailuresSayWhatHappenedAndARetryAsksAgain() {
    QFETCH(bool, unreachable);
    QFETCH(int, status);
    QFETCH(QByteArray, answer);
    QFETCH(TopUpPackagesProblem, problem);
    QFETCH(QString, text);
    runTask(h_->account->initializeLocalEnvironment());
    // English is selected so the error texts match the English strings in the data rows.
    runTask(h_->settings().updateLanguage(QStringLiteral("en")));
    signIn();
    WalletController& wallet = h_->wallet();
    // In the unreachable row the body is a valid empty list, but the connection closes before any
    // of it arrives.
    ServerReply failure = ServerReply::json(unreachable ? QByteArray(R"({"type":"success","items":[]})") : answer, status);
    // The connection drops before the answer's body arrives.
    if (unreachable) failure.closeAfterBytes = 0;
    h_->server.enqueue("GET", kPackagesPath, failure);
    QVERIFY(runTask(wallet.loadTopUpPackages()).isEmpty());
    QCOMPARE(wallet.topUpPackagesProblem(), std::optional<TopUpPackagesProblem>(problem));
    QCOMPARE(wallet.topUpPackagesError(), std::optional<QString>(text));

    h_->server.reply("GET", kPackagesPath, ServerReply::json(kThreePackages));
    // A retry asks again and clears the error; two requests in all show the failure was not
    // cached.
    QCOMPARE(runTask(wallet.loadTopUpPackages()).size(), 3);
    QVERIFY(!wallet.topUpPackagesError());
    QCOMPARE(h_->server.requestCount(kPackagesPath), 2);
  }

  void checkoutAddress_data() {
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("packageId");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("query");
    // The padded id is trimmed, Ukrainian adds a /ua path segment, English adds none, and a blank
    // id leaves packageId out of the query.
    QTest::newRow("English, id trimmed") << "en" << " v100 " << "/balance" << "launcher=1&packageId=v100";
    QTest::newRow("Ukrainian segment") << "uk" << "v50" << "/ua/balance" << "launcher=1&packageId=v50";
    QTest::newRow("blank id") << "en" << "  " << "/balance" << "launcher=1";
  }
  void checkoutAddress() {
    QFETCH(QString, language);
    QFETCH(QString, packageId);
    QFETCH(QString, path);
    QFETCH(QString, query);
    runTask(h_->account->initializeLocalEnvironment());
    runTask(h_->settings().updateLanguage(language));
    signIn();
    const QUrl uri = h_->wallet().topUpCheckoutUri(LauncherTopUpPackage({.id = packageId, .title = "t", .veltosAmount = 1}));
    QVERIFY2(uri.path().endsWith(path), qPrintable(uri.path()));
    // English must never get an /en segment before the path.
    QVERIFY(!uri.path().endsWith(QStringLiteral("/en") + path));
    // No credentials: the player signs in on the website.
    QCOMPARE(uri.query(), query);
  }

  void pricesComeFromThePackagesWhileNoStoreSellsThem() {
    signIn();
    const WalletController& wallet = h_->wallet();
    // No store sells the packages here, so there is no store price and the label comes from
    // realMoneyAmount: 899 is shown as 8.99 USD.
    QVERIFY(!wallet.storePurchases().isAvailable);
    const LauncherTopUpPackage package(
        {.id = "v100", .title = "t", .veltosAmount = 100, .realMoneyAmount = 899, .appleProductId = QString("com.tessora.v100")});
    QCOMPARE(wallet.storePriceFor(package), std::nullopt);
    QCOMPARE(packagePriceLabel(wallet, package), QStringLiteral("8.99 USD"));
  }
};


QTEST_GUILESS_MAIN(WalletControllerTest)
#include "test_wallet_controller.moc"
