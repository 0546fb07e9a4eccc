/*
 * Tests the pure catalogue rules directly on hand-built games and versions, with no server or
 * session. The rules covered are merging the catalogue with the creator's games, the discoverable
 * and own-game lists, owner and role rights, applying a favourite change to every list at once,
 * ordering versions newest first and spotting an outdated core version. Small builders make games
 * with a given id, counter and title and versions with given ids and moments, and countsOf prints
 * each game as id:counter so one comparison checks order and counters together.
 */
#include "state/catalog_rules.h"

#include <QDateTime>
#include <QtTest/QTest>

using tessora::GameVersionPickerData;
using tessora::LauncherGame;
using tessora::LauncherGameVersion;

namespace {

// A blank title falls back to the id, so games made from an id alone still have a title.
LauncherGame game(const QString& id, qint64 favorites = 0, const QString& title = {}) {
  return LauncherGame({.id = id, .title = title.isEmpty() ? id : title, .favorites = favorites});
}

LauncherGame gameWith(LauncherGame::Fields fields) { return LauncherGame(std::move(fields)); }

QStringList idsOf(const QList<LauncherGame>& games) {
  QStringList ids;
  for (const LauncherGame& g : games) ids << g.id();
  return ids;
}

// "id:favorites" of each game, to see counters and order at once.
QStringList countsOf(const QList<LauncherGame>& games) {
  QStringList result;
  for (const LauncherGame& g : games) result << g.id() + u':' + QString::number(g.favorites());
  return result;
}

// Milliseconds since the epoch in UTC, wrapped in an optional to match the version fields.
std::optional<QDateTime> at(qint64 ms) { return QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC); }

LauncherGameVersion version(const QString& name, std::optional<QString> id, std::optional<QDateTime> date,
                            std::optional<QDateTime> productionAt, std::optional<QString> core = std::nullopt) {
  return LauncherGameVersion(
      {.id = std::move(id), .version = name, .date = date, .productionAt = productionAt, .coreVersion = core});
}

}  // namespace

class CatalogRulesTest : public QObject {
  Q_OBJECT

 private slots:
  void mergeKeepsCatalogPositionsAndAppendsUnknownCreatorGames() {
    const QList<LauncherGame> catalog{game("a"), game("b", 0, "B as listed"), game("c")};
    const QList<LauncherGame> creator{game("d"), game("b", 0, "B as created"), game("e")};
    const auto merged = tessora::mergeGames(catalog, creator);
    // Catalogue games keep their places; creator games not in the catalogue follow in creator
    // order, here d then e.
    QCOMPARE(idsOf(merged), (QStringList{"a", "b", "c", "d", "e"}));
    // A game in both lists takes the creator's record at the catalogue's position.
    QCOMPARE(merged.at(1).title(), QString("B as created"));
    // No creator games: the catalogue list as it is, repeated ids included.
    const QList<LauncherGame> repeated{game("a"), game("a", 0, "again")};
    QCOMPARE(tessora::mergeGames(repeated, {}), repeated);
  }

  void derivedLists() {
    const QList<LauncherGame> games{
        gameWith({.id = "public"}),
        gameWith({.id = "private-mine", .creatorId = " 42 ", .isPrivate = true}),
        gameWith({.id = "unpublished-role", .published = false, .accessRole = "Developer"}),
        gameWith({.id = "other", .creatorId = "7", .accessRole = "   "}),
        gameWith({.id = "private-mine", .creatorId = "42", .isPrivate = true}),
    };
    // The private game and the unpublished one are left out of the discoverable list.
    QCOMPARE(idsOf(tessora::discoverableGamesOf(games)), (QStringList{"public", "other"}));
    // Creator ids are trimmed before comparing, so " 42 " counts as the user; the repeated
    // private-mine still appears once, and the blank role of other gives it no rights.
    QCOMPARE(idsOf(tessora::myGamesOf(games, QString("42"))), (QStringList{"private-mine", "unpublished-role"}));
    // With nobody signed in no game is the user's own.
    QVERIFY(tessora::myGamesOf(games, std::nullopt).isEmpty());
  }

  void rights_data() {
    QTest::addColumn<QString>("creatorId");
    QTest::addColumn<QString>("role");
    QTest::addColumn<bool>("signedIn");
    QTest::addColumn<bool>("owner");
    QTest::addColumn<bool>("canEdit");
    QTest::addColumn<bool>("canSelectVersion");
    // The owner follows from the trimmed creator id or an owner role; admin and developer may edit
    // and pick versions, tester may only pick versions, player gets nothing. Roles are matched
    // without case or surrounding spaces.
    QTest::newRow("creator, id with spaces") << " 42 " << "" << true << true << true << true;
    // Signed out, even creator 42 with the owner role has no rights.
    QTest::newRow("creator signed out") << "42" << "owner" << false << false << false << false;
    QTest::newRow("role owner") << "7" << "Owner" << true << true << true << true;
    QTest::newRow("role admin") << "7" << "admin" << true << false << true << true;
    QTest::newRow("role developer") << "" << " DEVELOPER" << true << false << true << true;
    QTest::newRow("role tester, capital and spaces") << "" << "  Tester " << true << false << false << true;
    QTest::newRow("role player") << "" << "player" << true << false << false << false;
    QTest::newRow("nothing") << "7" << "" << true << false << false << false;
  }

  void rights() {
    QFETCH(QString, creatorId);
    QFETCH(QString, role);
    QFETCH(bool, signedIn);
    const LauncherGame g = gameWith({.id = "g",
                                     .creatorId = creatorId.isEmpty() ? std::nullopt : std::optional(creatorId),
                                     .accessRole = role});
    const std::optional<QString> user = signedIn ? std::optional<QString>("42") : std::nullopt;
    QTEST(tessora::isGameOwnerFor(g, user), "owner");
    QTEST(tessora::canEditGameInfoFor(g, user), "canEdit");
    QTEST(tessora::canSelectGameVersionFor(g, user), "canSelectVersion");
  }

  void favoriteStateChange_data() {
    QTest::addColumn<QStringList>("favoriteIds");
    QTest::addColumn<QString>("gameId");
    QTest::addColumn<bool>("isFavorite");
    QTest::addColumn<bool>("updateCounter");
    QTest::addColumn<QStringList>("games");
    QTest::addColumn<QStringList>("newGames");
    QTest::addColumn<QStringList>("favorites");

    // Lists before: games a:2 b:0 c:1, new games c:1 b:0, favourites a:2; favourite ids as given.
    QTest::newRow("mark b") << QStringList{"a"} << "b" << true << true << QStringList{"a:2", "b:1", "c:1"}
                            << QStringList{"c:1", "b:1"} << QStringList{"b:1", "a:2"};
    QTest::newRow("unmark a") << QStringList{"a"} << "a" << false << true << QStringList{"a:1", "b:0", "c:1"}
                              << QStringList{"c:1", "b:0"} << QStringList{};
    // b is already at 0, so unmarking keeps 0 instead of going to -1.
    QTest::newRow("unmark b never below 0") << QStringList{"a", "b"} << "b" << false << true
                                            << QStringList{"a:2", "b:0", "c:1"} << QStringList{"c:1", "b:0"}
                                            << QStringList{"a:2"};
    QTest::newRow("already favourite: nothing") << QStringList{"a"} << "a" << true << true
                                                << QStringList{"a:2", "b:0", "c:1"} << QStringList{"c:1", "b:0"}
                                                << QStringList{"a:2"};
    // With counters not updated, b joins the favourites using the catalogue's copy at 0, not the
    // given game's 100.
    QTest::newRow("service says b is favourite, counters kept")
        << QStringList{"a"} << "b" << true << false << QStringList{"a:2", "b:0", "c:1"} << QStringList{"c:1", "b:0"}
        << QStringList{"b:0", "a:2"};
    // A game missing from the catalogue goes in front of the favourites with its own counter of 9
    // and touches no other list.
    QTest::newRow("game outside the catalogue goes in front as given")
        << QStringList{"a"} << "z" << true << true << QStringList{"a:2", "b:0", "c:1"} << QStringList{"c:1", "b:0"}
        << QStringList{"z:9", "a:2"};
  }

  void favoriteStateChange() {
    QFETCH(QStringList, favoriteIds);
    QFETCH(QString, gameId);
    QFETCH(bool, isFavorite);
    QFETCH(bool, updateCounter);
    tessora::FavoriteLists lists{.favoriteGameIds = QSet<QString>(favoriteIds.cbegin(), favoriteIds.cend()),
                                 .games = {game("a", 2), game("b", 0), game("c", 1)},
                                 .allNewGames = {game("c", 1), game("b", 0)},
                                 .favoriteGames = {game("a", 2)}};
    // Catalogue games are given with a counter of 100, so the expected counters show the lists'
    // own copies being changed rather than the given game taken over.
    const LauncherGame given = gameId == u"z" ? game("z", 9) : game(gameId, 100);
    const auto after = tessora::withFavoriteState(lists, given, isFavorite, updateCounter);
    QTEST(countsOf(after.games), "games");
    QTEST(countsOf(after.allNewGames), "newGames");
    QTEST(countsOf(after.favoriteGames), "favorites");
    QCOMPARE(after.favoriteGameIds.contains(gameId), isFavorite);
  }

  void versionOrder_data() {
    QTest::addColumn<QList<LauncherGameVersion>>("versions");
    QTest::addColumn<QStringList>("newestFirst");
    // The production moment ranks first, so an older date with a newer production moment comes
    // first.
    QTest::newRow("production moment before date")
        << QList<LauncherGameVersion>{version("old-date-new-production", {}, at(1000), at(9000)),
                                      version("newer-date", {}, at(5000), {})}
        << QStringList{"old-date-new-production", "newer-date"};
    // Any date outranks an id, even a large numeric one, so the version without a date sorts
    // first.
    QTest::newRow("date before id")
        << QList<LauncherGameVersion>{version("id 999999", "999999", {}, {}), version("dated", "1", at(2000), {})}
        << QStringList{"id 999999", "dated"};
    // A text id and a missing id both count as 0 and keep their given order, after ids 12 and 3.
    QTest::newRow("numeric ids, text id and none count as 0")
        << QList<LauncherGameVersion>{version("text id", "v-9", {}, {}), version("id 12", "12", {}, {}),
                                      version("no id", {}, {}, {}), version("id 3", "3", {}, {})}
        << QStringList{"id 12", "id 3", "text id", "no id"};
    // Dates one millisecond apart still order, so the comparison keeps millisecond precision.
    QTest::newRow("millisecond dates")
        << QList<LauncherGameVersion>{version("a", {}, at(1700000000000), {}), version("b", {}, at(1700000000001), {})}
        << QStringList{"b", "a"};
  }

  void versionOrder() {
    QFETCH(QList<LauncherGameVersion>, versions);
    QStringList names;
    for (const auto& v : tessora::gameVersionsNewestFirst(versions)) names << v.version();
    QTEST(names, "newestFirst");
  }

  void outdatedCore_data() {
    QTest::addColumn<std::optional<QString>>("core");
    QTest::addColumn<std::optional<QString>>("latest");
    QTest::addColumn<bool>("outdated");
    // Without a known newest core, blank counted as unknown, nothing is outdated.
    QTest::newRow("latest unknown") << std::optional<QString>("1.0") << std::optional<QString>() << false;
    QTest::newRow("latest blank") << std::optional<QString>("1.0") << std::optional<QString>("  ") << false;
    // Numeric parts are compared one by one, so 1.10 counts as newer than 1.9.9, and 1.4 equals
    // 1.4.0 because missing parts are 0.
    QTest::newRow("older minor") << std::optional<QString>("1.2.0") << std::optional<QString>("1.4.0") << true;
    QTest::newRow("missing parts are 0") << std::optional<QString>("1.4") << std::optional<QString>("1.4.0") << false;
    QTest::newRow("newer than latest") << std::optional<QString>("1.10") << std::optional<QString>("1.9.9") << false;
    // A version with no core is outdated once a newest core is known; text cores are outdated
    // unless they match exactly.
    QTest::newRow("version without core") << std::optional<QString>() << std::optional<QString>("1.0") << true;
    QTest::newRow("text cores that differ") << std::optional<QString>("beta") << std::optional<QString>("1.0") << true;
    QTest::newRow("same text core") << std::optional<QString>("beta") << std::optional<QString>("beta") << false;
  }

  void outdatedCore() {
    QFETCH(std::optional<QString>, core);
    QFETCH(std::optional<QString>, latest);
    const LauncherGameVersion v({.version = "1", .coreVersion = core});
    QTEST(tessora::isGameCoreOutdated(v, latest), "outdated");
    // The picker form must agree with the form taking the newest core directly.
    QTEST(tessora::isGameCoreOutdated(v, GameVersionPickerData({.versions = {v}, .latestCoreVersion = latest})),
          "outdated");
  }
};


QTEST_GUILESS_MAIN(CatalogRulesTest)
#include "test_catalog_rules.moc"
