// The wallet on the main screen: the balance tile and pill, the top-up dialog (wide windows) and page
// (narrow ones) with their recommended package, and "Continue", which hands the website's checkout
// page of the chosen package to the browser. The payments service is the local stand-in.

#include "state/wallet_controller.h"
#include "ui/home/floating_notice.h"
#include "ui/home/shell_test_support.h"
#include "ui/ui_test_helpers.h"
#include "ui/wallet/top_up_screens.h"
#include "ui/wallet/wallet_widgets.h"
#include "ui/widgets/auth_widgets.h"

#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QUrlQuery>

using namespace tessora;
using tessora::test::byKey;
using tessora::test::ReplyGate;
using tessora::test::runTask;
using tessora::test::ServerReply;
using tessora::test::ShellFixture;
using tessora::test::tap;
using tessora::ui::BalancePill;
using tessora::ui::BalanceTile;
using tessora::ui::TopUpDialog;
using tessora::ui::TopUpPage;

namespace {

// Paths on the local payments service: the balance is fetched by POST, the package list by GET.
const QByteArray kBalancePath = "/payments/balance";
const QByteArray kPackagesPath = "/payments/topup/packages";

// Success reply with a balance, e.g. 120 gives {"type":"success","balance":120}.
QByteArray balanceAnswer(int balance) {
  return QByteArray(R"({"type":"success","balance":)") + QByteArray::number(balance) + "}";
}

// Packages of the given amounts ("v<amount>", priced at one cent per VELTOS), in the given order.
QByteArray packagesOf(const QList<int>& amounts) {
  // Items are joined with commas, the comma only before the second and later ones. For {10} the
  // result is {"type":"success","items":[{"id":"v10","veltosAmount":10,"realMoneyAmount":10}]},
  // and {} gives "items":[].
  QByteArray items;
  for (int amount : amounts) {
    if (!items.isEmpty()) items += ',';
    items += QByteArray(R"({"id":"v)") + QByteArray::number(amount) + R"(","veltosAmount":)" + QByteArray::number(amount) +
             R"(,"realMoneyAmount":)" + QByteArray::number(amount) + "}";
  }
  return R"({"type":"success","items":[)" + items + "]}";
}

// The same "v<amount>" ids as packagesOf, but as records built in memory for the recommendation
// functions, with no server involved.
QList<LauncherTopUpPackage> packageRecords(const QList<int>& amounts) {
  QList<LauncherTopUpPackage> packages;
  for (int amount : amounts) {
    packages.append(LauncherTopUpPackage({.id = QStringLiteral("v%1").arg(amount), .title = QStringLiteral("t"),
                                          .veltosAmount = amount}));
  }
  return packages;
}

// Returns the packageId query value of a checkout URL, or an empty string when it has none.
QString packageIdOf(const QUrl& checkout) { return QUrlQuery(checkout).queryItemValue(QStringLiteral("packageId")); }

}  // namespace

// Each slot gets a new ShellFixture from init(); it carries the harness, the list of opened URLs
// and the openSucceeds switch read by hooks().
class WalletScreensTest : public QObject {
  Q_OBJECT

 private:
  std::unique_ptr<ShellFixture> f_;

  WalletController& wallet() { return f_->h.wallet(); }
  // The URL-opening hook records every URL in f_->opened and returns openSucceeds, so tests see
  // what would open and can make opening fail.
  ui::TopUpHooks hooks() {
    return {[this](const QUrl& url) {
      f_->opened << url;
      return f_->openSucceeds;
    }};
  }
  // Replies are installed before signIn() so the requests made on sign-in get them; returns only
  // once a balance exists and loading has ended.
  void signInWithPackages(const QList<int>& amounts, int balance = 120) {
    f_->h.server.reply("GET", kPackagesPath, ServerReply::json(packagesOf(amounts)));
    f_->h.server.reply("POST", kBalancePath, ServerReply::json(balanceAnswer(balance)));
    f_->signIn();
    QTRY_VERIFY(wallet().walletBalance() && !wallet().isLoadingWalletBalance());
  }

 private slots:
  void init() { f_ = std::make_unique<ShellFixture>(); }
  void cleanup() { f_.reset(); }

  // --- Recommendation ----------------------------------------------------------------------------

  void recommendation_data() {
    QTest::addColumn<QList<int>>("amounts");
    QTest::addColumn<QString>("dialog");
    QTest::addColumn<QString>("page");
    // Dialog and page rules differ. These rows agree with the dialog taking the smallest amount of
    // at least 20, or the largest when none reaches 20 ({5,10} gives v10). They agree with the
    // page taking the package at index size/2 in ascending order ({10,30,60,120} gives v60).
    QTest::newRow("10, 50, 100") << QList<int>{10, 50, 100} << "v50" << "v50";
    QTest::newRow("listed largest first") << QList<int>{100, 50, 10} << "v50" << "v50";
    QTest::newRow("none reaches 20") << QList<int>{5, 10} << "v10" << "v10";
    QTest::newRow("exactly 20") << QList<int>{25, 20, 5} << "v20" << "v20";
    QTest::newRow("single small package") << QList<int>{3} << "v3" << "v3";
    QTest::newRow("four packages") << QList<int>{10, 30, 60, 120} << "v30" << "v60";
    // No packages gives no recommendation.
    QTest::newRow("none") << QList<int>{} << "" << "";
  }
  void recommendation() {
    QFETCH(QList<int>, amounts);
    QFETCH(QString, dialog);
    QFETCH(QString, page);
    const QList<LauncherTopUpPackage> packages = packageRecords(amounts);
    // value_or(QString()) maps "no recommendation" to an empty string so the "none" row can
    // compare.
    QCOMPARE(ui::dialogRecommendedPackageId(packages).value_or(QString()), dialog);
    QCOMPARE(ui::pageRecommendedPackageId(packages).value_or(QString()), page);
  }

  // --- Balance tile and pill ---------------------------------------------------------------------

  void tileSaysUpdatingOnlyWhileTheBalanceLoads() {
    // The gate holds the balance reply until open(), keeping the loading state observable.
    auto gate = std::make_shared<ReplyGate>();
    f_->h.server.enqueue("POST", kBalancePath, held(ServerReply::json(balanceAnswer(120)), gate));
    f_->signIn();
    ui::HomeShell& shell = f_->makeShell(1200);
    auto* tile = byKey<BalanceTile>(&shell, QStringLiteral("home_balance_tile"));
    auto* pill = byKey<BalancePill>(&shell, QStringLiteral("home_balance_pill"));
    QVERIFY(tile && pill);
    // While the balance loads, the tile says "Updating..." and the pill shows a dash.
    QTRY_VERIFY(wallet().isLoadingWalletBalance());
    QCOMPARE(tile->valueText(), QStringLiteral("Updating..."));
    QCOMPARE(pill->valueText(), QStringLiteral("—"));

    gate->open();
    QTRY_COMPARE(tile->valueText(), QStringLiteral("120 VELTOS"));
    QCOMPARE(pill->valueText(), QStringLiteral("120"));

    // A failed refresh ends too, with the last balance.
    f_->h.server.enqueue("POST", kBalancePath, ServerReply::withStatus(503));
    // Clicking the tile starts a refresh; it must end even on failure, with 120 kept.
    tile->click();
    QTRY_VERIFY(!wallet().isLoadingWalletBalance());
    QCOMPARE(tile->valueText(), QStringLiteral("120 VELTOS"));
  }

  void pressingTheTileRefreshesUnlessItLoads() {
    signInWithPackages({10});
    ui::HomeShell& shell = f_->makeShell(1200);
    auto* tile = byKey<BalanceTile>(&shell, QStringLiteral("home_balance_tile"));
    // Counts the balance requests already made by sign-in.
    const int before = f_->h.server.requestCount(kBalancePath);
    auto gate = std::make_shared<ReplyGate>();
    f_->h.server.enqueue("POST", kBalancePath, held(ServerReply::json(balanceAnswer(420)), gate));
    tile->click();
    QTRY_COMPARE(f_->h.server.requestCount(kBalancePath), before + 1);
    // A second click while the gated request is pending must not start another one.
    tile->click();  // while it loads: nothing
    gate->open();
    QTRY_COMPARE(tile->valueText(), QStringLiteral("420 VELTOS"));
    QCOMPARE(f_->h.server.requestCount(kBalancePath), before + 1);
  }

  // --- Which screen opens ------------------------------------------------------------------------

  void topUpOpensADialogFrom900Wide_data() {
    // 900 is the threshold. At 899 the pill pushes the page onto the route stack (depth 2); at 900
    // the tile's + opens a dialog and the stack stays at depth 1.
    QTest::addColumn<int>("width");
    QTest::addColumn<QString>("control");
    QTest::addColumn<bool>("dialog");
    QTest::newRow("899: the pill opens the page") << 899 << "home_balance_pill" << false;
    QTest::newRow("900: the tile's + opens the dialog") << 900 << "home_balance_top_up" << true;
  }
  void topUpOpensADialogFrom900Wide() {
    QFETCH(int, width);
    QFETCH(QString, control);
    QFETCH(bool, dialog);
    signInWithPackages({10, 50, 100});
    ui::HomeShell& shell = f_->makeShell(width);
    tap(&shell, control);
    QTRY_COMPARE(shell.findChild<TopUpDialog*>() != nullptr, dialog);
    QCOMPARE(shell.routes()->depth(), dialog ? 1 : 2);
    if (!dialog) QCOMPARE(shell.routes()->currentPage()->objectName(), QStringLiteral("top_up_page"));
  }

  // The page built after the dialog has its 3 cards at once (no QTRY), and the package list is
  // requested only once, so the loaded list is reused.
  void openingTheScreensTwiceAsksForThePackagesOnce() {
    signInWithPackages({10, 50, 100});
    TopUpDialog first(wallet(), f_->h.settings(), hooks(), QSize(1200, 800));
    QTRY_COMPARE(first.rows().size(), 3);
    TopUpPage second(wallet(), f_->h.settings(), hooks());
    QCOMPARE(second.cards().size(), 3);
    QCOMPARE(f_->h.server.requestCount(kPackagesPath), 1);
  }

  // --- Dialog ------------------------------------------------------------------------------------

  void dialogListsThePackagesAndSelectsTheRecommendedOne() {
    // Rows are listed largest first whatever the service order. v50 is selected, and only its row
    // (index 1) carries the badge; 50 cents shows as "0.50 USD".
    signInWithPackages({10, 50, 100});
    TopUpDialog dialog(wallet(), f_->h.settings(), hooks(), QSize(1200, 800));
    QTRY_COMPARE(dialog.rows().size(), 3);
    QStringList ids;
    for (auto* row : dialog.rows()) ids << row->packageId();
    QCOMPARE(ids, QStringList({"v100", "v50", "v10"}));
    QCOMPARE(dialog.choice().selectedId(), std::optional<QString>(QStringLiteral("v50")));
    QCOMPARE(dialog.findChildren<QLabel*>(QStringLiteral("top_up_recommended")).size(), 1);
    QVERIFY(dialog.rows().at(1)->findChild<QLabel*>(QStringLiteral("top_up_recommended")));
    QCOMPARE(dialog.rows().at(1)->findChild<QLabel*>(QStringLiteral("top_up_package_price"))->text(),
             QStringLiteral("0.50 USD"));
    QVERIFY(dialog.continueButton()->isVisibleTo(&dialog));
    QVERIFY(dialog.continueButton()->isEnabled());
  }

  void dialogContinueOpensTheChosenPackagesCheckoutAndCloses() {
    signInWithPackages({10, 50, 100});
    TopUpDialog dialog(wallet(), f_->h.settings(), hooks(), QSize(1200, 800));
    QTRY_COMPARE(dialog.rows().size(), 3);
    // Row 0 is v100 because the dialog lists largest first.
    dialog.rows().at(0)->click();  // 100 instead of the recommended 50
    QSignalSpy accepted(&dialog, &QDialog::accepted);
    dialog.continueButton()->click();
    // The hook is called synchronously on Continue, with a /balance checkout URL for v100, and the
    // dialog is accepted once.
    QCOMPARE(f_->opened.size(), 1);
    QCOMPARE(packageIdOf(f_->opened.first()), QStringLiteral("v100"));
    QVERIFY(f_->opened.first().path().endsWith(QStringLiteral("/balance")));
    QCOMPARE(accepted.count(), 1);
    // Nothing was refreshed behind the player's back.
    QCOMPARE(f_->h.server.requestCount(kBalancePath), 1);
  }

  // With openSucceeds false the hook reports failure. The dialog must not finish, must show
  // "Unable to open " plus the URL, and must leave the choice idle and Continue enabled.
  void aBrowserThatCannotStartKeepsTheDialogOpen() {
    signInWithPackages({10, 50, 100});
    f_->openSucceeds = false;
    TopUpDialog dialog(wallet(), f_->h.settings(), hooks(), QSize(1200, 800));
    QTRY_COMPARE(dialog.rows().size(), 3);
    QSignalSpy finished(&dialog, &QDialog::finished);
    dialog.continueButton()->click();
    QCOMPARE(finished.count(), 0);
    auto* notice = dialog.findChild<ui::FloatingNotice*>();
    QVERIFY(notice);
    QCOMPARE(notice->text(), QStringLiteral("Unable to open ") + f_->opened.first().toString());
    QVERIFY(!dialog.choice().isOpening());
    QVERIFY(dialog.continueButton()->isEnabled());
  }

  // Three ways to end up with no packages: an empty list, an HTTP 500 with an empty body, and a
  // list whose only item has a negative price.
  void dialogWithoutPackages_data() {
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<QString>("text");
    QTest::newRow("empty offer") << 200 << packagesOf({}) << "Top-up packages are temporarily unavailable.";
    QTest::newRow("service down") << 500 << QByteArray() << "The payment service is not responding. We know about it, try again later.";
    QTest::newRow("only negative prices") << 200 << QByteArray(R"({"type":"success","items":[{"id":"x","veltosAmount":5,"price":-5}]})")
                                          << "Top-up packages are temporarily unavailable.";
  }
  void dialogWithoutPackages() {
    QFETCH(int, status);
    QFETCH(QByteArray, answer);
    QFETCH(QString, text);
    f_->signIn();
    f_->h.server.reply("GET", kPackagesPath, ServerReply::json(answer, status));
    TopUpDialog dialog(wallet(), f_->h.settings(), hooks(), QSize(1200, 800));
    auto* empty = dialog.findChild<QLabel*>(QStringLiteral("top_up_empty"));
    // Waits for the load to end. Then the empty label shows the expected text, Continue is hidden
    // and no rows exist.
    QTRY_VERIFY(!wallet().isLoadingTopUpPackages());
    QVERIFY(empty->isVisibleTo(&dialog));
    QCOMPARE(empty->text(), text);
    QVERIFY(!dialog.continueButton()->isVisibleTo(&dialog));
    QVERIFY(dialog.rows().isEmpty());
  }

  // The price label is 112 wide below a 500 window and 158 from 500.
  void priceBoxFollowsTheWindowWidth_data() {
    QTest::addColumn<int>("windowWidth");
    QTest::addColumn<int>("boxWidth");
    QTest::newRow("499") << 499 << 112;
    QTest::newRow("500") << 500 << 158;
  }
  void priceBoxFollowsTheWindowWidth() {
    QFETCH(int, windowWidth);
    QFETCH(int, boxWidth);
    signInWithPackages({10});
    TopUpDialog dialog(wallet(), f_->h.settings(), hooks(), QSize(windowWidth, 700));
    QTRY_COMPARE(dialog.rows().size(), 1);
    QCOMPARE(dialog.rows().first()->findChild<QLabel*>(QStringLiteral("top_up_package_price"))->width(), boxWidth);
  }

  // --- Page --------------------------------------------------------------------------------------

  void pageRecommendsTheMiddlePackageAndStaysAfterContinue() {
    // A 700-wide shell is below 900, so showTopUp() pushes the page.
    signInWithPackages({10, 30, 60, 120});
    ui::HomeShell& shell = f_->makeShell(700);
    shell.showTopUp();
    auto* page = qobject_cast<TopUpPage*>(shell.routes()->currentPage());
    QVERIFY(page);
    QTRY_COMPARE(page->cards().size(), 4);
    // The page picks v60 and puts its price in the Continue label.
    QCOMPARE(page->choice().selectedId(), std::optional<QString>(QStringLiteral("v60")));
    QCOMPARE(page->continueButton()->text(), QStringLiteral("Continue · 0.60 USD"));
    // Choosing another card updates the Continue price to 0.10 USD.
    page->cards().last()->click();  // the smallest: 10
    QCOMPARE(page->continueButton()->text(), QStringLiteral("Continue · 0.10 USD"));
    // Unlike the dialog, Continue leaves the page on top of the stack.
    page->continueButton()->click();
    QCOMPARE(packageIdOf(f_->opened.last()), QStringLiteral("v10"));
    QCOMPARE(shell.routes()->currentPage(), page);

    // Back closes it.
    tap(page, QStringLiteral("top_up_back"));
    QCOMPARE(shell.routes()->depth(), 1);
  }

  // The test expects the first request to get the queued 503 and the retry the standing reply. The
  // final count of 2 confirms exactly one retry.
  void pageRetriesAFailedPackageList() {
    f_->signIn();
    f_->h.server.enqueue("GET", kPackagesPath, ServerReply::withStatus(503));
    f_->h.server.reply("GET", kPackagesPath, ServerReply::json(packagesOf({10, 50})));
    TopUpPage page(wallet(), f_->h.settings(), hooks());
    auto* problem = page.findChild<QLabel*>(QStringLiteral("top_up_empty"));
    QTRY_COMPARE(problem->text(), QStringLiteral("The payment service is not responding. We know about it, try again later."));
    // The bottom bar with Continue stays hidden while there is only the error, and shows once
    // cards arrive.
    QVERIFY(!page.findChild<QWidget*>(QStringLiteral("top_up_bottom_bar"))->isVisibleTo(&page));
    tap(&page, QStringLiteral("top_up_retry"));
    QTRY_COMPARE(page.cards().size(), 2);
    QCOMPARE(f_->h.server.requestCount(kPackagesPath), 2);
    QVERIFY(page.findChild<QWidget*>(QStringLiteral("top_up_bottom_bar"))->isVisibleTo(&page));
  }

  // The wallet card shows the bare number. While the gated refresh loads, its refresh button is
  // replaced by the busy indicator, and it returns after 620 arrives.
  void walletCardRefreshesTheBalance() {
    signInWithPackages({10}, 120);
    TopUpPage page(wallet(), f_->h.settings(), hooks());
    QCOMPARE(page.walletCard()->valueText(), QStringLiteral("120"));
    auto gate = std::make_shared<ReplyGate>();
    f_->h.server.enqueue("POST", kBalancePath, held(ServerReply::json(balanceAnswer(620)), gate));
    page.walletCard()->refreshButton()->click();
    QTRY_VERIFY(wallet().isLoadingWalletBalance());
    QVERIFY(!page.walletCard()->refreshButton()->isVisibleTo(&page));
    QVERIFY(page.findChild<QWidget*>(QStringLiteral("top_up_wallet_busy"))->isVisibleTo(&page));
    gate->open();
    QTRY_COMPARE(page.walletCard()->valueText(), QStringLiteral("620"));
    QVERIFY(page.walletCard()->refreshButton()->isVisibleTo(&page));
  }

  // Both links go through the same hook: a mailto with subject "VELTOS purchase", then the terms
  // page at its "payments" fragment.
  void pageLinksOpenSupportMailAndPurchaseRules() {
    signInWithPackages({10});
    TopUpPage page(wallet(), f_->h.settings(), hooks());
    tap(&page, QStringLiteral("top_up_email_support"));
    tap(&page, QStringLiteral("top_up_purchase_rules"));
    QCOMPARE(f_->opened.size(), 2);
    QCOMPARE(f_->opened[0].scheme(), QStringLiteral("mailto"));
    QCOMPARE(QUrlQuery(f_->opened[0]).queryItemValue(QStringLiteral("subject"), QUrl::FullyDecoded),
             QStringLiteral("VELTOS purchase"));
    QVERIFY(f_->opened[1].path().endsWith(QStringLiteral("/terms")));
    QCOMPARE(f_->opened[1].fragment(), QStringLiteral("payments"));
  }

  // The dialog and the page are created while signed in and used after signOut(); no action may
  // open anything.
  void screensOutliveTheirSession() {
    signInWithPackages({10, 50});
    ui::HomeShell& shell = f_->makeShell(700);
    shell.showTopUp();
    auto* page = qobject_cast<TopUpPage*>(shell.routes()->currentPage());
    QTRY_COMPARE(page->cards().size(), 2);
    TopUpDialog dialog(wallet(), f_->h.settings(), hooks(), QSize(1200, 800));
    runTask(f_->h.account->signOut());
    // The controller went with the session: the screens do nothing any more.
    dialog.continueButton()->click();
    page->continueButton()->click();
    page->reload();
    QVERIFY(f_->opened.isEmpty());
  }
};

// Generates main() for the wallet tests; the .moc include serves the Q_OBJECT class in this .cpp.
QTEST_MAIN(WalletScreensTest)
#include "test_wallet_screens.moc"
