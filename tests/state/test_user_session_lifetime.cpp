// Everything a signed-in user's controllers asked for belongs to that sign-in: an answer that arrives
// after the user signed out, or after another user signed in, finds its controller gone and changes
// nothing (no state of the next user, no notice, no saved sign-in, no game). The answers are held by
// the local server until the test lets them go, so the race is the same on every machine.
#include "support/session_harness.h"
#include "support/task_runner.h"
#include "support/fixture_files.h"

#include <QFile>
#include <QPointer>
#include <QSignalSpy>
#include <QtTest/QTest>

#include <functional>
#include <memory>

using namespace tessora;
using tessora::test::ReplyGate;
using tessora::test::runTask;
using tessora::test::ServerReply;
using tessora::test::SessionHarness;

namespace {

// Routes whose requests the operations below count; signInFirstUser also answers the catalogue and
// creator routes, so the catalogue rows already have sign-in requests on kCatalogPath before their
// held one.
const QByteArray kCatalogPath = "/games/games";
const QByteArray kCreatorGamesPath = "/games/creator/games";
const QByteArray kToggleFavoritePath = "/games/games/favorite/interaction";
const QByteArray kVersionsPath = "/games/launcher/games/versions";
const QByteArray kEmailBindingPath = "/auth/email/bind/check";
const QByteArray kConnectPath = "/games/launcher/games/connect";
const QByteArray kProfilePath = "/users/profile";
const QByteArray kFriendsPath = "/users/friends";

// Reads a fixture file from the session_catalog folder; the name is appended to that folder
// unchanged.
QByteArray fixture(const char* name) {
  return tessora::test::readFixture(QStringLiteral("session_catalog/") + QString::fromUtf8(name));
}

// Builds a game that carries only an id, with the title set to the same id, for calls that take a
// game object rather than looking one up in the catalogue.
LauncherGame gameWithId(const QString& id) {
  LauncherGame::Fields fields;
  fields.id = id;
  fields.title = id;
  return LauncherGame(fields);
}

// One operation of the first user whose answer the server holds: it queues the held answer on its
// route and starts the operation, returning the running task (its result does not matter).
using LateOperation = std::function<QCoro::Task<void>(SessionHarness&, const std::shared_ptr<ReplyGate>&)>;

// path is the route whose request count tells the test that the held request has reached the
// server; start queues the held answer on that route and then starts the operation.
struct Operation {
  QByteArray path;
  LateOperation start;
};

// The void overload awaits without a catch, so an exception from such a task reaches the test's
// runTask.
QCoro::Task<void> ignoring(QCoro::Task<void> task) { co_await std::move(task); }

// Turns a valued task into a Task<void>, so every LateOperation lambda returns one type whatever
// its operation yields; the value is dropped.
template <typename T>
QCoro::Task<void> ignoring(QCoro::Task<T> task) {
  try {
    co_await std::move(task);
  } catch (...) {
    // A failure of the first user's operation is theirs; only its effects on the state are checked.
  }
}

}  // namespace

// Registers Operation as a metatype so it can be a QTest data column and be read back with QFETCH.
Q_DECLARE_METATYPE(Operation)

class UserSessionLifetimeTest : public QObject {
  Q_OBJECT

 private:
  // Rebuilt by init and reset by cleanup, so each data row starts with a fresh server, account and
  // platform.
  std::unique_ptr<SessionHarness> h_;

  // QVERIFY and QCOMPARE here return only from this helper on failure; the failure is recorded,
  // but the calling test keeps running.
  void signInFirstUser() {
    h_->server.reply("GET", kCatalogPath, ServerReply::json(fixture("catalog.json")));
    h_->server.reply("GET", kCreatorGamesPath, ServerReply::json(fixture("creator_games.json")));
    runTask(h_->account->initializeLocalEnvironment());
    runTask(h_->account->signIn(QStringLiteral("neo"), QStringLiteral("secret1")));
    QVERIFY(h_->account->user());
    QCOMPARE(h_->account->user()->userId(), QString(SessionHarness::kUserId));
  }

  // The second user: another id and token, an empty catalogue, an e-mail of their own.
  void signInSecondUser() {
    // Only the login answer is enqueued; the routes below get second-user answers that are checked
    // after the late answer is released.
    h_->server.enqueue("POST", "/auth/login/launcherPC",
                       ServerReply::json(R"({"type":"success","userId":"77","token":"tok+2"})"));
    // Empty catalogue answers, so any game or favourite seen afterwards can only have come from
    // the first user's late answer.
    h_->server.reply("GET", kCatalogPath, ServerReply::json(R"({"type":"success","games":[]})"));
    h_->server.reply("GET", kCreatorGamesPath, ServerReply::json(R"({"type":"success","games":[]})"));
    h_->server.reply("GET", kEmailBindingPath,
                     ServerReply::json(R"({"type":"success","email":"trinity@mail.io","isConfirmedEmail":true})"));
    h_->server.reply("GET", kProfilePath, ServerReply::json(R"({"userId":"77","login":"trinity","realName":"Trinity"})"));
    h_->server.reply("GET", "/users/settings/info", ServerReply::json(R"({"login":"trinity"})"));
    runTask(h_->account->signIn(QStringLiteral("trinity"), QStringLiteral("secret2")));
    QVERIFY(h_->account->user());
    QCOMPARE(h_->account->user()->userId(), QStringLiteral("77"));
  }

 private slots:
  void init() { h_ = std::make_unique<SessionHarness>(); }
  void cleanup() { h_.reset(); }

  // Each of the 15 operations yields two rows, one signed out and one with the second user signed
  // in: 30 rows in all.
  void lateAnswersChangeNothing_data() {
    QTest::addColumn<Operation>("operation");
    QTest::addColumn<bool>("secondUser");

    const QList<std::pair<const char*, Operation>> operations{
        {"catalogue",
         {kCatalogPath,
          [](SessionHarness& h, const std::shared_ptr<ReplyGate>& gate) {
            // held keeps this answer at the server until gate->open() is called in the test body.
            h.server.enqueue("GET", kCatalogPath, held(ServerReply::json(fixture("catalog_refreshed.json")), gate));
            return ignoring(h.catalog().refreshGames(false));
          }}},
        {"catalogue failure",
         {kCatalogPath,
          [](SessionHarness& h, const std::shared_ptr<ReplyGate>& gate) {
            h.server.enqueue("GET", kCatalogPath, held(ServerReply::withStatus(500), gate));
            return ignoring(h.catalog().refreshGames(false));
          }}},
        {"favourite refused",
         {kToggleFavoritePath,
          [](SessionHarness& h, const std::shared_ptr<ReplyGate>& gate) {
            h.server.enqueue("POST", kToggleFavoritePath, held(ServerReply::withStatus(503), gate));
            // Looks up g-beta in the catalogue loaded at sign-in, so this row depends on
            // catalog.json containing that id.
            return ignoring(h.catalog().toggleFavorite(h.catalog().gameWithId(QStringLiteral("g-beta")).value()));
          }}},
        {"versions",
         {kVersionsPath,
          [](SessionHarness& h, const std::shared_ptr<ReplyGate>& gate) {
            h.server.enqueue("GET", kVersionsPath, held(ServerReply::json(fixture("versions.json")), gate));
            // The versions picker is given a bare game from gameWithId, not one taken from the
            // catalogue.
            return ignoring(h.catalog().loadGameVersionPicker(gameWithId(QStringLiteral("g-beta"))));
          }}},
        {"e-mail binding",
         {kEmailBindingPath,
          [](SessionHarness& h, const std::shared_ptr<ReplyGate>& gate) {
            h.server.enqueue("GET", kEmailBindingPath,
                             held(ServerReply::json(R"({"type":"success","email":"late@mail.io"})"), gate));
            return ignoring(h.security().refreshEmailBinding());
          }}},
        {"e-mail binding sent",
         {"/auth/email/bind/send",
          [](SessionHarness& h, const std::shared_ptr<ReplyGate>& gate) {
            h.server.enqueue("POST", "/auth/email/bind/send", held(ServerReply::json(R"({"type":"success"})"), gate));
            return ignoring(h.security().sendEmailBinding(QStringLiteral("late@mail.io")));
          }}},
        {"launch: server allocation",
         {kConnectPath,
          [](SessionHarness& h, const std::shared_ptr<ReplyGate>& gate) {
            // An allocation with a server id, address and port; if it reached the launch step, the
            // fake platform would record an entry in launches even though it refuses to start the
            // game.
            h.server.enqueue("POST", kConnectPath,
                             held(ServerReply::json(R"({"code":"success","connectable":true,"serverId":"srv-7",)"
                                                    R"("ip":"10.0.0.5","port":25565})"),
                                  gate));
            return ignoring(h.launch().launchGame(gameWithId(QStringLiteral("g-beta"))));
          }}},
        {"launch: refused allocation",
         {kConnectPath,
          [](SessionHarness& h, const std::shared_ptr<ReplyGate>& gate) {
            // A refused allocation must not leave a launching id or failure details on the second
            // user's launch controller.
            h.server.enqueue("POST", kConnectPath,
                             held(ServerReply::json(R"({"type":"error","code":"NO_FREE_SERVER"})"), gate));
            return ignoring(h.launch().launchGame(gameWithId(QStringLiteral("g-beta"))));
          }}},
        {"own profile",
         {kProfilePath,
          [](SessionHarness& h, const std::shared_ptr<ReplyGate>& gate) {
            // The late profile carries the first user's id and the login late_neo, so a leak would
            // show as a login other than trinity.
            h.server.enqueue("GET", kProfilePath,
                             held(ServerReply::json(R"({"userId":"42","login":"late_neo","realName":"Late"})"), gate));
            return ignoring(h.profile().refreshUserProfile());
          }}},
        {"profile settings saved",
         {"/users/settings/info/change",
          [](SessionHarness& h, const std::shared_ptr<ReplyGate>& gate) {
            h.server.enqueue("POST", "/users/settings/info/change", held(ServerReply::json(R"({"type":"success"})"), gate));
            LauncherProfileSettings settings;
            settings.login = QStringLiteral("late_neo");
            return ignoring(h.profile().updateProfileSettings(settings));
          }}},
        {"privacy saved",
         {"/users/settings/privacy/change",
          [](SessionHarness& h, const std::shared_ptr<ReplyGate>& gate) {
            h.server.enqueue("POST", "/users/settings/privacy/change",
                             held(ServerReply::json(R"({"type":"success","privateProfile":true})"), gate));
            // A default LauncherPrivacySettings is sent, while the held answer says privateProfile
            // is true; the second user must still read false.
            return ignoring(h.profile().updatePrivacySettings(LauncherPrivacySettings{}));
          }}},
        {"picture upload",
         {"/users/avatar/upload",
          [](SessionHarness& h, const std::shared_ptr<ReplyGate>& gate) {
            h.server.enqueue("POST", "/users/avatar/upload", held(ServerReply::json(R"({"type":"success"})"), gate));
            return ignoring(h.profile().uploadProfileImageBytes("jpeg", ProfileImageTarget::avatar));
          }}},
        {"friends",
         {kFriendsPath,
          [](SessionHarness& h, const std::shared_ptr<ReplyGate>& gate) {
            // One friend and one incoming request, so a leak would show as a non-empty friend list
            // or an incoming count of 1.
            h.server.enqueue("GET", kFriendsPath,
                             held(ServerReply::json(R"({"type":"success","list":{"5":{"login":"late"}},"requestsToMe":{"6":{}}})"),
                                  gate));
            return ignoring(h.friends().refreshFriends(false));
          }}},
        {"friend invitation",
         {"/users/friends/invite/create",
          [](SessionHarness& h, const std::shared_ptr<ReplyGate>& gate) {
            h.server.enqueue("POST", "/users/friends/invite/create",
                             held(ServerReply::json("{\"type\":\"success\",\"token\":\"T\",\"url\":\"tessora://friends?invite=T\"}"), gate));
            return ignoring(h.friends().createFriendInvite());
          }}},
        {"friend invitation redeemed",
         {"/users/friends/invite/redeem",
          [](SessionHarness& h, const std::shared_ptr<ReplyGate>& gate) {
            h.server.enqueue("POST", "/users/friends/invite/redeem", held(ServerReply::json(R"({"type":"error"})"), gate));
            return ignoring(h.friends().redeemFriendInvite(QStringLiteral("T")));
          }}},
    };
    // addRow takes a printf-style format, so the operation name becomes part of each row tag.
    for (const auto& [name, operation] : operations) {
      QTest::addRow("%s, signed out", name) << operation << false;
      QTest::addRow("%s, another user signed in", name) << operation << true;
    }
  }

  void lateAnswersChangeNothing() {
    QFETCH(Operation, operation);
    QFETCH(bool, secondUser);
    signInFirstUser();
    // QPointer becomes null when the session object is destroyed, so the check after signOut
    // proves the object itself was deleted, not merely unset.
    QPointer<UserSession> first(h_->account->session());

    // Shared so the held reply and the test both keep the gate alive until it is opened.
    auto gate = std::make_shared<ReplyGate>();
    // Counted first because sign-in may already have requested the same route, for example the
    // catalogue.
    const int before = h_->server.requestCount(operation.path);
    QCoro::Task<void> late = operation.start(*h_, gate);
    // Waits up to 10 seconds until the held request has reached the server; only then is its
    // answer truly pending when the user signs out.
    QTRY_COMPARE_WITH_TIMEOUT(h_->server.requestCount(operation.path), before + 1, 10000);

    runTask(h_->account->signOut());
    QVERIFY(!first);  // the first user's session and controllers are gone
    if (secondUser) signInSecondUser();
    // Saved sign-in, spies and second user are all captured before release, so they measure only
    // what the late answer does.
    const QByteArray savedBefore = h_->savedSessionText();
    QSignalSpy posted(&h_->notices(), &NoticeCentre::posted);
    QSignalSpy sessions(h_->account.get(), &Account::sessionChanged);

    gate->open();
    // Runs the late operation to its end after its answer is released.
    runTask(std::move(late));

    QVERIFY(posted.isEmpty());
    QVERIFY(sessions.isEmpty());
    QCOMPARE(h_->savedSessionText(), savedBefore);
    // The fake platform records every launch call before it refuses, so even an attempted start
    // leaves an entry here.
    QVERIFY(h_->platform.launches.isEmpty());
    QVERIFY(!h_->account->isBusy());
    // Signed-out rows end here: the late answer must not bring back a session or user.
    if (!secondUser) {
      QVERIFY(!h_->account->session() && !h_->account->user());
      return;
    }
    // The second user's state is theirs alone.
    QCOMPARE(h_->account->user()->userId(), QStringLiteral("77"));
    QCOMPARE(h_->account->user()->email(), std::optional<QString>(QStringLiteral("trinity@mail.io")));
    QCOMPARE(h_->security().emailBinding()->email, QStringLiteral("trinity@mail.io"));
    QVERIFY(h_->catalog().games().isEmpty());
    QVERIFY(h_->catalog().favoriteGameIds().isEmpty());
    QVERIFY(!h_->catalog().isRefreshingGames());
    QCOMPARE(h_->launch().launchingGameId(), std::nullopt);
    QVERIFY(!h_->launch().runningProcess());
    QCOMPARE(h_->launch().gameFailureDetails(), std::nullopt);
    QVERIFY(!h_->security().isBusy());
    QCOMPARE(h_->account->user()->login(), QStringLiteral("trinity"));
    // The profile answered for the second user gives trinity; the late profile and settings
    // answers would give late_neo.
    QCOMPARE(h_->profile().userProfile()->login, QStringLiteral("trinity"));
    QCOMPARE(h_->profile().profileSettings()->login, QStringLiteral("trinity"));
    QCOMPARE(h_->profile().privacySettings()->privateProfile, false);
    QVERIFY(!h_->profile().isBusy());
    QVERIFY(h_->friends().friendsSnapshot().friends.isEmpty());
    QCOMPARE(h_->friends().incomingFriendRequests(), 0);
    QVERIFY(!h_->friends().friendInvite());
  }
};

QTEST_GUILESS_MAIN(UserSessionLifetimeTest)
#include "test_user_session_lifetime.moc"
