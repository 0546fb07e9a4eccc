// The sandbox's moderation desk: the queue with the changes of each submitted version, one review
// with its content against the published state, the launch permission, the review server, the
// decisions, and the refusals for anyone who is not a moderator.
#include "sandbox_harness.h"

#include <QTcpSocket>
#include <QtTest/QtTest>

using namespace tessora::test;

namespace {

// Keeps the order of the answer, so comparing with a list also checks the newest-first order.
QStringList versionIds(const Json& reviews) {
  QStringList out;
  for (const auto& review : reviews) out << text(review, "versionId");
  return out;
}

// Every text under the value that is an address of the content host (change lists hold JSON texts,
// which are not addresses).
void collectAddresses(const Json& value, QStringList& out) {
  // Strings that start with "[" or "{" are embedded JSON texts from change lists. They may contain
  // "/cdn/" without being addresses, so they are skipped.
  if (value.is_string()) {
    const QString s = QString::fromStdString(value.get<std::string>());
    if (s.contains(QLatin1String("/cdn/")) && !s.startsWith(QLatin1Char('[')) && !s.startsWith(QLatin1Char('{'))) out << s;
  } else if (value.is_object() || value.is_array()) {
    // Iterating a Json object visits its values, so both objects and arrays are walked to any
    // depth.
    for (const auto& child : value) collectAddresses(child, out);
  }
}

}  // namespace

// Slots run in declaration order against one sandbox. The queue test expects all three versions
// pending, and decidedVersionsLeaveTheQueue, near the end, is the slot that removes them.
class SandboxModerationTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() {
    if (!Sandbox::available()) QSKIP("built without tessora-sandbox");
    QVERIFY2(sandbox_.start(), "tessora-sandbox did not start");
    // The whole sign-in answers are kept. Requests read "userId" and "token" from them.
    moderator_ = sandbox_.signIn(QStringLiteral("moderator"), kSeedPassword);
    player_ = sandbox_.signIn(QStringLiteral("player"), kSeedPassword);
    QCOMPARE(text(moderator_, "type"), QStringLiteral("success"));
    QCOMPARE(text(player_, "type"), QStringLiteral("success"));
  }

  void queueListsPendingVersionsNewestFirst() {
    // identity() starts the query string, so further parameters must follow with "&".
    const HttpResult answer = sandbox_.get(QStringLiteral("/games/launcher/moderation/pending") + identity(moderator_));
    QCOMPARE(answer.status, 200);
    const Json data = answer.json()["data"];
    QCOMPARE(data.value("canModerate", false), true);
    QCOMPARE(versionIds(data["reviews"]),
             QStringList({"deep-mine-v2", "sandcastle-v3", "cloud-harbor-v2"}));
    QCOMPARE(data.value("total", 0), 3);

    const Json update = data["reviews"][0];
    QCOMPARE(text(update["changeSummary"], "type"), QStringLiteral("update"));
    QStringList fields;
    for (const auto& change : update["changeSummary"]["changes"]) fields << text(change, "field");
    // The newest version is an update of a published game, and its change summary lists these four
    // fields in this order.
    QCOMPARE(fields, QStringList({"smallDescription", "localizedContent", "screens", "v2Bundle"}));
    QCOMPARE(data["reviews"][1]["changeSummary"].value("isNewGame", false), true);

    QStringList addresses;
    // Every address anywhere in the queue must point at the sandbox's own /cdn/ path, so a client
    // can load it from the sandbox alone.
    collectAddresses(data, addresses);
    QVERIFY(!addresses.isEmpty());
    for (const QString& address : addresses) {
      QVERIFY2(address.startsWith(sandbox_.url(QStringLiteral("/cdn/")).toString()), qPrintable(address));
    }
  }

  void onlyModeratorsAreServed_data() {
    QTest::addColumn<QString>("who");
    QTest::addColumn<QString>("path");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("code");
    const QString review = QStringLiteral("&gameId=deep-mine&versionId=deep-mine-v2");
    QTest::newRow("player, queue") << "player" << "/pending" << 403 << "NOT_MODERATOR";
    QTest::newRow("player, review") << "player" << QString("/review" + review) << 403 << "NOT_MODERATOR";
    QTest::newRow("player, launch") << "player" << QString("/launch" + review) << 403 << "NOT_MODERATOR";
    QTest::newRow("forged token, queue") << "nobody" << "/pending" << 401 << "UNAUTHORIZED";
  }
  void onlyModeratorsAreServed() {
    QFETCH(QString, who);
    QFETCH(QString, path);
    QFETCH(int, status);
    QFETCH(QString, code);
    Json user = player_;
    // A copy of the player with its token replaced, so the user exists but cannot be
    // authenticated, which gives 401 instead of 403.
    if (who == QLatin1String("nobody")) user["token"] = "forged";
    // The identity query is spliced in where the endpoint ends. For example,
    // "/review&gameId=deep-mine&versionId=deep-mine-v2" becomes
    // "/moderation/review?userId=…&accessToken=…&gameId=deep-mine&versionId=deep-mine-v2".
    const qsizetype query = path.indexOf(QLatin1Char('&'));
    const QString address = QStringLiteral("/games/launcher/moderation") + path.left(query < 0 ? path.size() : query) +
                            identity(user) + (query < 0 ? QString() : path.mid(query));
    const HttpResult answer = sandbox_.get(address);
    QCOMPARE(answer.status, status);
    QCOMPARE(text(answer.json(), "code"), code);
  }

  void playersCannotStartOrDecideReviews_data() {
    QTest::addColumn<QString>("operation");
    QTest::newRow("connect") << "connect";
    QTest::newRow("approve") << "approve";
    QTest::newRow("decline") << "decline";
  }
  void playersCannotStartOrDecideReviews() {
    QFETCH(QString, operation);
    // post() returns an empty Json for any non-200 status, so these refusals pass only if they
    // come back as 200 with an error body.
    const Json answer = post(operation, player_, QStringLiteral("deep-mine"), QStringLiteral("deep-mine-v2"));
    QCOMPARE(text(answer, "type"), QStringLiteral("error"));
    QCOMPARE(text(answer, "code"), QStringLiteral("MODERATION_ACCESS_DENIED"));
  }

  void reviewCarriesSubmittedAndPublishedContent() {
    const Json answer = sandbox_.get(QStringLiteral("/games/launcher/moderation/review") + identity(moderator_) +
                                     QStringLiteral("&gameId=deep-mine&versionId=deep-mine-v2"))
                            .json();
    QCOMPARE(text(answer, "type"), QStringLiteral("success"));
    const Json review = answer["review"];
    QCOMPARE(text(review, "versionId"), QStringLiteral("deep-mine-v2"));
    QCOMPARE(text(review, "versionName"), QStringLiteral("2.2.0"));
    QCOMPARE(review["snapshot"]["screens"].size(), size_t(3));
    // The submitted version has three screens against the two of the published one, which matches
    // the "screens" change in the queue.
    QCOMPARE(review["baseSnapshot"]["screens"].size(), size_t(2));
    QCOMPARE(text(review["developer"], "login"), QStringLiteral("Tessora"));
    // A new game has nothing published to compare with.
    const Json fresh = sandbox_.get(QStringLiteral("/games/launcher/moderation/review") + identity(moderator_) +
                                    QStringLiteral("&gameId=sandcastle&versionId=sandcastle-v3"))
                           .json()["review"];
    // sandcastle is a new game, so its review has no published state to compare with.
    QVERIFY(!fresh.contains("baseSnapshot"));
    QCOMPARE(text(fresh["developer"], "login"), QStringLiteral("creator"));
  }

  void reviewOfAnotherVersionIsNotFound() {
    // A published version of the same game is not awaiting review.
    const Json answer = sandbox_.get(QStringLiteral("/games/launcher/moderation/review") + identity(moderator_) +
                                     QStringLiteral("&gameId=deep-mine&versionId=deep-mine-v1"))
                            .json();
    QCOMPARE(text(answer, "code"), QStringLiteral("REVIEW_NOT_FOUND"));
  }

  void launchPermissionNamesTheReviewConnect() {
    const Json launch = sandbox_.get(QStringLiteral("/games/launcher/moderation/launch") + identity(moderator_) +
                                     QStringLiteral("&gameId=deep-mine&versionId=deep-mine-v2"))
                            .json()["launch"];
    QCOMPARE(text(launch, "reviewId"), QStringLiteral("deep-mine-v2"));
    QCOMPARE(text(launch, "gameVersionId"), QStringLiteral("deep-mine-v2"));
    QCOMPARE(text(launch, "connectEndpoint"), QStringLiteral("/launcher/moderation/connect"));

    const Json lost = sandbox_.get(QStringLiteral("/games/launcher/moderation/launch") + identity(moderator_) +
                                   QStringLiteral("&gameId=cloud-harbor&versionId=cloud-harbor-v2"))
                          .json();
    // cloud-harbor-v2 is listed in the queue, yet launching it is refused because its submission
    // snapshot is unavailable.
    QCOMPARE(text(lost, "code"), QStringLiteral("SUBMISSION_SNAPSHOT_UNAVAILABLE"));
  }

  void reviewServerIsPreparedForTheSubmittedVersion() {
    // The same requestId is sent twice. The first call starts the allocation and the second
    // reports the server ready on the sandbox's game port.
    const Json first = post(QStringLiteral("connect"), moderator_, QStringLiteral("deep-mine"),
                            QStringLiteral("deep-mine-v2"), {{"requestId", "review-1"}});
    QCOMPARE(text(first, "status"), QStringLiteral("allocating"));
    const Json ready = post(QStringLiteral("connect"), moderator_, QStringLiteral("deep-mine"),
                            QStringLiteral("deep-mine-v2"), {{"requestId", "review-1"}});
    QCOMPARE(text(ready, "status"), QStringLiteral("game_ready"));
    QCOMPARE(text(ready, "serverId"), QStringLiteral("review"));
    QCOMPARE(ready.value("port", 0), int(sandbox_.gamePort()));

    // The review server welcomes the moderator and denies the player for the same game.
    QVERIFY(hello(moderator_, QStringLiteral("deep-mine")).startsWith(QLatin1String("WELCOME play moderator")));
    QVERIFY(hello(player_, QStringLiteral("deep-mine")).startsWith(QLatin1String("DENIED")));
  }

  void newGameAsksForItsWorldType() {
    // A new game first asks for a world type. Repeating the requestId with one of the allowed
    // types starts the allocation.
    const Json asked = post(QStringLiteral("connect"), moderator_, QStringLiteral("sandcastle"),
                            QStringLiteral("sandcastle-v3"), {{"requestId", "review-2"}});
    QCOMPARE(text(asked, "status"), QStringLiteral("world_type_required"));
    QCOMPARE(asked["allowedWorldTypes"], Json::array({"default", "flat", "amplified"}));
    const Json allocating = post(QStringLiteral("connect"), moderator_, QStringLiteral("sandcastle"),
                                 QStringLiteral("sandcastle-v3"), {{"requestId", "review-2"}, {"worldType", "amplified"}});
    QCOMPARE(text(allocating, "status"), QStringLiteral("allocating"));
  }

  void decidedVersionsLeaveTheQueue() {
    // Declining cloud-harbor and approving deep-mine leave only sandcastle-v3 in the queue. A
    // second approval of the same version finds no review.
    const Json declined = post(QStringLiteral("decline"), moderator_, QStringLiteral("cloud-harbor"),
                               QStringLiteral("cloud-harbor-v2"), {{"comment", "The snapshot is lost."}});
    QCOMPARE(text(declined, "status"), QStringLiteral("declined"));
    const Json approved = post(QStringLiteral("approve"), moderator_, QStringLiteral("deep-mine"),
                               QStringLiteral("deep-mine-v2"));
    QCOMPARE(text(approved, "status"), QStringLiteral("approved"));
    QCOMPARE(text(post(QStringLiteral("approve"), moderator_, QStringLiteral("deep-mine"), QStringLiteral("deep-mine-v2")),
                  "code"),
             QStringLiteral("REVIEW_NOT_FOUND"));

    const Json data = sandbox_.get(QStringLiteral("/games/launcher/moderation/pending") + identity(moderator_)).json()["data"];
    QCOMPARE(versionIds(data["reviews"]), QStringList({"sandcastle-v3"}));
    // The creator's version list shows the decision.
    const Json versions = sandbox_.get(QStringLiteral("/games/launcher/games/versions") + identity(moderator_) +
                                       QStringLiteral("&gameId=deep-mine"))
                              .json()["versions"];
    QString status;
    for (const auto& version : versions) {
      if (text(version, "id") == QLatin1String("deep-mine-v2")) status = text(version, "statusName");
    }
    QCOMPARE(status, QStringLiteral("ACCEPTED"));
    // No review server once nothing of the game is pending.
    QVERIFY(hello(moderator_, QStringLiteral("deep-mine")).startsWith(QLatin1String("DENIED")));
  }

 private:
  // The token is percent-encoded because it goes into a query string. The userId is inserted as it
  // is.
  static QString identity(const Json& user) {
    return QStringLiteral("?userId=") + text(user, "userId") + QStringLiteral("&accessToken=") +
           QString::fromLatin1(QUrl::toPercentEncoding(text(user, "token")));
  }

  // connect names the version field "gameVersionId" and the other operations name it "versionId".
  // Keys in extra are applied last and may overwrite these fields.
  Json post(const QString& operation, const Json& user, const QString& gameId, const QString& versionId,
            const Json& extra = Json::object()) {
    Json body = Json{{"userId", user["userId"]}, {"accessToken", user["token"]}, {"gameId", gameId.toStdString()}};
    body[operation == QLatin1String("connect") ? "gameVersionId" : "versionId"] = versionId.toStdString();
    for (auto it = extra.begin(); it != extra.end(); ++it) body[it.key()] = it.value();
    const HttpResult answer = sandbox_.post(QStringLiteral("/games/launcher/moderation/") + operation, body);
    return answer.status == 200 ? answer.json() : Json();
  }

  // The game server's first answer to a HELLO on the review server of the game.
  QString hello(const Json& user, const QString& gameId) {
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, sandbox_.gamePort());
    if (!socket.waitForConnected(5000)) return QStringLiteral("no connection");
    // The server expects one line: HELLO, the user id, the token, the game id and "review".
    socket.write(QStringLiteral("HELLO %1 %2 %3 review\n").arg(text(user, "userId"), text(user, "token"), gameId).toUtf8());
    // Stops waiting when a line is ready or the server has closed the connection. A close without
    // a line yields an empty string, which matches neither "WELCOME" nor "DENIED".
    if (!QTest::qWaitFor([&] { return socket.canReadLine() || socket.state() != QAbstractSocket::ConnectedState; }, 5000)) {
      return QStringLiteral("no answer");
    }
    return QString::fromUtf8(socket.readLine()).trimmed();
  }

  Sandbox sandbox_;
  Json moderator_;
  Json player_;
};

QTEST_GUILESS_MAIN(SandboxModerationTest)
#include "test_moderation.moc"
