// Asking the games service for a server: scripted connect sequences against a local service, with a
// clock that jumps over every wait, so the two-minute deadline is reached in milliseconds while the
// client sees exactly the waits and the deadline it would see in real time.
#include "services/launcher_api.h"

#include "support/fast_forward_clock.h"
#include "support/local_http_server.h"
#include "support/task_runner.h"

#include <QRegularExpression>
#include <QtTest/QtTest>

using namespace tessora;
using namespace std::chrono_literals;
using tessora::test::expectThrow;
using tessora::test::LocalHttpServer;
using tessora::test::runTask;
using tessora::test::ServerReply;
using Json = nlohmann::ordered_json;

// Registering ConnectOptions as a metatype lets firstBody_data put whole option sets in a QTest
// column and firstBody read them back with QFETCH.
Q_DECLARE_METATYPE(tessora::LauncherApi::ConnectOptions)

namespace {

// The local server records requests per path, so the game connect and the moderation connect are
// counted apart.
const QByteArray kConnect = "/api/launcher/games/connect";
const QByteArray kModerationConnect = "/api/launcher/moderation/connect";

// The user id "u-1" and access token "secret" are the first two keys of every connect body the
// tests compare byte for byte.
LauncherUser player() {
  return LauncherUser({.userId = QStringLiteral("u-1"), .login = QStringLiteral("anna"), .email = {},
                       .displayName = QStringLiteral("Anna"), .role = QStringLiteral("Player"),
                       .accessToken = QStringLiteral("secret"), .signedInAt = {}, .isAdmin = false,
                       .permissions = {}, .rights = {}});
}

// Only the id matters to these tests: it becomes "gameId" in each body.
LauncherGame game() {
  LauncherGame::Fields fields;
  fields.id = QStringLiteral("g-1");
  fields.title = QStringLiteral("Game");
  return LauncherGame(std::move(fields));
}

// Only the id varies, so the same helper builds both a usable version and the absent or blank ids
// that must be refused before any request.
LauncherGameVersion versionWithId(std::optional<QString> id) {
  return LauncherGameVersion({.id = std::move(id), .version = QStringLiteral("2.0"), .description = {}, .status = {},
                              .statusName = {}, .date = {}, .productionAt = {}, .coreVersion = {},
                              .isProduction = false});
}

ServerReply answer(const char* json) { return ServerReply::json(QByteArray(json)); }

// ordered_json keeps keys in the order they were sent, which the key-order check in
// allocatingThenReadyCarriesTheAllocation depends on.
Json bodyOf(const tessora::test::RecordedRequest& request) { return Json::parse(request.body.toStdString()); }

// Waits are compared as lists of millisecond counts, so a mismatch shows every wait the client
// asked for.
QStringList millisOf(const QList<std::chrono::milliseconds>& waits) {
  QStringList result;
  for (auto wait : waits) result.append(QString::number(wait.count()));
  return result;
}

}  // namespace

// init gives each test function a fresh server, clock and client, so queued answers, recorded
// requests and recorded waits never carry over between tests or data rows.
class LauncherApiConnectTest : public QObject {
  Q_OBJECT

  std::unique_ptr<LocalHttpServer> server_;
  // The client only receives this clock by reference; its waits are recorded and the time jumps
  // forward instead of sleeping.
  std::unique_ptr<test::FastForwardClock> clock_;
  std::unique_ptr<LauncherApi> api_;

  // Returns every body posted to the path, parsed, in the order the client sent them.
  QList<Json> connectBodies(const QByteArray& path = kConnect) const {
    QList<Json> bodies;
    for (const auto& request : server_->requests(path)) bodies.append(bodyOf(request));
    return bodies;
  }

 private slots:
  // The server comes first because the client's base URI is taken from its URL, and the clock must
  // exist before the client that refers to it.
  void init() {
    server_ = std::make_unique<LocalHttpServer>();
    clock_ = std::make_unique<test::FastForwardClock>();
    api_ = std::make_unique<LauncherApi>(
        LauncherApi::Config{.baseUri = server_->url(QStringLiteral("/api")),
                            .categoryAssetsBaseUri = QUrl(QStringLiteral("https://site.example")),
                            .websiteBaseUri = QUrl(QStringLiteral("https://site.example")),
                            .demoImagesBaseUri = QUrl(QStringLiteral("https://images.example"))},
        *clock_);
  }

  // The client goes first, since it holds a reference to the clock and talks to the server.
  void cleanup() {
    api_.reset();
    server_.reset();
    clock_.reset();
  }

  // Three answers in order. The first names allocation "alloc-1", which comes back as requestId.
  // The second gives a blank serverId and a new id "alloc-2". The third is ready. Waits: 400 ms
  // from retryAfterMs, then 1500 ms because the second answer gives none. The ready answer needs
  // no wait.
  void allocatingThenReadyCarriesTheAllocation() {
    server_->enqueue("POST", kConnect, answer(R"({"type": "success", "status": "allocating", "connectable": false,
        "serverId": "s-7", "instance": "3", "allocationId": "alloc-1", "retryAfterMs": 400})"));
    server_->enqueue("POST", kConnect, answer(R"({"status": "ALLOCATING", "serverId": " ", "requestId": "alloc-2"})"));
    server_->enqueue("POST", kConnect, answer(R"({"status": "game_ready", "connectable": true, "serverId": "s-7",
        "server": {"host": "10.0.0.9", "port": "25570", "online": 5, "slots": 50}, "instance": 3,
        "requestId": "alloc-2"})"));

    // An explicit instance of 0 is still sent, as the first body shows.
    const LauncherGameServer server = runTask(api_->connectGame(game(), player(), {.instance = 0}));
    QCOMPARE(server.id(), QStringLiteral("s-7"));
    QCOMPARE(server.endpoint().value_or(QString()), QStringLiteral("10.0.0.9:25570"));
    QCOMPARE(server.onlinePlayers(), 5);
    QCOMPARE(server.slotCount(), 50);
    QCOMPARE(server.instance(), 3);
    QCOMPARE(server.requestId(), QStringLiteral("alloc-2"));

    const QList<Json> bodies = connectBodies();
    QCOMPARE(bodies.size(), 3);
    // Before any answer the client knows no server, so the first body has no serverId.
    QCOMPARE(bodies[0]["instance"], Json(0));
    QVERIFY(!bodies[0].contains("serverId"));
    // The allocation the service handed out goes back as it was given (the instance as text here).
    QCOMPARE(bodies[1]["serverId"], Json("s-7"));
    QCOMPARE(bodies[1]["instance"], Json("3"));
    QCOMPARE(bodies[1]["requestId"], Json("alloc-1"));
    // A blank server id keeps the one we have; a new request id replaces it.
    QCOMPARE(bodies[2]["serverId"], Json("s-7"));
    QCOMPARE(bodies[2]["requestId"], Json("alloc-2"));
    // Keys keep their places whatever the service added.
    QStringList keys;
    // items() on an ordered_json walks keys in insertion order.
    for (const auto& [key, value] : bodies[2].items()) keys.append(QString::fromStdString(key));
    QCOMPARE(keys, (QStringList{"userId", "accessToken", "gameId", "requestId", "serverId", "instance", "gameType"}));
    QCOMPARE(millisOf(clock_->waits()), (QStringList{"400", "1500"}));
  }

  // Each row is the first answer; "ready" says whether the client stops on it or polls again.
  // Status and "connectable" are read without regard to case. "busy" counts as ready even with
  // connectable false. A null "connectable" or a missing host keeps polling. A blank "ip" falls
  // through to "host".
  void whenAnAnswerIsReady_data() {
    QTest::addColumn<QByteArray>("first");
    QTest::addColumn<bool>("ready");

    QTest::newRow("connectable") << QByteArray(R"({"connectable": true, "ip": "h.example"})") << true;
    QTest::newRow("connectable as text") << QByteArray(R"({"connectable": "TRUE", "ip": "h.example"})") << true;
    QTest::newRow("status game_ready") << QByteArray(R"({"status": "Game_Ready", "host": "h.example"})") << true;
    QTest::newRow("status busy") << QByteArray(R"({"status": "busy", "connectable": false, "ip": "h.example"})")
                                 << true;
    QTest::newRow("says nothing but names a server") << QByteArray(R"({"serverIp": "h.example"})") << true;
    QTest::newRow("not connectable, no status") << QByteArray(R"({"connectable": false, "ip": "h.example"})")
                                                << false;
    QTest::newRow("connectable null is still a key") << QByteArray(R"({"connectable": null, "ip": "h.example"})")
                                                     << false;
    QTest::newRow("status allocating") << QByteArray(R"({"status": "allocating", "ip": "h.example"})") << false;
    QTest::newRow("connectable without host") << QByteArray(R"({"connectable": true, "serverId": "s-1"})") << false;
    QTest::newRow("blank host") << QByteArray(R"({"connectable": true, "ip": "  ", "host": "late.example"})")
                                << true;
  }

  // Enqueued answers go out first and the standing reply answers every request after them, so the
  // host is "next.example" exactly when the first answer was not ready.
  void whenAnAnswerIsReady() {
    QFETCH(QByteArray, first);
    QFETCH(bool, ready);
    server_->enqueue("POST", kConnect, ServerReply::json(first));
    server_->reply("POST", kConnect, answer(R"({"connectable": true, "ip": "next.example"})"));

    const LauncherGameServer server = runTask(api_->connectGame(game(), player()));
    // A first answer that is not ready causes one more request.
    QCOMPARE(server_->requestCount(kConnect), ready ? 1 : 2);
    QCOMPARE(*server.host() == u"next.example", !ready);
  }

  // Row 1: "yes" counts as the flag; entries are trimmed, empty and null entries are dropped, and
  // the number 7 becomes "7". Row 2: an object's values serve as the list. Row 3: with no list the
  // only type is "default", and a blank requestId keeps the one that was sent.
  void worldTypeRequired_data() {
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<QStringList>("worldTypes");
    QTest::addColumn<QString>("requestId");  // "<sent>": the request id that was sent

    QTest::newRow("flag, listed types")
        << QByteArray(R"({"requiresWorldType": "yes", "allowedWorldTypes": ["flat", " normal ", "", null, 7],
                         "requestId": "r-9", "connectable": true, "ip": "h.example"})")
        << QStringList{"flat", "normal", "7"} << "r-9";
    QTest::newRow("status, types as an object")
        << QByteArray(R"({"status": "WORLD_TYPE_REQUIRED", "allowedWorldTypes": {"a": "islands"}})")
        << QStringList{"islands"} << "<sent>";
    QTest::newRow("none listed") << QByteArray(R"({"requiresWorldType": true, "requestId": " "})")
                                 << QStringList{"default"} << "<sent>";
  }

  // Row 1 is also connectable with a host, yet the world-type demand still ends the connect with
  // an exception.
  void worldTypeRequired() {
    QFETCH(QByteArray, answer);
    QFETCH(QStringList, worldTypes);
    QFETCH(QString, requestId);
    server_->reply("POST", kConnect, ServerReply::json(answer));

    const auto required = expectThrow<LauncherWorldTypeRequiredException>(
        api_->connectGame(game(), player(), {.requestId = QStringLiteral("mine-1")}));
    QCOMPARE(required.allowedWorldTypes(), worldTypes);
    QCOMPARE(required.requestId(), requestId == u"<sent>" ? QStringLiteral("mine-1") : requestId);
    QCOMPARE(required.message(), QStringLiteral("A world type must be selected before first launch."));
    // The demand is not retried: one request only.
    QCOMPARE(server_->requestCount(kConnect), 1);
  }

  // A refusal's code is turned into the message the caller sees; FORBIDDEN is only tried on the
  // moderation path.
  void refusalsEndTheConnect_data() {
    QTest::addColumn<QByteArray>("path");
    QTest::addColumn<QByteArray>("refusal");
    QTest::addColumn<QString>("error");

    QTest::newRow("no free server") << kConnect << QByteArray(R"({"type": "error", "code": "NO_FREE_SERVER"})")
                                    << "ALL_GAME_SERVERS_BUSY";
    QTest::newRow("server crashed") << kConnect << QByteArray(R"({"type": "error", "code": "SERVER_CRASHED"})")
                                    << "GAME_SERVER_CRASHED";
    QTest::newRow("moderation forbidden") << kModerationConnect
                                          << QByteArray(R"({"type": "error", "code": "FORBIDDEN"})")
                                          << "MODERATION_ACCESS_DENIED";
  }

  // An allocating answer comes first, so a refusal also stops a connect that is already polling.
  void refusalsEndTheConnect() {
    QFETCH(QByteArray, path);
    QFETCH(QByteArray, refusal);
    QFETCH(QString, error);
    server_->enqueue("POST", path, answer(R"({"status": "allocating"})"));
    server_->reply("POST", path, ServerReply::json(refusal));

    const auto failure = expectThrow<LauncherApiException>(
        path == kConnect ? api_->connectGame(game(), player()) : api_->connectModerationGame(game(), player()));
    QCOMPARE(failure.message(), error);
    QCOMPARE(server_->requestCount(path), 2);
  }

  // With every answer allocating at 5000 ms (the top of the allowed range), 24 waits reach 120 s
  // exactly and the poll made then is the 25th.
  void neverReadyEndsAtTheDeadline() {
    server_->reply("POST", kConnect, answer(R"({"status": "allocating", "retryAfterMs": 5000})"));

    const auto failure = expectThrow<LauncherApiException>(api_->connectGame(game(), player()));
    QCOMPARE(failure.message(), QStringLiteral("Timed out while the game server was loading the map."));
    // Polls at 0 s, 5 s, ... 120 s: the answer at the deadline is the last one.
    QCOMPARE(clock_->elapsed(), std::chrono::milliseconds(120s));
    QCOMPARE(server_->requestCount(kConnect), 25);
  }

  // The deadline counts time spent waiting for answers. At 59 s per answer plus 1.5 s waits, the
  // second answer arrives at 119.5 s and only three requests are made. With 1.5 s waits alone the
  // two minutes would allow dozens.
  void deadlineCountsTimeSpentWaitingForAnswers() {
    server_->handle("POST", kConnect, [this](const tessora::test::RecordedRequest&) {
      clock_->advance(59s);  // each answer takes a minute to arrive
      return answer(R"({"status": "allocating"})");
    });
    expectThrow<LauncherApiException>(api_->connectGame(game(), player()));
    QCOMPARE(server_->requestCount(kConnect), 3);
  }

  // The wait stays between 250 and 5000 ms. Text holding a number is read as that number and real
  // numbers are rounded (1234.6 → 1235). An absent value or text that is not a number gives 1500.
  void retryWaitIsClamped_data() {
    QTest::addColumn<QByteArray>("retry");  // the JSON value, empty for none
    QTest::addColumn<qint64>("waitMs");

    QTest::newRow("too short") << QByteArray("20") << qint64(250);
    QTest::newRow("too long") << QByteArray("60000") << qint64(5000);
    QTest::newRow("absent") << QByteArray() << qint64(1500);
    QTest::newRow("text") << QByteArray(R"("800")") << qint64(800);
    QTest::newRow("real number rounded") << QByteArray("1234.6") << qint64(1235);
    QTest::newRow("negative") << QByteArray("-5") << qint64(250);
    QTest::newRow("not a number") << QByteArray(R"("soon")") << qint64(1500);
  }

  // The raw JSON value is spliced in unquoted, so rows can supply numbers, strings or reals; the
  // second answer is ready, so exactly one wait is recorded.
  void retryWaitIsClamped() {
    QFETCH(QByteArray, retry);
    QFETCH(qint64, waitMs);
    const QByteArray first = retry.isEmpty() ? QByteArray(R"({"status": "allocating"})")
                                             : R"({"status": "allocating", "retryAfterMs": )" + retry + "}";
    server_->enqueue("POST", kConnect, ServerReply::json(first));
    server_->reply("POST", kConnect, answer(R"({"status": "game_ready", "ip": "h.example"})"));

    runTask(api_->connectGame(game(), player()));
    QCOMPARE(millisOf(clock_->waits()), QStringList{QString::number(waitMs)});
  }

  // Chosen values are trimmed, and the version id is sent as "gameVersionId" after worldType. In
  // the expected bodies gameType is 10 when nothing is chosen and 0 when everything is.
  void firstBody_data() {
    QTest::addColumn<LauncherApi::ConnectOptions>("options");
    QTest::addColumn<QByteArray>("expected");  // "<generated>" stands for the made-up request id

    QTest::newRow("nothing chosen")
        << LauncherApi::ConnectOptions{}
        << QByteArray(R"({"userId":"u-1","accessToken":"secret","gameId":"g-1","requestId":"<generated>","gameType":10})");
    QTest::newRow("everything chosen")
        << LauncherApi::ConnectOptions{.instance = 2,
                                       .requestId = QStringLiteral(" r-1 "),
                                       .serverId = QStringLiteral(" s-1 "),
                                       .version = versionWithId(QStringLiteral(" v-3 ")),
                                       .worldType = QStringLiteral(" flat ")}
        << QByteArray(R"({"userId":"u-1","accessToken":"secret","gameId":"g-1","requestId":"r-1","serverId":"s-1",)"
                      R"("instance":2,"gameType":0,"worldType":"flat","gameVersionId":"v-3"})");
    // A negative instance and blank texts give the same body as no choices at all.
    QTest::newRow("blank and negative choices are none")
        << LauncherApi::ConnectOptions{.instance = -1,
                                       .requestId = QStringLiteral("  "),
                                       .serverId = QStringLiteral(""),
                                       .worldType = QStringLiteral("  ")}
        << QByteArray(R"({"userId":"u-1","accessToken":"secret","gameId":"g-1","requestId":"<generated>","gameType":10})");
  }

  // The first answer is ready, so the clock never moves and now() is the same time the client used
  // to make its id; the byte comparison also checks key order and compact formatting.
  void firstBody() {
    QFETCH(LauncherApi::ConnectOptions, options);
    QFETCH(QByteArray, expected);
    server_->reply("POST", kConnect, answer(R"({"connectable": true, "ip": "h.example"})"));

    runTask(api_->connectGame(game(), player(), options));
    const QByteArray generated =
        LauncherApi::newConnectRequestId(clock_->now(), QStringLiteral("u-1"), QStringLiteral("g-1")).toUtf8();
    QCOMPARE(server_->lastRequest().body, expected.replace("<generated>", generated));
  }

  // Moderation bodies carry neither gameType nor worldType, and with no server id in the answer
  // the server is named "server".
  void moderationConnectHasNoGameType() {
    server_->reply("POST", kModerationConnect, answer(R"({"connectable": true, "ip": "review.example"})"));
    const LauncherGameServer server = runTask(api_->connectModerationGame(
        game(), player(),
        {.requestId = QStringLiteral("r-5"), .version = versionWithId(QStringLiteral("v-9")), .worldType = {}}));
    QCOMPARE(server.host().value_or(QString()), QStringLiteral("review.example"));
    QCOMPARE(server.id(), QStringLiteral("server"));
    QCOMPARE(server_->lastRequest().body,
             QByteArray(R"({"userId":"u-1","accessToken":"secret","gameId":"g-1","requestId":"r-5","gameVersionId":"v-9"})"));
  }

  void versionWithoutIdIsRefusedAtOnce_data() {
    QTest::addColumn<std::optional<QString>>("id");
    QTest::newRow("no id") << std::optional<QString>();
    QTest::newRow("blank id") << std::optional<QString>(QStringLiteral("  "));
  }

  // Both connect paths refuse the version before anything is sent, so the server records no
  // requests at all.
  void versionWithoutIdIsRefusedAtOnce() {
    QFETCH(std::optional<QString>, id);
    const auto failure =
        expectThrow<LauncherApiException>(api_->connectGame(game(), player(), {.version = versionWithId(id)}));
    QCOMPARE(failure.message(), QStringLiteral("Game version id is missing."));
    const auto moderation =
        expectThrow<LauncherApiException>(api_->connectModerationGame(game(), player(), {.version = versionWithId(id)}));
    QCOMPARE(moderation.message(), QStringLiteral("Game version id is missing."));
    QCOMPARE(server_->requests().size(), 0);
  }

  // Ids take the form "launcher-", the clock's microseconds in base 36, "-", then a hash of at
  // most 32 bits in base 36.
  void generatedRequestIds() {
    const auto now = Clock::TimePoint(std::chrono::microseconds(1714555800123456LL));
    const QString id = LauncherApi::newConnectRequestId(now, QStringLiteral("u-1"), QStringLiteral("g-1"));

    const QRegularExpression shape(QStringLiteral("^launcher-([0-9a-z]+)-([0-9a-z]+)$"));
    const auto match = shape.match(id);
    QVERIFY2(match.hasMatch(), qPrintable(id));
    bool ok = false;
    QCOMPARE(match.captured(1).toLongLong(&ok, 36), 1714555800123456LL);
    // ok is reset by the second conversion, so it is checked both before and after it.
    QVERIFY(ok && match.captured(2).toULongLong(&ok, 36) <= 0xFFFFFFFFull && ok);

    // Stable for the same user and game; another pair gives another hash.
    QCOMPARE(LauncherApi::newConnectRequestId(now, QStringLiteral("u-1"), QStringLiteral("g-1")), id);
    QVERIFY(LauncherApi::newConnectRequestId(now, QStringLiteral("u-1"), QStringLiteral("g-2")) != id);
    // "u-1g" with "-1" joins to the same text as "u-1" with "g-1", so this checks that the hash
    // keeps user and game apart.
    QVERIFY(LauncherApi::newConnectRequestId(now, QStringLiteral("u-1g"), QStringLiteral("-1")) != id);
  }
};

// The test needs no GUI, and the moc include is required because the Q_OBJECT class is declared in
// this .cpp file.
QTEST_GUILESS_MAIN(LauncherApiConnectTest)
#include "test_launcher_api_connect.moc"
