// The games service answers in many shapes: keys spelled several ways, numbers as text, servers as
// "host:port" texts or objects keyed by an address, relative icon paths. These cases pin down how
// each shape turns into catalogue records, and that a malformed entry drops only itself.
#include "models/catalog_json.h"
#include "support/fixture_files.h"

#include <QtTest/QtTest>

using namespace tessora;
using Json = nlohmann::ordered_json;

namespace {

const QUrl kGames(QStringLiteral("https://games.example/api/"));
const QUrl kSite(QStringLiteral("https://site.example"));

// Each call makes a fresh reader, and both bases are the same for every case.
CatalogJsonReader reader() { return CatalogJsonReader(kGames, kSite); }

// ordered_json keeps object keys in the order written. Json::parse throws on malformed text, so a
// typo in a case fails that case rather than giving an empty value.
Json parse(const QString& text) { return Json::parse(text.toStdString()); }

Json fixture(const QString& name) {
  return Json::parse(tessora::test::readFixture(name).toStdString());
}

QString orNone(const std::optional<QString>& text) { return text.value_or(QStringLiteral("<none>")); }
QString orNone(const std::optional<qint64>& number) {
  return number ? QString::number(*number) : QStringLiteral("<none>");
}

}  // namespace

class CatalogJsonTest : public QObject {
  Q_OBJECT

 private slots:
  // key is the name an entry is listed under. It becomes the id, and it doubles as the host only
  // when it looks like an address, as "mc.example" and "localhost" do but "1" does not.
  void serverEntries_data() {
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("json");
    QTest::addColumn<QString>("host");
    QTest::addColumn<QString>("port");

    QTest::newRow("text host and port") << "1" << R"("play.example:25570")" << "play.example" << "25570";
    QTest::newRow("text host alone") << "1" << R"("play.example")" << "play.example" << "<none>";
    // Surrounding blanks are trimmed before host and port are read.
    QTest::newRow("text with spaces around") << "1" << R"("  10.0.0.5:7000 ")" << "10.0.0.5" << "7000";
    QTest::newRow("text bracketed IPv6") << "1" << R"("[::1]:25565")" << "::1" << "25565";
    QTest::newRow("blank text") << "1" << R"("  ")" << "<none>" << "<none>";
    // A blank "ip" counts as absent, so the next host spelling, "serverHost", is used, and the
    // port given as the text "9" reads as 9.
    QTest::newRow("object: later host spelling") << "1" << R"({"ip": " ", "serverHost": "h.example", "port": "9"})"
                                                 << "h.example" << "9";
    QTest::newRow("object: port inside the host text") << "1" << R"({"host": "h.example:7001"})" << "h.example"
                                                       << "7001";
    QTest::newRow("object: host text port beats the port key") << "1" << R"({"host": "h.example:7001", "port": 9})"
                                                               << "h.example" << "7001";
    QTest::newRow("object under a dotted key") << "mc.example" << R"({"port": 25565})" << "mc.example" << "25565";
    QTest::newRow("object under localhost") << "localhost" << R"({})" << "localhost" << "<none>";
    QTest::newRow("object under key 1 has no host") << "1" << R"({"port": 25565})" << "<none>" << "25565";
  }

  void serverEntries() {
    QFETCH(QString, key);
    QFETCH(QString, json);
    QFETCH(QString, host);
    QFETCH(QString, port);
    // Every row yields a record, even the blank one, which keeps its id with neither host nor
    // port.
    const auto server = reader().server(key, parse(json));
    QVERIFY(server);
    QCOMPARE(server->id(), key);
    QCOMPARE(orNone(server->host()), host);
    QCOMPARE(orNone(server->port()), port);
  }

  void serverFiguresAndSkippedEntries() {
    // Entries "b", "c" and "d" are a number, a null and an array, none of which is a server, so
    // only "a" and "e" remain.
    const auto servers = reader().servers(parse(
        R"({"a": {"host": "a.example", "serverOnlinePlayers": "12", "onlinePlayers": 99, "slots": 50.6,
                  "instance": 3, "requestId": " r-1 "},
            "b": 42, "c": null, "d": ["x"], "e": "e.example:1"})"));
    QCOMPARE(servers.size(), 2);
    QCOMPARE(servers[0].id(), QStringLiteral("a"));
    // "serverOnlinePlayers" given as the text "12" is taken over "onlinePlayers" 99, the slot
    // count 50.6 rounds to 51, and the request id is trimmed.
    QCOMPARE(servers[0].onlinePlayers(), 12);
    QCOMPARE(servers[0].slotCount(), 51);
    QCOMPARE(servers[0].instance(), 3);
    QCOMPARE(servers[0].requestId(), QStringLiteral("r-1"));
    QCOMPARE(servers[1].id(), QStringLiteral("e"));
    // A top-level array instead of an object gives no servers.
    QVERIFY(reader().servers(parse(R"([{"host": "x.example"}])")).isEmpty());
  }

  void gameFieldsWithFallbacks() {
    // Keys spelled the less usual ways, numbers as text, blank and refused values.
    const auto game = reader().game(fixture(QStringLiteral("catalog/game_with_fallbacks.json")));
    QVERIFY(game);
    QCOMPARE(game->id(), QStringLiteral("sky-world"));
    QCOMPARE(game->title(), QStringLiteral("sky-world"));  // a blank "title" is absent
    QCOMPARE(game->description(), QStringLiteral("Islands"));
    QCOMPARE(game->version(), QStringLiteral("1.20.2"));
    QVERIFY(game->mainVersion()->isProduction());  // the main version counts as production
    QCOMPARE(game->sizeMb(), 1320);
    QCOMPARE(game->favorites(), 0);
    // The games service compares boolean words untrimmed: " false" is not a word, so the default
    // "published" stays; "TRUE" is.
    QVERIFY(game->published());
    QVERIFY(game->isPrivate());
    QCOMPARE(game->status(), GameStatus::unavailable);
    // The expected date is built from the same milliseconds in the local time zone and written as
    // yyyy-MM-dd.
    const QDate published = QDateTime::fromMSecsSinceEpoch(1700000000000).date();
    QCOMPARE(game->lastPlayedLabel(), QStringLiteral("Published ") + published.toString(u"yyyy-MM-dd"));
    QCOMPARE(orNone(game->iconUrl()), QStringLiteral("https://games.example/icons/sky.png"));
    QCOMPARE(orNone(game->iconThumbnailUrl()), QStringLiteral("<none>"));  // ftp is not an image address
    QCOMPARE(orNone(game->creatorId()), QStringLiteral("77"));
    QCOMPARE(game->creator()->id(), QStringLiteral("77"));
    QCOMPARE(game->creator()->login(), QStringLiteral("Unknown"));
    QCOMPARE(game->categories().size(), 2);
    QCOMPARE(game->categories()[1].name(), QStringLiteral("Creative"));
    QCOMPARE(game->screenshots().size(), 2);
    QCOMPARE(game->screenshots()[0].thumbnailUrl(), QStringLiteral("https://games.example/s/1.png"));
    QCOMPARE(game->accessRole(), QString());
  }

  void gameDefaults() {
    // A numeric id becomes the text "15" and also serves as the title. With nothing else given,
    // the version is "Live" and the game is ready and unplayed, with no servers and no main
    // version.
    const auto game = reader().game(parse(R"({"id": 15})"));
    QVERIFY(game);
    QCOMPARE(game->id(), QStringLiteral("15"));
    QCOMPARE(game->title(), QStringLiteral("15"));
    QCOMPARE(game->description(), QString());
    QCOMPARE(game->version(), QStringLiteral("Live"));
    QCOMPARE(game->lastPlayedLabel(), QStringLiteral("Not played"));
    QCOMPARE(game->status(), GameStatus::ready);
    QVERIFY(game->servers().isEmpty());
    QVERIFY(!game->mainVersion());
  }

  void categoryDefaultIcon_data() {
    QTest::addColumn<QString>("json");
    QTest::addColumn<QString>("id");
    QTest::addColumn<QString>("imageUrl");

    // With no id or url, the name becomes the id. The default icon is then the id under the site's
    // category icon folder, with an .avif ending.
    QTest::newRow("only a name") << R"({"name": "Survival"})" << "Survival"
                                 << "https://site.example/assets/icons/gameCategories/Survival.avif";
    QTest::newRow("url before name") << R"({"name": "Sky", "url": "sky"})" << "sky"
                                     << "https://site.example/assets/icons/gameCategories/sky.avif";
    // An explicit id wins and is turned into text, and a relative icon path replaces the default
    // icon.
    QTest::newRow("relative icon") << R"({"id": 6, "name": "Sky", "iconUrl": "/img/sky.png"})" << "6"
                                   << "https://site.example/img/sky.png";
    // The id is percent-encoded before it goes into the path, so "/", "?" and "=" become %2F, %3F
    // and %3D and stay inside the file name.
    QTest::newRow("an id cannot leave the icon folder")
        << R"({"id": "../../admin?x=1", "name": "Odd"})" << "../../admin?x=1"
        << "https://site.example/assets/icons/gameCategories/..%2F..%2Fadmin%3Fx%3D1.avif";
  }

  void categoryDefaultIcon() {
    QFETCH(QString, json);
    QFETCH(QString, id);
    QFETCH(QString, imageUrl);
    const auto category = reader().category(parse(json));
    QVERIFY(category);
    QCOMPARE(category->id(), id);
    QCOMPARE(orNone(category->imageUrl()), imageUrl);
  }

  void versions_data() {
    QTest::addColumn<QString>("json");
    QTest::addColumn<bool>("read");
    QTest::addColumn<QString>("id");
    QTest::addColumn<bool>("isProduction");

    // The status text "10" marks production; without any id spelling, the id is absent.
    QTest::newRow("status 10 is production") << R"({"version": "2", "status": "10"})" << true << "<none>" << true;
    QTest::newRow("flag as text") << R"({"version": "2", "isProduction": "yes"})" << true << "<none>" << true;
    QTest::newRow("id from later spelling") << R"({"version": "2", "versionId": 55})" << true << "55" << false;
    // A blank version text, or a value that is not an object, gives no record at all.
    QTest::newRow("blank version skipped") << R"({"version": " ", "id": "x"})" << false << "" << false;
    QTest::newRow("not an object") << R"("2.0")" << false << "" << false;
  }

  void versions() {
    QFETCH(QString, json);
    QFETCH(bool, read);
    QFETCH(QString, id);
    QFETCH(bool, isProduction);
    const auto version = reader().version(parse(json));
    QCOMPARE(bool(version), read);
    // Rows that expect no record stop here, so their id and flag columns are never read.
    if (!version) return;
    QCOMPARE(orNone(version->id()), id);
    QCOMPARE(version->isProduction(), isProduction);
  }

  void catalogueSkipsMalformedGamesAndFillsNewGames() {
    // Of the four games, one lacks an id and one is a number, so two remain. The empty newGames
    // list is filled with those games, favorites is an object of games and yields one, and the
    // category without a name is dropped.
    const LauncherGameCatalog catalog = reader().catalog(parse(R"({
      "games": [{"id": "a"}, {"title": "no id"}, 7, {"id": "b"}],
      "newGames": [],
      "favorites": {"x": {"id": "b"}},
      "categories": [{"description": "no name"}, {"name": "Sky"}]})"));
    QCOMPARE(catalog.games().size(), 2);
    QCOMPARE(catalog.newGames(), catalog.games());
    QCOMPARE(catalog.favorites().size(), 1);
    QCOMPARE(catalog.categories().size(), 1);
  }

  void detailCarriesTheControlMap() {
    // The control map path sits beside the game object; it is resolved against the games base and
    // placed on the game record.
    const auto detail = reader().detail(parse(R"({"game": {"id": "a"}, "controlmap": "/maps/a.json"})"));
    QVERIFY(detail);
    QCOMPARE(orNone(detail->game().controlMapUrl()), QStringLiteral("https://games.example/maps/a.json"));
    // Without a game id there is no detail.
    QVERIFY(!reader().detail(parse(R"({"game": {"title": "x"}})")));
  }

  void connectAnswerServer_data() {
    QTest::addColumn<QString>("json");
    QTest::addColumn<QString>("id");
    QTest::addColumn<QString>("endpoint");
    QTest::addColumn<QString>("requestId");

    // The endpoint is host and port joined by a colon, and allocationId supplies the request id.
    QTest::newRow("flat answer") << R"({"serverId": "s1", "ip": "10.0.0.2", "port": 25565, "allocationId": "al"})"
                                 << "s1" << "10.0.0.2:25565" << "al";
    QTest::newRow("nested server") << R"({"server": {"id": "s2", "host": "g.example", "serverPort": "7000"}})"
                                   << "s2" << "g.example:7000" << "";
    // Keys at the top of the answer take precedence over the nested server's, so id "top" and port
    // 1 are used. The host comes from the nested object because the top level has none.
    QTest::newRow("answer keys win over nested")
        << R"({"id": "top", "port": 1, "server": {"serverId": "n", "host": "g.example", "port": 2}})" << "top"
        << "g.example:1" << "";
    // Without any id spelling the id defaults to "server", and with no port the endpoint is the
    // host alone.
    QTest::newRow("no id") << R"({"host": "g.example"})" << "server" << "g.example" << "";
    QTest::newRow("no host: no server") << R"({"serverId": "s1", "port": 25565})" << "" << "" << "";
  }

  void connectAnswerServer() {
    QFETCH(QString, json);
    QFETCH(QString, id);
    QFETCH(QString, endpoint);
    QFETCH(QString, requestId);
    const auto server = reader().serverFromConnectAnswer(parse(json));
    // An empty expected endpoint stands for no server, which a missing host causes.
    QCOMPARE(bool(server), !endpoint.isEmpty());
    if (!server) return;
    QCOMPARE(server->id(), id);
    QCOMPARE(orNone(server->endpoint()), endpoint);
    QCOMPARE(server->requestId(), requestId);
  }

  void acceptedInviteNeedsGameAndServer() {
    // A numeric server id becomes text, the instance defaults to 0 and the request id to empty,
    // while a blank server id rejects the invite.
    const auto invite = CatalogJsonReader::acceptedGameInvite(parse(R"({"gameId": "g", "serverId": 4})"));
    QVERIFY(invite);
    QCOMPARE(invite->serverId(), QStringLiteral("4"));
    QCOMPARE(invite->instance(), 0);
    QCOMPARE(invite->requestId(), QString());
    QVERIFY(!CatalogJsonReader::acceptedGameInvite(parse(R"({"gameId": "g", "serverId": " "})")));
  }
};

// Runs without a windowing system.
QTEST_GUILESS_MAIN(CatalogJsonTest)
#include "test_catalog_json.moc"
