// The moderation readers: the queue in its several shapes, reviews read from every key spelling,
// the change lists (given or found by comparing the published and submitted content), the content
// counts, the launch permission and the conversions that hand a review to the game launch.
#include "models/moderation_records.h"

#include <QtTest/QtTest>

using namespace tessora;
using Json = nlohmann::ordered_json;

// Addresses inside the JSON texts below write "/" as "\/" (JSON allows it), which keeps them
// readable to the meta-object compiler.

namespace {

// Collects the version ids in the order in which the queue holds its reviews.
QStringList versionIdsOf(const ModerationQueue& queue) {
  QStringList ids;
  for (const ModerationReview& review : queue.reviews) ids << review.versionId;
  return ids;
}

// Parses one JSON text and reads it as a single review.
ModerationReview reviewOf(const char* json) { return moderation_json::review(Json::parse(json)); }

}  // namespace

class ModerationRecordsTest : public QObject {
  Q_OBJECT

 private slots:
  // Access defaults to allowed when no flag is given. The flags "allowed", "hasAccess" and
  // "canModerate" accept text such as "yes" or " false ". When access is denied, the reviews are
  // dropped and the total reads 0. A "data" value that is not an object is ignored in favour of
  // the top level. An object of reviews yields one review per key, and list entries that are not
  // objects are skipped.
  void queueRightAndTotal_data() {
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<bool>("canModerate");
    QTest::addColumn<int>("reviews");
    QTest::addColumn<qint64>("total");  // -1: absent
    QTest::newRow("data with reviews only: allowed") << QByteArray(R"({"data":{"reviews":[{"versionId":"a"}]}})") << true << 1 << qint64(-1);
    // The total arrives as the text "5" and is read as the number 5.
    QTest::newRow("result object") << QByteArray(R"({"result":{"allowed":"yes","reviews":[{"id":"a"},{"id":"b"}],"total":"5"}})") << true << 2 << qint64(5);
    QTest::newRow("denied in the payload") << QByteArray(R"({"data":{"hasAccess":" false ","reviews":[{"id":"a"}]}})") << false << 0 << qint64(0);
    QTest::newRow("denied on the answer") << QByteArray(R"({"canModerate":false,"reviews":[{"id":"a"}],"total":4})") << false << 0 << qint64(0);
    QTest::newRow("data that is not an object") << QByteArray(R"({"data":[1],"reviews":{"x":{"gameId":"g"}}})") << true << 1 << qint64(-1);
    QTest::newRow("entries that are not objects are skipped") << QByteArray(R"({"reviews":[1,"two",null,{"id":"a"}]})") << true << 1 << qint64(-1);
  }
  void queueRightAndTotal() {
    QFETCH(QByteArray, answer);
    QFETCH(bool, canModerate);
    QFETCH(int, reviews);
    QFETCH(qint64, total);
    const ModerationQueue queue = moderation_json::queue(Json::parse(answer.toStdString()));
    QCOMPARE(queue.canModerate, canModerate);
    QCOMPARE(queue.reviews.size(), reviews);
    QCOMPARE(queue.total.value_or(-1), total);
    // A queue without the moderation right also carries no role.
    if (!canModerate) QVERIFY(queue.role.isEmpty());
  }

  void queueFallbackIdsAndOrder() {
    // Positions of a list and keys of an object stand in for missing ids; newest submission first,
    // seconds and milliseconds told apart by their size, ISO texts read too.
    const ModerationQueue listed = moderation_json::queue(Json::parse(R"({"reviews":[ {"gameId":"g","submittedAt":1700000000}, {"gameId":"g","submittedAt":1700000500000}, {"gameId":"g","submittedAt":"2023-11-14T22:20:00Z"}, {"gameId":"g"}]})"));
    // The entries without ids get their list positions "0" to "3" as ids and are sorted newest
    // first, with the undated entry last. After sorting, reviews[2] is the entry given in seconds,
    // and the test expects that value multiplied by 1000.
    QCOMPARE(versionIdsOf(listed), QStringList({"1", "2", "0", "3"}));
    QCOMPARE(listed.reviews[2].submittedAt->toMSecsSinceEpoch(), qint64(1700000000) * 1000);

    // The object key " v-7 " becomes the version id after trimming, and "role" is read from the
    // top level of the answer.
    const ModerationQueue keyed = moderation_json::queue(Json::parse(R"({"reviews":{" v-7 ":{"gameId":"g"}},"role":"Moderator"})"));
    QCOMPARE(versionIdsOf(keyed), QStringList({"v-7"}));
    QCOMPARE(keyed.role, QStringLiteral("Moderator"));
  }

  void reviewReadsNestedSpellings() {
    // The ids, version and description are read from "versionInfo" and "gameInfo". Status "1" is
    // text read as a number, and the description is trimmed. The "NEW" change type marks a new
    // game. snapshotAvailable "no" reads as false, which stops the launch. Screens may be objects
    // with "src" or plain texts, and the null entry is dropped from the list.
    const ModerationReview review = reviewOf(R"({ "versionInfo": {"gameVersionId": "v-2", "version": "2.0", "description": " Night shift ", "status": "1"}, "gameInfo": {"gameId": "mine", "title": "Deep Mine", "creator": "42", "icon": {"thumbnailUrl": "https:\/\/cdn.example/icon.png"}}, "contentSnapshot": {"smallDescription": "Dig", "fullDescription": "Dig deep", "screens": [{"src": "https:\/\/cdn.example/1.png"}, "https:\/\/cdn.example/2.png", null], "categories": ["2", "8"], "localizations": {"ru": {}, "uk": {}}, "bundle": {"items": [1, 2, 3]}, "icon": "https:\/\/cdn.example/icon.png"}, "changesSummary": {"type": "NEW"}, "snapshotAvailable": "no"})");
    QCOMPARE(review.versionId, QStringLiteral("v-2"));
    QCOMPARE(review.gameId, QStringLiteral("mine"));
    QCOMPARE(review.versionName, QStringLiteral("2.0"));
    QCOMPARE(review.description, QStringLiteral("Night shift"));
    QCOMPARE(review.status, std::optional<qint64>(1));
    QVERIFY(review.isNewGame);
    QCOMPARE(review.snapshotAvailable, std::optional<bool>(false));
    QVERIFY(!review.canLaunch());
    QCOMPARE(review.game.name, QStringLiteral("Deep Mine"));
    QCOMPARE(review.game.smallDescription, QStringLiteral("Dig"));
    QCOMPARE(review.game.description, QStringLiteral("Dig deep"));
    QCOMPARE(review.game.iconUrl, std::optional<QString>(QStringLiteral("https://cdn.example/icon.png")));
    QCOMPARE(review.game.screenshots, QStringList({"https://cdn.example/1.png", "https://cdn.example/2.png"}));
    // Only the creator id is known: it is the login too.
    QVERIFY(review.game.developer);
    QCOMPARE(review.game.developer->id, QStringLiteral("42"));
    QCOMPARE(review.game.developer->login, QStringLiteral("42"));
    // Counts are of the listed entries, a null one included.
    QCOMPARE(review.content, (ModerationContentSummary{2, 3, 2, 3, true}));
  }

  // Developer sources are tried in turn. An empty "developer" object does not stop the search, so
  // the nested "creatorInfo" supplies the id, login and avatar. A login alone also serves as the
  // id. A real name alone produces no developer, and the text "null", even padded with spaces,
  // counts as absent.
  void developerSources_data() {
    QTest::addColumn<QByteArray>("review");
    QTest::addColumn<QString>("id");     // "<none>": no developer
    QTest::addColumn<QString>("login");
    QTest::addColumn<QString>("avatar");
    QTest::newRow("empty developer object falls through") << QByteArray(R"({"developer":{},"game":{"creatorInfo":{"userId":"7","username":"cora","avatar":{"url":"https:\/\/a/7.png"}}}})") << "7" << "cora" << "https://a/7.png";
    QTest::newRow("login only") << QByteArray(R"({"creatorInfo":{"displayName":"cora"}})") << "cora" << "cora" << "";
    QTest::newRow("nothing known") << QByteArray(R"({"developer":{"realName":"Cora"}})") << "<none>" << "" << "";
    QTest::newRow("the word null is absent") << QByteArray(R"({"developer":{"id":"null","login":" null "}})") << "<none>" << "" << "";
  }
  void developerSources() {
    QFETCH(QByteArray, review);
    QFETCH(QString, id);
    QFETCH(QString, login);
    QFETCH(QString, avatar);
    const ModerationReview read = moderation_json::review(Json::parse(review.toStdString()));
    if (id == QLatin1String("<none>")) {
      QVERIFY(!read.game.developer);
      return;
    }
    QVERIFY(read.game.developer);
    QCOMPARE(read.game.developer->id, id);
    QCOMPARE(read.game.developer->login, login);
    QCOMPARE(read.game.developer->avatarUrl.value_or(QString()), avatar);
  }

  // A map entry with plain text fills only the after value. {"old","new"} fills both, shown
  // through displayValue, so true becomes "true". Any other object becomes the after value as
  // compact JSON. List entries take their field name from "field", "key" or "name", and entries
  // whose name is missing, blank or "null", or that are not objects, are skipped.
  void changeLists_data() {
    QTest::addColumn<QByteArray>("review");
    QTest::addColumn<QStringList>("expected");  // field|before|after
    QTest::newRow("map entry with plain text") << QByteArray(R"({"changes":{"name":"Deep Mine 2"}})") << QStringList({"name||Deep Mine 2"});
    QTest::newRow("map entry with from/to") << QByteArray(R"({"diff":{"changes":{"status":{"old":1,"new":true}}}})") << QStringList({"status|1|true"});
    QTest::newRow("map entry object without from/to") << QByteArray(R"({"changes":{"icon":{"url":"x"}}})") << QStringList({R"(icon||{"url":"x"})"});
    QTest::newRow("list skips entries without a field") << QByteArray(R"({"changeSummary":{"changes":[{"field":"name","before":"A","after":"B"},{"key":"null","to":"x"},{"name":" "},7,{"key":"screens","oldValue":[1],"newValue":[1,2]}]}})")
                                                        << QStringList({"name|A|B", "screens|[1]|[1,2]"});
    // With no list given, the published and submitted snapshots are compared. Differences come out
    // sorted by field name, and an added key has an empty before value. "name" is equal on both
    // sides and is left out, and the key "other" is not reported even though it is new.
    QTest::newRow("comparison of the snapshots") << QByteArray(R"({"baseSnapshot":{"name":"A","isPrivate":false,"screens":[1]}, "snapshot":{"name":"A","isPrivate":true,"screens":[1,2],"defaultLanguage":"en","other":1}})")
                                                 << QStringList({"defaultLanguage||en", "isPrivate|false|true", "screens|[1]|[1,2]"});
    QTest::newRow("no submitted content, no changes") << QByteArray(R"({"baseSnapshot":{"name":"A"}})") << QStringList();
    // An empty "changes" list counts as no list, so "publishedSnapshot" and "content" are compared
    // instead.
    QTest::newRow("an empty given list falls back to the comparison") << QByteArray(R"({"changes":[],"publishedSnapshot":{"name":"A"},"content":{"name":"B"}})") << QStringList({"name|A|B"});
  }
  void changeLists() {
    QFETCH(QByteArray, review);
    QFETCH(QStringList, expected);
    QStringList actual;
    for (const ModerationDiffEntry& change : moderation_json::review(Json::parse(review.toStdString())).changes) {
      actual << change.field + u'|' + change.before + u'|' + change.after;
    }
    QCOMPARE(actual, expected);
  }

  // Launching needs a game id, and an unstated snapshot still allows it. " YES " is trimmed and
  // read ignoring case as true, while false forbids the launch.
  void launchAbility_data() {
    QTest::addColumn<QByteArray>("review");
    QTest::addColumn<bool>("canLaunch");
    QTest::newRow("snapshot not stated") << QByteArray(R"({"versionId":"v","gameId":"g"})") << true;
    QTest::newRow("snapshot available") << QByteArray(R"({"versionId":"v","gameId":"g","snapshotAvailable":" YES "})") << true;
    QTest::newRow("snapshot lost") << QByteArray(R"({"versionId":"v","gameId":"g","snapshotAvailable":false})") << false;
    QTest::newRow("no game id") << QByteArray(R"({"versionId":"v"})") << false;
  }
  void launchAbility() {
    QFETCH(QByteArray, review);
    QFETCH(bool, canLaunch);
    QCOMPARE(moderation_json::review(Json::parse(review.toStdString())).canLaunch(), canLaunch);
  }

  // The descriptor must name the same review version, game and version to connect, either at the
  // top level or inside "connectRequest". A missing endpoint must be taken as the moderation one,
  // because any other endpoint, such as the games connect path, fails to match.
  void launchDescriptorMatching_data() {
    QTest::addColumn<QByteArray>("launch");
    QTest::addColumn<bool>("matches");
    QTest::newRow("full") << QByteArray(R"({"reviewId":"v","gameId":"g","gameVersionId":"v","connectEndpoint":"/launcher/moderation/connect"})") << true;
    QTest::newRow("from the connect request, default endpoint") << QByteArray(R"({"versionId":"v","connectRequest":{"gameId":"g","gameVersionId":"v"}})") << true;
    QTest::newRow("another endpoint") << QByteArray(R"({"reviewId":"v","gameId":"g","gameVersionId":"v","connectEndpoint":"/launcher/games/connect"})") << false;
    QTest::newRow("another version to connect") << QByteArray(R"({"reviewId":"v","gameId":"g","gameVersionId":"w"})") << false;
    QTest::newRow("another game") << QByteArray(R"({"reviewId":"v","connectRequest":{"gameId":"h","gameVersionId":"v"}})") << false;
  }
  void launchDescriptorMatching() {
    QFETCH(QByteArray, launch);
    QFETCH(bool, matches);
    const ModerationReview review = reviewOf(R"({"versionId":"v","gameId":"g"})");
    QCOMPARE(moderation_json::launchDescriptor(Json::parse(launch.toStdString())).matches(review), matches);
  }

  // The version falls back to the version id when no name is given, is not marked production, and
  // is dated from submittedAt in milliseconds. The game's title falls back to its id. The game is
  // unavailable, private and unpublished, with access role "moderation". Each screen URL becomes
  // an image whose thumbnail is that URL, and the developer supplies the creator id and login.
  // mainVersion must equal the converted version.
  void conversionsForTheLaunch() {
    const ModerationReview review = reviewOf(R"({"versionId":"v-9","gameId":"mine","description":"Fixes", "status":1,"submittedAt":1700000000000, "game":{"smallDescription":"Dig","fullDescription":"Dig deep","screens":["https:\/\/cdn.example/1.png"]}, "developer":{"id":"42","login":"cora","realName":"Cora"}})");
    const LauncherGameVersion version = review.toLauncherVersion();
    QCOMPARE(version.id(), std::optional<QString>(QStringLiteral("v-9")));
    QCOMPARE(version.version(), QStringLiteral("v-9"));  // no version name
    QVERIFY(!version.isProduction());
    QCOMPARE(version.date()->toMSecsSinceEpoch(), qint64(1700000000000));

    const LauncherGame game = review.toLauncherGame();
    QCOMPARE(game.id(), QStringLiteral("mine"));
    QCOMPARE(game.title(), QStringLiteral("mine"));  // no name
    QCOMPARE(game.status(), GameStatus::unavailable);
    QCOMPARE(game.accessRole(), QStringLiteral("moderation"));
    QVERIFY(game.isPrivate());
    QVERIFY(!game.published());
    QCOMPARE(game.screenshots().size(), 1);
    QCOMPARE(game.screenshots()[0].thumbnailUrl(), QStringLiteral("https://cdn.example/1.png"));
    QCOMPARE(game.creatorId(), std::optional<QString>(QStringLiteral("42")));
    QCOMPARE(game.creator()->login(), QStringLiteral("cora"));
    QCOMPARE(game.mainVersion(), std::optional<LauncherGameVersion>(version));
  }

  // null becomes an empty text and strings are trimmed. Numbers, booleans and lists become their
  // compact JSON text, so the list [1,"x"] keeps its quotes.
  void displayValues_data() {
    QTest::addColumn<QByteArray>("value");
    QTest::addColumn<QString>("text");
    QTest::newRow("null") << QByteArray("null") << "";
    QTest::newRow("text trimmed") << QByteArray(R"("  a b ")") << "a b";
    QTest::newRow("integer") << QByteArray("12") << "12";
    QTest::newRow("boolean") << QByteArray("false") << "false";
    QTest::newRow("list") << QByteArray(R"([1,"x"])") << R"([1,"x"])";
  }
  void displayValues() {
    QFETCH(QByteArray, value);
    QFETCH(QString, text);
    QCOMPARE(moderation_json::displayValue(Json::parse(value.toStdString())), text);
  }

  // The name is "ModerationApiFailure." followed by the enumerator's name.
  void failureNames() {
    QCOMPARE(moderationApiFailureName(ModerationApiFailure::snapshotUnavailable),
             QStringLiteral("ModerationApiFailure.snapshotUnavailable"));
  }
};

// Runs the slots under a QCoreApplication, and the moc include provides the meta-object of the
// class defined above.
QTEST_GUILESS_MAIN(ModerationRecordsTest)
#include "test_moderation_records.moc"
