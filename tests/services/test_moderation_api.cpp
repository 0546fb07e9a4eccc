// The moderation client against a local games service: what each request carries, how statuses,
// refusal codes and broken answers become failure kinds, and the checks that a review or a launch
// permission belongs to the review asked for.
#include "services/moderation_api.h"

#include "support/local_http_server.h"
#include "support/task_runner.h"

#include <QtTest/QtTest>

using namespace tessora;
using tessora::test::expectThrow;
using tessora::test::LocalHttpServer;
using tessora::test::runTask;
using tessora::test::ServerReply;

// Registering ServerReply and ModerationApiFailure as metatypes lets them be QTest data columns
// and be read back with QFETCH; without these lines the addColumn calls below do not compile.
Q_DECLARE_METATYPE(tessora::test::ServerReply)
Q_DECLARE_METATYPE(tessora::ModerationApiFailure)

namespace {

// The token holds '+', '&' and '=' so the query check can prove each is percent-encoded, as in
// tok+en&=3 becoming tok%2Ben%26%3D3. Left raw, '+' would read as a space and '&' would split the
// token into a second parameter.
LauncherUser moderator() {
  return LauncherUser({.userId = QStringLiteral("u-3"), .login = QStringLiteral("max"), .email = {},
                       .displayName = QStringLiteral("Max"), .role = QStringLiteral("Moderator"),
                       .accessToken = QStringLiteral("tok+en&=3"), .signedInAt = {}, .isAdmin = false,
                       .permissions = {}, .rights = {}});
}

// The review the client asks for, game "mine" and version "v-2"; every identity check below
// compares the service's answer against these two ids.
ModerationReview requested() {
  ModerationReview review;
  review.gameId = QStringLiteral("mine");
  review.versionId = QStringLiteral("v-2");
  return review;
}

}  // namespace

class ModerationApiTest : public QObject {
  Q_OBJECT

  std::unique_ptr<LocalHttpServer> server_;
  // The client's base is the server's /api/ path, so each endpoint path in the replies below sits
  // under /api/.
  std::unique_ptr<ModerationApi> api_;

 private slots:
  // QTest calls init before every test function and every data row, so a reply registered by one
  // row never answers another row's request.
  void init() {
    server_ = std::make_unique<LocalHttpServer>();
    api_ = std::make_unique<ModerationApi>(server_->url(QStringLiteral("/api/")));
  }
  // Destroys the client before the server, the reverse of the order init built them in.
  void cleanup() {
    api_.reset();
    server_.reset();
  }

  // Both requests are GETs that carry the credentials in the query string. The pending list sends
  // only userId and accessToken, and the review request appends gameId and versionId after them.
  void requestsCarryTheModeratorAndTheReview() {
    server_->reply("GET", "/api/launcher/moderation/pending", ServerReply::json(R"({"reviews":[]})"));
    server_->reply("GET", "/api/launcher/moderation/review",
                   ServerReply::json(R"({"type":"success","review":{"gameId":"mine","versionId":"v-2"}})"));
    runTask(api_->fetchPending(moderator()));
    runTask(api_->fetchReview(requested(), moderator()));
    // requests() keeps arrival order, and runTask finishes each call before the next starts, so
    // index 0 is the pending request and index 1 the review request.
    const auto pending = server_->requests().at(0);
    QCOMPARE(pending.header("accept"), QByteArray("application/json"));
    QCOMPARE(pending.header("user-agent"), QByteArray("TessoraLauncher/1.0"));
    QCOMPARE(pending.query, QByteArray("userId=u-3&accessToken=tok%2Ben%26%3D3"));
    QCOMPARE(server_->requests().at(1).query,
             QByteArray("userId=u-3&accessToken=tok%2Ben%26%3D3&gameId=mine&versionId=v-2"));
  }

  // Each row maps a reply for the pending list to the failure kind and message the client throws.
  void failuresHaveTheirKind_data() {
    QTest::addColumn<ServerReply>("reply");
    QTest::addColumn<ModerationApiFailure>("failure");
    QTest::addColumn<QString>("message");
    using F = ModerationApiFailure;
    // Both 401 and 403 become accessDenied.
    QTest::newRow("401") << ServerReply::withStatus(401) << F::accessDenied << "MODERATION_ACCESS_DENIED";
    // The status is judged before the body: this 403 carries REVIEW_NOT_FOUND and still gives
    // accessDenied, not reviewUnavailable.
    QTest::newRow("403 with a body") << ServerReply::json(R"({"type":"error","code":"REVIEW_NOT_FOUND"})", 403) << F::accessDenied << "MODERATION_ACCESS_DENIED";
    QTest::newRow("404") << ServerReply::withStatus(404) << F::notFound << "MODERATION_ENDPOINT_NOT_FOUND";
    // Any other failing status becomes a service failure whose message names the status number.
    QTest::newRow("502") << ServerReply::withStatus(502) << F::service << "Games service returned HTTP 502.";
    // A 200 whose JSON is an array instead of an object is an invalidResponse.
    QTest::newRow("not an object") << ServerReply::json("[1]") << F::invalidResponse << "Games service returned an invalid moderation response.";
    QTest::newRow("code not_moderator in upper case") << ServerReply::json(R"({"type":"error","code":"NOT_MODERATOR"})") << F::accessDenied << "MODERATION_ACCESS_DENIED";
    // "Error" with a capital still counts as a refusal, and a numeric error of 0 with no code is
    // read as access denied.
    QTest::newRow("error 0 without a code") << ServerReply::json(R"({"type":"Error","error":0})") << F::accessDenied << "MODERATION_ACCESS_DENIED";
    // The lower-case review_not_found matches as well, so refusal codes are compared without
    // regard to case; the message is the code in upper case.
    QTest::newRow("review gone") << ServerReply::json(R"({"type":"error","code":"review_not_found"})") << F::reviewUnavailable << "REVIEW_NOT_FOUND";
    QTest::newRow("snapshot lost") << ServerReply::json(R"({"type":"error","code":"SUBMISSION_SNAPSHOT_UNAVAILABLE"})") << F::snapshotUnavailable << "SUBMISSION_SNAPSHOT_UNAVAILABLE";
    // For the two review reference codes the kind is invalidResponse and the message is the
    // service's error text.
    QTest::newRow("missing reference") << ServerReply::json(R"({"type":"error","code":"MISSING_REVIEW_REFERENCE","error":"gameId is required"})") << F::invalidResponse << "gameId is required";
    // With no error text the message falls back to the code in lower case.
    QTest::newRow("invalid reference without error") << ServerReply::json(R"({"type":"error","code":"INVALID_REVIEW_REFERENCE"})") << F::invalidResponse << "invalid_review_reference";
    QTest::newRow("other code with a message") << ServerReply::json(R"({"type":"error","code":"BUSY","message":"Try later"})") << F::service << "Try later";
    // A type of "fail" is a refusal too, and an unknown code with no message gets the fixed text.
    QTest::newRow("other code, nothing said") << ServerReply::json(R"({"type":"fail","code":"BUSY"})") << F::service << "Games service rejected the moderation request.";
  }
  // Each row answers the pending endpoint with its reply, and expectThrow runs fetchPending and
  // returns the exception it raised.
  void failuresHaveTheirKind() {
    QFETCH(ServerReply, reply);
    QFETCH(ModerationApiFailure, failure);
    QFETCH(QString, message);
    server_->reply("GET", "/api/launcher/moderation/pending", reply);
    const auto e = expectThrow<ModerationApiException>(api_->fetchPending(moderator()));
    QCOMPARE(e.failure(), failure);
    QCOMPARE(e.message(), message);
  }

  // The raw head promises a 50-byte body, but the connection closes before any of it is sent. The
  // cut-short answer must surface as a service failure.
  void unreachableServiceIsAServiceFailure() {
    server_->reply("GET", "/api/launcher/moderation/pending", [] {
      ServerReply reply = ServerReply::json(R"({"reviews":[]})");
      reply.closeAfterBytes = 0;
      reply.rawHead = "HTTP/1.1 200 OK\r\ncontent-length: 50\r\n\r\n";
      return reply;
    }());
    const auto e = expectThrow<ModerationApiException>(api_->fetchPending(moderator()));
    QCOMPARE(e.failure(), ModerationApiFailure::service);
  }

  // The review in the answer must name the requested game and version. Ids that are missing count
  // as the requested ones, and ids found under other keys are compared.
  void reviewMustBeTheOneAskedFor_data() {
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("same ids") << QByteArray(R"({"review":{"gameId":"mine","versionId":"v-2","versionName":"2.0"}})") << true;
    QTest::newRow("ids left out are the requested ones") << QByteArray(R"({"review":{"versionName":"2.0"}})") << true;
    // A bare "id" is read as the version id; "v-2" matches.
    QTest::newRow("only the game id left out") << QByteArray(R"({"review":{"id":"v-2"}})") << true;
    // The service spells the ids with other keys: the review it names is another one.
    QTest::newRow("other version under gameVersionId") << QByteArray(R"({"review":{"gameVersionId":"v-9"}})") << false;
    // The nested game object's id is read as the game id; "other" differs from "mine".
    QTest::newRow("other game inside the game object") << QByteArray(R"({"review":{"game":{"id":"other"}}})") << false;
    // The "date" key of the pendingVersion object is read as a version id; "v-1" differs from
    // "v-2".
    QTest::newRow("other version inside the version object") << QByteArray(R"({"review":{"pendingVersion":{"date":"v-1"}}})") << false;
  }
  // Accepted rows expect the requested ids on the result even when the answer left them out.
  void reviewMustBeTheOneAskedFor() {
    QFETCH(QByteArray, answer);
    QFETCH(bool, accepted);
    server_->reply("GET", "/api/launcher/moderation/review", ServerReply::json(answer));
    if (accepted) {
      const ModerationReview review = runTask(api_->fetchReview(requested(), moderator()));
      QCOMPARE(review.gameId, QStringLiteral("mine"));
      QCOMPARE(review.versionId, QStringLiteral("v-2"));
    } else {
      const auto e = expectThrow<ModerationApiException>(api_->fetchReview(requested(), moderator()));
      QCOMPARE(e.failure(), ModerationApiFailure::invalidResponse);
      QCOMPARE(e.message(), QStringLiteral("Games service returned a different moderation review."));
    }
  }

  // Here "review" is a string, not an object, so it counts as no review at all even though the
  // type is success.
  void reviewAnswerWithoutReview() {
    server_->reply("GET", "/api/launcher/moderation/review", ServerReply::json(R"({"type":"success","review":"v-2"})"));
    const auto e = expectThrow<ModerationApiException>(api_->fetchReview(requested(), moderator()));
    QCOMPARE(e.message(), QStringLiteral("Games service returned no moderation review."));
  }

  // A launch descriptor must carry the requested review id, game id and version id, either inside
  // connectRequest or at the top level. A connectEndpoint that names a different path is rejected,
  // and a missing launch object has its own message.
  void launchPermission_data() {
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<QString>("message");  // empty: accepted
    QTest::newRow("matching") << QByteArray(R"({"launch":{"reviewId":"v-2","connectRequest":{"gameId":"mine","gameVersionId":"v-2"}}})") << "";
    // The ids all match here; only the connectEndpoint path makes the descriptor mismatched.
    QTest::newRow("another connect path") << QByteArray(R"({"launch":{"reviewId":"v-2","gameId":"mine","gameVersionId":"v-2","connectEndpoint":"/launcher/games/connect"}})") << "Games service returned a mismatched moderation launch descriptor.";
    QTest::newRow("another version") << QByteArray(R"({"launch":{"reviewId":"v-2","gameId":"mine","gameVersionId":"v-1"}})") << "Games service returned a mismatched moderation launch descriptor.";
    QTest::newRow("no launch") << QByteArray(R"({"type":"success"})") << "Games service returned no moderation launch descriptor.";
  }
  // Accepted rows check only gameVersionId, and every rejected row has the invalidResponse kind.
  void launchPermission() {
    QFETCH(QByteArray, answer);
    QFETCH(QString, message);
    server_->reply("GET", "/api/launcher/moderation/launch", ServerReply::json(answer));
    if (message.isEmpty()) {
      const ModerationLaunchDescriptor launch = runTask(api_->fetchLaunch(requested(), moderator()));
      QCOMPARE(launch.gameVersionId, QStringLiteral("v-2"));
    } else {
      const auto e = expectThrow<ModerationApiException>(api_->fetchLaunch(requested(), moderator()));
      QCOMPARE(e.failure(), ModerationApiFailure::invalidResponse);
      QCOMPARE(e.message(), message);
    }
  }

  // The gate holds the reply until the client object is destroyed. The task must then still finish
  // on its own and read the reviews nested under "data".
  void clientMayGoWhileARequestRuns() {
    auto gate = std::make_shared<tessora::test::ReplyGate>();
    server_->reply("GET", "/api/launcher/moderation/pending",
                   tessora::test::held(ServerReply::json(R"({"data":{"reviews":[{"versionId":"a","gameId":"g"}]}})"), gate));
    QCoro::Task<ModerationQueue> pending = api_->fetchPending(moderator());
    api_.reset();
    gate->open();
    QCOMPARE(runTask(std::move(pending)).reviews.size(), 1);
  }
};

// QTEST_GUILESS_MAIN builds a core application without a GUI, whose event loop drives the network
// requests.
QTEST_GUILESS_MAIN(ModerationApiTest)
#include "test_moderation_api.moc"
