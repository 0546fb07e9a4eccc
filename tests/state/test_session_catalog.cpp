/*
 * Tests the session controller's game catalogue against the fake server of SessionHarness. Sign-in
 * loads the catalogue and merges it with the creator's games, and sign-out empties it. Refreshes
 * either replace the catalogue or keep it. Favourites change at once and then settle on the
 * service's answer. The version picker loads versions and, for owners, the latest core. A
 * ReplyGate holds a reply so a test can sign out or start another request while one is in flight,
 * and runTask drives a task to its end. Several tests check that answers arriving late change
 * nothing.
 */
#include "models/launcher_api_exception.h"
#include "state/catalog_rules.h"
#include "state/session_controller.h"
#include "support/session_harness.h"
#include "support/task_runner.h"
#include "test_paths.h"

#include <QFile>
#include <QSignalSpy>
#include <QUrlQuery>
#include <QtTest/QTest>

#include <memory>

using tessora::LauncherApiException;
using tessora::LauncherGame;
using tessora::SessionController;
using tessora::SessionStateException;
using tessora::test::expectThrow;
using tessora::test::ReplyGate;
using tessora::test::runTask;
using tessora::test::ServerReply;
using tessora::test::SessionHarness;

namespace {

// Paths the fake server is told to answer; tests swap the reply for a path to stage refreshes,
// failures and favourite changes.
const QByteArray kCatalogPath = "/games/games";
const QByteArray kCreatorGamesPath = "/games/creator/games";
const QByteArray kFavoritePath = "/games/games/favorite";
const QByteArray kToggleFavoritePath = "/games/games/favorite/interaction";
const QByteArray kVersionsPath = "/games/launcher/games/versions";
const QByteArray kCoreVersionsPath = "/games/creator/games/core-versions";

// The full catalogue after merging catalog.json with creator_games.json.
const QStringList kMergedIds{"g-alpha", "g-beta", "g-gamma", "g-delta", "g-mine"};

// Reads a file from the session_catalog fixture folder. It throws, naming the file, when the file
// cannot be opened, so a missing fixture never turns into an empty reply.
QByteArray fixture(const char* name) {
  QFile file(QStringLiteral(TESSORA_TEST_FIXTURES "/session_catalog/") + QString::fromUtf8(name));
  if (!file.open(QIODevice::ReadOnly)) throw std::runtime_error(std::string("missing fixture ") + name);
  return file.readAll();
}

// Marks a reply as held by the gate, so the server keeps it back until the gate is opened; the
// reply is taken by value, so the caller's copy is not marked.
ServerReply held(ServerReply reply, const std::shared_ptr<ReplyGate>& gate) {
  reply.heldBy = gate;
  return reply;
}

QStringList idsOf(const QList<LauncherGame>& games) {
  QStringList ids;
  for (const LauncherGame& g : games) ids << g.id();
  return ids;
}

std::optional<LauncherGame> find(const QList<LauncherGame>& games, const QString& id) {
  for (const LauncherGame& g : games) {
    if (g.id() == id) return g;
  }
  return std::nullopt;
}

// Gives -1 when the game is absent, a value no expected count in these tests (0 to 3) can match,
// so a missing game fails the comparison.
qint64 favoritesOf(const QList<LauncherGame>& games, const QString& id) {
  const auto g = find(games, id);
  return g ? g->favorites() : -1;
}

}  // namespace

class SessionCatalogTest : public QObject {
  Q_OBJECT

 private:
  // A new harness is made before each test function and dropped after it, so no server replies or
  // session state carry over.
  std::unique_ptr<SessionHarness> h_;
  SessionController& session() { return *h_->session; }

  // Serves both the catalogue and the creator's games; together they merge into kMergedIds.
  void serveCatalog() {
    h_->server.reply("GET", kCatalogPath, ServerReply::json(fixture("catalog.json")));
    h_->server.reply("GET", kCreatorGamesPath, ServerReply::json(fixture("creator_games.json")));
  }

  void signIn() {
    runTask(session().signIn("neo", "secret1"));
    QVERIFY(session().user());
  }

  // Throws when the id is absent rather than returning a default game that later checks could pass
  // against.
  LauncherGame game(const QString& id) {
    const auto found = find(session().games(), id);
    if (!found) throw std::runtime_error("no such game in the session");
    return *found;
  }

  // Polls for up to 10 seconds until the server has seen at least count requests on the path.
  // Counts include the sign-in's own catalogue request, so a refresh started after sign-in waits
  // for 2.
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

    QCOMPARE(idsOf(session().games()), kMergedIds);
    QCOMPARE(game("g-delta").title(), QString("Delta"));  // the creator's record, at the catalogue's place
    // The new games come from the catalogue as served, including g-hidden, which is missing from
    // the merged game list.
    QCOMPARE(idsOf(session().allNewGames()), (QStringList{"g-gamma", "g-beta", "g-hidden"}));
    QCOMPARE(idsOf(session().favoriteGames()), QStringList{"g-alpha"});
    QCOMPARE(session().favoriteGameIds(), QSet<QString>{"g-alpha"});
    QVERIFY(session().isFavoriteGame("g-alpha") && !session().isFavoriteGame("g-beta"));
    QCOMPARE(session().categories().size(), qsizetype(2));
    QCOMPARE(session().categories().at(1).name(), QString("Sky"));
    QCOMPARE(game("g-alpha").favorites(), qint64(3));

    // Derived lists: the private and unpublished games are the user's own, not discoverable.
    QCOMPARE(idsOf(session().discoverableGames()), (QStringList{"g-alpha", "g-beta"}));
    QCOMPARE(idsOf(session().newGames()), QStringList{"g-beta"});
    QCOMPARE(idsOf(session().myGames()), (QStringList{"g-beta", "g-delta", "g-mine"}));
    QVERIFY(session().isGameOwner(game("g-delta")) && session().isGameOwner(game("g-mine")));
    QVERIFY(session().canSelectGameVersion(game("g-beta")) && !session().canEditGameInfo(game("g-beta")));
    QVERIFY(!session().isGameOwner(game("g-alpha")));

    // The catalogue is the first step of the sign-in data load, asked for with the user's identity.
    const auto requests = h_->server.requests();
    // Gives the position of the first recorded request to the path, or -1. The order checks below
    // then show the catalogue before the creator's games, and both before the email bind check.
    const auto indexOf = [&](const QByteArray& path) {
      for (int i = 0; i < requests.size(); ++i) {
        if (requests[i].path == path) return i;
      }
      return -1;
    };
    QVERIFY(indexOf(kCatalogPath) >= 0);
    QVERIFY(indexOf(kCatalogPath) < indexOf(kCreatorGamesPath));
    QVERIFY(indexOf(kCreatorGamesPath) < indexOf("/auth/email/bind/check"));
    QCOMPARE(requests[indexOf(kCatalogPath)].queryValue("userId"), QString(SessionHarness::kUserId));
    QCOMPARE(requests[indexOf(kCatalogPath)].queryValue("accessToken"), QString(SessionHarness::kToken));
  }

  // Sign-out empties every derived list and raises the refresh generation by exactly one.
  void signOutEmptiesTheCatalogue() {
    serveCatalog();
    signIn();
    const quint64 generation = session().gamesRefreshGeneration();
    runTask(session().signOut());
    QVERIFY(session().games().isEmpty() && session().allNewGames().isEmpty());
    QVERIFY(session().favoriteGames().isEmpty() && session().favoriteGameIds().isEmpty());
    QVERIFY(session().categories().isEmpty() && session().myGames().isEmpty());
    QCOMPARE(session().gamesRefreshGeneration(), generation + 1);
  }

  // The creator links use the language set through updateLanguage in their path. The edit link
  // also carries launcher=1 and the user id in its query.
  void creatorLinks() {
    serveCatalog();
    signIn();
    runTask(session().updateLanguage("de"));
    const QUrl edit = session().creatorGameEditUri(game("g-mine"));
    QVERIFY2(edit.path().endsWith("/de/creator/games/g-mine/edit"), qPrintable(edit.toString()));
    const QUrlQuery query(edit);
    QCOMPARE(query.queryItemValue("launcher"), QString("1"));
    QCOMPARE(query.queryItemValue("launcherUserId"), QString(SessionHarness::kUserId));
    QVERIFY(session().creatorGameVersionsUri(game("g-mine")).path().endsWith("/de/creator/games/g-mine/versions"));
  }

  // --- Refreshing --------------------------------------------------------------------------------

  void refreshReplacesTheCatalogue() {
    serveCatalog();
    signIn();
    h_->server.reply("GET", kCatalogPath, ServerReply::json(fixture("catalog_refreshed.json")));
    h_->server.reply("GET", kCreatorGamesPath, ServerReply::json(R"({"games":[]})"));
    // Records isRefreshingGames at each changed signal; a refresh is expected to emit exactly
    // twice, busy and then done.
    QList<bool> refreshingAtEachChange;
    connect(&session(), &SessionController::changed, this,
            [&] { refreshingAtEachChange << session().isRefreshingGames(); });
    const quint64 generation = session().gamesRefreshGeneration();

    runTask(session().refreshGames(false));

    QCOMPARE(refreshingAtEachChange, (QList<bool>{true, false}));
    QCOMPARE(session().gamesRefreshGeneration(), generation + 1);
    QCOMPARE(idsOf(session().games()), QStringList{"g-omega"});
    QCOMPARE(idsOf(session().allNewGames()), QStringList{"g-omega"});  // no new list: the games
    QVERIFY(session().favoriteGameIds().isEmpty() && session().favoriteGames().isEmpty());
    QVERIFY(!session().errorMessage());
  }

  // While signed out a refresh sends no request. After sign-in the first refresh is held, and its
  // request count is 2, sign-in plus refresh. The second refresh returns without a request, so the
  // count is still 2 when the first finishes.
  void refreshWhileSignedOutOrRefreshingDoesNothing() {
    runTask(session().refreshGames(false));
    QCOMPARE(h_->server.requestCount(kCatalogPath), 0);

    signIn();
    auto gate = std::make_shared<ReplyGate>();
    h_->server.enqueue("GET", kCatalogPath, held(ServerReply::json(fixture("catalog.json")), gate));
    auto first = session().refreshGames(true);
    waitForRequests(kCatalogPath, 2);
    runTask(session().refreshGames(false));  // returns at once: one refresh at a time
    gate->open();
    runTask(std::move(first));
    QCOMPARE(h_->server.requestCount(kCatalogPath), 2);
    QCOMPARE(idsOf(session().games()), (QStringList{"g-alpha", "g-beta", "g-gamma", "g-delta"}));
  }

  // A refresh that fails once the service has answered keeps the real catalogue: the demo games
  // never replace what the player was looking at. Only a refresh the player asked for says so.
  void failedRefreshKeepsTheServiceCatalogue_data() {
    QTest::addColumn<bool>("silent");
    QTest::addColumn<ServerReply>("failure");
    QTest::newRow("timer, service down") << true << ServerReply::withStatus(503);
    QTest::newRow("timer, refused") << true << ServerReply::json(R"({"type":"error","error":"maintenance"})");
    QTest::newRow("refresh button, service down") << false << ServerReply::withStatus(503);
    QTest::newRow("refresh button, not JSON") << false << ServerReply::text("<html>");
  }

  // A failing catalogue reply after a good sign-in leaves the merged games and favourites in place
  // and ends the busy state. Only a refresh that is not silent sets the error message.
  void failedRefreshKeepsTheServiceCatalogue() {
    QFETCH(bool, silent);
    QFETCH(ServerReply, failure);
    serveCatalog();
    signIn();
    h_->server.reply("GET", kCatalogPath, failure);

    runTask(session().refreshGames(silent));

    QCOMPARE(idsOf(session().games()), kMergedIds);
    QCOMPARE(idsOf(session().favoriteGames()), QStringList{"g-alpha"});
    QVERIFY(!session().isRefreshingGames());
    if (silent) {
      QVERIFY(!session().errorMessage());
    } else {
      QCOMPARE(session().errorMessage(), std::optional<QString>("Launcher backend is unavailable."));
    }
  }

  // When the service is down at sign-in, the demo games (survival, sky, ...) are shown without an
  // error, and a refresh that still fails keeps them. Once the service has answered, a later 503
  // keeps kMergedIds instead.
  void demoCatalogueOnlyUntilTheServiceAnswers() {
    h_->server.reply("GET", kCatalogPath, ServerReply::withStatus(503));
    signIn();
    QCOMPARE(idsOf(session().games()).mid(0, 2), (QStringList{"survival", "sky"}));
    QVERIFY(!session().errorMessage());

    // Still down: the demo catalogue stays, quietly.
    runTask(session().refreshGames(false));
    QCOMPARE(idsOf(session().games()).mid(0, 2), (QStringList{"survival", "sky"}));
    QVERIFY(!session().errorMessage());

    serveCatalog();
    runTask(session().refreshGames(true));
    QCOMPARE(idsOf(session().games()), kMergedIds);

    h_->server.reply("GET", kCatalogPath, ServerReply::withStatus(503));
    runTask(session().refreshGames(true));
    QCOMPARE(idsOf(session().games()), kMergedIds);

    // A new sign-in starts afresh: its first load may show the demo catalogue again.
    runTask(session().signOut());
    signIn();
    QCOMPARE(idsOf(session().games()).mid(0, 2), (QStringList{"survival", "sky"}));
  }

  // A refresh overtaken by a sign-out and a new sign-in: its late answer is not stored and it does
  // not end the newer refresh's busy state.
  void staleRefreshAnswerIsDropped() {
    signIn();
    auto staleGate = std::make_shared<ReplyGate>();
    h_->server.enqueue("GET", kCatalogPath, held(ServerReply::json(fixture("catalog.json")), staleGate));
    auto stale = session().refreshGames(false);
    waitForRequests(kCatalogPath, 2);

    runTask(session().signOut());
    h_->server.reply("GET", kCatalogPath, ServerReply::json(fixture("catalog_refreshed.json")));
    signIn();
    QCOMPARE(idsOf(session().games()), QStringList{"g-omega"});

    auto currentGate = std::make_shared<ReplyGate>();
    h_->server.enqueue("GET", kCatalogPath, held(ServerReply::withStatus(503), currentGate));
    auto current = session().refreshGames(false);
    waitForRequests(kCatalogPath, 4);
    QVERIFY(session().isRefreshingGames());

    staleGate->open();
    runTask(std::move(stale));
    QCOMPARE(idsOf(session().games()), QStringList{"g-omega"});
    QVERIFY(session().isRefreshingGames());
    QVERIFY(!session().errorMessage());

    currentGate->open();
    runTask(std::move(current));
    QVERIFY(!session().isRefreshingGames());
    QCOMPARE(idsOf(session().games()), QStringList{"g-omega"});
    QCOMPARE(session().errorMessage(), std::optional<QString>("Launcher backend is unavailable."));
  }

  void signOutDuringARefresh_data() {
    QTest::addColumn<ServerReply>("lateAnswer");
    QTest::newRow("late catalogue") << ServerReply::json(fixture("catalog_refreshed.json"));
    QTest::newRow("late failure") << ServerReply::withStatus(500);
  }

  // Sign-out ends the busy state and empties the games at once. The late answer, whether catalogue
  // or failure, then emits no change signal, stores nothing and sets no error.
  void signOutDuringARefresh() {
    QFETCH(ServerReply, lateAnswer);
    serveCatalog();
    signIn();
    auto gate = std::make_shared<ReplyGate>();
    h_->server.enqueue("GET", kCatalogPath, held(lateAnswer, gate));
    auto refresh = session().refreshGames(false);
    waitForRequests(kCatalogPath, 2);
    QVERIFY(session().isRefreshingGames());

    runTask(session().signOut());
    QVERIFY(!session().isRefreshingGames());
    QVERIFY(session().games().isEmpty());

    QSignalSpy changes(&session(), &SessionController::changed);
    gate->open();
    runTask(std::move(refresh));
    QVERIFY(session().games().isEmpty() && session().favoriteGameIds().isEmpty());
    QVERIFY(!session().isRefreshingGames());
    QVERIFY(!session().errorMessage());
    QVERIFY(changes.isEmpty());
  }

  // --- Favourites --------------------------------------------------------------------------------

  void toggleFavorite_data() {
    // Each row gives the toggle reply, the favourite state the service reports afterwards, and the
    // expected end. g-beta starts at 0 favourites and not favourite; g-alpha starts at 3 and
    // favourite. A refused or failed toggle returns to the start state and shows the error, such
    // as the service's own error text or the HTTP 503 message. An accepted mark that the service
    // then reports as not favourite ends at 0. The "yes" answer counts as favourite.
    QTest::addColumn<QString>("gameId");
    QTest::addColumn<ServerReply>("toggleAnswer");
    QTest::addColumn<QByteArray>("stateAnswer");
    QTest::addColumn<bool>("endsFavorite");
    QTest::addColumn<qint64>("endCount");
    QTest::addColumn<QString>("error");

    const QByteArray isFavorite = R"({"type":"success","isFavorite":"yes"})";
    const QByteArray isNotFavorite = R"({"type":"success","isFavorite":false})";
    const ServerReply accepted = ServerReply::json(R"({"type":"success"})");
    QTest::newRow("mark, accepted") << "g-beta" << accepted << isFavorite << true << qint64(1) << "";
    QTest::newRow("mark, service holds it as not favourite")
        << "g-beta" << accepted << isNotFavorite << false << qint64(0) << "";
    QTest::newRow("mark, refused") << "g-beta"
                                   << ServerReply::json(R"({"type":"error","code":"X","error":"Favourites are closed"})")
                                   << isFavorite << false << qint64(0) << "Favourites are closed";
    QTest::newRow("mark, service down") << "g-beta" << ServerReply::withStatus(503) << isFavorite << false << qint64(0)
                                        << "Games service returned HTTP 503.";
    QTest::newRow("unmark, accepted") << "g-alpha" << accepted << isNotFavorite << false << qint64(2) << "";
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
    const bool was = session().isFavoriteGame(gameId);
    const qint64 count = game(gameId).favorites();
    auto gate = std::make_shared<ReplyGate>();
    h_->server.reply("POST", kToggleFavoritePath, held(toggleAnswer, gate));
    h_->server.reply("GET", kFavoritePath, ServerReply::json(stateAnswer));

    auto toggle = session().toggleFavorite(game(gameId));

    // At once, before the service answers: every list shows the new state.
    const qint64 optimistic = was ? count - 1 : count + 1;
    QCOMPARE(session().isFavoriteGame(gameId), !was);
    QCOMPARE(favoritesOf(session().games(), gameId), optimistic);
    // Only g-beta is among the new games, so only its copy there is checked.
    if (gameId == u"g-beta") QCOMPARE(favoritesOf(session().allNewGames(), gameId), optimistic);
    // Marking g-beta makes it the first favourite. Unmarking g-alpha, the only favourite, leaves
    // the list empty, which compares as an empty id.
    QCOMPARE(session().favoriteGames().isEmpty() ? QString() : session().favoriteGames().first().id(),
             was ? QString() : gameId);

    waitForRequests(kToggleFavoritePath, 1);
    gate->open();
    runTask(std::move(toggle));

    QCOMPARE(session().isFavoriteGame(gameId), endsFavorite);
    QCOMPARE(favoritesOf(session().games(), gameId), endCount);
    QCOMPARE(find(session().favoriteGames(), gameId).has_value(), endsFavorite);
    if (endsFavorite) QCOMPARE(favoritesOf(session().favoriteGames(), gameId), endCount);
    QCOMPARE(session().errorMessage().value_or(QString()), error);
    const auto sent = h_->server.requests(kToggleFavoritePath).value(0);
    // The toggle body is JSON with userId, accessToken and gameId in that order.
    QCOMPARE(sent.body, QByteArray(R"({"userId":"42","accessToken":"tok+1","gameId":")") + gameId.toUtf8() + "\"}");
  }

  void toggleFavoriteSignedOut() {
    // Signed out, the toggle sets the session-expired message and sends no request.
    runTask(session().toggleFavorite(LauncherGame({.id = "g-alpha"})));
    QCOMPARE(session().errorMessage(), std::optional<QString>("Session expired. Sign in again."));
    QVERIFY(session().favoriteGameIds().isEmpty());
    QCOMPARE(h_->server.requestCount(kToggleFavoritePath), 0);
  }

  // A 503 toggle answer that arrives after sign-out sets no error, and the emptied favourites stay
  // empty.
  void favouriteAnswerAfterSignOutIsDropped() {
    serveCatalog();
    signIn();
    auto gate = std::make_shared<ReplyGate>();
    h_->server.reply("POST", kToggleFavoritePath, held(ServerReply::withStatus(503), gate));
    auto toggle = session().toggleFavorite(game("g-beta"));
    waitForRequests(kToggleFavoritePath, 1);
    runTask(session().signOut());
    gate->open();
    runTask(std::move(toggle));
    QVERIFY(!session().errorMessage());
    QVERIFY(session().favoriteGameIds().isEmpty() && session().games().isEmpty());
  }

  void gameDetailRefreshesTheFavouriteState() {
    serveCatalog();
    signIn();
    // Only a detail request for g-beta is answered; every other id gets HTTP 500, which is how the
    // alpha case below fails.
    h_->server.handle("GET", kCatalogPath, [](const tessora::test::RecordedRequest& request) {
      if (request.queryValue("gameId") == u"g-beta") {
        return ServerReply::json(R"({"type":"success","game":{"id":"g-beta","name":"Beta in full","favorites":0},)"
                                 R"("controlmap":"/maps/beta.json"})");
      }
      return ServerReply::withStatus(500);
    });
    h_->server.reply("GET", kFavoritePath, ServerReply::json(R"({"isFavorite":true})"));

    const LauncherGame detailed = runTask(session().fetchGameDetail(game("g-beta")));
    QCOMPARE(detailed.title(), QString("Beta in full"));
    QVERIFY(detailed.controlMapUrl().has_value());
    // The favourite state follows without waiting; the counters stay as the service counted them.
    QTRY_VERIFY_WITH_TIMEOUT(session().isFavoriteGame("g-beta"), 10000);
    QCOMPARE(session().favoriteGames().first().id(), QString("g-beta"));
    // The count stays at the 0 the detail reported; the favourite state is refreshed without
    // adjusting the counter.
    QCOMPARE(favoritesOf(session().games(), "g-beta"), qint64(0));

    // A failed detail request gives the game back as it was.
    const LauncherGame alpha = game("g-alpha");
    QCOMPARE(runTask(session().fetchGameDetail(alpha)), alpha);
  }

  // --- Versions ----------------------------------------------------------------------------------

  void versionPicker_data() {
    QTest::addColumn<QString>("gameId");
    QTest::addColumn<std::optional<QString>>("latestCore");
    QTest::addColumn<QList<bool>>("outdated");  // per version in service order
    // outdated holds one flag per version in service order. The owner g-mine gets latest core
    // 1.4.0 and three outdated versions; the tester g-beta gets no latest core, no core-versions
    // request and no outdated flags.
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

    // While loading, launchingGameId holds the game. A second picker request resolves empty and
    // leaves that mark untouched.
    auto load = session().loadGameVersionPicker(game(gameId));
    QCOMPARE(session().launchingGameId(), std::optional<QString>(gameId));
    // While it loads, another picker (or a launch) is refused without changing anything.
    QVERIFY(!runTask(session().loadGameVersionPicker(game("g-alpha"))));
    QCOMPARE(session().launchingGameId(), std::optional<QString>(gameId));

    waitForRequests(kVersionsPath, 1);
    gate->open();
    const auto picker = runTask(std::move(load));

    QVERIFY(!session().launchingGameId());
    QVERIFY(picker);
    QCOMPARE(picker->latestCoreVersion(), latestCore);
    QCOMPARE(h_->server.requestCount(kCoreVersionsPath), latestCore ? 1 : 0);
    QStringList names;
    QList<bool> outdatedFlags;
    for (const auto& v : picker->versions()) {
      names << v.version();
      outdatedFlags << tessora::isGameCoreOutdated(v, *picker);
    }
    QCOMPARE(names, (QStringList{"1.0", "2.0", "1.5", "3.0-dev"}));  // service order
    QCOMPARE(outdatedFlags, outdated);
    names.clear();
    for (const auto& v : tessora::gameVersionsNewestFirst(picker->versions())) names << v.version();
    // gameVersionsNewestFirst is expected to give 1.5 first and 1.0 last, an order that does not
    // follow the version names.
    QCOMPARE(names, (QStringList{"1.5", "3.0-dev", "2.0", "1.0"}));
    QCOMPARE(h_->server.requests(kVersionsPath).value(0).queryValue("gameId"), gameId);
  }

  // With both services at HTTP 500, the picker throws LauncherApiException with the HTTP 500
  // message, and the launching mark is still cleared.
  void versionPickerFailureClearsTheMark() {
    serveCatalog();
    signIn();
    h_->server.reply("GET", kVersionsPath, ServerReply::withStatus(500));
    h_->server.reply("GET", kCoreVersionsPath, ServerReply::withStatus(500));
    const auto e = expectThrow<LauncherApiException>(session().loadGameVersionPicker(game("g-mine")));
    QCOMPARE(e.message(), QString("Games service returned HTTP 500."));
    QVERIFY(!session().launchingGameId());
  }

  // Signed out, each version call throws SessionStateException with the session-expired message,
  // and the picker leaves no launching mark.
  void versionsNeedASignedInUser() {
    const LauncherGame g({.id = "g-alpha"});
    QCOMPARE(expectThrow<SessionStateException>(session().fetchGameVersions(g)).message(),
             QString("Session expired. Sign in again."));
    QCOMPARE(expectThrow<SessionStateException>(session().fetchLatestGameCoreVersion()).message(),
             QString("Session expired. Sign in again."));
    expectThrow<SessionStateException>(session().loadGameVersionPicker(g));
    QVERIFY(!session().launchingGameId());
  }

  // Sign-out clears the launching mark while the versions are held; the released answer then makes
  // the picker resolve empty.
  void versionPickerAnswerAfterSignOutIsDropped() {
    serveCatalog();
    signIn();
    auto gate = std::make_shared<ReplyGate>();
    h_->server.reply("GET", kVersionsPath, held(ServerReply::json(fixture("versions.json")), gate));
    auto load = session().loadGameVersionPicker(game("g-beta"));
    waitForRequests(kVersionsPath, 1);
    runTask(session().signOut());
    QVERIFY(!session().launchingGameId());
    gate->open();
    QVERIFY(!runTask(std::move(load)));
  }
};

QTEST_GUILESS_MAIN(SessionCatalogTest)
#include "test_session_catalog.moc"
