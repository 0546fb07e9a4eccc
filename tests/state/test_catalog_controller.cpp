/*
 * Tests the catalogue controller that exists for each sign-in, driven through a session harness
 * with a scripted fake server. Each test registers replies per method and path, signs in, runs the
 * controller's asynchronous calls to the end with runTask, and then checks the game lists, the
 * busy and error state and the requests the server recorded. Reply gates hold an answer back so a
 * test can act while a request is still open: sign out, start a second refresh, or ask for a
 * second version picker. init builds a fresh harness before each test and cleanup destroys it, so
 * server scripts and sessions never carry over between tests.
 */
#include "models/launcher_api_exception.h"
#include "state/catalog_rules.h"
#include "support/session_harness.h"
#include "support/task_runner.h"
#include "support/fixture_files.h"

#include <QFile>
#include <QPointer>
#include <QSignalSpy>
#include <QUrlQuery>
#include <QtTest/QTest>

#include <memory>

using tessora::LauncherApiException;
using tessora::LauncherGame;
using tessora::CatalogController;
using tessora::test::expectThrow;
using tessora::test::ReplyGate;
using tessora::test::runTask;
using tessora::test::ServerReply;
using tessora::test::SessionHarness;

namespace {

// Request paths the fake server matches on, both to script replies and to count or read the
// requests the controller sent.
const QByteArray kCatalogPath = "/games/games";
const QByteArray kCreatorGamesPath = "/games/creator/games";
const QByteArray kFavoritePath = "/games/games/favorite";
const QByteArray kToggleFavoritePath = "/games/games/favorite/interaction";
const QByteArray kVersionsPath = "/games/launcher/games/versions";
const QByteArray kCoreVersionsPath = "/games/creator/games/core-versions";

// The full catalogue after merging catalog.json with creator_games.json.
const QStringList kMergedIds{"g-alpha", "g-beta", "g-gamma", "g-delta", "g-mine"};

// Reads a fixture from the session_catalog folder by file name.
QByteArray fixture(const char* name) {
  return tessora::test::readFixture(QStringLiteral("session_catalog/") + QString::fromUtf8(name));
}

QStringList idsOf(const QList<LauncherGame>& games) {
  QStringList ids;
  for (const LauncherGame& g : games) ids << g.id();
  return ids;
}

// Returns the first game with the given id, or nullopt when the list has none, so callers can test
// for absence without throwing.
std::optional<LauncherGame> find(const QList<LauncherGame>& games, const QString& id) {
  for (const LauncherGame& g : games) {
    if (g.id() == id) return g;
  }
  return std::nullopt;
}

// Returns -1 for a game missing from the list, so a comparison against an expected counter fails
// instead of matching a default of 0.
qint64 favoritesOf(const QList<LauncherGame>& games, const QString& id) {
  const auto g = find(games, id);
  return g ? g->favorites() : -1;
}

}  // namespace

class CatalogControllerTest : public QObject {
  Q_OBJECT

 private:
  // Recreated by init for every test, so each test starts with no session and an empty server
  // script.
  std::unique_ptr<SessionHarness> h_;

  // Serves both halves of the merged catalogue; the controller asks for the catalogue first, then
  // for the creator's games, and merges the two.
  void serveCatalog() {
    h_->server.reply("GET", kCatalogPath, ServerReply::json(fixture("catalog.json")));
    h_->server.reply("GET", kCreatorGamesPath, ServerReply::json(fixture("creator_games.json")));
  }

  // Runs the whole sign-in, including its data load, so the catalogue is filled before the test
  // goes on.
  void signIn() {
    runTask(h_->account->signIn("neo", "secret1"));
    QVERIFY(h_->account->user());
  }

  // Throws instead of returning an empty game, so a test that names a missing id stops at once
  // rather than comparing against a blank record.
  LauncherGame game(const QString& id) {
    const auto found = find(h_->catalog().games(), id);
    if (!found) throw std::runtime_error("no such game in the session");
    return *found;
  }

  // Polls the event loop for up to 10 s until the server has seen at least count requests on the
  // path, so a gate is opened only after the held request is really in flight.
  void waitForRequests(const QByteArray& path, int count) {
    QTRY_VERIFY_WITH_TIMEOUT(h_->server.requestCount(path) >= count, 10000);
  }

 private slots:
  void init() { h_ = std::make_unique<SessionHarness>(); }
  void cleanup() { h_.reset(); }

  // --- Loading and merging -----------------------------------------------------------------------

  void signInLoadsTheCatalogueFirst() {
    serveCatalog();
    signIn();

    QCOMPARE(idsOf(h_->catalog().games()), kMergedIds);
    QCOMPARE(game("g-delta").title(), QString("Delta"));  // the creator's record, at the catalogue's place
    // The new list keeps the service's order and holds g-hidden, which the merged catalogue does
    // not.
    QCOMPARE(idsOf(h_->catalog().allNewGames()), (QStringList{"g-gamma", "g-beta", "g-hidden"}));
    QCOMPARE(idsOf(h_->catalog().favoriteGames()), QStringList{"g-alpha"});
    QCOMPARE(h_->catalog().favoriteGameIds(), QSet<QString>{"g-alpha"});
    QVERIFY(h_->catalog().isFavoriteGame("g-alpha") && !h_->catalog().isFavoriteGame("g-beta"));
    QCOMPARE(h_->catalog().categories().size(), qsizetype(2));
    QCOMPARE(h_->catalog().categories().at(1).name(), QString("Sky"));
    QCOMPARE(game("g-alpha").favorites(), qint64(3));

    // Derived lists: the private and unpublished games are the user's own, not discoverable.
    QCOMPARE(idsOf(h_->catalog().discoverableGames()), (QStringList{"g-alpha", "g-beta"}));
    QCOMPARE(idsOf(h_->catalog().newGames()), QStringList{"g-beta"});
    // g-beta counts as the user's own through its access role, not as its creator, so it can pick
    // versions but cannot edit the game's info.
    QCOMPARE(idsOf(h_->catalog().myGames()), (QStringList{"g-beta", "g-delta", "g-mine"}));
    QVERIFY(h_->catalog().isGameOwner(game("g-delta")) && h_->catalog().isGameOwner(game("g-mine")));
    QVERIFY(h_->catalog().canSelectGameVersion(game("g-beta")) && !h_->catalog().canEditGameInfo(game("g-beta")));
    QVERIFY(!h_->catalog().isGameOwner(game("g-alpha")));

    // The catalogue is the first step of the sign-in data load, asked for with the user's identity.
    const auto requests = h_->server.requests();
    // Position of the first request on a path in the recorded order, or -1 when none was sent.
    const auto indexOf = [&](const QByteArray& path) {
      for (int i = 0; i < requests.size(); ++i) {
        if (requests[i].path == path) return i;
      }
      return -1;
    };
    QVERIFY(indexOf(kCatalogPath) >= 0);
    QVERIFY(indexOf(kCatalogPath) < indexOf(kCreatorGamesPath));
    // The email-binding check comes later in the sign-in load, which shows the catalogue is
    // fetched before it.
    QVERIFY(indexOf(kCreatorGamesPath) < indexOf("/auth/email/bind/check"));
    QCOMPARE(requests[indexOf(kCatalogPath)].queryValue("userId"), QString(SessionHarness::kUserId));
    QCOMPARE(requests[indexOf(kCatalogPath)].queryValue("accessToken"), QString(SessionHarness::kToken));
  }

  void signOutEmptiesTheCatalogue() {
    serveCatalog();
    signIn();
    // A QPointer turns null when the controller is deleted, which shows that sign-out destroys it
    // rather than just emptying it.
    QPointer<CatalogController> catalog(&h_->catalog());
    runTask(h_->account->signOut());
    QVERIFY(!catalog && !h_->account->session());
    // The next user starts from an empty catalogue of their own.
    h_->server.reply("GET", kCatalogPath, ServerReply::json(R"({"type":"success","games":[]})"));
    h_->server.reply("GET", kCreatorGamesPath, ServerReply::json(R"({"games":[]})"));
    signIn();
    QVERIFY(h_->catalog().games().isEmpty() && h_->catalog().favoriteGameIds().isEmpty());
    // The generation counter starts at 0 for each new controller, so refreshes of an earlier
    // session are not carried over.
    QCOMPARE(h_->catalog().gamesRefreshGeneration(), quint64(0));
  }

  void creatorLinks() {
    serveCatalog();
    signIn();
    runTask(h_->settings().updateLanguage("de"));
    const QUrl edit = h_->catalog().creatorGameEditUri(game("g-mine"));
    QVERIFY2(edit.path().endsWith("/de/creator/games/g-mine/edit"), qPrintable(edit.toString()));
    const QUrlQuery query(edit);
    QCOMPARE(query.queryItemValue("launcher"), QString("1"));
    QCOMPARE(query.queryItemValue("launcherUserId"), QString(SessionHarness::kUserId));
    QVERIFY(h_->catalog().creatorGameVersionsUri(game("g-mine")).path().endsWith("/de/creator/games/g-mine/versions"));
  }

  // --- Refreshing --------------------------------------------------------------------------------

  void refreshReplacesTheCatalogue() {
    serveCatalog();
    signIn();
    h_->server.reply("GET", kCatalogPath, ServerReply::json(fixture("catalog_refreshed.json")));
    h_->server.reply("GET", kCreatorGamesPath, ServerReply::json(R"({"games":[]})"));
    // Records the busy flag at each change signal; a refresh must flip it on, then off, exactly
    // once each.
    QList<bool> refreshingAtEachChange;
    connect(&h_->catalog(), &CatalogController::refreshingChanged, this,
            [&] { refreshingAtEachChange << h_->catalog().isRefreshingGames(); });
    const quint64 generation = h_->catalog().gamesRefreshGeneration();

    runTask(h_->catalog().refreshGames(false));

    QCOMPARE(refreshingAtEachChange, (QList<bool>{true, false}));
    QCOMPARE(h_->catalog().gamesRefreshGeneration(), generation + 1);
    QCOMPARE(idsOf(h_->catalog().games()), QStringList{"g-omega"});
    // With catalog_refreshed.json holding only g-omega, the test expects that game in the new list
    // as well.
    QCOMPARE(idsOf(h_->catalog().allNewGames()), QStringList{"g-omega"});  // no new list: the games
    QVERIFY(h_->catalog().favoriteGameIds().isEmpty() && h_->catalog().favoriteGames().isEmpty());
    QVERIFY(!h_->errorText());
  }

  void refreshWhileRefreshingDoesNothing() {
    signIn();
    auto gate = std::make_shared<ReplyGate>();
    h_->server.enqueue("GET", kCatalogPath, held(ServerReply::json(fixture("catalog.json")), gate));
    auto first = h_->catalog().refreshGames(true);
    // Two requests: one from the sign-in's load, served without a scripted reply here, and one
    // from the held refresh.
    waitForRequests(kCatalogPath, 2);
    runTask(h_->catalog().refreshGames(false));  // returns at once: one refresh at a time
    gate->open();
    runTask(std::move(first));
    // Still 2, so the refresh started while busy sent no request of its own.
    QCOMPARE(h_->server.requestCount(kCatalogPath), 2);
    // Creator games are not served in this test, so only catalog.json's four games appear, without
    // g-mine.
    QCOMPARE(idsOf(h_->catalog().games()), (QStringList{"g-alpha", "g-beta", "g-gamma", "g-delta"}));
  }

  // A refresh that fails once the service has answered keeps the real catalogue: the demo games
  // never replace what the player was looking at. Only a refresh the player asked for says so.
  void failedRefreshKeepsTheServiceCatalogue_data() {
    QTest::addColumn<bool>("silent");
    QTest::addColumn<ServerReply>("failure");
    // Rows cover a timer refresh, which is silent, and a refresh the player asked for, each
    // against an HTTP failure, an error answer or a body that is not JSON.
    QTest::newRow("timer, service down") << true << ServerReply::withStatus(503);
    QTest::newRow("timer, refused") << true << ServerReply::json(R"({"type":"error","error":"maintenance"})");
    QTest::newRow("refresh button, service down") << false << ServerReply::withStatus(503);
    QTest::newRow("refresh button, not JSON") << false << ServerReply::text("<html>");
  }

  void failedRefreshKeepsTheServiceCatalogue() {
    QFETCH(bool, silent);
    QFETCH(ServerReply, failure);
    serveCatalog();
    signIn();
    h_->server.reply("GET", kCatalogPath, failure);

    runTask(h_->catalog().refreshGames(silent));

    // The catalogue from the sign-in survives every failure unchanged, favourites included.
    QCOMPARE(idsOf(h_->catalog().games()), kMergedIds);
    QCOMPARE(idsOf(h_->catalog().favoriteGames()), QStringList{"g-alpha"});
    QVERIFY(!h_->catalog().isRefreshingGames());
    if (silent) {
      QVERIFY(!h_->errorText());
    } else {
      // Only a refresh the player asked for reports its failure; a silent one leaves no error
      // text.
      QCOMPARE(h_->errorText(), std::optional<QString>("Launcher backend is unavailable."));
    }
  }

  void demoCatalogueOnlyUntilTheServiceAnswers() {
    // The service is down from the first load, so sign-in falls back to the demo catalogue whose
    // first two ids are survival and sky.
    h_->server.reply("GET", kCatalogPath, ServerReply::withStatus(503));
    signIn();
    QCOMPARE(idsOf(h_->catalog().games()).mid(0, 2), (QStringList{"survival", "sky"}));
    QVERIFY(!h_->errorText());

    // Still down: the demo catalogue stays, quietly.
    runTask(h_->catalog().refreshGames(false));
    QCOMPARE(idsOf(h_->catalog().games()).mid(0, 2), (QStringList{"survival", "sky"}));
    QVERIFY(!h_->errorText());

    serveCatalog();
    runTask(h_->catalog().refreshGames(true));
    QCOMPARE(idsOf(h_->catalog().games()), kMergedIds);

    // Once the service has answered, a later failure keeps the service's catalogue instead of
    // going back to the demo games.
    h_->server.reply("GET", kCatalogPath, ServerReply::withStatus(503));
    runTask(h_->catalog().refreshGames(true));
    QCOMPARE(idsOf(h_->catalog().games()), kMergedIds);

    // A new sign-in starts afresh: its first load may show the demo catalogue again.
    runTask(h_->account->signOut());
    signIn();
    // The demo fallback is allowed again because this is the first load of a new session.
    QCOMPARE(idsOf(h_->catalog().games()).mid(0, 2), (QStringList{"survival", "sky"}));
  }

  // A refresh overtaken by a sign-out and a new sign-in: its late answer is not stored and it does
  // not end the newer refresh's busy state.
  void staleRefreshAnswerIsDropped() {
    signIn();
    auto staleGate = std::make_shared<ReplyGate>();
    h_->server.enqueue("GET", kCatalogPath, held(ServerReply::json(fixture("catalog.json")), staleGate));
    auto stale = h_->catalog().refreshGames(false);
    // Two requests: the sign-in's load and the refresh held behind staleGate.
    waitForRequests(kCatalogPath, 2);

    runTask(h_->account->signOut());
    h_->server.reply("GET", kCatalogPath, ServerReply::json(fixture("catalog_refreshed.json")));
    signIn();
    // The new session has loaded its own catalogue, the one the stale answer must not overwrite.
    QCOMPARE(idsOf(h_->catalog().games()), QStringList{"g-omega"});

    auto currentGate = std::make_shared<ReplyGate>();
    h_->server.enqueue("GET", kCatalogPath, held(ServerReply::withStatus(503), currentGate));
    auto current = h_->catalog().refreshGames(false);
    // Four requests so far: the first sign-in, the stale refresh, the second sign-in and the
    // current refresh.
    waitForRequests(kCatalogPath, 4);
    QVERIFY(h_->catalog().isRefreshingGames());

    staleGate->open();
    // The stale answer would bring back catalog.json's games; g-omega staying and the busy flag
    // still set show it was dropped.
    runTask(std::move(stale));
    QCOMPARE(idsOf(h_->catalog().games()), QStringList{"g-omega"});
    QVERIFY(h_->catalog().isRefreshingGames());
    QVERIFY(!h_->errorText());

    currentGate->open();
    runTask(std::move(current));
    QVERIFY(!h_->catalog().isRefreshingGames());
    QCOMPARE(idsOf(h_->catalog().games()), QStringList{"g-omega"});
    // Only the current refresh's failure is reported, because it was not silent and belongs to the
    // live session.
    QCOMPARE(h_->errorText(), std::optional<QString>("Launcher backend is unavailable."));
  }

  void signOutDuringARefresh_data() {
    QTest::addColumn<ServerReply>("lateAnswer");
    QTest::newRow("late catalogue") << ServerReply::json(fixture("catalog_refreshed.json"));
    QTest::newRow("late failure") << ServerReply::withStatus(500);
  }

  void signOutDuringARefresh() {
    QFETCH(ServerReply, lateAnswer);
    serveCatalog();
    signIn();
    auto gate = std::make_shared<ReplyGate>();
    // The late answer stays held until the session that asked for it has been signed out.
    h_->server.enqueue("GET", kCatalogPath, held(lateAnswer, gate));
    QPointer<CatalogController> catalog(&h_->catalog());
    auto refresh = catalog->refreshGames(false);
    waitForRequests(kCatalogPath, 2);
    QVERIFY(catalog->isRefreshingGames());

    runTask(h_->account->signOut());
    // QPointer is null, so the controller was destroyed while its refresh was still open.
    QVERIFY(!catalog && !h_->account->session());  // the catalogue went with the sign-in

    // Watches for notices from the late answer; none may be posted, whether the catalogue arrived
    // or the request failed.
    QSignalSpy posted(&h_->notices(), &tessora::NoticeCentre::posted);
    gate->open();
    runTask(std::move(refresh));
    QVERIFY(!h_->account->session());
    QVERIFY(!h_->errorText());
    QVERIFY(posted.isEmpty());
  }

  // --- Favourites --------------------------------------------------------------------------------

  void toggleFavorite_data() {
    QTest::addColumn<QString>("gameId");
    QTest::addColumn<ServerReply>("toggleAnswer");
    QTest::addColumn<QByteArray>("stateAnswer");
    QTest::addColumn<bool>("endsFavorite");
    QTest::addColumn<qint64>("endCount");
    QTest::addColumn<QString>("error");

    // The state answer gives isFavorite as the string "yes"; the rows expect the game to end as
    // favourite when that answer is read.
    const QByteArray isFavorite = R"({"type":"success","isFavorite":"yes"})";
    const QByteArray isNotFavorite = R"({"type":"success","isFavorite":false})";
    const ServerReply accepted = ServerReply::json(R"({"type":"success"})");
    // Columns: the game, the toggle reply, the state the service reports afterwards, and the final
    // favourite flag, counter and error text. g-beta starts with 0 favourites, g-alpha with 3 and
    // as a favourite.
    QTest::newRow("mark, accepted") << "g-beta" << accepted << isFavorite << true << qint64(1) << "";
    // The toggle is accepted but the service reports the game as not favourite, so the optimistic
    // mark and its +1 are undone, back to 0.
    QTest::newRow("mark, service holds it as not favourite")
        << "g-beta" << accepted << isNotFavorite << false << qint64(0) << "";
    // A refused toggle undoes the optimistic change and shows the service's error text as it was
    // sent.
    QTest::newRow("mark, refused") << "g-beta"
                                   << ServerReply::json(R"({"type":"error","code":"X","error":"Favourites are closed"})")
                                   << isFavorite << false << qint64(0) << "Favourites are closed";
    QTest::newRow("mark, service down") << "g-beta" << ServerReply::withStatus(503) << isFavorite << false << qint64(0)
                                        << "Games service returned HTTP 503.";
    QTest::newRow("unmark, accepted") << "g-alpha" << accepted << isNotFavorite << false << qint64(2) << "";
    // A failed unmark puts g-alpha back as favourite with its counter back at 3.
    QTest::newRow("unmark, service down") << "g-alpha" << ServerReply::withStatus(503) << isNotFavorite << true
                                          << qint64(3) << "Games service returned HTTP 503.";
  }

  void toggleFavorite() {
    QFETCH(QString, gameId);
    QFETCH(ServerReply, toggleAnswer);
    QFETCH(QByteArray, stateAnswer);
    QFETCH(bool, endsFavorite);
    QFETCH(qint64, endCount);
    QFETCH(QString, error);
    serveCatalog();
    signIn();
    const bool was = h_->catalog().isFavoriteGame(gameId);
    // Taken before the toggle so the optimistic counter can be checked against it, e.g. g-alpha 3
    // becomes 2 and g-beta 0 becomes 1.
    const qint64 count = game(gameId).favorites();
    auto gate = std::make_shared<ReplyGate>();
    h_->server.reply("POST", kToggleFavoritePath, held(toggleAnswer, gate));
    h_->server.reply("GET", kFavoritePath, ServerReply::json(stateAnswer));

    auto toggle = h_->catalog().toggleFavorite(game(gameId));

    // At once, before the service answers: every list shows the new state.
    const qint64 optimistic = was ? count - 1 : count + 1;
    QCOMPARE(h_->catalog().isFavoriteGame(gameId), !was);
    QCOMPARE(favoritesOf(h_->catalog().games(), gameId), optimistic);
    // Only g-beta is in the new list in catalog.json, so only its entry there is checked.
    if (gameId == u"g-beta") QCOMPARE(favoritesOf(h_->catalog().allNewGames(), gameId), optimistic);
    // A marked game goes to the front of the favourites; unmarking g-alpha, the only favourite,
    // leaves the list empty.
    QCOMPARE(h_->catalog().favoriteGames().isEmpty() ? QString() : h_->catalog().favoriteGames().first().id(),
             was ? QString() : gameId);

    waitForRequests(kToggleFavoritePath, 1);
    gate->open();
    runTask(std::move(toggle));

    QCOMPARE(h_->catalog().isFavoriteGame(gameId), endsFavorite);
    QCOMPARE(favoritesOf(h_->catalog().games(), gameId), endCount);
    // The favourites list holds the game exactly when the final state is favourite, and its copy
    // carries the same counter.
    QCOMPARE(find(h_->catalog().favoriteGames(), gameId).has_value(), endsFavorite);
    if (endsFavorite) QCOMPARE(favoritesOf(h_->catalog().favoriteGames(), gameId), endCount);
    QCOMPARE(h_->errorText().value_or(QString()), error);
    const auto sent = h_->server.requests(kToggleFavoritePath).value(0);
    // The toggle body carries the session's user id and token and the game id in this exact key
    // order.
    QCOMPARE(sent.body, QByteArray(R"({"userId":"42","accessToken":"tok+1","gameId":")") + gameId.toUtf8() + "\"}");
  }

  void favouriteAnswerAfterSignOutIsDropped() {
    serveCatalog();
    signIn();
    auto gate = std::make_shared<ReplyGate>();
    h_->server.reply("POST", kToggleFavoritePath, held(ServerReply::withStatus(503), gate));
    auto toggle = h_->catalog().toggleFavorite(game("g-beta"));
    waitForRequests(kToggleFavoritePath, 1);
    runTask(h_->account->signOut());
    gate->open();
    runTask(std::move(toggle));
    // The failure arrives after sign-out, so it sets no error text and does not bring a session
    // back.
    QVERIFY(!h_->errorText());
    QVERIFY(!h_->account->session());
  }

  void gameDetailRefreshesTheFavouriteState() {
    serveCatalog();
    signIn();
    // Answers the detail request only for g-beta; any other game gets HTTP 500, which drives the
    // fallback below.
    h_->server.handle("GET", kCatalogPath, [](const tessora::test::RecordedRequest& request) {
      if (request.queryValue("gameId") == u"g-beta") {
        return ServerReply::json(R"({"type":"success","game":{"id":"g-beta","name":"Beta in full","favorites":0},)"
                                 R"("controlmap":"/maps/beta.json"})");
      }
      return ServerReply::withStatus(500);
    });
    h_->server.reply("GET", kFavoritePath, ServerReply::json(R"({"isFavorite":true})"));

    const LauncherGame detailed = runTask(h_->catalog().fetchGameDetail(game("g-beta")));
    QCOMPARE(detailed.title(), QString("Beta in full"));
    QVERIFY(detailed.controlMapUrl().has_value());
    // The favourite state follows without waiting; the counters stay as the service counted them.
    QTRY_VERIFY_WITH_TIMEOUT(h_->catalog().isFavoriteGame("g-beta"), 10000);
    QCOMPARE(h_->catalog().favoriteGames().first().id(), QString("g-beta"));
    // The favourite state came from the favourite endpoint, so g-beta's counter stays at the
    // detail's 0 instead of gaining 1.
    QCOMPARE(favoritesOf(h_->catalog().games(), "g-beta"), qint64(0));

    // A failed detail request gives the game back as it was.
    const LauncherGame alpha = game("g-alpha");
    // A failed detail request returns the game it was given, compared whole.
    QCOMPARE(runTask(h_->catalog().fetchGameDetail(alpha)), alpha);
  }

  // --- Versions ----------------------------------------------------------------------------------

  void versionPicker_data() {
    QTest::addColumn<QString>("gameId");
    QTest::addColumn<std::optional<QString>>("latestCore");
    QTest::addColumn<QList<bool>>("outdated");  // per version in service order
    // Only the owner gets the newest core version, and with it outdated flags; the rows list one
    // flag per version in service order.
    QTest::newRow("owner sees the newest core") << "g-mine" << std::optional<QString>("1.4.0")
                                                << QList<bool>{true, false, true, true};
    QTest::newRow("tester does not") << "g-beta" << std::optional<QString>() << QList<bool>{false, false, false, false};
  }

  void versionPicker() {
    QFETCH(QString, gameId);
    QFETCH(std::optional<QString>, latestCore);
    QFETCH(QList<bool>, outdated);
    serveCatalog();
    signIn();
    auto gate = std::make_shared<ReplyGate>();
    h_->server.reply("GET", kVersionsPath, held(ServerReply::json(fixture("versions.json")), gate));
    h_->server.reply("GET", kCoreVersionsPath, ServerReply::json(R"({"type":"success","latest":"1.4.0"})"));

    auto load = h_->catalog().loadGameVersionPicker(game(gameId));
    // While the picker loads, the game is held as the one being launched, which blocks other
    // launches and pickers.
    QCOMPARE(h_->launch().launchingGameId(), std::optional<QString>(gameId));
    // While it loads, another picker (or a launch) is refused without changing anything.
    QVERIFY(!runTask(h_->catalog().loadGameVersionPicker(game("g-alpha"))));
    QCOMPARE(h_->launch().launchingGameId(), std::optional<QString>(gameId));

    waitForRequests(kVersionsPath, 1);
    gate->open();
    const auto picker = runTask(std::move(load));

    QVERIFY(!h_->launch().launchingGameId());
    QVERIFY(picker);
    QCOMPARE(picker->latestCoreVersion(), latestCore);
    // The core-versions request is sent only for the owner, so a tester's picker makes no such
    // call.
    QCOMPARE(h_->server.requestCount(kCoreVersionsPath), latestCore ? 1 : 0);
    QStringList names;
    QList<bool> outdatedFlags;
    for (const auto& v : picker->versions()) {
      names << v.version();
      // Each flag compares a version's core against the picker's newest core; with no newest core
      // none is outdated.
      outdatedFlags << tessora::isGameCoreOutdated(v, *picker);
    }
    QCOMPARE(names, (QStringList{"1.0", "2.0", "1.5", "3.0-dev"}));  // service order
    QCOMPARE(outdatedFlags, outdated);
    names.clear();
    for (const auto& v : tessora::gameVersionsNewestFirst(picker->versions())) names << v.version();
    // The sorted order comes from the versions' dates in versions.json, not from their names.
    QCOMPARE(names, (QStringList{"1.5", "3.0-dev", "2.0", "1.0"}));
    QCOMPARE(h_->server.requests(kVersionsPath).value(0).queryValue("gameId"), gameId);
  }

  void versionPickerFailureClearsTheMark() {
    serveCatalog();
    signIn();
    h_->server.reply("GET", kVersionsPath, ServerReply::withStatus(500));
    h_->server.reply("GET", kCoreVersionsPath, ServerReply::withStatus(500));
    // The versions request failing makes the call throw with the service's HTTP status in its
    // message.
    const auto e = expectThrow<LauncherApiException>(h_->catalog().loadGameVersionPicker(game("g-mine")));
    QCOMPARE(e.message(), QString("Games service returned HTTP 500."));
    QVERIFY(!h_->launch().launchingGameId());
  }

  void theCatalogueExistsOnlyWhileSignedIn() {
    QVERIFY(!h_->account->session());
    serveCatalog();
    signIn();
    QPointer<CatalogController> catalog(&h_->catalog());
    runTask(h_->account->signOut());
    QVERIFY(!catalog);
    // The sign-in and sign-out made no favourite toggle request.
    QCOMPARE(h_->server.requestCount(kToggleFavoritePath), 0);
  }

  void versionPickerAnswerAfterSignOutIsDropped() {
    serveCatalog();
    signIn();
    auto gate = std::make_shared<ReplyGate>();
    h_->server.reply("GET", kVersionsPath, held(ServerReply::json(fixture("versions.json")), gate));
    auto load = h_->catalog().loadGameVersionPicker(game("g-beta"));
    waitForRequests(kVersionsPath, 1);
    runTask(h_->account->signOut());
    QVERIFY(!h_->account->session());
    gate->open();
    // The answer arrives after sign-out, so the picker call returns nothing instead of a picker.
    QVERIFY(!runTask(std::move(load)));
  }
};

QTEST_GUILESS_MAIN(CatalogControllerTest)
#include "test_catalog_controller.moc"
