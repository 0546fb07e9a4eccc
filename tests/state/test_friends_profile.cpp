// The friends and profile state of a signed-in user against a local users service: what the sign-in
// loads and in which order, overlapping friends loads (only the newest applies), presence with game
// titles, friend actions and their notices, invitations (queued while signed out, redeemed, refused),
// the profile checks made before any request, the stand-by profile, and game invitations.
#include "services/users_api.h"
#include "support/fixture_files.h"
#include "support/session_harness.h"
#include "support/task_runner.h"

#include <QSignalSpy>
#include <QtTest/QTest>

using namespace tessora;
using tessora::test::ReplyGate;
using tessora::test::runTask;
using tessora::test::ServerReply;
using tessora::test::SessionHarness;

namespace {

const QByteArray kFriendsPath = "/users/friends";

QByteArray catalogFixture() { return tessora::test::readFixture(QStringLiteral("session_catalog/catalog.json")); }

LauncherFriend entryWithRequest(std::optional<qint64> requestId) {
  LauncherFriend entry;
  entry.userId = QStringLiteral("5");
  entry.login = QStringLiteral("ann");
  entry.relationship = LauncherFriendRelationship::incoming;
  entry.requestId = requestId;
  return entry;
}

QStringList idsOf(const QList<LauncherFriend>& list) {
  QStringList ids;
  for (const LauncherFriend& entry : list) ids.append(entry.userId);
  return ids;
}

}  // namespace

class FriendsProfileTest : public QObject {
  Q_OBJECT

  std::unique_ptr<SessionHarness> h_;

  void signIn() {
    runTask(h_->account->initializeLocalEnvironment());
    runTask(h_->account->signIn(QStringLiteral("neo"), QStringLiteral("secret1")));
    QVERIFY(h_->account->session());
  }

 private slots:
  void init() { h_ = std::make_unique<SessionHarness>(); }
  void cleanup() { h_.reset(); }

  // Stubs catalogue, profile, presence and friends before sign-in, then checks the first request
  // to each of profile, friends and email-check came in that order, and that the profile, presence
  // titles and request counts were built from those replies.
  void signInLoadsProfileThenFriendsThenEmail() {
    h_->server.reply("GET", "/games/games", ServerReply::json(catalogFixture()));
    h_->server.reply("GET", "/users/profile",
                     ServerReply::json(R"({"userId":"42","login":"neo_one","realName":"Thomas A.","friends":{"5":{"login":"ann"}}})"));
    h_->server.reply("GET", "/users/presence/friends",
                     ServerReply::json(R"({"type":"success","items":{"5":{"state":"PLAYING","gameId":"g-alpha"}}})"));
    h_->server.reply("GET", kFriendsPath, ServerReply::json(R"({"type":"success",
        "presence":{"5":{"state":"PLAYING","gameId":"g-alpha"},"6":{"state":"PLAYING","gameId":"not-listed"}},
        "list":{"5":{"login":"ann"},"6":{"login":"bo"}},"requestsToMe":{"7":{"requestId":3}}})"));
    signIn();
    QStringList order;
    // Keeps only the first appearance of each watched path, so later repeat loads of the same path
    // do not disturb the order check.
    for (const auto& request : h_->server.requests()) {
      const QByteArray path = request.path;
      if (path == "/users/profile" || path == kFriendsPath || path == "/auth/email/bind/check") {
        if (!order.contains(QString::fromLatin1(path))) order.append(QString::fromLatin1(path));
      }
    }
    QCOMPARE(order, QStringList({"/users/profile", "/users/friends", "/auth/email/bind/check"}));
    // The user takes the profile's login and name.
    QCOMPARE(h_->account->user()->login(), QStringLiteral("neo_one"));
    QCOMPARE(h_->account->user()->displayName(), QStringLiteral("Thomas A."));
    // Presence carries the catalogue's title; a game the catalogue lacks keeps none.
    const LauncherFriendsSnapshot& snapshot = h_->friends().friendsSnapshot();
    // Both entries come from the friends reply's list, in the order "5" then "6".
    QCOMPARE(idsOf(snapshot.friends), QStringList({"5", "6"}));
    QCOMPARE(snapshot.friends[0].presence->gameTitle, std::optional<QString>(QStringLiteral("Alpha")));
    // "not-listed" has no match in the catalogue, so the friend keeps a presence but with no game
    // title.
    QCOMPARE(snapshot.friends[1].presence->gameTitle, std::nullopt);
    // requestsToMe holds a single entry (user "7"), which gives exactly one incoming request.
    QCOMPARE(h_->friends().incomingFriendRequests(), 1);
    // The profile's friends are the friends list's entries.
    QCOMPARE(idsOf(h_->profile().userProfile()->friends), QStringList({"5", "6"}));
    QVERIFY(h_->profile().userProfile()->friends[0].presence->isPlaying());
  }

  // With a 500 on the profile and an error body for privacy, sign-in still ends with a profile for
  // the harness user, marked as one's own, with no friends, and with default-constructed privacy
  // settings.
  void failedProfileLoadLeavesAStandByProfileAndDefaultPrivacy() {
    h_->server.reply("GET", "/users/profile", ServerReply::withStatus(500));
    h_->server.reply("GET", "/users/settings/privacy", ServerReply::json(R"({"type":"error","error":0})"));
    signIn();
    const auto& profile = h_->profile().userProfile();
    QVERIFY(profile);
    QCOMPARE(profile->userId, QString(SessionHarness::kUserId));
    QVERIFY(profile->isMyAccount);
    QVERIFY(profile->friends.isEmpty());
    QCOMPARE(*h_->profile().privacySettings(), LauncherPrivacySettings{});
  }

  // Two refreshes overlap; the older reply is released first and must be discarded, so the
  // snapshot stays empty and loading stays on until the newer reply lands and applies only "2".
  void onlyTheNewestFriendsLoadApplies() {
    signIn();
    auto gate = std::make_shared<ReplyGate>();
    h_->server.enqueue("GET", kFriendsPath,
                       held(ServerReply::json(R"({"type":"success","list":{"1":{"login":"old"}}})"), gate));
    QCoro::Task<void> first = h_->friends().refreshFriends(false);
    // The sign-in already made one friends request, so a count of 2 means this refresh's request
    // has reached the server and is being held by the gate.
    QTRY_COMPARE_WITH_TIMEOUT(h_->server.requestCount(kFriendsPath), 2, 10000);
    QVERIFY(h_->friends().isLoadingFriends());

    auto secondGate = std::make_shared<ReplyGate>();
    h_->server.enqueue("GET", kFriendsPath,
                       held(ServerReply::json(R"({"type":"success","list":{"2":{"login":"new"}}})"), secondGate));
    QCoro::Task<void> second = h_->friends().refreshFriends(false);
    // A count of 3 means the second refresh is also waiting, so both are in flight before either
    // reply is released.
    QTRY_COMPARE_WITH_TIMEOUT(h_->server.requestCount(kFriendsPath), 3, 10000);

    gate->open();
    runTask(std::move(first));
    QVERIFY(h_->friends().friendsSnapshot().friends.isEmpty());
    // The stale reply ended its task but must not clear the loading flag while the newer load is
    // still pending.
    QVERIFY(h_->friends().isLoadingFriends());
    secondGate->open();
    runTask(std::move(second));
    QCOMPARE(idsOf(h_->friends().friendsSnapshot().friends), QStringList({"2"}));
    QVERIFY(!h_->friends().isLoadingFriends());
  }

  // A failed refresh keeps the last good list; the entry "1" with an empty object still counts as
  // a friend, and the 503 only sets the friends error text.
  void failedLoadKeepsTheListAndSaysSo() {
    h_->server.reply("GET", kFriendsPath, ServerReply::json(R"({"type":"success","list":{"1":{}}})"));
    signIn();
    h_->server.reply("GET", kFriendsPath, ServerReply::withStatus(503));
    runTask(h_->friends().refreshFriends(true));
    QCOMPARE(idsOf(h_->friends().friendsSnapshot().friends), QStringList({"1"}));
    QCOMPARE(h_->friends().friendsError(), std::optional<QString>(QStringLiteral("Unable to load friends.")));
  }

  // Each row gives the controller call to make, the POST path it should hit and the success notice
  // it should post.
  void friendActions_data() {
    QTest::addColumn<QString>("action");
    QTest::addColumn<QByteArray>("path");
    QTest::addColumn<QString>("success");
    QTest::newRow("send") << "send" << QByteArray("/users/friends/request/create") << "Friend request sent.";
    QTest::newRow("accept") << "accept" << QByteArray("/users/friends/request/accept") << "Friend request accepted.";
    QTest::newRow("decline") << "decline" << QByteArray("/users/friends/request/decline") << "Friend request declined.";
    QTest::newRow("cancel") << "cancel" << QByteArray("/users/friends/request/cancel") << "Friend request cancelled.";
    QTest::newRow("remove") << "remove" << QByteArray("/users/friends/delete") << "Friend removed.";
  }
  void friendActions() {
    QFETCH(QString, action);
    QFETCH(QByteArray, path);
    QFETCH(QString, success);
    signIn();
    // Accept and decline get request id 3 so they go ahead; cancel gets no request id and is still
    // expected to send its POST.
    const auto run = [&] {
      FriendsController& friends = h_->friends();
      if (action == u"send") return friends.sendFriendRequest(QStringLiteral("5"));
      if (action == u"accept") return friends.acceptFriendRequest(entryWithRequest(3));
      if (action == u"decline") return friends.declineFriendRequest(entryWithRequest(3));
      if (action == u"cancel") return friends.cancelFriendRequest(entryWithRequest(std::nullopt));
      return friends.removeFriend(QStringLiteral("5"));
    };
    // Refused: the error strip and an error notice; the list is not read again.
    h_->server.enqueue("POST", path, ServerReply::json(R"({"type":"error","error":"limit"})"));
    // The friends-load count is taken here so the refused call can be shown to cause no reload and
    // the successful one exactly one.
    const int loads = h_->server.requestCount(kFriendsPath);
    runTask(run());
    QCOMPARE(h_->friends().friendsError(), std::optional<QString>(QStringLiteral("Unable to complete the friend action.")));
    QCOMPARE(h_->errorText(), std::optional<QString>(QStringLiteral("Unable to complete the friend action.")));
    QCOMPARE(h_->server.requestCount(kFriendsPath), loads);
    // Done: the success notice, the error cleared, the list read again.
    h_->server.enqueue("POST", path, ServerReply::json(R"({"type":"success"})"));
    runTask(run());
    QCOMPARE(h_->successText(), std::optional<QString>(success));
    QCOMPARE(h_->friends().friendsError(), std::nullopt);
    QCOMPARE(h_->server.requestCount(kFriendsPath), loads + 1);
  }

  // Unlike cancel, accept and decline with no request id send no request at all and post no
  // notice.
  void requestActionsWithoutRequestIdDoNothing() {
    signIn();
    const int before = h_->server.requests().size();
    QSignalSpy posted(&h_->notices(), &NoticeCentre::posted);
    runTask(h_->friends().declineFriendRequest(entryWithRequest(std::nullopt)));
    runTask(h_->friends().acceptFriendRequest(entryWithRequest(std::nullopt)));
    QCOMPARE(h_->server.requests().size(), before);
    QVERIFY(posted.isEmpty());
  }

  // A failed search returns an empty list and reuses the friends-load error text.
  void searchFailureBecomesTheFriendsError() {
    signIn();
    h_->server.reply("GET", "/users/friends/search", ServerReply::withStatus(500));
    QVERIFY(runTask(h_->friends().searchPlayers(QStringLiteral("ab"))).isEmpty());
    QCOMPARE(h_->friends().friendsError(), std::optional<QString>(QStringLiteral("Unable to load friends.")));
  }

  // While signed out, a blank token is ignored, " T1 " is trimmed to "T1", and queuing the same
  // "T1" again emits nothing, so the spy sees a single change; the token survives sign-in and is
  // dropped on sign-out.
  void friendInviteQueuedWhileSignedOutWaitsForTheUser() {
    QSignalSpy changed(h_->account.get(), &Account::friendInviteChanged);
    h_->account->queueFriendInvite(QStringLiteral("  "));
    h_->account->queueFriendInvite(QStringLiteral(" T1 "));
    h_->account->queueFriendInvite(QStringLiteral("T1"));
    QCOMPARE(changed.size(), 1);
    signIn();
    QCOMPARE(h_->account->pendingFriendInviteToken(), std::optional<QString>(QStringLiteral("T1")));
    runTask(h_->account->signOut());
    QCOMPARE(h_->account->pendingFriendInviteToken(), std::nullopt);
  }

  // A plain success sends a request, an "already_friends" status still succeeds with the text
  // "Friends", and an error reply fails with the invalid-link text.
  void redeemingAnInvitation_data() {
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QString>("text");
    QTest::newRow("new friend") << QByteArray(R"({"type":"success"})") << true << "Friend request sent.";
    QTest::newRow("already friends") << QByteArray(R"({"type":"success","status":"already_friends"})") << true << "Friends";
    QTest::newRow("expired link") << QByteArray(R"({"type":"error","error":"expired"})") << false
                                  << "The QR link is invalid or expired.";
  }
  void redeemingAnInvitation() {
    QFETCH(QByteArray, answer);
    QFETCH(bool, ok);
    QFETCH(QString, text);
    signIn();
    h_->account->queueFriendInvite(QStringLiteral("T1"));
    h_->server.reply("POST", "/users/friends/invite/redeem", ServerReply::json(answer));
    QCOMPARE(runTask(h_->friends().redeemFriendInvite(QStringLiteral("T1"))), ok);
    // Success outcomes are checked on the success notice, failures on the error notice.
    QCOMPARE(ok ? h_->successText() : h_->errorText(), std::optional<QString>(text));
    if (!ok) {
      QCOMPARE(h_->notices().latest(NoticeKind::error)->code, NoticeCode::friendInviteInvalid);
    }
    // The queued token is cleared whatever the outcome, so a redeemed or refused link is not tried
    // again.
    QCOMPARE(h_->account->pendingFriendInviteToken(), std::nullopt);
  }

  // A success reply carrying only a token still makes createFriendInvite throw UsersApiException,
  // and the friends error is set as well as the exception being raised.
  void inviteCreationFailureIsThrownAndShown() {
    signIn();
    h_->server.reply("POST", "/users/friends/invite/create", ServerReply::json(R"({"type":"success","token":"T"})"));
    QVERIFY_THROWS_EXCEPTION(tessora::UsersApiException, runTask(h_->friends().createFriendInvite()));
    QCOMPARE(h_->friends().friendsError(), std::optional<QString>(QStringLiteral("Unable to complete the friend action.")));
  }

  // Login length bounds are 3 to 15, so 2 and 16 fail; a hyphen fails the character rule; a
  // 31-character name fails and 30 passes; " Neo_1 " is trimmed before the checks.
  void profileChecksBeforeAnyRequest_data() {
    QTest::addColumn<QString>("login");
    QTest::addColumn<QString>("realName");
    QTest::addColumn<QString>("error");
    QTest::newRow("2 characters") << "ab" << "" << "Login must contain 3-15 characters.";
    QTest::newRow("16 characters") << "abcdefghijklmnop" << "" << "Login must contain 3-15 characters.";
    QTest::newRow("hyphen") << "neo-one" << "" << "Login can contain only latin letters, digits, and underscores.";
    QTest::newRow("name of 31") << "neo" << QString(31, QLatin1Char('x')) << "Name must be 30 characters or shorter.";
    QTest::newRow("fine") << " Neo_1 " << QString(30, QLatin1Char('x')) << "";
  }
  // Rows with an error text must be rejected locally with nothing sent; the row with an empty
  // error must send exactly once.
  void profileChecksBeforeAnyRequest() {
    QFETCH(QString, login);
    QFETCH(QString, realName);
    QFETCH(QString, error);
    signIn();
    h_->server.reply("POST", "/users/settings/info/change", ServerReply::json(R"({"type":"success"})"));
    LauncherProfileSettings settings;
    settings.login = login;
    settings.realName = realName;
    runTask(h_->profile().updateProfileSettings(settings));
    const auto sent = h_->server.requests("/users/settings/info/change");
    // The busy flag is cleared on both the early rejection and the sent path.
    QVERIFY(!h_->profile().isBusy());
    if (!error.isEmpty()) {
      QCOMPARE(sent.size(), 0);
      QCOMPARE(h_->errorText(), std::optional<QString>(error));
      return;
    }
    QCOMPARE(sent.size(), 1);
    // The body holds the trimmed login "Neo_1", with its case kept.
    QVERIFY(sent[0].body.contains("\"login\":\"Neo_1\""));
    QCOMPARE(h_->successText(), std::optional<QString>(QStringLiteral("Profile saved.")));
  }

  // Numeric service error codes become user texts: 1 on the info change and 14 on the header
  // upload; a successful header upload posts the cover notice.
  void serviceRefusalTextReachesTheUser() {
    signIn();
    h_->server.reply("POST", "/users/settings/info/change", ServerReply::json(R"({"type":"error","error":1})"));
    LauncherProfileSettings settings;
    settings.login = QStringLiteral("taken");
    runTask(h_->profile().updateProfileSettings(settings));
    QCOMPARE(h_->errorText(), std::optional<QString>(QStringLiteral("Login is already used.")));
    h_->server.reply("POST", "/users/header/upload", ServerReply::json(R"({"type":"error","error":14})"));
    runTask(h_->profile().uploadProfileImageBytes("jpeg", ProfileImageTarget::header));
    QCOMPARE(h_->errorText(), std::optional<QString>(QStringLiteral("Image does not match size or format requirements.")));
    h_->server.reply("POST", "/users/header/upload", ServerReply::json(R"({"type":"success"})"));
    runTask(h_->profile().uploadProfileImageBytes("jpeg", ProfileImageTarget::header));
    QCOMPARE(h_->successText(), std::optional<QString>(QStringLiteral("Cover updated.")));
  }

  // Passing true adds onboarding=1; the user id is always added, and passing false leaves
  // onboarding out entirely.
  void characterPageCarriesTheUserAndOnboarding() {
    signIn();
    const QUrl page = h_->profile().characterSetupUri(true);
    const QUrlQuery query(page);
    QCOMPARE(query.queryItemValue(QStringLiteral("onboarding")), QStringLiteral("1"));
    QCOMPARE(query.queryItemValue(QStringLiteral("launcherUserId")), QString(SessionHarness::kUserId));
    QVERIFY(!QUrlQuery(h_->profile().characterSetupUri(false)).hasQueryItem(QStringLiteral("onboarding")));
  }

  // An expiry one second after the epoch is already past, so the invite is refused locally and the
  // request log does not grow.
  void expiredGameInviteAsksNothingOfTheService() {
    signIn();
    const int before = h_->server.requests().size();
    runTask(h_->launch().acceptGameInvite(QStringLiteral("inv-1"),
                                          QDateTime::fromMSecsSinceEpoch(0).addSecs(1)));
    QCOMPARE(h_->server.requests().size(), before);
    QCOMPARE(h_->errorText(), std::optional<QString>(QStringLiteral("Приглашение уже истекло.")));
  }

  // A default QDateTime does not block the accept request; the returned game id is missing from
  // the catalogue, so the catalogue is fetched once more before the invite is reported
  // unavailable.
  void inviteToAGameMissingFromTheCatalogue() {
    signIn();
    h_->server.reply("POST", "/games/launcher/game-invites/accept",
                     ServerReply::json(R"({"type":"success","gameId":"g-unknown","serverId":"s1"})"));
    const int catalogueLoads = h_->server.requestCount("/games/games");
    runTask(h_->launch().acceptGameInvite(QStringLiteral("inv-1"), QDateTime()));
    QCOMPARE(h_->server.requestCount("/games/games"), catalogueLoads + 1);  // looked once more
    QCOMPARE(h_->errorText(), std::optional<QString>(QStringLiteral("Invited game is unavailable.")));
  }

  // Accepting by id before sign-in stores the trimmed id "inv-9", keeps it across sign-in, and
  // takePendingGameInvite hands it out once and clears it.
  void gameInviteFromOutsideWaitsForTheAnswer() {
    runTask(h_->account->acceptGameInviteById(QStringLiteral(" inv-9 ")));
    signIn();
    QCOMPARE(h_->account->pendingGameInviteId(), std::optional<QString>(QStringLiteral("inv-9")));
    QCOMPARE(h_->account->takePendingGameInvite(), std::optional<QString>(QStringLiteral("inv-9")));
    QCOMPARE(h_->account->pendingGameInviteId(), std::nullopt);
  }
};

QTEST_GUILESS_MAIN(FriendsProfileTest)
#include "test_friends_profile.moc"
