// The games client against a local games service: what each request carries, how refusals and
// broken answers turn into messages (GET and POST differ), the catalogue read from every key
// spelling the service uses, and when the built-in demo data may stand in for the service.
#include "services/launcher_api.h"

#include "support/fast_forward_clock.h"
#include "support/local_http_server.h"
#include "support/task_runner.h"
#include "support/fixture_files.h"

#include <QtTest/QtTest>

using namespace tessora;
using tessora::test::expectThrow;
using tessora::test::LocalHttpServer;
using tessora::test::runTask;
using tessora::test::ServerReply;
using Json = nlohmann::ordered_json;

// ServerReply and LauncherApiError are used as QTest columns, so they must be registered with the
// meta-type system for QFETCH to work.
Q_DECLARE_METATYPE(tessora::test::ServerReply)
Q_DECLARE_METATYPE(tessora::LauncherApiError)

namespace {

// Base for category images. Both the service's and the demo's category icons resolve against it.
const QUrl kSite(QStringLiteral("https://site.example"));
// Base for demo website links. Its trailing slash keeps "portal/" when relative paths are resolved
// against it.
const QUrl kWebsite(QStringLiteral("https://www.site.example/portal/"));
// Base for the demo screenshots, with their originals and thumbnails folders.
const QUrl kImages(QStringLiteral("https://images.site.example"));

// A signed-in player whose token holds '+', '&' and '='. Query tests therefore show these
// characters escaped, while the JSON bodies show them raw.
LauncherUser player() {
  return LauncherUser({.userId = QStringLiteral("u-1"), .login = QStringLiteral("anna"), .email = {},
                       .displayName = QStringLiteral("Anna"), .role = QStringLiteral("Player"),
                       .accessToken = QStringLiteral("tok+en&=1"), .signedInAt = {}, .isAdmin = false,
                       .permissions = {}, .rights = {}});
}

// A minimal game with only id and title set. fetchGameVersions reads its id into the query.
LauncherGame gameWithId(const QString& id) {
  LauncherGame::Fields fields;
  fields.id = id;
  fields.title = id;
  return LauncherGame(std::move(fields));
}

// Reads a canned response from the games_service fixture folder.
QByteArray fixture(const QString& name) {
  return tessora::test::readFixture(QStringLiteral("games_service/") + name);
}

// Collects ids in list order, so comparisons check the ordering as well as the contents.
QStringList idsOf(const QList<LauncherGame>& games) {
  QStringList ids;
  for (const LauncherGame& game : games) ids.append(game.id());
  return ids;
}

QString orNone(const std::optional<QString>& text) { return text.value_or(QStringLiteral("<none>")); }

}  // namespace

// Each test gets a fresh local server, clock and client from init, and cleanup destroys them.
class LauncherApiTest : public QObject {
  Q_OBJECT

  std::unique_ptr<LocalHttpServer> server_;
  // Test clock handed to LauncherApi by reference. It records the waits the client asks for, as
  // settingsAndDownloadsStayLocal checks.
  std::unique_ptr<test::FastForwardClock> clock_;
  std::unique_ptr<LauncherApi> api_;

  // Service root as the client sees it. Relative paths in answers, such as "maps/g-42.joy.json"
  // below, resolve against it.
  QUrl base() const { return server_->url(QStringLiteral("/api/")); }

 private slots:
  void init() {
    server_ = std::make_unique<LocalHttpServer>();
    clock_ = std::make_unique<test::FastForwardClock>();
    // Only baseUri points at the local server; the other three bases are fixed example hosts used
    // to build addresses.
    api_ = std::make_unique<LauncherApi>(
        LauncherApi::Config{
            .baseUri = base(), .categoryAssetsBaseUri = kSite, .websiteBaseUri = kWebsite, .demoImagesBaseUri = kImages},
        *clock_);
  }

  // The client is reset first and the clock last, because the client holds a reference to the
  // clock.
  void cleanup() {
    api_.reset();
    server_.reset();
    clock_.reset();
  }

  // GET parameters go into the query in the order gameId, userId, accessToken, each
  // percent-encoded.
  void getCarriesGameThenCredentialsInTheQuery() {
    server_->reply("GET", "/api/games/favorite", ServerReply::json(R"({"isFavorite": true})"));
    QVERIFY(runTask(api_->fetchFavorite(QStringLiteral("g 7"), player())));

    const auto request = server_->lastRequest();
    // "g 7" becomes "g%207" and "tok+en&=1" becomes "tok%2Ben%26%3D1", so the token cannot split
    // into extra parameters or turn into spaces.
    QCOMPARE(request.query, QByteArray("gameId=g%207&userId=u-1&accessToken=tok%2Ben%26%3D1"));
    QCOMPARE(request.header("accept"), QByteArray("application/json"));
    QCOMPARE(request.header("user-agent"), QByteArray("TessoraLauncher/1.0"));
  }

  // With no user, the catalogue request carries neither credentials nor any query at all.
  void catalogueWithoutUserSendsNoQuery() {
    server_->reply("GET", "/api/games", ServerReply::json(R"({"games": [{"id": "g-1"}]})"));
    const LauncherGameCatalog catalog = runTask(api_->fetchGameCatalog(std::nullopt));
    QCOMPARE(idsOf(catalog.games()), QStringList{QStringLiteral("g-1")});
    QCOMPARE(server_->lastRequest().query, QByteArray());
  }

  // Any GET shows these; fetchFavorite is one that passes every failure on.
  void getAnswers_data() {
    QTest::addColumn<ServerReply>("reply");
    QTest::addColumn<QString>("error");  // empty: accepted, and the answer says "favourite"

    // An answer without a type is accepted, and the string "yes" counts as a true isFavorite.
    QTest::newRow("no type is accepted") << ServerReply::json(R"({"isFavorite": "yes"})") << QString();
    // The type is trimmed before it is compared with "success".
    QTest::newRow("type success, trimmed")
        << ServerReply::json(R"({"type": " success ", "isFavorite": true})") << QString();
    // A type that is blank after trimming is treated like a missing type.
    QTest::newRow("blank type counts as none") << ServerReply::json(R"({"type": " ", "isFavorite": 1})") << QString();
    QTest::newRow("other type without error")
        << ServerReply::json(R"({"type": "error", "isFavorite": true})") << "Games service rejected the request.";
    // After trimming, the comparison is case-sensitive, so "Success" is a refusal.
    QTest::newRow("success in another case is not success")
        << ServerReply::json(R"({"type": "Success", "isFavorite": true})") << "Games service rejected the request.";
    // A refusal's error text is trimmed and becomes the whole message.
    QTest::newRow("other type with error text")
        << ServerReply::json(R"({"type": "fail", "error": " Game is hidden "})") << "Game is hidden";
    // On a GET the code field is ignored and a numeric error is shown as its text. A POST instead
    // maps NO_FREE_SERVER or error 0 to fixed messages.
    QTest::newRow("a GET reads no code table")
        << ServerReply::json(R"({"type": "fail", "code": "NO_FREE_SERVER", "error": 0})") << "0";
    // The status is checked before the body, so a 503 fails even though its body is a valid
    // favourite answer.
    QTest::newRow("status outside 2xx")
        << ServerReply::json(R"({"isFavorite": true})", 503) << "Games service returned HTTP 503.";
    // Redirects are not followed; the 302 itself becomes the failure.
    QTest::newRow("redirect is a status too")
        << ServerReply::redirect("/elsewhere") << "Games service returned HTTP 302.";
    // The top level must be a JSON object. An array or a bare string is invalid even when it looks
    // like success.
    QTest::newRow("list instead of object") << ServerReply::json("[true]") << "Games service returned an invalid response.";
    QTest::newRow("text instead of object")
        << ServerReply::json(R"("success")") << "Games service returned an invalid response.";
  }

  // An empty error column means the call must succeed and return true. Otherwise the thrown
  // message must match the column exactly.
  void getAnswers() {
    QFETCH(ServerReply, reply);
    QFETCH(QString, error);
    server_->reply("GET", "/api/games/favorite", reply);
    if (error.isEmpty()) {
      QVERIFY(runTask(api_->fetchFavorite(QStringLiteral("g-1"), player())));
    } else {
      const auto failure = expectThrow<LauncherApiException>(api_->fetchFavorite(QStringLiteral("g-1"), player()));
      QCOMPARE(failure.message(), error);
    }
  }

  // Broken bodies fail with a message that names the underlying cause, checked as a
  // case-insensitive substring.
  void brokenAnswersCarryTheUnderlyingError_data() {
    QTest::addColumn<ServerReply>("reply");
    QTest::addColumn<QString>("mentions");

    QTest::newRow("not JSON") << ServerReply::json("{\"isFavorite\": tru") << "parse error";
    // The body holds an invalid UTF-8 sequence inside a JSON string.
    QTest::newRow("malformed UTF-8") << ServerReply::json("{\"name\": \"\xC3\x28\"}") << "UTF-8";
    ServerReply cut = ServerReply::json(R"({"isFavorite": true, "padding": "0123456789"})");
    // The server drops the connection after 10 bytes, so the body ends before the JSON is
    // complete.
    cut.closeAfterBytes = 10;
    QTest::newRow("connection closed mid-body") << cut << "closed";
  }

  void brokenAnswersCarryTheUnderlyingError() {
    QFETCH(ServerReply, reply);
    QFETCH(QString, mentions);
    server_->reply("GET", "/api/games/favorite", reply);
    const auto failure = expectThrow<LauncherApiException>(api_->fetchFavorite(QStringLiteral("g-1"), player()));
    QVERIFY2(failure.message().contains(mentions, Qt::CaseInsensitive), qPrintable(failure.message()));
  }

  // A client pointed at a port where nothing listens still fails with a LauncherApiException. Its
  // message must not repeat the token that was in the query.
  void unreachableServiceFails() {
    const QUrl closed = server_->url(QStringLiteral("/api/"));
    // Destroying the server closes the port. This test uses its own client, so the one built in
    // init goes unused.
    server_.reset();  // nothing listens on that port any more
    LauncherApi api({.baseUri = closed, .categoryAssetsBaseUri = kSite, .websiteBaseUri = kWebsite,
                     .demoImagesBaseUri = kImages},
                    *clock_);
    const auto failure = expectThrow<LauncherApiException>(api.fetchFavorite(QStringLiteral("g-1"), player()));
    QVERIFY(!failure.message().isEmpty());
    QVERIFY2(!failure.message().contains(QStringLiteral("tok")), "the token must not reach the message");
  }

  // Any POST shows these; acceptGameInvite is one whose answer needs nothing else.
  void postAnswers_data() {
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<QString>("error");  // empty: accepted
    QTest::addColumn<LauncherApiError>("code");

    // Table for POST refusals. A known code maps to a fixed message and error code and is checked
    // before the error field. Without a known code, errors 0 and 1 have fixed texts and any other
    // error is shown as text.
    QTest::newRow("no free server") << QByteArray(R"({"type": "error", "code": "NO_FREE_SERVER", "error": "x"})")
                                    << "ALL_GAME_SERVERS_BUSY" << LauncherApiError::allGameServersBusy;
    QTest::newRow("game core unsupported") << QByteArray(R"({"type": "error", "code": "GAME_CORE_VERSION_UNSUPPORTED"})")
                                           << "GAME_CORE_VERSION_UNSUPPORTED" << LauncherApiError::gameCoreVersionUnsupported;
    // "CORE_VERSION_UNSUPPORTED" is accepted as a second spelling of the game-core code.
    QTest::newRow("core unsupported, short code") << QByteArray(R"({"type": "error", "code": "CORE_VERSION_UNSUPPORTED"})")
                                                  << "GAME_CORE_VERSION_UNSUPPORTED" << LauncherApiError::gameCoreVersionUnsupported;
    // Codes are trimmed before the lookup, so " SERVER_CRASHED " is recognised.
    QTest::newRow("server crashed") << QByteArray(R"({"type": "error", "code": " SERVER_CRASHED "})")
                                    << "GAME_SERVER_CRASHED" << LauncherApiError::gameServerCrashed;
    QTest::newRow("moderation denied") << QByteArray(R"({"type": "error", "code": "MODERATION_ACCESS_DENIED"})")
                                       << "MODERATION_ACCESS_DENIED" << LauncherApiError::moderationAccessDenied;
    // FORBIDDEN maps to the same message and code as MODERATION_ACCESS_DENIED.
    QTest::newRow("forbidden") << QByteArray(R"({"type": "error", "code": "FORBIDDEN"})") << "MODERATION_ACCESS_DENIED" << LauncherApiError::moderationAccessDenied;
    QTest::newRow("review not found") << QByteArray(R"({"type": "error", "code": "REVIEW_NOT_FOUND"})")
                                      << "MODERATION_REVIEW_UNAVAILABLE" << LauncherApiError::moderationReviewUnavailable;
    QTest::newRow("snapshot unavailable") << QByteArray(R"({"type": "error", "code": "SUBMISSION_SNAPSHOT_UNAVAILABLE"})")
                                          << "MODERATION_SNAPSHOT_UNAVAILABLE" << LauncherApiError::moderationSnapshotUnavailable;
    // An unknown code falls through to the error field, where 0 means an auth problem.
    QTest::newRow("unknown code, error 0") << QByteArray(R"({"type": "error", "code": "WHO_KNOWS", "error": 0})")
                                           << "Auth problem, relogin please." << LauncherApiError::authProblem;
    // The string "0" is read the same as the number 0.
    QTest::newRow("error 0 as text") << QByteArray(R"({"type": "error", "error": "0"})") << "Auth problem, relogin please." << LauncherApiError::authProblem;
    QTest::newRow("error 1") << QByteArray(R"({"type": "error", "error": 1})") << "Can not find this game." << LauncherApiError::gameNotFound;
    // Only 0 and 1 have fixed meanings. 2 is shown as its own text with the generic rejected code.
    QTest::newRow("error 2 is its text") << QByteArray(R"({"type": "error", "error": 2})") << "2" << LauncherApiError::rejected;
    QTest::newRow("error text") << QByteArray(R"({"type": "error", "error": " Invite expired "})") << "Invite expired" << LauncherApiError::rejected;
    QTest::newRow("nothing to say") << QByteArray(R"({"type": "error"})") << "Games service rejected the request." << LauncherApiError::rejected;
    // The code lookup is case-sensitive. With no error field, the lowercase "forbidden" gives the
    // generic message.
    QTest::newRow("code case matters") << QByteArray(R"({"type": "error", "code": "forbidden"})")
                                       << "Games service rejected the request." << LauncherApiError::rejected;
    // With type success the code is ignored and the invite is read normally; the code column is
    // not used in this row.
    QTest::newRow("a code in a success is no refusal")
        << QByteArray(R"({"type": "success", "code": "NO_FREE_SERVER", "gameId": "g", "serverId": "s"})") << QString() << LauncherApiError::failed;
  }

  // An empty error column means the invite must be accepted with game "g". Otherwise both the
  // message and the error code must match.
  void postAnswers() {
    QFETCH(QByteArray, answer);
    QFETCH(QString, error);
    QFETCH(LauncherApiError, code);
    server_->reply("POST", "/api/launcher/game-invites/accept", ServerReply::json(answer));
    if (error.isEmpty()) {
      QCOMPARE(runTask(api_->acceptGameInvite(QStringLiteral("inv-1"), player())).gameId(), QStringLiteral("g"));
    } else {
      const auto failure = expectThrow<LauncherApiException>(api_->acceptGameInvite(QStringLiteral("inv-1"), player()));
      QCOMPARE(failure.message(), error);
      QCOMPARE(failure.code(), code);
    }
  }

  // A non-2xx status is reported before the body's code is read, so a 500 carrying NO_FREE_SERVER
  // is not reported as busy servers.
  void postStatusComesBeforeTheCode() {
    server_->reply("POST", "/api/launcher/game-invites/accept",
                   ServerReply::json(R"({"type": "error", "code": "NO_FREE_SERVER"})", 500));
    const auto failure = expectThrow<LauncherApiException>(api_->acceptGameInvite(QStringLiteral("inv-1"), player()));
    QCOMPARE(failure.message(), QStringLiteral("Games service returned HTTP 500."));
  }

  // Table for accepted invites. gameId is trimmed, and serverId must be present and not blank,
  // though it may be a number. instance may be a numeric string and defaults to 0, and requestId
  // defaults to "".
  void acceptedInvite_data() {
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<QString>("game");  // empty: refused as invalid
    QTest::addColumn<qint64>("instance");
    QTest::addColumn<QString>("requestId");

    QTest::newRow("everything") << QByteArray(R"({"gameId": " g-1 ", "serverId": 7, "instance": "3", "requestId": "r"})")
                                << "g-1" << qint64(3) << "r";
    QTest::newRow("defaults") << QByteArray(R"({"gameId": "g-1", "serverId": "s"})") << "g-1" << qint64(0) << "";
    // A serverId that is blank after trimming counts as missing, which makes the whole answer
    // invalid.
    QTest::newRow("no server") << QByteArray(R"({"gameId": "g-1", "serverId": " "})") << "" << qint64(0) << "";
    QTest::newRow("no game") << QByteArray(R"({"serverId": "s"})") << "" << qint64(0) << "";
  }

  // Besides the parsed fields, this checks that the POST body is compact JSON and that its
  // content-type and content-length headers match it.
  void acceptedInvite() {
    QFETCH(QByteArray, answer);
    QFETCH(QString, game);
    QFETCH(qint64, instance);
    QFETCH(QString, requestId);
    server_->reply("POST", "/api/launcher/game-invites/accept", ServerReply::json(answer));
    if (game.isEmpty()) {
      const auto failure = expectThrow<LauncherApiException>(api_->acceptGameInvite(QStringLiteral("inv-1"), player()));
      QCOMPARE(failure.message(), QStringLiteral("Invalid game invite response."));
      return;
    }
    const LauncherAcceptedGameInvite invite = runTask(api_->acceptGameInvite(QStringLiteral("inv-1"), player()));
    QCOMPARE(invite.gameId(), game);
    QCOMPARE(invite.instance(), instance);
    QCOMPARE(invite.requestId(), requestId);

    const auto request = server_->lastRequest();
    // Keys come in the order userId, accessToken, inviteId, and the token goes into the JSON
    // unescaped, unlike the percent-encoded GET query.
    QCOMPARE(request.body, QByteArray(R"({"userId":"u-1","accessToken":"tok+en&=1","inviteId":"inv-1"})"));
    QCOMPARE(request.header("content-type"), QByteArray("application/json; charset=utf-8"));
    // content-length must equal the body's byte count.
    QCOMPARE(request.header("content-length"), QByteArray::number(request.body.size()));
  }

  // The fixture spells fields in several ways, and the expectations below pin down which reading
  // the catalogue ends up with.
  void catalogueFromEveryKeySpelling() {
    server_->reply("GET", "/api/games", ServerReply::json(fixture(QStringLiteral("catalog_key_spellings.json"))));
    const LauncherGameCatalog catalog = runTask(api_->fetchGameCatalog(player()));
    // Relative addresses resolve against the local server, whose port changes from run to run, so
    // expected URLs are built from its root.
    const QString service = server_->url(QStringLiteral("/")).toString();  // http://127.0.0.1:PORT/

    QCOMPARE(idsOf(catalog.games()), (QStringList{"g-1", "beta", "g-3"}));
    QCOMPARE(idsOf(catalog.newGames()), idsOf(catalog.games()));  // an empty new list means all games
    QCOMPARE(idsOf(catalog.favorites()), QStringList{"g-3"});

    const LauncherGame& alpha = catalog.games().at(0);
    QCOMPARE(alpha.title(), QStringLiteral("Alpha"));
    QCOMPARE(alpha.description(), QStringLiteral("Alpha in short"));
    QCOMPARE(alpha.version(), QStringLiteral("3.1"));
    QCOMPARE(alpha.status(), GameStatus::ready);
    QCOMPARE(alpha.sizeMb(), 512);
    QCOMPARE(alpha.onlinePlayers(), 13);
    QCOMPARE(alpha.favorites(), 7);
    QCOMPARE(alpha.visits(), 99);
    QCOMPARE(alpha.lastPlayedLabel(), QStringLiteral("Yesterday"));
    // A relative icon comes back as an absolute address on the service host.
    QCOMPARE(orNone(alpha.iconUrl()), QString(service + "api/icons/alpha.png"));
    QCOMPARE(orNone(alpha.iconThumbnailUrl()), QStringLiteral("https://cdn.example/alpha-small.png"));
    QCOMPARE(orNone(alpha.url()), QStringLiteral("alpha"));
    QCOMPARE(alpha.translatedSmallDescription(),
             (TranslationMap{{"EN", "Short"}, {"PT-BR", "Curto"}}));
    // Translation lookup ignores case, so "pt-br" finds the "PT-BR" entry.
    QCOMPARE(alpha.localizedSmallDescription(QStringLiteral("pt-br")), QStringLiteral("Curto"));
    QVERIFY(alpha.mainVersion());
    QCOMPARE(orNone(alpha.mainVersion()->id()), QStringLiteral("v-31"));
    QCOMPARE(orNone(alpha.mainVersion()->coreVersion()), QStringLiteral("1.4.0"));
    QVERIFY(alpha.mainVersion()->isProduction());
    QCOMPARE(alpha.categories().size(), 2);
    // Category references keep their id as text.
    QCOMPARE(alpha.categories().at(0).id(), QStringLiteral("2"));
    QCOMPARE(alpha.categories().at(1).url(), QStringLiteral("Sky"));
    QCOMPARE(alpha.screenshots().size(), 2);
    QCOMPARE(alpha.screenshots().at(0).originalUrl(), QStringLiteral("https://img.example/1.png"));
    QCOMPARE(alpha.screenshots().at(0).thumbnailUrl(), QStringLiteral("https://img.example/1-t.png"));
    QCOMPARE(alpha.screenshots().at(1).thumbnailUrl(), QString(service + "screens/3.png"));
    QCOMPARE(orNone(alpha.creatorId()), QStringLiteral("u-9"));
    QVERIFY(alpha.creator());
    QCOMPARE(alpha.creator()->id(), QStringLiteral("u-9"));
    QCOMPARE(alpha.creator()->login(), QStringLiteral("maker"));
    QCOMPARE(orNone(alpha.creator()->avatarUrl()), QString(service + "avatars/u-9.png"));
    QCOMPARE(alpha.accessRole(), QStringLiteral("Owner"));

    // The three servers each give their endpoint in a different spelling, as the endpoint checks
    // below show.
    QCOMPARE(alpha.servers().size(), 3);
    const LauncherGameServer eu = alpha.servers().at(0);
    QCOMPARE(eu.id(), QStringLiteral("eu-1"));
    QCOMPARE(orNone(eu.endpoint()), QStringLiteral("10.0.0.5:25570"));
    QCOMPARE(eu.onlinePlayers(), 4);
    QCOMPARE(eu.slotCount(), 20);
    QCOMPARE(eu.instance(), 2);
    QCOMPARE(eu.requestId(), QStringLiteral("r-1"));
    QCOMPARE(orNone(alpha.servers().at(1).endpoint()), QStringLiteral("play.example:7000"));
    QCOMPARE(alpha.servers().at(1).slotCount(), 8);
    QCOMPARE(orNone(alpha.servers().at(2).endpoint()), QStringLiteral("mc.example:25565"));

    const LauncherGame& beta = catalog.games().at(1);
    QCOMPARE(beta.title(), QStringLiteral("Beta"));
    QCOMPARE(beta.description(), QStringLiteral("Small beta"));
    QCOMPARE(beta.version(), QStringLiteral("Live"));
    QCOMPARE(beta.sizeMb(), 300);
    // The boolean rule reads only exact words, so " false" is not taken as false and the default
    // stays true.
    QVERIFY(beta.published());  // " false" is no word of the service's boolean rule
    QVERIFY(beta.isPrivate());
    QCOMPARE(beta.status(), GameStatus::unavailable);
    QCOMPARE(orNone(beta.iconUrl()), QStringLiteral("https://cdn.example/beta.png"));
    QCOMPARE(orNone(beta.iconThumbnailUrl()), QStringLiteral("https://cdn.example/beta-small.png"));
    // The expected label uses the same epoch milliseconds converted to local time, so the check
    // holds in any time zone the test runs in.
    const QDate published = QDateTime::fromMSecsSinceEpoch(1700000000000LL, Qt::UTC).toLocalTime().date();
    QCOMPARE(beta.lastPlayedLabel(), QString(QStringLiteral("Published ") + published.toString(QStringLiteral("yyyy-MM-dd"))));

    const LauncherGame& third = catalog.games().at(2);
    QCOMPARE(third.title(), QStringLiteral("g-3"));
    QCOMPARE(third.version(), QStringLiteral("0.9"));
    QCOMPARE(third.lastPlayedLabel(), QStringLiteral("Not played"));
    QCOMPARE(orNone(third.iconUrl()), QStringLiteral("<none>"));  // an ftp icon is no icon
    QCOMPARE(orNone(third.iconThumbnailUrl()), QStringLiteral("https://cdn.example/g3-small.png"));

    QCOMPARE(catalog.categories().size(), 3);
    const LauncherGameCategory& survival = catalog.categories().at(0);
    QCOMPARE(orNone(survival.imageUrl()), QStringLiteral("https://site.example/img/survival.png"));
    QCOMPARE(survival.localizedName(QStringLiteral("uk")), QStringLiteral("Виживання"));
    const LauncherGameCategory& onlyName = catalog.categories().at(1);
    // A category given only by name uses that name as both id and url. Its image defaults to the
    // assets icon named after the id.
    QCOMPARE(onlyName.id(), QStringLiteral("Only Name"));
    QCOMPARE(onlyName.url(), QStringLiteral("Only Name"));
    // Comparing QUrl objects rather than strings lets the space in "Only Name" match its "%20"
    // form.
    QCOMPARE(QUrl(orNone(onlyName.imageUrl())),
             QUrl(QStringLiteral("https://site.example/assets/icons/gameCategories/Only%20Name.avif")));
    QCOMPARE(catalog.categories().at(2).name(), QStringLiteral("Plain"));
  }

  // The catalogue falls back to demo data on a bad status, on a refusal and on a body that is not
  // JSON.
  void catalogueFallsBackToTheDemo_data() {
    QTest::addColumn<ServerReply>("reply");
    QTest::newRow("service error") << ServerReply::withStatus(502);
    QTest::newRow("refused") << ServerReply::json(R"({"type": "error", "error": "maintenance"})");
    QTest::newRow("not JSON") << ServerReply::text(QStringLiteral("<html>"));
  }

  // The demo has three games; its new list runs in the opposite order, and survival is its only
  // favourite.
  void catalogueFallsBackToTheDemo() {
    QFETCH(ServerReply, reply);
    server_->reply("GET", "/api/games", reply);

    const LauncherGameCatalog catalog = runTask(api_->fetchGameCatalog(player()));
    QCOMPARE(idsOf(catalog.games()), (QStringList{"survival", "sky", "creative"}));
    QCOMPARE(idsOf(catalog.newGames()), (QStringList{"creative", "sky", "survival"}));
    QCOMPARE(idsOf(catalog.favorites()), QStringList{"survival"});

    // The caller that must not lose a real catalogue gets the failure instead.
    expectThrow<LauncherApiException>(api_->fetchServiceGameCatalog(player()));
  }

  // Demo category icons are named by their id under the category assets base. Demo game links come
  // from the website and demo image bases set in init.
  void demoCatalogueAddresses() {
    server_->reply("GET", "/api/games", ServerReply::withStatus(500));
    const LauncherGameCatalog catalog = runTask(api_->fetchGameCatalog(player()));

    QStringList icons;
    for (const LauncherGameCategory& category : catalog.categories()) icons.append(orNone(category.imageUrl()));
    QCOMPARE(icons, (QStringList{"https://site.example/assets/icons/gameCategories/2.avif",
                                 "https://site.example/assets/icons/gameCategories/6.avif",
                                 "https://site.example/assets/icons/gameCategories/7.avif"}));
    const LauncherGame& sky = catalog.games().at(1);
    // The demo sky game is marked as needing an update.
    QCOMPARE(sky.status(), GameStatus::updateRequired);
    QCOMPARE(sky.categories().at(0).url(), QStringLiteral("sky"));
    // "controlmap/default.joy.json" resolves under "portal/" because the website base ends with a
    // slash.
    QCOMPARE(orNone(sky.controlMapUrl()), QStringLiteral("https://www.site.example/portal/controlmap/default.joy.json"));
    QCOMPARE(sky.screenshots().at(0).originalUrl(), QStringLiteral("https://images.site.example/screens/originals/2.png"));
    QCOMPARE(sky.screenshots().at(0).thumbnailUrl(), QStringLiteral("https://images.site.example/screens/thumbnails/2.png"));
    QVERIFY(!sky.servers().at(0).endpoint());  // a demo game can never be joined
  }

  // A failed detail request may answer with demo data only for a demo game: any other game would
  // show, and start, a different game.
  void detailFallback_data() {
    QTest::addColumn<ServerReply>("reply");
    QTest::addColumn<QString>("gameId");
    QTest::addColumn<QString>("title");  // empty: the failure reaches the caller
    QTest::addColumn<QString>("error");

    // The down and empty replies are each used with both demo ids and a real id, so only the id
    // decides whether the fallback applies.
    const ServerReply down = ServerReply::withStatus(503);
    const ServerReply empty = ServerReply::json(R"({"type": "success", "game": null})");
    // " g-42 " is trimmed before it is sent and before it is compared with the returned game.
    QTest::newRow("service answers") << ServerReply::json(R"({"game": {"id": "g-42", "name": "Real"}})") << " g-42 "
                                     << "Real" << "";
    QTest::newRow("demo id, service down") << down << "sky" << "Tessora Sky" << "";
    // A success answer with a null game counts as no details, and for a demo id it also brings the
    // fallback.
    QTest::newRow("demo id, no game in the answer") << empty << "creative" << "Tessora Creative" << "";
    QTest::newRow("real id, service down") << down << "g-42" << "" << "Games service returned HTTP 503.";
    QTest::newRow("real id, no game in the answer") << empty << "g-42" << ""
                                                    << "Games service returned no game details.";
    QTest::newRow("real id, refused") << ServerReply::json(R"({"type": "error", "error": "Hidden game"})") << "g-42"
                                      << "" << "Hidden game";
    // "Sky" differs from the demo id "sky" only in case, and it still gets the failure.
    QTest::newRow("demo ids are exact") << down << "Sky" << "" << "Games service returned HTTP 503.";
  }

  // Details are requested from /api/games with gameId in the query. Both branches then check that
  // the trimmed id was sent.
  void detailFallback() {
    QFETCH(ServerReply, reply);
    QFETCH(QString, gameId);
    QFETCH(QString, title);
    QFETCH(QString, error);
    server_->reply("GET", "/api/games", reply);

    if (title.isEmpty()) {
      const auto failure = expectThrow<LauncherApiException>(api_->fetchGameDetail(gameId, player()));
      QCOMPARE(failure.message(), error);
    } else {
      const LauncherGameDetail detail = runTask(api_->fetchGameDetail(gameId, player()));
      QCOMPARE(detail.game().id(), gameId.trimmed());
      QCOMPARE(detail.game().title(), title);
    }
    QCOMPARE(server_->lastRequest().queryValue(QStringLiteral("gameId")), gameId.trimmed());
  }

  // A relative control-map path at the top level of the answer is resolved against the base
  // including "/api/" and attached to the game.
  void detailCarriesTheControlMap() {
    server_->reply("GET", "/api/games",
                   ServerReply::json(R"({"controlmap": "maps/g-42.joy.json", "game": {"id": "g-42"}})"));
    const LauncherGameDetail detail = runTask(api_->fetchGameDetail(QStringLiteral("g-42"), std::nullopt));
    QCOMPARE(orNone(detail.game().controlMapUrl()), QString(base().toString() + "maps/g-42.joy.json"));
    // With no user, only the game id is sent.
    QCOMPARE(server_->lastRequest().query, QByteArray("gameId=g-42"));
  }

  // A blank id fails at once with the no-details message, and no request reaches the server.
  void blankDetailIdSendsNothing() {
    const auto failure = expectThrow<LauncherApiException>(api_->fetchGameDetail(QStringLiteral("  "), player()));
    QCOMPARE(failure.message(), QStringLiteral("Games service returned no game details."));
    QCOMPARE(server_->requests().size(), 0);
  }

  // For creator games, an entry without an id uses its url as the id ("mine-2"), and an entry with
  // neither is dropped. A failing service gives an empty list instead of an error.
  void creatorGames() {
    server_->enqueue("GET", "/api/creator/games",
                     ServerReply::json(R"({"games": [{"id": "mine-1"}, {"title": "no id"}, {"url": "mine-2"}]})"));
    QCOMPARE(idsOf(runTask(api_->fetchCreatorGames(player()))), (QStringList{"mine-1", "mine-2"}));
    QCOMPARE(server_->lastRequest().query, QByteArray("userId=u-1&accessToken=tok%2Ben%26%3D1"));

    server_->enqueue("GET", "/api/creator/games", ServerReply::withStatus(500));
    QVERIFY(runTask(api_->fetchCreatorGames(player())).isEmpty());
  }

  // isFavorite counts as true for true, 1 and "yes" in any case. A padded word or a missing key
  // gives false.
  void favoriteAnswers_data() {
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<bool>("favorite");

    QTest::newRow("true") << QByteArray(R"({"isFavorite": true})") << true;
    QTest::newRow("YES in any case") << QByteArray(R"({"isFavorite": "YES"})") << true;
    QTest::newRow("1") << QByteArray(R"({"isFavorite": 1})") << true;
    QTest::newRow("padded word is not read") << QByteArray(R"({"isFavorite": " true"})") << false;
    QTest::newRow("absent") << QByteArray(R"({"type": "success"})") << false;
  }

  void favoriteAnswers() {
    QFETCH(QByteArray, answer);
    QFETCH(bool, favorite);
    server_->reply("GET", "/api/games/favorite", ServerReply::json(answer));
    QCOMPARE(runTask(api_->fetchFavorite(QStringLiteral("g-1"), player())), favorite);
  }

  // toggleFavorite first posts the interaction, then reads the state with a GET and returns that
  // answer.
  void toggleFavoriteReturnsTheStateAfterwards() {
    server_->reply("POST", "/api/games/favorite/interaction", ServerReply::json(R"({"type": "success"})"));
    server_->reply("GET", "/api/games/favorite", ServerReply::json(R"({"isFavorite": false})"));
    QCOMPARE(runTask(api_->toggleFavorite(QStringLiteral("g-1"), player())), false);

    const auto requests = server_->requests();
    QCOMPARE(requests.size(), 2);
    QCOMPARE(requests.at(0).method, QByteArray("POST"));
    QCOMPARE(requests.at(0).body, QByteArray(R"({"userId":"u-1","accessToken":"tok+en&=1","gameId":"g-1"})"));
    QCOMPARE(requests.at(1).queryValue(QStringLiteral("gameId")), QStringLiteral("g-1"));
  }

  // When the POST is refused, its message is passed on and the follow-up GET is never sent.
  void refusedToggleAsksNothingMore() {
    server_->reply("POST", "/api/games/favorite/interaction",
                   ServerReply::json(R"({"type": "error", "code": "LIMIT", "error": "Too many favourites"})"));
    const auto failure = expectThrow<LauncherApiException>(api_->toggleFavorite(QStringLiteral("g-1"), player()));
    QCOMPARE(failure.message(), QStringLiteral("Too many favourites"));
    QCOMPARE(server_->requestCount("/api/games/favorite"), 0);
  }

  // Versions keep the service's order and blank ones are dropped. The id comes from id, versionId,
  // gameVersionId or, failing those, date. Status 10 and isProduction "yes" mark production, while
  // status "1" does not.
  void versionsInServiceOrder() {
    server_->reply("GET", "/api/launcher/games/versions", ServerReply::json(R"({"versions": [
        {"version": "2.0", "id": "v2", "status": "1"},
        {"version": " "},
        {"version": "1.0", "versionId": 10, "status": 10},
        {"version": "1.5", "gameVersionId": "v15", "isProduction": "yes"},
        {"version": "0.1", "date": 1700000000000}]})"));
    // The game id "g 1" is sent as "g%201".
    const QList<LauncherGameVersion> versions = runTask(api_->fetchGameVersions(gameWithId("g 1"), player()));

    QStringList seen;
    for (const LauncherGameVersion& version : versions) {
      seen.append(version.version() + u'/' + orNone(version.id()) + u'/' + (version.isProduction() ? u'P' : u'D'));
    }
    // Versions of this list are production versions only when they say so.
    QCOMPARE(seen, (QStringList{"2.0/v2/D", "1.0/10/P", "1.5/v15/P", "0.1/1700000000000/D"}));
    QCOMPARE(server_->lastRequest().query, QByteArray("gameId=g%201&userId=u-1&accessToken=tok%2Ben%26%3D1"));
  }

  // Version failures reach the caller as exceptions; no demo fallback applies here.
  void versionFailuresReachTheCaller() {
    server_->reply("GET", "/api/launcher/games/versions", ServerReply::withStatus(404));
    const auto failure = expectThrow<LauncherApiException>(api_->fetchGameVersions(gameWithId("g-1"), player()));
    QCOMPARE(failure.message(), QStringLiteral("Games service returned HTTP 404."));
  }

  // saveSettings and fetchDownloads send no request. The first returns the settings it was given
  // and the second an empty list, after waits of 180 and then 160 ms on the test clock.
  void settingsAndDownloadsStayLocal() {
    const LauncherSettings settings({.installPath = QStringLiteral("~/Games"), .maxMemoryMb = 3072,
                                     .languageCode = QStringLiteral("uk")});
    QCOMPARE(runTask(api_->saveSettings(settings)), settings);
    QVERIFY(runTask(api_->fetchDownloads()).isEmpty());
    QCOMPARE(clock_->waits(), (QList<std::chrono::milliseconds>{std::chrono::milliseconds(180),
                                                                 std::chrono::milliseconds(160)}));
    QCOMPARE(server_->requests().size(), 0);
  }

  // The latest core version is read from "latest". Text is trimmed and a number becomes text. A
  // blank or missing value means none, and a refusal throws.
  void latestCoreVersion_data() {
    QTest::addColumn<ServerReply>("reply");
    QTest::addColumn<QString>("latest");  // "<none>": absent; "!": fails

    QTest::newRow("text") << ServerReply::json(R"({"latest": " 1.21.0 "})") << "1.21.0";
    QTest::newRow("number") << ServerReply::json(R"({"latest": 2})") << "2";
    QTest::newRow("blank") << ServerReply::json(R"({"latest": ""})") << "<none>";
    QTest::newRow("absent") << ServerReply::json(R"({"versions": []})") << "<none>";
    QTest::newRow("refused") << ServerReply::json(R"({"type": "error"})") << "!";
  }

  void latestCoreVersion() {
    QFETCH(ServerReply, reply);
    QFETCH(QString, latest);
    server_->reply("GET", "/api/creator/games/core-versions", reply);
    // "!" is a marker in the table meaning the call must throw.
    if (latest == u"!") {
      expectThrow<LauncherApiException>(api_->fetchLatestGameCoreVersion(player()));
    } else {
      QCOMPARE(orNone(runTask(api_->fetchLatestGameCoreVersion(player()))), latest);
    }
  }
};

// QTEST_GUILESS_MAIN runs the tests with a non-GUI application object; the client only needs
// networking and an event loop.
QTEST_GUILESS_MAIN(LauncherApiTest)
#include "test_launcher_api.moc"
