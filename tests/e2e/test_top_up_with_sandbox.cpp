// Topping up the wallet against the real tessora-sandbox: the player signs in and sees the balance
// on the sidebar's tile, opens the top-up dialog, picks a package and continues to the website's
// checkout in the browser. The test is the browser: it opens the page the launcher handed over, and
// the player signs in there and presses "Pay". Back in the launcher, pressing the tile reads the
// balance again and shows the VELTOS the purchase credited.
#include "../sandbox/sandbox_harness.h"

#include "services/tessora_web_config.h"
#include "state/account.h"
#include "state/user_session.h"
#include "state/wallet_controller.h"
#include "support/fake_platform_bootstrap.h"
#include "support/fast_forward_clock.h"
#include "support/memory_credential_vault.h"
#include "support/scoped_environment.h"
#include "support/task_runner.h"
#include "ui/home/home_shell.h"
#include "ui/theme/launcher_theme.h"
#include "ui/wallet/top_up_screens.h"
#include "ui/wallet/wallet_widgets.h"

#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QUrlQuery>
#include <QtTest/QTest>

using namespace tessora;
using tessora::test::runTask;

class TopUpWithSandboxTest : public QObject {
  Q_OBJECT

 private:
  test::Sandbox sandbox_;
  QTemporaryDir home_;
  test::ScopedEnvironment environment_;
  test::FastForwardClock clock_;
  test::FakePlatformBootstrap platform_;
  std::unique_ptr<Account> account_;
  QList<QUrl> opened_;

  // The website page of an address the launcher opened, on the running sandbox (the build's website
  // address names the sandbox's usual port; this one listens where it was given a free port).
  QString sitePath(const QUrl& address) const {
    const QString base = TessoraWebConfig::standard().baseUri().path();
    QString path = address.path().mid(base.endsWith(QLatin1Char('/')) ? base.size() - 1 : base.size());
    return QStringLiteral("/site") + path + QLatin1Char('?') + address.query(QUrl::FullyEncoded);
  }

 private slots:
  void initTestCase() {
    if (!test::Sandbox::available()) QSKIP("built without tessora-sandbox");
    QVERIFY2(sandbox_.start(), "tessora-sandbox did not start");
    QVERIFY(home_.isValid());
    environment_.set("HOME", home_.path().toUtf8());
    ui::LauncherTheme::setAnimationsEnabled(false);

    Account::Options options;
    options.authBaseUri = sandbox_.url(QStringLiteral("/auth"));
    options.launcherBaseUri = sandbox_.url(QStringLiteral("/launcher"));
    options.gamesBaseUri = sandbox_.url(QStringLiteral("/games"));
    options.paymentsBaseUri = sandbox_.url(QStringLiteral("/payments"));
    options.vault = std::make_shared<test::MemoryCredentialVault>();
    options.clock = &clock_;
    account_ = std::make_unique<Account>(true, platform_, options);
  }

  void cleanupTestCase() { account_.reset(); }

  void buyVeltosOnTheWebsiteAndSeeThemAfterARefresh() {
    runTask(account_->initializeLocalEnvironment());
    runTask(account_->signIn(QStringLiteral("player"), QString::fromLatin1(test::kSeedPassword)));
    QVERIFY(account_->session());
    WalletController& wallet = account_->session()->wallet();

    ui::HomeEnvironment environment;
    environment.openUrl = [this](const QUrl& url) {
      opened_ << url;
      return true;
    };
    environment.followApplicationState = false;
    ui::HomeShell shell(*account_, {}, environment);
    shell.resize(1200, 800);
    shell.show();

    // The balance the sandbox seeded for the player.
    auto* tile = shell.findChild<ui::BalanceTile*>(QStringLiteral("home_balance_tile"));
    QVERIFY(tile);
    QTRY_COMPARE_WITH_TIMEOUT(tile->valueText(), QStringLiteral("120 VELTOS"), 20000);

    // The dialog lists the sandbox's offer; the player picks the 300 VELTOS package.
    tile->topUpButton()->click();
    auto* dialog = shell.findChild<ui::TopUpDialog*>();
    QVERIFY(dialog);
    QTRY_VERIFY_WITH_TIMEOUT(!dialog->rows().isEmpty(), 20000);
    for (ui::TopUpPackageRow* row : dialog->rows()) QVERIFY(row->packageId() != u"veltos-winter");  // not on sale
    ui::TopUpPackageRow* chosen = nullptr;
    for (ui::TopUpPackageRow* row : dialog->rows()) {
      if (row->packageId() == u"veltos-300") chosen = row;
    }
    QVERIFY(chosen);
    chosen->click();
    QCOMPARE(chosen->findChild<QLabel*>(QStringLiteral("top_up_package_price"))->text(), QStringLiteral("4.49 USD"));
    dialog->continueButton()->click();
    QCOMPARE(opened_.size(), 1);
    const QUrl checkout = opened_.first();
    QCOMPARE(QUrlQuery(checkout).queryItemValue(QStringLiteral("packageId")), QStringLiteral("veltos-300"));
    QVERIFY(!checkout.toString().contains(account_->user()->accessToken()));

    // In the browser: the checkout page with the package chosen, then "Pay" after signing in.
    const test::HttpResult page = sandbox_.get(sitePath(checkout));
    QCOMPARE(page.status, 200);
    const QString html = QString::fromUtf8(page.body);
    QVERIFY(html.contains(QStringLiteral("value=\"veltos-300\" checked")));
    const QRegularExpressionMatch action = QRegularExpression(QStringLiteral("<form method=\"post\" action=\"([^\"]+)\"")).match(html);
    QVERIFY(action.hasMatch());
    const QByteArray form = "packageId=veltos-300&login=player&password=" + QUrl::toPercentEncoding(QString::fromLatin1(test::kSeedPassword));
    const test::HttpResult paid = sandbox_.send("POST", sandbox_.url(action.captured(1)), form);
    QCOMPARE(paid.status, 200);
    QVERIFY(paid.body.contains("Payment complete"));

    // Back in the launcher nothing changed by itself; pressing the tile shows the new balance.
    QCOMPARE(tile->valueText(), QStringLiteral("120 VELTOS"));
    tile->click();
    QTRY_COMPARE_WITH_TIMEOUT(tile->valueText(), QStringLiteral("420 VELTOS"), 20000);
    QCOMPARE(wallet.walletBalance()->balance(), 420);
  }
};

QTEST_MAIN(TopUpWithSandboxTest)
#include "test_top_up_with_sandbox.moc"
