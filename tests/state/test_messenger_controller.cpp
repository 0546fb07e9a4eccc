// The messenger of a signed-in session against a local messenger service: the sorted dialog list
// and unread sum, incoming events (notifications only for dialogs that are not open), own messages
// from pending to confirmed or failed, answers that arrive after the user moved on, pages that are
// asked for twice, snapshots merged with what came by event, and group rules that call no service.
// The real-time connection is tested against a local websocket server on a hand-moved clock.
#include "models/catalog_records.h"
#include "state/messenger_controller.h"
#include "support/manual_clock.h"
#include "support/session_harness.h"
#include "support/task_runner.h"

#include <QSignalSpy>
#include <QWebSocket>
#include <QWebSocketServer>
#include <QtTest/QtTest>

#include <memory>

using namespace tessora;
using tessora::test::ReplyGate;
using tessora::test::runTask;
using tessora::test::ServerReply;
using tessora::test::SessionHarness;
using Json = nlohmann::ordered_json;

namespace {

// Request paths the controller calls on the local service; tests count the recorded requests per
// path to tell whether a call was made at all.
const QByteArray kFetch = "/messenger/messenger";
const QByteArray kPage = "/messenger/message/list";
const QByteArray kRead = "/messenger/dialog/read";
const QByteArray kSend = "/messenger/message/send";
const QByteArray kAdmins = "/messenger/dialog/group/admins/update";
const QByteArray kRemove = "/messenger/dialog/group/members/remove";

// The sender defaults to user "7" with login "cora", so a message counts as someone else's unless
// `from` is "42", the user signed in by signIn and startAccount.
Json message(const QString& id, qint64 dialogId, qint64 mills, const QString& text = QStringLiteral("hi"),
             const QString& from = QStringLiteral("7")) {
  return Json{{"id", id.toStdString()}, {"dialogId", dialogId}, {"mills", mills}, {"text", text.toStdString()},
              {"fromUserId", from.toStdString()}, {"fromLogin", "cora"}};
}

// Leaving `lastAt` empty omits lastMessageTime entirely; that is the dialog with no messages yet,
// which the controller sorts after every dialog that has a time.
Json dialog(qint64 id, const char* title, std::optional<qint64> lastAt, qint64 unread = 0) {
  Json d{{"id", id}, {"title", title}, {"unread", unread}};
  if (lastAt) d["lastMessageTime"] = *lastAt;
  return d;
}

// Shape of a successful messenger fetch answer: the dialog list, the newest page of the dialog
// being opened, and whether an older page exists.
QByteArray snapshot(const Json& dialogs, const Json& messages = Json::array(), bool hasMore = false) {
  return QByteArray::fromStdString(
      Json{{"type", "success"}, {"dialogs", dialogs}, {"messages", messages}, {"messagesHasMore", hasMore}}.dump());
}

// Events reach the controller as JSON text, whether passed straight to _handleFrame or sent over
// the test websocket.
QString frame(const Json& event) { return QString::fromStdString(event.dump()); }

// Lists are reduced to their ids so that order, gaps and duplicates all show up in one comparison.
QStringList idsOf(const QList<MessengerMessage>& messages) {
  QStringList ids;
  for (const MessengerMessage& m : messages) ids << m.id;
  return ids;
}

QList<qint64> idsOf(const QList<MessengerDialog>& dialogs) {
  QList<qint64> ids;
  for (const MessengerDialog& d : dialogs) ids << d.id;
  return ids;
}

}  // namespace

// Each test starts from a fresh harness and a signed-in session and feeds events to _handleFrame
// directly, so no socket is involved here.
class MessengerControllerTest : public QObject {
  Q_OBJECT

  std::unique_ptr<SessionHarness> h_;

  // Looked up through the session on every call rather than kept, because sign-out destroys the
  // controller.
  MessengerController& messenger() const { return h_->session().messenger(); }

  // Signs in with three dialogs listed: 1 (newest), 2 (unread 3), 3 (no messages yet).
  void signIn() {
    // The dialogs are listed out of order (3, 2, 1) so the sort in dialogsAreSortedAndUnreadSummed
    // has work to do.
    h_->server.reply("POST", kFetch,
                     ServerReply::json(snapshot(Json::array({dialog(3, "Empty", std::nullopt), dialog(2, "Club", 2000, 3),
                                                             dialog(1, "Cora", 5000)}))));
    // Opening a dialog, or a notify for the open dialog, posts a read; this answer lets those
    // requests succeed.
    h_->server.reply("POST", kRead, ServerReply::json(R"({"type":"success"})"));
    // User "42" with token "tok+1" is the signed-in user; "42" is what makes a message or a group
    // creator count as one's own.
    h_->writeSavedSession(R"({"login":"neo","userId":"42","accessToken":"tok+1"})");
    runTask(h_->account->restoreSavedCredentials(true));
    // The fetch started by the restore finishes asynchronously, so the list is polled until all
    // three dialogs are there.
    QTRY_COMPARE(messenger().dialogs().size(), 3);
  }

  // Opens dialog `id` whose newest page is `messages`.
  void open(qint64 id, const Json& messages, bool hasMore = false) {
    // Answers the fetch made by openDialogById with the same three dialogs plus the given page.
    // After signIn this is the second recorded fetch, which the request counts in later tests rely
    // on.
    h_->server.enqueue("POST", kFetch, ServerReply::json(snapshot(Json::array({dialog(3, "Empty", std::nullopt),
                                                                               dialog(2, "Club", 2000, 3),
                                                                               dialog(1, "Cora", 5000)}),
                                                                  messages, hasMore)));
    runTask(messenger().openDialogById(id));
  }

 private slots:
  void init() {
    h_ = std::make_unique<SessionHarness>();
    signIn();
  }
  void cleanup() { h_.reset(); }

  void dialogsAreSortedAndUnreadSummed() {
    // Dialog 1 (time 5000) comes before dialog 2 (2000), and dialog 3 with no time comes after
    // both.
    QCOMPARE(idsOf(messenger().dialogs()), (QList<qint64>{1, 2, 3}));  // no time sorts last
    // Only dialog 2 has unread messages, so the session's sum is its 3.
    QCOMPARE(h_->session().unreadMessages(), qint64(3));
    QVERIFY(!messenger().error());
  }

  void notifyForAnotherDialogNotifies() {
    // Attached before the event so it counts only the change that event causes.
    QSignalSpy unread(&messenger(), &MessengerController::unreadChanged);
    // Dialog 2 is not open, so this message must raise a notification.
    messenger()._handleFrame(frame(Json{{"type", "message/notify"}, {"message", message("m1", 2, 9000, "hello")}}));
    QCOMPARE(messenger().notificationSerial(), quint64(1));
    // Unread goes from 3 to 4 because the dialog is not being viewed.
    QCOMPARE(messenger().dialogWithId(2)->unreadCount, qint64(4));
    QCOMPARE(unread.count(), 1);
    QCOMPARE(messenger().notificationEvent()->dialogId, qint64(2));
    QCOMPARE(messenger().notificationEvent()->body, QStringLiteral("hello"));
    // The title is the sender's login, not the dialog title "Club".
    QCOMPARE(messenger().lastNotificationTitle(), std::optional<QString>(QStringLiteral("cora")));
    // Time 9000 is newer than dialog 1's 5000, so dialog 2 moves from second to first.
    QCOMPARE(idsOf(messenger().dialogs()).first(), qint64(2));  // moved to the top
    QCOMPARE(messenger().dialogWithId(2)->lastMessage, QStringLiteral("hello"));
  }

  void notifyForTheOpenDialogMarksItRead() {
    // Opening dialog 1 posts the first read request.
    open(1, Json::array({message("a", 1, 1000)}));
    QTRY_COMPARE(h_->server.requests(kRead).size(), 1);  // opening it
    messenger()._handleFrame(frame(Json{{"type", "message/notify"}, {"message", message("b", 1, 9000)}}));
    // The message is appended to the open page instead of raising a notification.
    QCOMPARE(idsOf(messenger().messages()), (QStringList{"a", "b"}));
    QCOMPARE(messenger().notificationSerial(), quint64(0));
    // The open dialog is marked read again, bringing the read requests from 1 to 2.
    QTRY_COMPARE(h_->server.requests(kRead).size(), 2);
  }

  void ownMessageFromElsewhereOnlyMovesTheDialog() {
    // fromUserId "42" is the signed-in user, so this is an own message sent from another device.
    messenger()._handleFrame(frame(Json{{"type", "message/my"}, {"message", message("m", 3, 9000, "from my phone", "42")}}));
    QCOMPARE(messenger().notificationSerial(), quint64(0));
    QCOMPARE(idsOf(messenger().dialogs()).first(), qint64(3));
    QCOMPARE(messenger().dialogWithId(3)->lastMessage, QStringLiteral("from my phone"));
    // An own message never counts as unread, even in a dialog that is not open.
    QCOMPARE(messenger().dialogWithId(3)->unreadCount, qint64(0));
  }

  void removedDialogIsClosed_data() {
    QTest::addColumn<QString>("dialogId");
    QTest::addColumn<bool>("removed");
    // The id is accepted as a JSON number or as a string holding the digits, but a string with a
    // decimal part does not match dialog 1.
    QTest::newRow("number") << "1" << true;
    QTest::newRow("text") << "\"1\"" << true;
    QTest::newRow("real as text") << "\"1.0\"" << false;
  }

  void removedDialogIsClosed() {
    QFETCH(QString, dialogId);
    QFETCH(bool, removed);
    open(1, Json::array({message("a", 1, 1000)}));
    // The data is inserted raw, so the quotes in the "text" rows become JSON string quotes.
    messenger()._handleFrame(QStringLiteral(R"({"type":"dialog/removed","dialogId":%1})").arg(dialogId));
    QCOMPARE(messenger().dialogWithId(1).has_value(), !removed);
    // Removing the active dialog resets the active id to 0; a frame that was not recognised leaves
    // dialog 1 open.
    QCOMPARE(messenger().activeDialogId(), removed ? qint64(0) : qint64(1));
  }

  void hostileFramesAreIgnored() {
    // Not JSON, a JSON array, an unknown type, a notify with no message, and a ping: none may
    // notify or change the list.
    for (const QString& junk : {QStringLiteral("not json"), QStringLiteral("[1]"), QStringLiteral(R"({"type":"unknown"})"),
                                QStringLiteral(R"({"type":"message/notify"})"), QStringLiteral(R"({"type":"ping"})")}) {
      messenger()._handleFrame(junk);
    }
    QCOMPARE(messenger().notificationSerial(), quint64(0));
    QCOMPARE(messenger().dialogs().size(), 3);
  }

  // A frame nested far deeper than any event (a million lists) is dropped before anything reads it:
  // printing such a value as text used to exhaust the stack.
  void deeplyNestedFramesAreIgnored_data() {
    QTest::addColumn<QString>("prefix");
    QTest::addColumn<QString>("suffix");
    // The rows put the deep nesting where the type is read, where a removed dialog's id is read,
    // and as the whole frame.
    QTest::newRow("as the type") << QStringLiteral(R"({"type":)") << QStringLiteral("}");
    QTest::newRow("as a removed dialog's id") << QStringLiteral(R"({"type":"dialog/removed","dialogId":)")
                                              << QStringLiteral("}");
    QTest::newRow("as the frame") << QString() << QString();
  }

  void deeplyNestedFramesAreIgnored() {
    QFETCH(QString, prefix);
    QFETCH(QString, suffix);
    constexpr int kDepth = 1'000'000;
    // One million opening brackets followed by one million closing ones.
    messenger()._handleFrame(prefix + QString(kDepth, u'[') + QString(kDepth, u']') + suffix);
    QCOMPARE(messenger().dialogs().size(), 3);
    QCOMPARE(messenger().notificationSerial(), quint64(0));
  }

  void textLimits_data() {
    QTest::addColumn<int>("length");
    QTest::addColumn<bool>("sent");
    // Each text is padded with two spaces on both sides, so the 500 row sends 504 characters: the
    // limit is measured after trimming, and the blank row is only spaces.
    QTest::newRow("500") << 500 << true;
    QTest::newRow("501") << 501 << false;
    QTest::newRow("blank") << 0 << false;
  }

  void textLimits() {
    QFETCH(int, length);
    QFETCH(bool, sent);
    open(1, Json::array());
    // An answer exists even for rows that must be refused, so a zero count means the controller
    // made no request, not that a request failed.
    h_->server.reply("POST", kSend, ServerReply::json(R"({"type":"success","message":{"id":"s1","dialogId":1}})"));
    runTask(messenger().sendMessage(QStringLiteral("  ") + QString(length, u'x') + QStringLiteral("  ")));
    QCOMPARE(h_->server.requests(kSend).size(), sent ? 1 : 0);
  }

  void confirmedMessageReplacesThePendingOne() {
    open(1, Json::array({message("a", 1, 1000)}));
    auto gate = std::make_shared<ReplyGate>();
    // The answer copies text and clientMessageId from the request, so it matches the pending
    // message the controller created.
    h_->server.handle("POST", kSend, [gate](const test::RecordedRequest& request) {
      const Json body = Json::parse(request.body.toStdString());
      Json answer{{"type", "success"},
                  {"message", {{"id", "srv-1"}, {"dialogId", 1}, {"text", body["text"]}, {"mills", 1'714'555'900'000},
                               {"clientMessageId", body["clientMessageId"]}, {"fromUserId", "42"}}}};
      // Held behind the gate so the send stays in flight while the test inspects the pending
      // state.
      return held(ServerReply::json(QByteArray::fromStdString(answer.dump())), gate);
    });
    QCoro::Task<void> task = messenger().sendMessage(QStringLiteral("hello"));
    // Polled because the task only reaches the sending state once the event loop runs it.
    QTRY_VERIFY(messenger().isSending());
    // The existing "a" plus the pending copy of "hello".
    QCOMPARE(messenger().messages().size(), 2);
    const MessengerMessage pending = messenger().messages().last();
    QVERIFY(pending.pending);
    QVERIFY(pending.id.startsWith(QStringLiteral("launcher-")));
    // The pending message's own id doubles as its clientMessageId; that is what the event and the
    // answer are matched on.
    QCOMPARE(pending.clientMessageId, std::optional<QString>(pending.id));

    // The service's event for the sent message arrives before its answer: it replaces the pending one.
    messenger()._handleFrame(frame(Json{{"type", "message/my"},
                                        {"message", {{"id", "srv-1"}, {"dialogId", 1}, {"text", "hello"},
                                                     {"clientMessageId", pending.id.toStdString()}, {"fromUserId", "42"}}}}));
    // The pending entry is replaced in place, not joined by a second copy.
    QCOMPARE(idsOf(messenger().messages()), (QStringList{"a", "srv-1"}));
    gate->open();
    runTask(std::move(task));
    // The late answer carries the same server id "srv-1", so it adds no duplicate.
    QCOMPARE(idsOf(messenger().messages()), (QStringList{"a", "srv-1"}));
    QVERIFY(!messenger().isSending());
  }

  void failedMessageIsKept() {
    open(1, Json::array());
    // Error code 19 is expected to produce the rate-limit text checked below.
    h_->server.reply("POST", kSend, ServerReply::json(R"({"type":"error","error":19})"));
    runTask(messenger().sendMessage(QStringLiteral("too many")));
    // The failed message stays in the list, marked failed rather than pending, with its text kept
    // so it can be seen.
    QCOMPARE(messenger().messages().size(), 1);
    QVERIFY(messenger().messages().first().failed);
    QVERIFY(!messenger().messages().first().pending);
    QCOMPARE(messenger().messages().first().text, QStringLiteral("too many"));
    QCOMPARE(messenger().error(), std::optional<QString>(QStringLiteral("Limit reached: no more than 50 messages per 5 minutes.")));
  }

  void lateAnswerForADialogLeftIsDropped() {
    auto gate = std::make_shared<ReplyGate>();
    // The answer to the first open is held; it lists only dialog 1 with a page from dialog 1.
    h_->server.enqueue("POST", kFetch,
                       held(ServerReply::json(snapshot(Json::array({dialog(1, "Cora", 5000)}),
                                                       Json::array({message("from-1", 1, 1000)}))),
                            gate));
    QCoro::Task<void> first = messenger().openDialogById(1);
    // Two fetches means sign-in plus this open, so the first request is surely in flight before
    // dialog 2 is opened.
    QTRY_COMPARE(h_->server.requests(kFetch).size(), 2);
    open(2, Json::array({message("from-2", 2, 1000)}));
    gate->open();
    // The released answer for dialog 1 arrives after the user moved on and must not change
    // anything.
    runTask(std::move(first));
    QCOMPARE(messenger().activeDialogId(), qint64(2));
    QCOMPARE(idsOf(messenger().messages()), (QStringList{"from-2"}));
    QCOMPARE(messenger().dialogs().size(), 3);  // the older list does not replace the newer one
  }

  void olderPageOnceAndWithoutDuplicates() {
    // The newest page is c and d, with an older page available.
    open(1, Json::array({message("c", 1, 3000), message("d", 1, 4000)}), true);
    auto gate = std::make_shared<ReplyGate>();
    // The older page overlaps the loaded one by "c", which must not appear twice.
    const QByteArray page = QByteArray::fromStdString(
        Json{{"messages", Json::array({message("a", 1, 1000), message("b", 1, 2000), message("c", 1, 3000)})},
             {"hasMore", false}}
            .dump());
    h_->server.reply("POST", kPage, held(ServerReply::json(page), gate));
    QCoro::Task<void> first = messenger().loadOlderMessages();
    // Started while the first is still held, so it returns without a request.
    QCoro::Task<void> second = messenger().loadOlderMessages();  // refused: one is running
    runTask(std::move(second));
    // Only one page request ever reaches the service.
    QTRY_COMPARE(h_->server.requests(kPage).size(), 1);
    gate->open();
    runTask(std::move(first));
    QCOMPARE(h_->server.requests(kPage).size(), 1);
    QCOMPARE(idsOf(messenger().messages()), (QStringList{"a", "b", "c", "d"}));
    QVERIFY(!messenger().hasMoreMessages());
    // The older page is asked for before "c", the oldest message already loaded.
    QCOMPARE(Json::parse(h_->server.requests(kPage).value(0).body.toStdString())["beforeMessageId"], Json("c"));
  }

  void refreshKeepsWhatArrivedMeanwhile() {
    open(1, Json::array({message("a", 1, 1000)}));
    auto gate = std::make_shared<ReplyGate>();
    // The refresh answer still has only "a"; it reflects the service before "b" arrived.
    h_->server.enqueue("POST", kFetch,
                       held(ServerReply::json(snapshot(Json::array({dialog(1, "Cora", 5000)}), Json::array({message("a", 1, 1000)}))),
                            gate));
    QCoro::Task<void> refreshing = messenger().refresh(1);
    // Three fetches: sign-in, open, and this refresh, now in flight.
    QTRY_COMPARE(h_->server.requests(kFetch).size(), 3);
    // "b" arrives by event while the refresh is held.
    messenger()._handleFrame(frame(Json{{"type", "message/notify"}, {"message", message("b", 1, 9000)}}));
    gate->open();
    runTask(std::move(refreshing));
    // Merging keeps "b" even though the snapshot lacks it.
    QCOMPARE(idsOf(messenger().messages()), (QStringList{"a", "b"}));
  }

  void groupRulesCallNoService() {
    const Json members = Json::array({Json{{"userId", "42"}, {"login", "neo"}}, Json{{"userId", "7"}, {"login", "cora"}}});
    // A group of two, created by "42", the signed-in user.
    Json group{{"id", 5}, {"isGroup", true}, {"canManage", true}, {"title", "Pair"}, {"createdBy", "42"}, {"members", members}};
    h_->server.enqueue("POST", kFetch, ServerReply::json(snapshot(Json::array({group}))));
    runTask(messenger().openDialogById(5));
    const MessengerMember cora = messenger().activeDialog()->members.at(1);
    // Removing cora would leave one member, so nothing is sent.
    runTask(messenger().removeMemberFromActiveGroup(cora));  // two members: nothing to do
    // Member 0 is "42", the creator, who cannot be removed.
    runTask(messenger().removeMemberFromActiveGroup(messenger().activeDialog()->members.at(0)));  // the owner
    // Both refusals are decided locally, with no request.
    QCOMPARE(h_->server.requests(kRemove).size(), 0);
  }

  void adminToggleStartsFromTheKnownAdministrators() {
    // Only part of the members is listed; "9" is an administrator who is not among them.
    const Json members = Json::array({Json{{"userId", "42"}}, Json{{"userId", "7"}}, Json{{"userId", "8"}}});
    Json group{{"id", 5},       {"isGroup", true},    {"canManage", true},           {"title", "Club"},
               {"createdBy", "42"}, {"members", members}, {"adminIds", Json::array({"9", "8"})}};
    h_->server.enqueue("POST", kFetch, ServerReply::json(snapshot(Json::array({group}))));
    runTask(messenger().openDialogById(5));
    // The answer returns the group unchanged, with adminIds still 9 and 8, so the second toggle
    // starts from that list and not from the one just sent.
    h_->server.reply("POST", kAdmins, ServerReply::json(QByteArray::fromStdString(Json{{"dialog", group}}.dump())));

    runTask(messenger().toggleGroupAdmin(messenger().activeDialog()->members.at(1)));  // 7 becomes one
    // "7" is appended after the known admins, keeping "9" even though it is not a listed member.
    QCOMPARE(Json::parse(h_->server.requests(kAdmins).value(0).body.toStdString())["adminIds"], Json::array({"9", "8", "7"}));
    runTask(messenger().toggleGroupAdmin(messenger().activeDialog()->members.at(2)));  // 8 stops being one
    // Starting again from 9 and 8, removing "8" leaves only "9".
    QCOMPARE(Json::parse(h_->server.requests(kAdmins).value(1).body.toStdString())["adminIds"], Json::array({"9"}));
  }

  void answersAfterSignOutChangeNothing() {
    auto gate = std::make_shared<ReplyGate>();
    // The fetch started by refresh is held so sign-out happens while it is in flight.
    h_->server.enqueue("POST", kFetch, held(ServerReply::json(snapshot(Json::array())), gate));
    QPointer<MessengerController> controller(&messenger());
    QCoro::Task<void> refreshing = controller->refresh();
    // Two fetches: sign-in and this refresh.
    QTRY_COMPARE(h_->server.requests(kFetch).size(), 2);
    runTask(h_->account->signOut());
    // Sign-out destroyed the controller, which the guarded pointer shows.
    QVERIFY(!controller);
    gate->open();
    runTask(std::move(refreshing));  // ends without touching the gone controller
    // Finishing the task left the account signed out.
    QVERIFY(!h_->account->session());
  }
};

// The real-time connection, against a local websocket server, on a clock moved by hand.
class MessengerConnectionTest : public QObject {
  Q_OBJECT

  std::unique_ptr<SessionHarness> h_;
  // Drives the controller's reconnect timer, so delays pass only when a test moves it.
  std::unique_ptr<test::ManualClock> socketClock_;
  std::unique_ptr<QWebSocketServer> server_;
  QList<QWebSocket*> sockets_;        // every connection the server accepted
  QList<QString> authFrames_;         // the frames received, in order
  // While true, every text frame the server receives is answered with an auth success.
  bool answerAuth_ = true;

  MessengerController& messenger() const { return h_->session().messenger(); }

  // Replaces the harness account with one that points at the local websocket server's port and the
  // manual clock, then signs in again from the saved session.
  void startAccount() {
    Account::Options options = h_->options();
    options.messengerWebSocketUri = QUrl(QStringLiteral("ws://127.0.0.1:%1/messenger/websocket").arg(server_->serverPort()));
    options.messengerClock = socketClock_.get();
    h_->account = std::make_unique<Account>(true, h_->platform, options);
    h_->server.reply("POST", "/messenger/messenger", ServerReply::json(snapshot(Json::array({dialog(1, "Cora", 5000)}))));
    h_->writeSavedSession(R"({"login":"neo","userId":"42","accessToken":"tok+1"})");
    runTask(h_->account->restoreSavedCredentials(true));
  }

  // Each messenger fetch made so far, including the one from sign-in.
  int fetches() const { return h_->server.requests("/messenger/messenger").size(); }

 private slots:
  void init() {
    h_ = std::make_unique<SessionHarness>();
    socketClock_ = std::make_unique<test::ManualClock>();
    server_ = std::make_unique<QWebSocketServer>(QStringLiteral("messenger"), QWebSocketServer::NonSecureMode);
    // No port is given, so a free local port is chosen; startAccount reads it back.
    QVERIFY(server_->listen(QHostAddress::LocalHost));
    sockets_.clear();
    authFrames_.clear();
    // Keeps every accepted socket and records each frame it sends, in order, across reconnects.
    connect(server_.get(), &QWebSocketServer::newConnection, this, [this] {
      while (QWebSocket* socket = server_->nextPendingConnection()) {
        sockets_ << socket;
        connect(socket, &QWebSocket::textMessageReceived, this, [this, socket](const QString& text) {
          authFrames_ << text;
          if (answerAuth_) socket->sendTextMessage(QStringLiteral(R"({"type":"auth","auth":"success"})"));
        });
      }
    });
    startAccount();
  }

  void cleanup() {
    // The account goes first, so its connection is closed before the server side is deleted.
    h_.reset();
    // The server hands its accepted connections over to the caller.
    qDeleteAll(sockets_);
    sockets_.clear();
    server_.reset();
    socketClock_.reset();
  }

  void authenticatesOnceAndHearsEvents() {
    QTRY_VERIFY(messenger().isConnected());
    // Exactly one auth frame for the first connection.
    QCOMPARE(authFrames_.size(), 1);
    // The frame carries the saved user id and token, with firstAuth set.
    QCOMPARE(authFrames_.first(), QStringLiteral(R"({"type":"auth","userId":"42","accessToken":"tok+1","firstAuth":true})"));
    // An event sent from the server side reaches the controller through the socket.
    sockets_.last()->sendTextMessage(frame(Json{{"type", "message/notify"}, {"message", message("m1", 1, 9000)}}));
    QTRY_COMPARE(messenger().notificationSerial(), quint64(1));
  }

  void reconnectsFiveSecondsAfterALossAndCatchesUp() {
    QTRY_VERIFY(messenger().isConnected());
    const int fetchesBefore = fetches();
    sockets_.last()->close();
    QTRY_VERIFY(!messenger().isConnected());
    // One millisecond short of five seconds; the event loop is run so any due timer would fire.
    socketClock_->advance(std::chrono::milliseconds(4999));
    for (int i = 0; i < 20; ++i) QCoreApplication::processEvents();
    // Still only the first connection.
    QCOMPARE(sockets_.size(), 1);
    socketClock_->advance(std::chrono::milliseconds(1));
    // The last millisecond makes the reconnect happen.
    QTRY_COMPARE(sockets_.size(), 2);
    QTRY_VERIFY(messenger().isConnected());
    // Authenticated again: what was sent during the loss is fetched.
    QTRY_COMPARE(fetches(), fetchesBefore + 1);
  }

  void oneReconnectPerLoss() {
    QTRY_VERIFY(messenger().isConnected());
    // An abrupt loss rather than a clean close.
    sockets_.last()->abort();
    QTRY_VERIFY(!messenger().isConnected());
    // Exactly one delay is enough for the reconnect.
    socketClock_->advance(MessengerController::kReconnectDelay);
    QTRY_VERIFY(messenger().isConnected());
    QCOMPARE(sockets_.size(), 2);
    // No second timer was left behind: more time brings no further connection.
    socketClock_->advance(MessengerController::kReconnectDelay * 3);
    for (int i = 0; i < 20; ++i) QCoreApplication::processEvents();
    QCOMPARE(sockets_.size(), 2);
  }

  void aNewTokenAuthenticatesAfresh() {
    QTRY_VERIFY(messenger().isConnected());
    QTRY_COMPARE(authFrames_.size(), 1);
    QWebSocket* old = sockets_.last();
    // The same user with a new token "tok+2".
    h_->session()._setUser(LauncherUser(LauncherUser::Fields{.userId = QStringLiteral("42"), .login = QStringLiteral("neo"),
                                                            .email = {}, .displayName = QStringLiteral("neo"),
                                                            .role = QStringLiteral("Player"),
                                                            .accessToken = QStringLiteral("tok+2"), .signedInAt = {},
                                                            .isAdmin = false, .permissions = {}, .rights = {}}));
    // The new token leads to a second auth frame.
    QTRY_COMPARE(authFrames_.size(), 2);
    QVERIFY(authFrames_.last().contains(QStringLiteral("tok+2")));
    // The replaced connection is heard no more.
    old->sendTextMessage(frame(Json{{"type", "message/notify"}, {"message", message("stale", 1, 9000)}}));
    sockets_.last()->sendTextMessage(frame(Json{{"type", "message/notify"}, {"message", message("fresh", 1, 9100)}}));
    // Only one notification counts: the stale frame from the old socket was ignored.
    QTRY_COMPARE(messenger().notificationSerial(), quint64(1));
    // Both frames carry the default text "hi", so the body alone cannot tell them apart.
    QCOMPARE(messenger().notificationEvent()->body, QStringLiteral("hi"));
    // The time 9100 shows it was the fresh message that was applied.
    QCOMPARE(messenger().dialogWithId(1)->lastMessageAt, QDateTime::fromMSecsSinceEpoch(9100));
  }
};

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  int status = 0;
  {
    MessengerControllerTest test;
    // Results are OR-ed together, so a failure in either class gives a nonzero exit status.
    status |= QTest::qExec(&test, argc, argv);
  }
  {
    MessengerConnectionTest test;
    status |= QTest::qExec(&test, argc, argv);
  }
  return status;
}

#include "test_messenger_controller.moc"
