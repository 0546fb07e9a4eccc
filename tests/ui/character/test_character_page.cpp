// The Character section without an embedded web view: the address shown leaves out the access
// token, the browser gets the whole address, Skip appears only during the first-time step, and
// ending the step clears it.
#include "support/session_harness.h"
#include "support/task_runner.h"
#include "ui/character/character_page.h"
#include "ui/ui_test_helpers.h"

#include <QtTest/QtTest>

using namespace tessora;
using namespace tessora::ui;
using tessora::test::runTask;
using tessora::test::SessionHarness;

class CharacterPageTest : public QObject {
  Q_OBJECT

 private slots:
  void shownAddressDropsTokens_data() {
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("shown");
    QTest::newRow("launcher token") << "https://site.example/ua/character?launcher=1&launcherUserId=7&launcherAccessToken=s3cr%2Bt&launcherLogin=neo"
                                    << "https://site.example/ua/character?launcher=1&launcherUserId=7&launcherLogin=neo";
    QTest::newRow("any token name") << "https://site.example/character?accessToken=x&token=y" << "https://site.example/character";
    QTest::newRow("nothing to drop") << "https://site.example/character?launcher=1" << "https://site.example/character?launcher=1";
  }
  void shownAddressDropsTokens() {
    QFETCH(QString, address);
    QFETCH(QString, shown);
    QCOMPARE(shownCharacterAddress(QUrl(address)).toString(), shown);
  }

  void fallbackCardDuringTheFirstStep() {
    SessionHarness h;
    runTask(h.account->initializeLocalEnvironment());
    runTask(h.account->registerAccount(QStringLiteral("neo@mail.io"), QStringLiteral("secret1"), QStringLiteral("neo")));
    QVERIFY(h.session().showCharacterOnboarding());
    QList<QUrl> opened;
    int done = 0;
    CharacterPage page(*h.account, h.session(),
                       {[&opened](const QUrl& url) { opened.append(url); return true; }, [&] {
                          ++done;
                          h.session().clearCharacterOnboarding();
                        }});
    QVERIFY(!page.shownAddress().contains(QStringLiteral("tok")));
    QVERIFY(page.shownAddress().contains(QStringLiteral("onboarding=1")));
    QVERIFY(!test::byKey<QWidget>(&page, "character_skip")->isHidden());
    test::press(&page, "character_open_browser");
    QCOMPARE(opened.size(), 1);
    QCOMPARE(QUrlQuery(opened.at(0)).queryItemValue(QStringLiteral("launcherAccessToken"), QUrl::FullyDecoded), QString(SessionHarness::kToken));
    test::press(&page, "character_skip");
    QCOMPARE(done, 1);
    QVERIFY(!h.session().showCharacterOnboarding());
    QVERIFY(test::byKey<QWidget>(&page, "character_skip")->isHidden());
  }
};

QTEST_MAIN(CharacterPageTest)
#include "test_character_page.moc"
