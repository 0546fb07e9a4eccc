// Invitations that arrive from outside are asked about once someone is signed in: a friend link shows
// the inviter and "Send a friend request to @login?" (yes redeems it and opens Friends, no forgets it,
// a dead link says so); a game invitation asks before it joins the game.
#include "support/session_harness.h"
#include "support/task_runner.h"
#include "ui/friends/friend_dialogs.h"
#include "ui/home/invite_questions.h"
#include "ui/ui_test_helpers.h"

#include <QDialog>
#include <QtTest/QtTest>

using namespace tessora;
using namespace tessora::ui;
using tessora::test::runTask;
using tessora::test::ServerReply;
using tessora::test::SessionHarness;

// QtTest runs init before each test slot and cleanup after it. Each test therefore starts with a
// new harness and host widget, and no sign-in, queued invite or server reply carries over into the
// next test.
class InviteQuestionsTest : public QObject {
  Q_OBJECT

  std::unique_ptr<SessionHarness> h_;
  // This is the parent given to every InviteQuestions. cleanup resets it before the harness, so
  // anything it owns is destroyed while the account and session it was built on still exist.
  std::unique_ptr<QWidget> host_;
  // Dialogs handed to showDialog, in the order they were asked for. Tests call accept or reject on
  // them directly rather than clicking buttons.
  QList<QDialog*> shown_;
  // Counts calls to openFriends; it should only grow after a friend link is accepted.
  int friendsOpened_ = 0;
  // Texts passed to showError, compared as a whole list so that a second error would also fail the
  // test.
  QStringList errors_;

  // The three actions only record what was asked of them, so a test sees the outcome through
  // shown_, friendsOpened_ and errors_ instead of real windows. The returned object is not kept;
  // it is parented to host_.
  InviteQuestions* ask() {
    InviteQuestionActions actions;
    actions.openFriends = [this] { ++friendsOpened_; };
    actions.showError = [this](const QString& text) { errors_.append(text); };
    actions.showDialog = [this](QDialog* dialog) { shown_.append(dialog); };
    return new InviteQuestions(host_.get(), *h_->account, h_->session(), actions);
  }

 private slots:
  // Default replies for every test: the preview names login "sky", which is why the prompt reads
  // "@sky?", and redeem succeeds. deadLinkSaysSo overrides the preview reply.
  void init() {
    h_ = std::make_unique<SessionHarness>();
    host_ = std::make_unique<QWidget>();
    shown_.clear();
    friendsOpened_ = 0;
    errors_.clear();
    h_->server.reply("GET", "/users/friends/invite/preview",
                     ServerReply::json(R"({"type":"success","profile":{"userId":"9","login":"sky","realName":"Skye"}})"));
    h_->server.reply("POST", "/users/friends/invite/redeem", ServerReply::json(R"({"type":"success"})"));
  }
  void cleanup() {
    host_.reset();
    h_.reset();
  }

  // The token is queued before the local environment exists and before sign-in. The question can
  // therefore only come from an invite stored ahead of any session, picked up once ask() runs.
  void friendLinkFromBeforeSignInIsAskedAbout() {
    h_->account->queueFriendInvite(QStringLiteral("T1"));
    runTask(h_->account->initializeLocalEnvironment());
    runTask(h_->account->signIn(QStringLiteral("neo"), QStringLiteral("secret1")));
    ask();
    // The preview is fetched asynchronously, so the test polls for up to 10 seconds until the
    // dialog has been handed over.
    QTRY_COMPARE_WITH_TIMEOUT(shown_.size(), 1, 10000);
    auto* question = qobject_cast<FriendInviteQuestion*>(shown_.at(0));
    QVERIFY(question);
    QCOMPARE(test::byKey<QLabel>(question, "friend_invite_question_prompt")->text(), QStringLiteral("Send a friend request to @sky?"));
    // Other requests of the signed-in session may come after it: the preview request itself is asked.
    QCOMPARE(h_->server.requests("/users/friends/invite/preview").last().query, QByteArray("token=T1"));
    // Accepting should send one redeem request, call openFriends, and clear the stored token.
    question->accept();
    QTRY_COMPARE_WITH_TIMEOUT(friendsOpened_, 1, 10000);
    QCOMPARE(h_->server.requestCount("/users/friends/invite/redeem"), 1);
    QCOMPARE(h_->account->pendingFriendInviteToken(), std::nullopt);
  }

  // Nothing is queued at first. qWait(0) lets pending events run, showing that no dialog appears
  // for an empty queue. Then a token queued while InviteQuestions already exists must still raise
  // a question.
  void refusalForgetsTheLinkAndALinkArrivingLaterIsAsked() {
    runTask(h_->account->initializeLocalEnvironment());
    runTask(h_->account->signIn(QStringLiteral("neo"), QStringLiteral("secret1")));
    ask();
    QTest::qWait(0);
    QVERIFY(shown_.isEmpty());
    h_->account->queueFriendInvite(QStringLiteral("T2"));  // a link handed to the running launcher
    QTRY_COMPARE_WITH_TIMEOUT(shown_.size(), 1, 10000);
    // Refusing forgets the token without sending redeem or opening Friends.
    shown_.at(0)->reject();
    QCOMPARE(h_->account->pendingFriendInviteToken(), std::nullopt);
    QCOMPARE(h_->server.requestCount("/users/friends/invite/redeem"), 0);
    QCOMPARE(friendsOpened_, 0);
  }

  // An error reply to the preview must end in the fixed message through showError, with no dialog
  // and the token dropped.
  void deadLinkSaysSo() {
    h_->server.reply("GET", "/users/friends/invite/preview", ServerReply::json(R"({"type":"error","error":"gone"})"));
    runTask(h_->account->initializeLocalEnvironment());
    runTask(h_->account->signIn(QStringLiteral("neo"), QStringLiteral("secret1")));
    h_->account->queueFriendInvite(QStringLiteral("T3"));
    ask();
    QTRY_COMPARE_WITH_TIMEOUT(errors_, QStringList({"The QR link is invalid or expired."}), 10000);
    QVERIFY(shown_.isEmpty());
    QCOMPARE(h_->account->pendingFriendInviteToken(), std::nullopt);
  }

  // Accepting an invite before sign-in only stores its id. The accept request count of 0 after
  // sign-in shows that nothing goes out until the question is answered.
  void gameInvitationAsksBeforeJoining() {
    h_->server.reply("POST", "/games/launcher/game-invites/accept",
                     ServerReply::json(R"({"type":"success","gameId":"g-none","serverId":"s1"})"));
    runTask(h_->account->acceptGameInviteById(QStringLiteral("inv-1")));
    runTask(h_->account->initializeLocalEnvironment());
    runTask(h_->account->signIn(QStringLiteral("neo"), QStringLiteral("secret1")));
    QCOMPARE(h_->server.requestCount("/games/launcher/game-invites/accept"), 0);  // nothing without an answer
    ask();
    QTRY_COMPARE_WITH_TIMEOUT(shown_.size(), 1, 10000);
    QCOMPARE(shown_.at(0)->objectName(), QStringLiteral("game_invite_question"));
    shown_.at(0)->accept();
    QTRY_COMPARE_WITH_TIMEOUT(h_->server.requestCount("/games/launcher/game-invites/accept"), 1, 10000);
    QCOMPARE(h_->account->pendingGameInviteId(), std::nullopt);

    // A refused one is dropped unsent.
    runTask(h_->account->acceptGameInviteById(QStringLiteral("inv-2")));
    // A second invite arriving while the same InviteQuestions is alive produces a second dialog,
    // at index 1.
    QTRY_COMPARE_WITH_TIMEOUT(shown_.size(), 2, 10000);
    shown_.at(1)->reject();
    QCOMPARE(h_->account->pendingGameInviteId(), std::nullopt);
    // qWait(0) gives any queued accept request a chance to go out, so a count that stays at 1
    // shows the refused invite was never sent.
    QTest::qWait(0);
    QCOMPARE(h_->server.requestCount("/games/launcher/game-invites/accept"), 1);
  }
};

QTEST_MAIN(InviteQuestionsTest)
#include "test_invite_questions.moc"
