// The moderation desk of a sign-in: the right (the user's claim until the service says otherwise),
// the queue loaded silently after sign-in and on demand, overlapping and late answers, one review,
// and the review launch through the game launch in review mode.
#include "state/moderation_controller.h"

#include "support/session_harness.h"
#include "support/stand_in_games.h"
#include "support/task_runner.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest/QtTest>

#include <nlohmann/json.hpp>

#include <functional>
#include <memory>

using namespace tessora;
using tessora::test::expectThrow;
using tessora::test::ReplyGate;
using tessora::test::runTask;
using tessora::test::ServerReply;
using tessora::test::SessionHarness;
using Json = nlohmann::ordered_json;

using TextOf = std::function<QString(const tessora::AppStrings&)>;
// QTest data columns and QFETCH need these types registered as metatypes.
Q_DECLARE_METATYPE(tessora::test::ServerReply)
Q_DECLARE_METATYPE(tessora::ModerationReview)
Q_DECLARE_METATYPE(TextOf)

namespace {

// Tests count the requests recorded on these paths to show that a refused action never reached the
// service.
const QByteArray kPendingPath = "/games/launcher/moderation/pending";
const QByteArray kReviewPath = "/games/launcher/moderation/review";
const QByteArray kLaunchPath = "/games/launcher/moderation/launch";
const QByteArray kConnectPath = "/games/launcher/moderation/connect";

// Two reviews of the same game: v-1 submitted earlier than v-2, and only v-2 marks its snapshot
// available.
const QByteArray kTwoReviews =
    R"({"type":"success","data":{"canModerate":true,"reviews":[{"versionId":"v-1","gameId":"mine","submittedAt":1700000000000},{"versionId":"v-2","gameId":"mine","submittedAt":1700000500000,"snapshotAvailable":true}]}})";
// Launch permission for v-2, the newer review, which is the first one in the queue.
const QByteArray kLaunchAllowed =
    R"({"type":"success","launch":{"reviewId":"v-2","gameId":"mine","gameVersionId":"v-2","connectEndpoint":"/launcher/moderation/connect"}})";

QStringList versionIdsOf(const QList<ModerationReview>& reviews) {
  QStringList ids;
  for (const ModerationReview& review : reviews) ids << review.versionId;
  return ids;
}

// Builds a review locally, without the service; leaving `snapshot` empty means its availability is
// unknown.
ModerationReview reviewWith(const QString& gameId, const QString& versionId, std::optional<bool> snapshot = std::nullopt) {
  ModerationReview review;
  review.gameId = gameId;
  review.versionId = versionId;
  review.versionName = QStringLiteral("2.0");
  review.snapshotAvailable = snapshot;
  review.game.name = QStringLiteral("Deep Mine");
  return review;
}

}  // namespace

class ModerationControllerTest : public QObject {
  Q_OBJECT

  std::unique_ptr<SessionHarness> h_;

  ModerationController& moderation() const { return h_->session().moderation(); }
  AppStrings strings() const { return h_->account->strings(); }

  // The login answer carries the role; dumping it as JSON puts it in quotes.
  void signInAs(const char* role) {
    h_->server.reply("POST", "/auth/login/launcherPC",
                     ServerReply::json(QByteArray(R"({"type":"success","userId":"42","token":"tok+1","role":)") +
                                       QByteArray(Json(role).dump().c_str()) + '}'));
    runTask(h_->account->signIn(QStringLiteral("neo"), QStringLiteral("secret1")));
    // Signing in failed if no user is set.
    QVERIFY(h_->account->user());
  }
  // Signed in with the queue loaded by the sign-in.
  void signInModeratorWithQueue() {
    // Answered before sign-in because sign-in itself starts the queue load.
    h_->server.reply("GET", kPendingPath, ServerReply::json(kTwoReviews));
    signInAs("Moderator");
    // The silent load finishes asynchronously, so the queue is polled.
    QTRY_COMPARE(moderation().moderationQueue().size(), 2);
    QVERIFY(!moderation().isLoadingModerationQueue());
  }

 private slots:
  void init() { h_ = std::make_unique<SessionHarness>(); }
  void cleanup() { h_.reset(); }

  void signInLoadsTheQueueSilently() {
    signInModeratorWithQueue();
    QVERIFY(moderation().canModerate());
    QCOMPARE(moderation().moderationAllowed(), std::optional<bool>(true));
    // v-2 was submitted later, so it comes first.
    QCOMPARE(versionIdsOf(moderation().moderationQueue()), QStringList({"v-2", "v-1"}));  // newest first
    QCOMPARE(moderation().moderationPendingCount(), 2);
    // One completed load so far.
    QCOMPARE(moderation().moderationGeneration(), quint64(1));
    const auto request = h_->server.requests(kPendingPath).at(0);
    // The user id and token travel as query values of the GET.
    QCOMPARE(request.queryValue(QStringLiteral("userId")), QStringLiteral("42"));
    QCOMPARE(request.queryValue(QStringLiteral("accessToken")), QStringLiteral("tok+1"));
  }

  void pendingCount_data() {
    QTest::addColumn<QByteArray>("total");
    QTest::addColumn<qint64>("count");
    // With no total, or a total smaller than the two listed reviews, the count is the number
    // listed; a larger total counts even when sent as a string, giving 7.
    QTest::newRow("no total: the listed reviews") << QByteArray() << qint64(2);
    QTest::newRow("smaller total: the listed reviews") << QByteArray(R"(,"total":1)") << qint64(2);
    QTest::newRow("larger total") << QByteArray(R"(,"total":"7")") << qint64(7);
  }
  void pendingCount() {
    QFETCH(QByteArray, total);
    QFETCH(qint64, count);
    h_->server.reply("GET", kPendingPath,
                     ServerReply::json(R"({"reviews":[{"versionId":"a","gameId":"g"},{"versionId":"b","gameId":"g"}])" +
                                       total + "}"));
    signInAs("Moderator");
    QTRY_COMPARE(moderation().moderationQueue().size(), 2);
    QCOMPARE(moderation().moderationPendingCount(), count);
  }

  void serviceVerdictOverridesTheClaim_data() {
    QTest::addColumn<QByteArray>("role");
    QTest::addColumn<ServerReply>("pending");
    QTest::addColumn<bool>("claim");
    QTest::addColumn<bool>("canModerate");
    // Three rows revoke a moderator's claim (status 403, an error code, an explicit canModerate
    // false even with a review listed); the last grants a player the right.
    QTest::newRow("moderator refused with 403") << QByteArray("Moderator") << ServerReply::withStatus(403) << true << false;
    QTest::newRow("moderator refused by a code") << QByteArray("Moderator") << ServerReply::json(R"({"type":"error","code":"NOT_MODERATOR"})") << true << false;
    QTest::newRow("moderator told no right") << QByteArray("Moderator") << ServerReply::json(R"({"data":{"canModerate":false,"reviews":[{"id":"x"}]}})") << true << false;
    QTest::newRow("player granted by the service") << QByteArray("Player") << ServerReply::json(kTwoReviews) << false << true;
  }
  void serviceVerdictOverridesTheClaim() {
    QFETCH(QByteArray, role);
    QFETCH(ServerReply, pending);
    QFETCH(bool, claim);
    QFETCH(bool, canModerate);
    auto gate = std::make_shared<ReplyGate>();
    // Held so the state before the service's verdict can be checked.
    h_->server.reply("GET", kPendingPath, tessora::test::held(pending, gate));
    signInAs(role.constData());
    // Until the answer arrives, the right follows the role claimed at sign-in.
    QCOMPARE(moderation().canModerate(), claim);
    QVERIFY(moderation().isLoadingModerationQueue());
    // Attached after sign-in, so only a change made by the answer is counted.
    QSignalSpy access(&moderation(), &ModerationController::accessChanged);
    gate->open();
    QTRY_VERIFY(!moderation().isLoadingModerationQueue());
    QCOMPARE(moderation().canModerate(), canModerate);
    // The signal fires once when the verdict differs from the claim and not at all when it agrees.
    QCOMPARE(access.count(), claim == canModerate ? 0 : 1);
    // A refusal is a verdict on the right, not a load error.
    QCOMPARE(moderation().moderationError(), std::nullopt);
    if (!canModerate) {
      QVERIFY(moderation().moderationQueue().isEmpty());
      QCOMPARE(moderation().moderationPendingCount(), 0);
    }
  }

  void failedRefreshKeepsTheQueue() {
    signInModeratorWithQueue();
    // Status 500 for the next load.
    h_->server.reply("GET", kPendingPath, ServerReply::withStatus(500));
    runTask(moderation().refreshModerationQueue());
    // The old queue survives the failure, and so does the right.
    QCOMPARE(moderation().moderationQueue().size(), 2);
    QCOMPARE(moderation().moderationError(), std::optional<QString>(strings().moderationLoadFailed()));
    QVERIFY(moderation().canModerate());
    // A silent refresh leaves the error shown while it runs; a successful one clears it.
    auto gate = std::make_shared<ReplyGate>();
    h_->server.reply("GET", kPendingPath, tessora::test::held(ServerReply::json(kTwoReviews), gate));
    // Passing true starts a silent refresh.
    auto silent = moderation().refreshModerationQueue(true);
    QVERIFY(moderation().moderationError());
    gate->open();
    runTask(std::move(silent));
    QCOMPARE(moderation().moderationError(), std::nullopt);
  }

  void onlyTheLatestRefreshWrites() {
    signInModeratorWithQueue();
    auto gate = std::make_shared<ReplyGate>();
    // The first request gets a held 500, the second an answer with v-9.
    h_->server.enqueue("GET", kPendingPath, tessora::test::held(ServerReply::withStatus(500), gate));
    h_->server.enqueue("GET", kPendingPath, ServerReply::json(R"({"reviews":[{"versionId":"v-9","gameId":"g"}]})"));
    auto older = moderation().refreshModerationQueue();
    // The newer refresh finishes first and writes v-9.
    runTask(moderation().refreshModerationQueue());
    QCOMPARE(versionIdsOf(moderation().moderationQueue()), QStringList({"v-9"}));
    QVERIFY(!moderation().isLoadingModerationQueue());
    gate->open();
    // The older failure, released now, leaves the queue, the error and the loading flag as the
    // newer refresh set them.
    runTask(std::move(older));
    QCOMPARE(versionIdsOf(moderation().moderationQueue()), QStringList({"v-9"}));
    QCOMPARE(moderation().moderationError(), std::nullopt);
    QVERIFY(!moderation().isLoadingModerationQueue());
  }

  void answerAfterSignOutChangesNothing() {
    auto gate = std::make_shared<ReplyGate>();
    // The load started by sign-in is held until after sign-out.
    h_->server.reply("GET", kPendingPath, tessora::test::held(ServerReply::json(kTwoReviews), gate));
    signInAs("Moderator");
    QPointer<ModerationController> controller(&moderation());
    runTask(h_->account->signOut());
    // Sign-out destroyed the controller.
    QVERIFY(!controller);
    gate->open();
    QTRY_COMPARE(h_->server.requests(kPendingPath).size(), 1);
    // Lets the released answer be processed before checking.
    QTest::qWait(0);
    QVERIFY(!h_->account->session());
  }

  void reviewFetch() {
    signInModeratorWithQueue();
    h_->server.reply("GET", kReviewPath,
                     ServerReply::json(R"({"type":"success","review":{"gameId":"mine","versionId":"v-2","description":"Lanterns"}})"));
    // Fetches the full review for the first queued entry, v-2.
    const ModerationReview full = runTask(moderation().fetchModerationReview(moderation().moderationQueue().at(0)));
    QCOMPARE(full.description, QStringLiteral("Lanterns"));

    h_->server.reply("GET", kReviewPath, ServerReply::json(R"({"type":"error","code":"REVIEW_NOT_FOUND"})"));
    // The REVIEW_NOT_FOUND code surfaces as an exception carrying the "unavailable" text.
    const auto gone = expectThrow<ModerationRequestError>(moderation().fetchModerationReview(moderation().moderationQueue().at(0)));
    QCOMPARE(gone.message(), strings().moderationReviewUnavailable());
  }

  void reviewFetchWithoutTheRight() {
    signInAs("Player");
    // Refused before any request, because a player has no right.
    const auto refused = expectThrow<ModerationRequestError>(moderation().fetchModerationReview(reviewWith("mine", "v-2")));
    QCOMPARE(refused.message(), strings().moderationAccessDenied());
    QVERIFY(h_->server.requests(kReviewPath).isEmpty());
  }

  void launchRefusals_data() {
    QTest::addColumn<QByteArray>("role");
    QTest::addColumn<ModerationReview>("review");
    QTest::addColumn<TextOf>("message");
    // No right, an empty version id, and a snapshot known to be gone each refuse the launch with
    // their own text.
    QTest::newRow("no right") << QByteArray("Player") << reviewWith("mine", "v-2")
                              << TextOf(&AppStrings::moderationAccessDenied);
    QTest::newRow("no version id") << QByteArray("Moderator") << reviewWith("mine", QString())
                                   << TextOf(&AppStrings::moderationVersionUnavailable);
    QTest::newRow("snapshot lost") << QByteArray("Moderator") << reviewWith("mine", "v-2", false)
                                   << TextOf(&AppStrings::moderationSnapshotUnavailable);
  }
  void launchRefusals() {
    QFETCH(QByteArray, role);
    QFETCH(ModerationReview, review);
    QFETCH(TextOf, message);
    signInAs(role.constData());
    // A refusal returns no world request, shows the error, and makes no request or launch.
    QCOMPARE(runTask(moderation().launchModerationReview(review)), std::nullopt);
    QCOMPARE(h_->errorText(), std::optional<QString>(message(strings())));
    QVERIFY(h_->server.requests(kLaunchPath).isEmpty());
    QVERIFY(h_->platform.launches.isEmpty());
  }

  void launchFailures_data() {
    QTest::addColumn<ServerReply>("launch");
    QTest::addColumn<ServerReply>("connect");
    QTest::addColumn<TextOf>("message");
    // The first two rows fail at the launch permission step (a snapshot code, then permission for
    // v-1 when v-2 was asked); the last two fail at the connect step with a not-found or forbidden
    // code.
    QTest::newRow("launch permission refused: snapshot")
        << ServerReply::json(R"({"type":"error","code":"SUBMISSION_SNAPSHOT_UNAVAILABLE"})") << ServerReply::withStatus(500)
        << TextOf(&AppStrings::moderationSnapshotUnavailable);
    QTest::newRow("launch permission for another review")
        << ServerReply::json(R"({"launch":{"reviewId":"v-1","gameId":"mine","gameVersionId":"v-1"}})") << ServerReply::withStatus(500)
        << TextOf(&AppStrings::moderationLoadFailed);
    QTest::newRow("connect: review gone")
        << ServerReply::json(kLaunchAllowed) << ServerReply::json(R"({"type":"error","code":"REVIEW_NOT_FOUND"})")
        << TextOf(&AppStrings::moderationReviewUnavailable);
    QTest::newRow("connect: right withdrawn")
        << ServerReply::json(kLaunchAllowed) << ServerReply::json(R"({"type":"error","code":"FORBIDDEN"})")
        << TextOf(&AppStrings::moderationAccessDenied);
  }
  void launchFailures() {
    QFETCH(ServerReply, launch);
    QFETCH(ServerReply, connect);
    QFETCH(TextOf, message);
    signInModeratorWithQueue();
    // Launch permission is a GET; connecting is a POST.
    h_->server.reply("GET", kLaunchPath, launch);
    h_->server.reply("POST", kConnectPath, connect);
    QCOMPARE(runTask(moderation().launchModerationReview(moderation().moderationQueue().at(0))), std::nullopt);
    QCOMPARE(h_->errorText(), std::optional<QString>(message(strings())));
    QVERIFY(h_->platform.launches.isEmpty());
    // After any failure no game is left marked as launching.
    QCOMPARE(h_->session().launch().launchingGameId(), std::nullopt);
  }

  void launchStartsTheSubmittedVersionInReviewMode() {
    QTemporaryDir dir;
    const QString release = dir.filePath(QStringLiteral("release"));
    h_->platform.startGame = [release](GameLaunchInputs) { return tessora::test::waitingChildGame(release); };
    signInModeratorWithQueue();
    h_->server.reply("GET", kLaunchPath, ServerReply::json(kLaunchAllowed));
    // The first connect asks for a world type with request id r-5; later connects report the game
    // ready at the given address.
    h_->server.enqueue("POST", kConnectPath,
                       ServerReply::json(R"({"type":"success","status":"world_type_required","allowedWorldTypes":["amplified"],"requestId":"r-5"})"));
    h_->server.reply("POST", kConnectPath,
                     ServerReply::json(R"({"type":"success","status":"game_ready","connectable":true,"serverId":"review","ip":"127.0.0.1","port":25565})"));

    const ModerationReview review = moderation().moderationQueue().at(0);
    // With no world type chosen, the launch returns the service's request and starts nothing.
    const auto asked = runTask(moderation().launchModerationReview(review));
    QCOMPARE(asked, std::optional<LauncherWorldGenerationRequest>(LauncherWorldGenerationRequest{"r-5", {"amplified"}}));
    QVERIFY(h_->platform.launches.isEmpty());

    // Passing the chosen type and the request id back completes the launch.
    QCOMPARE(runTask(moderation().launchModerationReview(review, QStringLiteral("amplified"), QStringLiteral("r-5"))),
             std::nullopt);
    QCOMPARE(h_->platform.launches.size(), 1);
    // Two connect calls: one for each launch attempt.
    const auto connects = h_->server.requests(kConnectPath);
    QCOMPARE(connects.size(), 2);
    // The second connect names the submitted version, the chosen world type and the request id,
    // with no game type.
    const Json body = Json::parse(connects.at(1).body.toStdString());
    QCOMPARE(QString::fromStdString(body.value("gameId", "")), QStringLiteral("mine"));
    QCOMPARE(QString::fromStdString(body.value("gameVersionId", "")), QStringLiteral("v-2"));
    QCOMPARE(QString::fromStdString(body.value("worldType", "")), QStringLiteral("amplified"));
    QCOMPARE(QString::fromStdString(body.value("requestId", "")), QStringLiteral("r-5"));
    QVERIFY(!body.contains("gameType"));
    // The ordinary game connect path is never used for a review.
    QVERIFY(h_->server.requests("/games/launcher/games/connect").isEmpty());
    QCOMPARE(h_->successText(), std::optional<QString>(strings().moderationGameLaunched()));
    QVERIFY(h_->session().launch().runningProcess());
    QCOMPARE(h_->session().launch().runningGame()->accessRole(), QStringLiteral("moderation"));
    QFile(release).open(QIODevice::WriteOnly);
    QTRY_VERIFY(!h_->session().launch().runningProcess());
  }
};

// Only this class runs, without a GUI application.
QTEST_GUILESS_MAIN(ModerationControllerTest)
#include "test_moderation_controller.moc"
