// The sandbox's games service: catalogue shapes, rights on private games, favourites, versions,
// the connect state machine (allocating, game_ready, world type, full game) and the game server
// that accepts only the player's own token.
#include "sandbox_harness.h"

#include <QTcpSocket>
#include <QtTest/QtTest>

using namespace tessora::test;

namespace {
// Collects each game's "id" in array order, so comparing the result with a QStringList also checks
// the order.
QStringList ids(const Json& games) {
  QStringList out;
  for (const auto& game : games) out << text(game, "id");
  return out;
}

// Sends the lines to the game server and returns its answers, one per line sent.
QStringList talk(quint16 port, const QStringList& lines) {
  QTcpSocket socket;
  socket.connectToHost(QHostAddress::LocalHost, port);
  // If no connection is made within 5 seconds, the single answer "no connection" is returned; no
  // expected answer starts with that.
  if (!socket.waitForConnected(5000)) return {QStringLiteral("no connection")};
  QStringList answers;
  for (const QString& line : lines) {
    socket.write(line.toUtf8() + '\n');
    // The wait ends as soon as a whole line arrives or the server drops the connection, so a
    // server that closes after a refusal does not cost the full 5 seconds. A line that gets no
    // answer ends the exchange: a refused HELLO followed by PING yields just ["DENIED"].
    if (!QTest::qWaitFor([&] { return socket.canReadLine() || socket.state() != QAbstractSocket::ConnectedState; }, 5000)) break;
    if (!socket.canReadLine()) break;
    answers << QString::fromUtf8(socket.readLine()).trimmed();
  }
  return answers;
}
}  // namespace

class SandboxGamesTest : public QObject {
  Q_OBJECT

 private slots:
  // Signs in the seeded player and creator once. Their sign-in answers supply the userId and token
  // that identity() and connect() use in every test.
  void initTestCase() {
    if (!Sandbox::available()) QSKIP("built without tessora-sandbox");
    QVERIFY2(sandbox_.start(), "tessora-sandbox did not start");
    player_ = sandbox_.signIn(QStringLiteral("player"), kSeedPassword);
    creator_ = sandbox_.signIn(QStringLiteral("creator"), kSeedPassword);
    QCOMPARE(text(player_, "type"), QStringLiteral("success"));
    QCOMPARE(text(creator_, "type"), QStringLiteral("success"));
  }

  void catalogueListsDiscoverableGames() {
    const HttpResult answer = sandbox_.get(QStringLiteral("/games/games") + identity(player_));
    QCOMPARE(answer.status, 200);
    const Json catalogue = answer.json();
    QCOMPARE(text(catalogue, "type"), QStringLiteral("success"));
    const QStringList games = ids(catalogue["games"]);
    QVERIFY(games.size() >= 10);
    QVERIFY(games.contains(QStringLiteral("survival")));
    // Private and unpublished games stay out of the public list even for a signed-in player;
    // privateGamesOnlyForTheirPeople checks who can still reach them.
    QVERIFY(!games.contains(QStringLiteral("redstone-lab")));  // private
    QVERIFY(!games.contains(QStringLiteral("sandcastle")));    // unpublished
    // The list must be exactly sky then survival. favouriteToggles later turns pixel-plaza on and
    // off again, so it leaves this list as it found it.
    QCOMPARE(ids(catalogue["favorites"]), (QStringList{QStringLiteral("sky"), QStringLiteral("survival")}));
    QVERIFY(!catalogue["newGames"].empty());
    QVERIFY(catalogue["categories"].size() >= 3);

    // The first game in the catalogue is expected to be survival.
    const Json& survival = catalogue["games"][0];
    QCOMPARE(text(survival, "name"), QStringLiteral("Tessora Survival"));
    // Every value() call here uses a default opposite to the expected answer, so a missing key
    // fails the comparison instead of passing on the default.
    QCOMPARE(survival["mainGameVersion"].value("isProduction", false), true);
    QCOMPARE(text(survival["servers"]["1"], "ip"), QStringLiteral("127.0.0.1"));
    // The catalogue's port must be the port the sandbox's game server really listens on, which is
    // the port talk() connects to.
    QCOMPARE(survival["servers"]["1"].value("port", 0), int(sandbox_.gamePort()));
    QCOMPARE(text(survival["creatorInfo"], "login"), QStringLiteral("Tessora"));

    // Every picture the catalogue names is served.
    const QStringList pictures = {text(survival["icon"], "originalUrl"), text(survival["icon"], "thumbnailUrl"),
                                  text(survival["screens"][0], "originalUrl"), text(survival["screens"][0], "thumbnailUrl"),
                                  text(survival["categories"][0], "imageUrl"), text(survival["creatorInfo"], "avatar")};
    for (const QString& picture : pictures) {
      // Picture URLs are absolute, so they are fetched with send and a QUrl rather than with get
      // and a path.
      const HttpResult image = sandbox_.send("GET", QUrl(picture), {});
      QCOMPARE(image.status, 200);
      // Category icons are AVIF, as the platform's website serves them; the rest PNG.
      if (picture.endsWith(QStringLiteral(".avif"))) {
        // An AVIF file opens with an ftyp box: four size bytes, then "ftyp" and the "avif" brand
        // at bytes 4 to 11. The same picture must also be served as PNG under the same name, found
        // by chopping the five characters ".avif".
        QVERIFY2(image.body.mid(4, 8) == "ftypavif", qPrintable(picture));
        const HttpResult png = sandbox_.send("GET", QUrl(picture.chopped(5) + QStringLiteral(".png")), {});
        QVERIFY(png.body.startsWith("\x89PNG"));
      } else {
        QVERIFY2(image.body.startsWith("\x89PNG"), qPrintable(picture));
      }
    }
    // Without this check, a catalogue that served only PNGs would skip the AVIF branch above and
    // still pass.
    QVERIFY(text(survival["categories"][0], "imageUrl").endsWith(QStringLiteral(".avif")));
  }

  void refusalsAreAnswers_data() {
    QTest::addColumn<QString>("pathAndQuery");
    QTest::addColumn<int>("error");
    // Bad tokens on the catalogue, detail and versions endpoints are answered with HTTP 200 and a
    // body of type "error" with error 0, not with an HTTP error status.
    QTest::newRow("catalogue, bad token") << "/games/games?userId=1001&accessToken=forged" << 0;
    QTest::newRow("detail, bad token") << "/games/games?gameId=survival&userId=1001&accessToken=forged" << 0;
    QTest::newRow("versions, bad token") << "/games/launcher/games/versions?userId=1001&accessToken=forged&gameId=survival" << 0;
  }
  void refusalsAreAnswers() {
    QFETCH(QString, pathAndQuery);
    QFETCH(int, error);
    const HttpResult answer = sandbox_.get(pathAndQuery);
    QCOMPARE(answer.status, 200);
    QCOMPARE(text(answer.json(), "type"), QStringLiteral("error"));
    // The -1 default keeps a missing error field from matching the expected 0.
    QCOMPARE(answer.json().value("error", -1), error);
  }

  void privateGamesOnlyForTheirPeople_data() {
    QTest::addColumn<QString>("who");
    QTest::addColumn<QString>("gameId");
    QTest::addColumn<bool>("visible");
    QTest::addColumn<QString>("accessRole");
    // The creator owns both the private redstone-lab and the unpublished sandcastle. The player is
    // a tester of redstone-lab and cannot reach sandcastle at all.
    QTest::newRow("creator owns the private game") << "creator" << "redstone-lab" << true << "owner";
    QTest::newRow("player tests the private game") << "player" << "redstone-lab" << true << "tester";
    QTest::newRow("player cannot see the unpublished game") << "player" << "sandcastle" << false << "";
    QTest::newRow("creator sees the unpublished game") << "creator" << "sandcastle" << true << "owner";
  }
  void privateGamesOnlyForTheirPeople() {
    QFETCH(QString, who);
    QFETCH(QString, gameId);
    QFETCH(bool, visible);
    QFETCH(QString, accessRole);
    const Json& user = who == QLatin1String("creator") ? creator_ : player_;
    // identity() starts with '?'; mid(1) drops it so the pair can follow the gameId parameter
    // after '&'.
    const Json detail = sandbox_.get(QStringLiteral("/games/games?gameId=") + gameId + QStringLiteral("&") + identity(user).mid(1)).json();
    QCOMPARE(text(detail, "type"), visible ? QStringLiteral("success") : QStringLiteral("error"));
    // Visibility must agree in two places: the detail endpoint and the user's own creator list.
    const Json mine = sandbox_.get(QStringLiteral("/games/creator/games") + identity(user)).json();
    QCOMPARE(ids(mine["games"]).contains(gameId), visible);
    if (visible) {
      QCOMPARE(text(detail["game"], "accessRole"), accessRole);
      QVERIFY(!text(detail, "controlmap").isEmpty());
    }
  }

  void versionsDependOnRights() {
    const QString survival = QStringLiteral("/games/launcher/games/versions?gameId=redstone-lab&") + identity(creator_).mid(1);
    // The creator, as owner of redstone-lab, gets three versions. The player asking about survival
    // sees only its one production version. The creator's core-versions answer names 1.4.0 as
    // latest.
    QCOMPARE(sandbox_.get(survival).json()["versions"].size(), size_t(3));
    const Json everyone = sandbox_.get(QStringLiteral("/games/launcher/games/versions?gameId=survival&") + identity(player_).mid(1)).json();
    QCOMPARE(everyone["versions"].size(), size_t(1));
    QCOMPARE(everyone["versions"][0].value("isProduction", false), true);
    QCOMPARE(text(sandbox_.get(QStringLiteral("/games/creator/games/core-versions") + identity(creator_)).json(), "latest"),
             QStringLiteral("1.4.0"));
  }

  void favouriteToggles() {
    const QString query = QStringLiteral("/games/games/favorite?gameId=pixel-plaza&") + identity(player_).mid(1);
    // pixel-plaza starts as not favourite. The first interaction POST turns it on and the second
    // turns it off again; only the state read after each POST is checked, not the second POST's
    // answer.
    QCOMPARE(sandbox_.get(query).json().value("isFavorite", true), false);
    Json body = Json{{"userId", player_["userId"]}, {"accessToken", player_["token"]}, {"gameId", "pixel-plaza"}};
    const Json toggled = sandbox_.post(QStringLiteral("/games/games/favorite/interaction"), body).json();
    QCOMPARE(text(toggled, "type"), QStringLiteral("success"));
    // A successful toggle carries no "code" field; connect uses that field in its error answers to
    // give the reason.
    QVERIFY(!toggled.contains("code"));
    QCOMPARE(sandbox_.get(query).json().value("isFavorite", false), true);
    sandbox_.post(QStringLiteral("/games/games/favorite/interaction"), body);
    QCOMPARE(sandbox_.get(query).json().value("isFavorite", true), false);
  }

  void connectRefusals_data() {
    QTest::addColumn<QString>("who");
    QTest::addColumn<QString>("gameId");
    QTest::addColumn<QString>("versionId");
    QTest::addColumn<QString>("worldType");
    QTest::addColumn<QString>("code");
    // Each row sets the one condition that makes connect refuse with the given code. An empty
    // versionId or worldType leaves that field out of the request.
    QTest::newRow("every server full") << "player" << "island-race" << "" << "" << "NO_FREE_SERVER";
    QTest::newRow("core too old") << "creator" << "sandcastle" << "sandcastle-v1" << "" << "GAME_CORE_VERSION_UNSUPPORTED";
    QTest::newRow("no production version") << "creator" << "sandcastle" << "" << "" << "VERSION_NOT_FOUND";
    QTest::newRow("development version of another's game") << "player" << "survival" << "redstone-lab-v2" << "" << "VERSION_NOT_FOUND";
    QTest::newRow("unknown world type") << "player" << "frostbite" << "" << "lava" << "WORLD_TYPE_UNSUPPORTED";
    QTest::newRow("game out of sight") << "player" << "sandcastle" << "" << "" << "GAME_NOT_FOUND";
    QTest::newRow("token not valid") << "nobody" << "survival" << "" << "" << "UNAUTHORIZED";
  }
  void connectRefusals() {
    QFETCH(QString, who);
    QFETCH(QString, gameId);
    QFETCH(QString, versionId);
    QFETCH(QString, worldType);
    QFETCH(QString, code);
    // user is a copy, so forging the token for the "nobody" row leaves player_ untouched for later
    // tests.
    Json user = who == QLatin1String("creator") ? creator_ : player_;
    if (who == QLatin1String("nobody")) user["token"] = "forged";
    // The requestId embeds the data tag, so each row's attempt is kept apart from the other rows
    // and from requests made by other tests.
    const Json answer = connect(user, gameId, QStringLiteral("refusal-") + QString::fromLatin1(QTest::currentDataTag()), versionId, worldType);
    QCOMPARE(text(answer, "type"), QStringLiteral("error"));
    QCOMPARE(text(answer, "code"), code);
  }

  void connectAllocatesThenReports() {
    const Json first = connect(player_, QStringLiteral("survival"), QStringLiteral("alloc-1"));
    QCOMPARE(text(first, "type"), QStringLiteral("success"));
    // The first request for a requestId only starts allocation. The answer is not yet connectable
    // and carries a retry hint of at least 250 ms.
    QCOMPARE(text(first, "status"), QStringLiteral("allocating"));
    QCOMPARE(first.value("connectable", true), false);
    QVERIFY(first.value("retryAfterMs", 0) >= 250);
    QCOMPARE(text(first, "requestId"), QStringLiteral("alloc-1"));

    const Json ready = connect(player_, QStringLiteral("survival"), QStringLiteral("alloc-1"), {}, {}, text(first, "serverId"));
    QCOMPARE(text(ready, "status"), QStringLiteral("game_ready"));
    QCOMPARE(ready.value("connectable", false), true);
    QCOMPARE(text(ready, "ip"), QStringLiteral("127.0.0.1"));
    QCOMPARE(ready.value("port", 0), int(sandbox_.gamePort()));
    QCOMPARE(text(ready, "serverId"), text(first, "serverId"));
    QCOMPARE(ready.value("instance", -1), first.value("instance", -2));
  }

  void worldTypeIsAskedUntilOneIsChosen() {
    // frostbite without a worldType answers world_type_required and lists "default" and "flat" as
    // the allowed types.
    const Json asked = connect(player_, QStringLiteral("frostbite"), QStringLiteral("world-1"));
    QCOMPARE(text(asked, "status"), QStringLiteral("world_type_required"));
    QCOMPARE(asked.value("requiresWorldType", false), true);
    QCOMPARE(asked["allowedWorldTypes"], Json::array({"default", "flat"}));
    QCOMPARE(text(asked, "requestId"), QStringLiteral("world-1"));

    // Once "flat" is sent, the same requestId goes through allocating and then game_ready on the
    // next ask, as in connectAllocatesThenReports.
    QCOMPARE(text(connect(player_, QStringLiteral("frostbite"), QStringLiteral("world-1"), {}, QStringLiteral("flat")), "status"),
             QStringLiteral("allocating"));
    QCOMPARE(text(connect(player_, QStringLiteral("frostbite"), QStringLiteral("world-1"), {}, QStringLiteral("flat")), "status"),
             QStringLiteral("game_ready"));
    // The world is prepared now: the next launch goes straight to a server.
    QCOMPARE(text(connect(player_, QStringLiteral("frostbite"), QStringLiteral("world-2")), "status"), QStringLiteral("allocating"));
  }

  void gameServerChecksThePlayersToken_data() {
    QTest::addColumn<QString>("userId");
    QTest::addColumn<bool>("ownToken");
    QTest::addColumn<QString>("gameId");
    QTest::addColumn<QString>("answer");
    // The game server welcomes the player with a mode word for the game and the player's name. It
    // denies another player's userId, a forged token, and a game the player cannot see.
    QTest::newRow("the player") << "1001" << true << "survival" << "WELCOME play player";
    QTest::newRow("crash test game") << "1001" << true << "crash-test" << "WELCOME crash-oom player";
    QTest::newRow("token of another player") << "1002" << true << "survival" << "DENIED";
    QTest::newRow("forged token") << "1001" << false << "survival" << "DENIED";
    QTest::newRow("game out of sight") << "1001" << true << "sandcastle" << "DENIED";
  }
  void gameServerChecksThePlayersToken() {
    QFETCH(QString, userId);
    QFETCH(bool, ownToken);
    QFETCH(QString, gameId);
    QFETCH(QString, answer);
    const QString token = ownToken ? text(player_, "token") : QStringLiteral("forged");
    // The HELLO line has the form "HELLO <userId> <token> <gameId> 1". PING follows it to show
    // whether the connection is still open after the first answer.
    const QStringList answers = talk(sandbox_.gamePort(), {QStringLiteral("HELLO %1 %2 %3 1").arg(userId, token, gameId),
                                                           QStringLiteral("PING")});
    QVERIFY(!answers.isEmpty());
    QVERIFY2(answers[0].startsWith(answer), qPrintable(answers[0]));
    if (answer.startsWith(QLatin1String("WELCOME"))) {
      // answers.value(1) is an empty string when only one line came back, so a welcome without a
      // PONG fails here instead of reading past the end.
      QCOMPARE(answers.value(1), QStringLiteral("PONG 1"));
    } else {
      // The server closes the connection after a refusal, so talk() gets no answer to PING.
      QCOMPARE(answers.size(), 1);  // closed after the refusal
    }
  }

 private:
  // Builds "?userId=<id>&accessToken=<token>" from a sign-in answer, percent-encoding the token so
  // it survives in the query string.
  static QString identity(const Json& user) {
    return QStringLiteral("?userId=") + text(user, "userId") + QStringLiteral("&accessToken=") + percent(text(user, "token"));
  }

  // Posts one connect request and returns its JSON body, or a null Json for any status other than
  // 200. serverId, worldType and gameVersionId are only sent when non-empty.
  Json connect(const Json& user, const QString& gameId, const QString& requestId, const QString& versionId = {},
               const QString& worldType = {}, const QString& serverId = {}) {
    Json body = Json{{"userId", user["userId"]}, {"accessToken", user["token"]}, {"gameId", gameId.toStdString()},
                     {"requestId", requestId.toStdString()}};
    if (!serverId.isEmpty()) body["serverId"] = serverId.toStdString();
    // gameType is 10 when no version id is given and 0 when one is.
    body["gameType"] = versionId.isEmpty() ? 10 : 0;
    if (!worldType.isEmpty()) body["worldType"] = worldType.toStdString();
    if (!versionId.isEmpty()) body["gameVersionId"] = versionId.toStdString();
    const HttpResult answer = sandbox_.post(QStringLiteral("/games/launcher/games/connect"), body);
    return answer.status == 200 ? answer.json() : Json();
  }

  Sandbox sandbox_;
  Json player_;
  Json creator_;
};

QTEST_GUILESS_MAIN(SandboxGamesTest)
#include "test_games.moc"
