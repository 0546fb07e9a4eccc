// The website pages the launcher opens, with the language segment in front of the page, and the
// escaping of what the address carries.
#include "sandbox_harness.h"

#include <QtTest/QtTest>

using namespace tessora::test;

class SandboxWebsiteTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() {
    if (!Sandbox::available()) QSKIP("built without tessora-sandbox");
    QVERIFY2(sandbox_.start(), "tessora-sandbox did not start");
  }

  // English pages have no language segment: "/site/terms" is English, and "/site/en/terms" is 404
  // like the unknown "xx". For the 404 rows the expected text is empty, which every body contains,
  // so only the status is checked.
  void pages_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("contains");
    QTest::newRow("terms, English has no segment") << "/site/terms" << 200 << "id=\"payments\"";
    QTest::newRow("terms, Ukrainian") << "/site/ua/terms" << 200 << "lang=\"ua\"";
    QTest::newRow("privacy, children section") << "/site/ru/privacy" << 200 << "id=\"children\"";
    QTest::newRow("support") << "/site/support" << 200 << "Support center";
    QTest::newRow("cookie policy") << "/site/de/cookie-policy" << 200 << "Cookie policy";
    QTest::newRow("eula") << "/site/et/eula" << 200 << "License agreement";
    QTest::newRow("language page alone") << "/site/de" << 200 << "Tessora";
    QTest::newRow("en is no segment") << "/site/en/terms" << 404 << "";
    QTest::newRow("unknown segment") << "/site/xx/terms" << 404 << "";
    // %3Cscript%3E decodes to "<script>", so the page must show the package id escaped as
    // &lt;script&gt;p1.
    QTest::newRow("balance escapes the package id") << "/site/balance?launcher=1&packageId=%3Cscript%3Ep1" << 200 << "&lt;script&gt;p1";
    QTest::newRow("character without a session") << "/site/pl/character?launcher=1&onboarding=1" << 200 << "Not signed in";
    QTest::newRow("creator page without a session") << "/site/kk/creator/games/redstone-lab/edit?launcher=1" << 200 << "Sign in";
  }
  void pages() {
    QFETCH(QString, path);
    QFETCH(int, status);
    QFETCH(QString, contains);
    const HttpResult page = sandbox_.get(path);
    QCOMPARE(page.status, status);
    QVERIFY2(QString::fromUtf8(page.body).contains(contains), qPrintable(path));
    // Checked on every row, so no page may echo the raw markup.
    QVERIFY(!page.body.contains("<script>p1"));
  }

  // The launcher passes its session in launcherUserId, launcherAccessToken and launcherLogin; the
  // token is percent-encoded and must never appear in the page. The creator manages redstone-lab,
  // whose versions list shows 0.4.0-dev, but not survival.
  void pagesForASignedInUser() {
    const Json creator = sandbox_.signIn(QStringLiteral("creator"), kSeedPassword);
    const QString user = QStringLiteral("&launcherUserId=") + text(creator, "userId") + QStringLiteral("&launcherAccessToken=") +
                         percent(text(creator, "token")) + QStringLiteral("&launcherLogin=creator");
    const HttpResult character = sandbox_.get(QStringLiteral("/site/character?launcher=1") + user);
    QVERIFY(character.body.contains("Signed in as <b id=\"login\">creator</b>"));
    QVERIFY(character.body.contains("TessoraCharacterFlow"));
    QVERIFY(!character.body.contains(creator["token"].get<std::string>().c_str()));
    const HttpResult versions = sandbox_.get(QStringLiteral("/site/creator/games/redstone-lab/versions?launcher=1") + user);
    QVERIFY(versions.body.contains("0.4.0-dev"));
    const HttpResult other = sandbox_.get(QStringLiteral("/site/creator/games/survival/edit?launcher=1") + user);
    QVERIFY(other.body.contains("You cannot manage this game."));
  }

  // The editor's token opens a website session (a cookie, which this client keeps); saving goes by
  // that session alone.
  void characterColourIsSavedInTheWebsiteSession() {
    // A client without the cookie (this test's own client has kept one from the page above).
    QNetworkAccessManager stranger;
    QNetworkRequest anonymous(sandbox_.url(QStringLiteral("/site/character/save")));
    anonymous.setHeader(QNetworkRequest::ContentTypeHeader, QByteArray("application/x-www-form-urlencoded"));
    // This client has no cookie, so saving is refused with 403.
    std::unique_ptr<QNetworkReply> refused(stranger.post(anonymous, QByteArray("colour=teal")));
    QTRY_VERIFY_WITH_TIMEOUT(refused->isFinished(), 30000);
    QCOMPARE(refused->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 403);

    const Json player = sandbox_.signIn(QStringLiteral("player"), kSeedPassword);
    const QString user = QStringLiteral("&launcherUserId=") + text(player, "userId") + QStringLiteral("&launcherAccessToken=") +
                         percent(text(player, "token")) + QStringLiteral("&launcherLogin=player");
    // This GET with the player's token opens a website session for the player in the sandbox's own
    // client. The POSTs below send only the form and rely on that cookie.
    const HttpResult first = sandbox_.get(QStringLiteral("/site/ua/character?launcher=1") + user);
    QVERIFY(first.body.contains("id=\"colour\">orange<"));
    // "mauve" is refused with 400 and leaves the saved colour as it was; "violet" is accepted and
    // echoed back.
    QCOMPARE(sandbox_.send("POST", sandbox_.url(QStringLiteral("/site/ua/character/save")), "colour=mauve").status, 400);
    const HttpResult saved = sandbox_.send("POST", sandbox_.url(QStringLiteral("/site/ua/character/save")), "colour=violet");
    QCOMPARE(saved.status, 200);
    QCOMPARE(text(saved.json(), "colour"), QStringLiteral("violet"));
    // The English path, with the same token, shows the colour saved through the Ukrainian path and
    // names the player as the session already held.
    const HttpResult again = sandbox_.get(QStringLiteral("/site/character?launcher=1") + user);
    QVERIFY(again.body.contains("id=\"colour\">violet<"));
    QVERIFY(again.body.contains("id=\"earlier-session\">player<"));
  }

 private:
  Sandbox sandbox_;
};

QTEST_GUILESS_MAIN(SandboxWebsiteTest)
#include "test_website.moc"
