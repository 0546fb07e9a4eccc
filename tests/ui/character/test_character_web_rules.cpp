// The character editor's rules without a web engine: where the page may go (hostile addresses
// included), which handler messages end the step, and the size handed to the page.
#include "ui/character/character_web_engine_loader.h"
#include "ui/character/character_web_rules.h"

#include <QJsonObject>
#include <QtTest/QtTest>

using namespace tessora::ui;
using Kind = CharacterNavigationKind;
using Decision = CharacterNavigationDecision;

// Registering both enums as metatypes lets QTest::addColumn and QFETCH carry them as data columns
// of the navigation table.
Q_DECLARE_METATYPE(CharacterNavigationKind)
Q_DECLARE_METATYPE(CharacterNavigationDecision)

class CharacterWebRulesTest : public QObject {
  Q_OBJECT

 private slots:
  // Each row gives the website root, the target address, how the navigation started, whether it
  // happens in the main frame, and the expected decision. "stay" keeps the page. "openOutside"
  // hands the address to the system. "refuse" drops it.
  void navigation_data() {
    QTest::addColumn<QString>("website");
    QTest::addColumn<QString>("target");
    QTest::addColumn<Kind>("kind");
    QTest::addColumn<bool>("mainFrame");
    QTest::addColumn<Decision>("expected");
    // site has no path, so any path on its origin counts. sandbox is a loopback origin with the
    // path "/site", so the path-boundary rows below can test where the website ends.
    const QString site = QStringLiteral("https://tessora.example");
    const QString sandbox = QStringLiteral("http://127.0.0.1:8765/site");
    QTest::newRow("the editor itself") << site << "https://tessora.example/pl/character?launcher=1&launcherAccessToken=t"
                                       << Kind::typed << true << Decision::stay;
    // The host is upper-cased and the https default port 443 is written out, yet the result is
    // still stay: the host compare ignores case, and an explicit default port matches an absent
    // one.
    QTest::newRow("another page of the website") << site << "https://TESSORA.example:443/support" << Kind::linkClicked
                                                 << true << Decision::stay;
    QTest::newRow("a redirect inside the website") << sandbox << "http://127.0.0.1:8765/site/ua/character" << Kind::redirect
                                                   << true << Decision::stay;
    // A clicked link to a foreign host is not refused but opened outside. The look-alike row shows
    // the host must match as a whole, not as a prefix.
    QTest::newRow("a link to another site goes to the browser")
        << site << "https://example.org/gallery" << Kind::linkClicked << true << Decision::openOutside;
    QTest::newRow("a look-alike host") << site << "https://tessora.example.evil.org/character" << Kind::linkClicked << true
                                       << Decision::openOutside;
    // Any user-info part before the host is refused outright. This holds whether the real host is
    // foreign, as here, or the website's own, as in the next row.
    QTest::newRow("user info in front of a foreign host")
        << site << "https://tessora.example@evil.org/character" << Kind::linkClicked << true << Decision::refuse;
    QTest::newRow("user info in front of the website's host")
        << site << "https://evil@tessora.example/character" << Kind::typed << true << Decision::refuse;
    // The scheme must equal the website's: http against an https website is refused, not treated
    // as another site to open outside.
    QTest::newRow("plain http of the https website") << site << "http://tessora.example/character" << Kind::redirect
                                                     << true << Decision::refuse;
    QTest::newRow("another port") << sandbox << "http://127.0.0.1:8766/site/character" << Kind::other << true
                                  << Decision::refuse;
    // The path must be the website's path or lie under it by whole segments. "/users" on the same
    // origin, "/site-admin", and "/site/../users" after dot segments resolve are all refused.
    QTest::newRow("same origin, outside the website's path")
        << sandbox << "http://127.0.0.1:8765/users/profile" << Kind::other << true << Decision::refuse;
    QTest::newRow("a path that only starts like the website's")
        << sandbox << "http://127.0.0.1:8765/site-admin/character" << Kind::redirect << true << Decision::refuse;
    QTest::newRow("dot segments out of the website's path")
        << sandbox << "http://127.0.0.1:8765/site/../users/profile" << Kind::redirect << true << Decision::refuse;
    // "%2F" does not split the path, so "site%2F..%2Fusers" stays one segment that is not "site",
    // and it is refused.
    QTest::newRow("an encoded slash stays one segment")
        << sandbox << "http://127.0.0.1:8765/site%2F..%2Fusers" << Kind::other << true << Decision::refuse;
    // A foreign host reached by redirect or form submission is refused, while the same host
    // reached by a clicked link opens outside. The navigation kind decides between the two.
    QTest::newRow("a redirect away from the website") << site << "https://evil.org/steal" << Kind::redirect << true
                                                      << Decision::refuse;
    QTest::newRow("a form sent elsewhere") << site << "https://evil.org/collect" << Kind::formSubmitted << true
                                           << Decision::refuse;
    // Non-web schemes are refused even when clicked: script, local file, data and the launcher's
    // own scheme. mailto is the one scheme handed outside.
    QTest::newRow("javascript") << site << "javascript:alert(document.cookie)" << Kind::linkClicked << true
                                << Decision::refuse;
    QTest::newRow("a local file") << site << "file:///etc/passwd" << Kind::linkClicked << true << Decision::refuse;
    QTest::newRow("data") << site << "data:text/html,<script>alert(1)</script>" << Kind::linkClicked << true
                          << Decision::refuse;
    QTest::newRow("the launcher's own links") << site << "tessora://friends?invite=x" << Kind::linkClicked << true
                                              << Decision::refuse;
    QTest::newRow("mail goes to the mail program") << site << "mailto:support@tessora.example" << Kind::linkClicked
                                                   << true << Decision::openOutside;
    // With mainFrame false, a foreign host inside a frame stays, so the host and path checks above
    // are not applied to this sub-frame.
    QTest::newRow("a frame inside the page") << site << "https://player.example/embed" << Kind::other << false
                                             << Decision::stay;
    // New windows never stay. One the user opens goes outside even for a page of the website, one
    // the page opens by itself is refused, and a script address is refused even when the user
    // opens it.
    QTest::newRow("a window the user opens") << site << "https://tessora.example/terms" << Kind::newWindowByUser << true
                                             << Decision::openOutside;
    QTest::newRow("a window the page opens by itself")
        << site << "https://example.org/ad" << Kind::newWindowByScript << true << Decision::refuse;
    QTest::newRow("a window for a script address") << site << "javascript:void(0)" << Kind::newWindowByUser << true
                                                   << Decision::refuse;
    // With no website, even a target that would otherwise stay is refused.
    QTest::newRow("no website at all") << QString() << "https://tessora.example/character" << Kind::typed << true
                                       << Decision::refuse;
  }
  void navigation() {
    QFETCH(QString, website);
    QFETCH(QString, target);
    QFETCH(Kind, kind);
    QFETCH(bool, mainFrame);
    QFETCH(Decision, expected);
    // CharacterSite is built from the raw website string, so an empty QString becomes an empty
    // QUrl here.
    const CharacterSite site{QUrl(website)};
    QCOMPARE(decideCharacterNavigation(site, QUrl(target), kind, mainFrame), expected);
  }

  // A message may be a JSON object or JSON text holding one. Only the exact lower-case actions
  // "done" and "skip" map to a flow action; anything else yields no action.
  void flowMessages_data() {
    QTest::addColumn<QJsonValue>("message");
    QTest::addColumn<int>("expected");  // -1: nothing
    // Wraps {"action": action} as a QJsonValue, the shape a page handler sends.
    const auto object = [](const char* action) { return QJsonValue(QJsonObject{{QStringLiteral("action"), action}}); };
    QTest::newRow("done object") << object("done") << int(CharacterFlowAction::done);
    QTest::newRow("skip object") << object("skip") << int(CharacterFlowAction::skip);
    QTest::newRow("done as JSON text") << QJsonValue(QStringLiteral("{\"action\":\"done\"}")) << int(CharacterFlowAction::done);
    QTest::newRow("close does nothing") << object("close") << -1;
    QTest::newRow("another case") << object("Done") << -1;
    QTest::newRow("action not a text") << QJsonValue(QJsonObject{{QStringLiteral("action"), 1}}) << -1;
    QTest::newRow("text that is not JSON") << QJsonValue(QStringLiteral("done")) << -1;
    // The text parses as JSON but is an array, not an object, so no action is read from it.
    QTest::newRow("JSON text of a list") << QJsonValue(QStringLiteral("[\"done\"]")) << -1;
    QTest::newRow("null") << QJsonValue() << -1;
    QTest::newRow("number") << QJsonValue(3) << -1;
  }
  void flowMessages() {
    QFETCH(QJsonValue, message);
    QFETCH(int, expected);
    const auto action = characterFlowAction(message);
    // The optional result maps to its enum value or -1, so one int column covers both present and
    // absent actions.
    QCOMPARE(action ? int(*action) : -1, expected);
  }

  // Chromium's sandbox aborts the whole process when started as root: the engine is not loaded then,
  // unless the sandbox is switched off, and the section shows its fallback card.
  void webEngineStartsAsRootOnlyWithoutItsSandbox_data() {
    // As a normal user the engine may always start. As root it may start only when the variable is
    // exactly "1" or a whole "--no-sandbox" token appears among the space-separated flags. The
    // double space shows extra blanks are tolerated, and "--no-sandboxes" shows a partial match is
    // not.
    QTest::addColumn<bool>("root");
    QTest::addColumn<QByteArray>("disableSandbox");
    QTest::addColumn<QByteArray>("flags");
    QTest::addColumn<bool>("mayStart");
    QTest::newRow("a user") << false << QByteArray() << QByteArray() << true;
    QTest::newRow("root") << true << QByteArray() << QByteArray() << false;
    QTest::newRow("root, sandbox off by flag") << true << QByteArray() << QByteArray("--disable-gpu  --no-sandbox") << true;
    QTest::newRow("root, sandbox off by variable") << true << QByteArray("1") << QByteArray() << true;
    QTest::newRow("root, variable 0") << true << QByteArray("0") << QByteArray() << false;
    QTest::newRow("root, a flag that only contains the word") << true << QByteArray() << QByteArray("--no-sandboxes") << false;
  }
  void webEngineStartsAsRootOnlyWithoutItsSandbox() {
    QFETCH(bool, root);
    QFETCH(QByteArray, disableSandbox);
    QFETCH(QByteArray, flags);
    QFETCH(bool, mayStart);
    // Root state, variable and flags are passed in as arguments, so the rows set them without
    // changing the test process.
    QCOMPARE(webEngineMayStart(root, disableSandbox, flags), mayStart);
  }

  // Offers made before the view exists are not sent but held, and only the last is kept.
  // viewCreated returns it rounded, 640.4 to 640 and 480.6 to 481. A second viewCreated returns
  // nothing because the held size was already handed over.
  void sizeIsHeldUntilTheViewExists() {
    CharacterSizeRelay relay;
    QVERIFY(!relay.offer(QSizeF(300, 200), false));
    QVERIFY(!relay.offer(QSizeF(640.4, 480.6), false));
    QCOMPARE(relay.viewCreated(), std::optional<QSize>(QSize(640, 481)));
    QVERIFY(!relay.viewCreated());
  }

  // Each row starts from a relay whose view exists and that last sent 800×600. A new size is sent
  // only when width or height moves by at least a whole pixel, or when forced. For example,
  // 800.9×599.2 differs by 0.9 and 0.8, so nothing is sent. Sizes that are not positive and finite
  // are never sent, even when forced.
  void sizeUpdates_data() {
    QTest::addColumn<QSizeF>("next");
    QTest::addColumn<bool>("forced");
    QTest::addColumn<QSize>("sent");  // empty: nothing sent
    QTest::newRow("unchanged") << QSizeF(800, 600) << false << QSize();
    QTest::newRow("less than a pixel") << QSizeF(800.9, 599.2) << false << QSize();
    QTest::newRow("a pixel wider") << QSizeF(801, 600) << false << QSize(801, 600);
    QTest::newRow("a pixel lower") << QSizeF(800, 599) << false << QSize(800, 599);
    QTest::newRow("forced without change") << QSizeF(800, 600) << true << QSize(800, 600);
    QTest::newRow("zero width") << QSizeF(0, 600) << true << QSize();
    QTest::newRow("negative height") << QSizeF(800, -1) << true << QSize();
    QTest::newRow("not finite") << QSizeF(qInf(), 600) << true << QSize();
    QTest::newRow("not a number") << QSizeF(800, qQNaN()) << true << QSize();
  }
  void sizeUpdates() {
    QFETCH(QSizeF, next);
    QFETCH(bool, forced);
    QFETCH(QSize, sent);
    CharacterSizeRelay relay;
    // Creating the view with nothing held returns nothing but marks the view present, which is why
    // the next offer comes back at once.
    QVERIFY(!relay.viewCreated());
    QCOMPARE(relay.offer(QSizeF(800, 600), false), std::optional<QSize>(QSize(800, 600)));
    const auto result = relay.offer(next, forced);
    // value_or(QSize()) turns "nothing sent" into an invalid QSize, so it can be compared with the
    // empty rows.
    QCOMPARE(result.value_or(QSize()), sent);
  }

  // Only substrings are checked: both root custom properties in px for 1024×700, and a dispatched
  // resize event. The rest of the script may change freely.
  void sizeScriptSetsTheRootProperties() {
    const QString script = characterSizeScript(QSize(1024, 700));
    QVERIFY(script.contains(QStringLiteral("'--tessora-launcher-width','1024px'")));
    QVERIFY(script.contains(QStringLiteral("'--tessora-launcher-height','700px'")));
    QVERIFY(script.contains(QStringLiteral("new Event('resize')")));
  }
};

// No widgets are built here, so a GUI-less application object is enough.
QTEST_GUILESS_MAIN(CharacterWebRulesTest)
#include "test_character_web_rules.moc"
