// The derived values of the catalogue records decide what the pages show and where the game client
// connects: the localized texts with their fallbacks, the publication pill, the server endpoint and
// whether a version counts as a development version.
#include "models/catalog_records.h"
#include "models/launcher_api_exception.h"

#include <QtTest/QtTest>

using namespace tessora;

// Registers TranslationMap with the meta-type system so it can serve as a QTest data column, which
// stores each cell in a QVariant.
Q_DECLARE_METATYPE(tessora::TranslationMap)

namespace {

// Builds a game in which only the id, title, general description, small description, its
// translations and the two publication flags are set, so each test varies just the inputs that the
// localization and publication rules read.
LauncherGame gameWith(TranslationMap translatedSmall, std::optional<QString> small, bool published, bool isPrivate) {
  LauncherGame::Fields f;
  f.id = QStringLiteral("sky");
  f.title = QStringLiteral("Sky");
  f.description = QStringLiteral("General description");
  f.smallDescription = std::move(small);
  f.translatedSmallDescription = std::move(translatedSmall);
  f.published = published;
  f.isPrivate = isPrivate;
  return LauncherGame(std::move(f));
}

// Sets many fields to non-empty values, including lists, optional records and a timestamp. The
// whole-field comparison in copyWithChangesOnlyTheFavourites can then notice any field that
// copyWith loses or alters.
LauncherGame fullyPopulatedGame() {
  LauncherGame::Fields f;
  f.id = QStringLiteral("survival");
  f.title = QStringLiteral("Survival");
  f.description = QStringLiteral("d");
  f.version = QStringLiteral("1.2");
  f.status = GameStatus::updateRequired;
  f.sizeMb = 1840;
  f.onlinePlayers = 428;
  f.favorites = 12;
  f.lastPlayedLabel = QStringLiteral("Today");
  f.iconUrl = QStringLiteral("https://cdn.example/icon.png");
  f.iconThumbnailUrl = QStringLiteral("https://cdn.example/icon-small.png");
  f.url = QStringLiteral("survival-world");
  f.smallDescription = QStringLiteral("s");
  f.fullDescription = QStringLiteral("f");
  f.translatedSmallDescription = {{QStringLiteral("UK"), QStringLiteral("коротко")}};
  f.translatedFullDescription = {{QStringLiteral("EN"), QStringLiteral("long")}};
  f.categories = {LauncherGameCategory({.id = QStringLiteral("2"), .url = QStringLiteral("survival"),
                                        .name = QStringLiteral("Survival")})};
  f.screenshots = {LauncherGameImage({.originalUrl = QStringLiteral("https://cdn.example/1.png"),
                                      .thumbnailUrl = QStringLiteral("https://cdn.example/1s.png")})};
  f.mainVersion = LauncherGameVersion({.id = QStringLiteral("v1"), .version = QStringLiteral("1.2"), .isProduction = true});
  f.firstPublishDate = QDateTime::fromMSecsSinceEpoch(1700000000000);
  f.creatorId = QStringLiteral("7");
  f.creator = LauncherGameCreator({.id = QStringLiteral("7"), .login = QStringLiteral("maker")});
  f.servers = {LauncherGameServer({.id = QStringLiteral("1"), .host = QStringLiteral("10.0.0.1"), .port = 25565})};
  f.visits = 8320;
  f.controlMapUrl = QStringLiteral("https://site.example/controlmap/default.joy.json");
  f.isPrivate = true;
  f.published = false;
  f.accessRole = QStringLiteral("Tester");
  return LauncherGame(std::move(f));
}

}  // namespace

class CatalogRecordsTest : public QObject {
  Q_OBJECT

 private slots:
  // Fallback order checked row by row: an exact translation code, ignoring case; then the language
  // part before a '_' or '-'; then the creator's small description; then the general description.
  // For example, "pt_BR" with only "PT" present gives "Português".
  void localizedSmallDescription_data() {
    QTest::addColumn<TranslationMap>("translations");
    // The optional small description travels as a QVariant because an invalid QVariant can mark it
    // as absent, which is what the last row relies on.
    QTest::addColumn<QVariant>("smallDescription");
    QTest::addColumn<QString>("languageCode");
    QTest::addColumn<QString>("expected");

    const TranslationMap ptOnly{{QStringLiteral("PT"), QStringLiteral("Português")}};
    const TranslationMap both{{QStringLiteral("PT"), QStringLiteral("Português")},
                              {QStringLiteral("PT-BR"), QStringLiteral("Brasileiro")}};
    const QVariant small(QStringLiteral("Small"));
    // "pt-br" matches the "PT-BR" key exactly despite the case, so the broader "PT" entry in the
    // same map is not used.
    QTest::newRow("exact code in any case") << both << small << "pt-br" << "Brasileiro";
    QTest::newRow("falls back to the language part") << ptOnly << small << "pt_BR" << "Português";
    QTest::newRow("dash code falls back too") << ptOnly << small << "pt-PT" << "Português";
    QTest::newRow("other language uses the creator's text") << ptOnly << small << "uk" << "Small";
    QTest::newRow("empty map uses the creator's text") << TranslationMap{} << small << "pt_BR" << "Small";
    QTest::newRow("then the general description") << TranslationMap{} << QVariant() << "en" << "General description";
  }

  void localizedSmallDescription() {
    QFETCH(TranslationMap, translations);
    QFETCH(QVariant, smallDescription);
    QFETCH(QString, languageCode);
    QFETCH(QString, expected);
    // An invalid QVariant becomes std::nullopt. Only then does the lookup fall past the creator's
    // text to "General description".
    const auto small = smallDescription.isValid() ? std::optional<QString>(smallDescription.toString()) : std::nullopt;
    QCOMPARE(gameWith(translations, small, true, false).localizedSmallDescription(languageCode), expected);
  }

  // The category name has a "UK" translation, so "uk_UA" reaches it through its language part and
  // "en" falls back to the plain name. The description has no translations, so even "uk" gets the
  // category's own description.
  void localizedCategoryTextsFallBackToTheirOwn() {
    const LauncherGameCategory category({.id = QStringLiteral("6"),
                                         .url = QStringLiteral("sky"),
                                         .name = QStringLiteral("Sky"),
                                         .description = QStringLiteral("Islands"),
                                         .translatedName = {{QStringLiteral("UK"), QStringLiteral("Небо")}}});
    QCOMPARE(category.localizedName(QStringLiteral("uk_UA")), QStringLiteral("Небо"));
    QCOMPARE(category.localizedName(QStringLiteral("en")), QStringLiteral("Sky"));
    QCOMPARE(category.localizedDescription(QStringLiteral("uk")), QStringLiteral("Islands"));
  }

  // Privacy outranks publication: a game that is published and private still reports isPrivate.
  // Only the published, non-private row is discoverable.
  void publicationStatus_data() {
    QTest::addColumn<bool>("published");
    QTest::addColumn<bool>("isPrivate");
    // The expected status is stored and compared as an int, so both sides of the comparison are
    // cast with int().
    QTest::addColumn<int>("status");
    QTest::addColumn<bool>("discoverable");

    QTest::newRow("published") << true << false << int(GamePublicationStatus::published) << true;
    QTest::newRow("published and private") << true << true << int(GamePublicationStatus::isPrivate) << false;
    QTest::newRow("private draft") << false << true << int(GamePublicationStatus::isPrivate) << false;
    QTest::newRow("neither") << false << false << int(GamePublicationStatus::unpublished) << false;
  }

  void publicationStatus() {
    QFETCH(bool, published);
    QFETCH(bool, isPrivate);
    QFETCH(int, status);
    QFETCH(bool, discoverable);
    const LauncherGame game = gameWith({}, std::nullopt, published, isPrivate);
    QCOMPARE(int(game.publicationStatus()), status);
    QCOMPARE(game.isDiscoverable(), discoverable);
  }

  // Expected rules: the host is trimmed, and ":port" is appended only for a port above zero. A
  // zero, negative or absent port leaves the bare host, with no default port added. A blank or
  // absent host yields no endpoint at all.
  void endpoint_data() {
    QTest::addColumn<QVariant>("host");
    QTest::addColumn<QVariant>("port");
    QTest::addColumn<QVariant>("expected");

    const QVariant none;
    QTest::newRow("port 0 leaves the trimmed host") << QVariant(" 10.0.0.5 ") << QVariant(0) << QVariant("10.0.0.5");
    QTest::newRow("port 1") << QVariant(" 10.0.0.5 ") << QVariant(1) << QVariant("10.0.0.5:1");
    QTest::newRow("usual port") << QVariant("play.example") << QVariant(25565) << QVariant("play.example:25565");
    QTest::newRow("negative port") << QVariant("play.example") << QVariant(-1) << QVariant("play.example");
    QTest::newRow("no port, no default") << QVariant("play.example") << none << QVariant("play.example");
    QTest::newRow("blank host") << QVariant("   ") << QVariant(25565) << none;
    QTest::newRow("no host") << none << QVariant(25565) << none;
  }

  void endpoint() {
    QFETCH(QVariant, host);
    QFETCH(QVariant, port);
    QFETCH(QVariant, expected);
    // Invalid QVariants become std::nullopt, so the "no host" and "no port" rows build servers
    // whose optional fields are really empty.
    const LauncherGameServer server(
        {.id = QStringLiteral("1"),
         .host = host.isValid() ? std::optional<QString>(host.toString()) : std::nullopt,
         .port = port.isValid() ? std::optional<qint64>(port.toLongLong()) : std::nullopt});
    const auto endpoint = server.endpoint();
    // An empty endpoint maps to an invalid QVariant, which compares equal to the `none`
    // expectation of the blank-host rows.
    QCOMPARE(endpoint ? QVariant(*endpoint) : QVariant(), expected);
  }

  // A version counts as development unless its production flag is set or its status is 10. Status
  // 2 and a missing status both count as development when the flag is off.
  void developmentVersion_data() {
    QTest::addColumn<bool>("isProduction");
    QTest::addColumn<QVariant>("status");
    QTest::addColumn<bool>("development");

    QTest::newRow("status Main without the flag") << false << QVariant(10) << false;
    QTest::newRow("production flag") << true << QVariant(2) << false;
    QTest::newRow("accepted, not production") << false << QVariant(2) << true;
    QTest::newRow("no status") << false << QVariant() << true;
  }

  void developmentVersion() {
    QFETCH(bool, isProduction);
    QFETCH(QVariant, status);
    QFETCH(bool, development);
    const LauncherGameVersion version(
        {.version = QStringLiteral("2.0"),
         .status = status.isValid() ? std::optional<qint64>(status.toLongLong()) : std::nullopt,
         .isProduction = isProduction});
    QCOMPARE(version.isDevelopment(), development);
  }

  // copyWith(13) must change only the favourites and leave the source record untouched. A negative
  // request is clamped, so -1 yields 0.
  void copyWithChangesOnlyTheFavourites() {
    const LauncherGame game = fullyPopulatedGame();
    const LauncherGame copy = game.copyWith(13);
    QCOMPARE(copy.favorites(), 13);
    auto expected = game.fields();
    expected.favorites = 13;
    // Comparing the complete Fields struct, with only the favourites adjusted, checks that every
    // other field of the fully populated game survives the copy.
    QVERIFY(copy.fields() == expected);
    QCOMPARE(game.favorites(), 12);
    // The favourites count never drops below zero, however the count was reached.
    QCOMPARE(game.copyWith(-1).favorites(), 0);
  }

  // The servers stay in the order given ("b" before "a"), not sorted by id. server() finds an
  // entry by id and returns an empty result for an unknown id such as "c".
  void serverLookupKeepsServiceOrder() {
    LauncherGame::Fields f;
    f.id = QStringLiteral("g");
    f.servers = {LauncherGameServer({.id = QStringLiteral("b"), .slotCount = 2}),
                 LauncherGameServer({.id = QStringLiteral("a"), .slotCount = 1})};
    const LauncherGame game(std::move(f));
    QCOMPARE(game.servers().first().id(), QStringLiteral("b"));
    QCOMPARE(game.server(QStringLiteral("a"))->slotCount(), 1);
    QVERIFY(!game.server(QStringLiteral("c")));
  }

  // An empty list of allowed world types is replaced by the single type "default". A non-empty
  // list is kept as given, and the message text is fixed whatever the list.
  void worldTypeExceptionAlwaysOffersAType() {
    const LauncherWorldTypeRequiredException none(QStringLiteral("r1"), {});
    QCOMPARE(none.allowedWorldTypes(), QStringList{QStringLiteral("default")});
    QCOMPARE(none.message(), QStringLiteral("A world type must be selected before first launch."));
    const LauncherWorldTypeRequiredException some(QStringLiteral("r1"), {QStringLiteral("flat")});
    QCOMPARE(some.allowedWorldTypes(), QStringList{QStringLiteral("flat")});
  }

  // The text is "GameStatus." followed by the enumerator's name.
  void statusTextNamesTheValue() {
    QCOMPARE(gameStatusText(GameStatus::updateRequired), QStringLiteral("GameStatus.updateRequired"));
    QCOMPARE(gameStatusText(GameStatus::unavailable), QStringLiteral("GameStatus.unavailable"));
  }
};

// QTEST_GUILESS_MAIN runs the slots under a QCoreApplication. The .moc include is needed because
// the Q_OBJECT class is declared in this .cpp file.
QTEST_GUILESS_MAIN(CatalogRecordsTest)
#include "test_catalog_records.moc"
