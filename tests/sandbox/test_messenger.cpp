// The sandbox's messenger service: the seeded history, the numbered refusals, group management with
// an uploaded avatar, and the websocket that delivers each change to every open connection of every
// member (and refuses a connection whose token is wrong).
#include "sandbox_harness.h"

#include <QBuffer>
#include <QImage>
#include <QWebSocket>
#include <QtTest/QtTest>

using namespace tessora::test;

namespace {

// One websocket connection that keeps every frame it received.
class SocketClient {
 public:
  // The handler is connected before open() so a frame sent right after the handshake is not lost.
  // Frames are appended in arrival order, so the last frame of a type is the newest. open() only
  // starts the connection, and the event loop must run before the socket is connected.
  explicit SocketClient(quint16 port) {
    QObject::connect(&socket_, &QWebSocket::textMessageReceived, [this](const QString& frame) {
      // Parsing with exceptions turned off keeps a frame that is not JSON from throwing out of the
      // signal handler.
      frames_.push_back(Json::parse(frame.toStdString(), nullptr, false));
    });
    socket_.open(QUrl(QStringLiteral("ws://127.0.0.1:%1/messenger/websocket").arg(port)));
  }

  // Waits up to 10 seconds for the handshake, sends one auth frame built from the identity's
  // userId and accessToken, then waits for an "auth" frame. Returns false if the socket never
  // connects or no answer arrives in time.
  bool authenticate(const Json& identity) {
    if (!QTest::qWaitFor([this] { return socket_.state() == QAbstractSocket::ConnectedState; }, 10000)) return false;
    socket_.sendTextMessage(QString::fromStdString(
        Json{{"type", "auth"}, {"userId", identity["userId"]}, {"accessToken", identity["accessToken"]}, {"firstAuth", true}}
            .dump()));
    // Reads the newest auth frame, so if the server answers twice the later answer decides.
    return waitFor("auth") && text(last("auth"), "auth") == QStringLiteral("success");
  }

  // Counts every frame of the type received so far, including frames that arrived before this
  // call. With count 1, an earlier frame therefore satisfies the wait at once. qWaitFor spins the
  // event loop that delivers frames and re-scans on each poll.
  bool waitFor(const QString& type, int count = 1) {
    return QTest::qWaitFor([&] { return ofType(type).size() >= size_t(count); }, 10000);
  }
  // A linear scan that returns copies, so changing the result does not change the stored frames.
  std::vector<Json> ofType(const QString& type) const {
    std::vector<Json> out;
    for (const Json& frame : frames_) {
      if (text(frame, "type") == type) out.push_back(frame);
    }
    return out;
  }
  // Returns a null Json when no frame of the type has arrived, and the caller's value() defaults
  // then fail the compare.
  Json last(const QString& type) const {
    const auto all = ofType(type);
    return all.empty() ? Json() : all.back();
  }
  QWebSocket& socket() { return socket_; }

 private:
  QWebSocket socket_;
  std::vector<Json> frames_;
};

}  // namespace

// Qt Test calls these slots in declaration order against one sandbox started once. Later slots
// therefore see the messages, groups and dropped connections left by earlier ones.
class SandboxMessengerTest : public QObject {
  Q_OBJECT

 private slots:
  // A QSKIP here skips every slot. The three identities are signed in once and reused, and the
  // loop below makes sure each one has a non-empty token.
  void initTestCase() {
    if (!Sandbox::available()) QSKIP("built without tessora-sandbox");
    QVERIFY2(sandbox_.start(), "tessora-sandbox did not start");
    player_ = signIn(QStringLiteral("player"));
    creator_ = signIn(QStringLiteral("creator"));
    moderator_ = signIn(QStringLiteral("moderator"));
    for (const Json* identity : {&player_, &creator_, &moderator_}) QVERIFY(!text(*identity, "accessToken").isEmpty());
  }

  // Runs first among the slots that use the messenger, so the counts and the order checked here
  // are those of the untouched seed.
  void seededAccountsHaveALivingMessenger() {
    const Json answer = call(player_, "/messenger/messenger", {{"dialogId", 0}, {"messagesLimit", 50}});
    const Json& dialogs = answer["dialogs"];
    QCOMPARE(dialogs.size(), size_t(3));
    // Most recent activity first: the creator's invitation to play, the club, the moderator's welcome.
    QCOMPARE(text(dialogs[0]["member"], "login"), QStringLiteral("creator"));
    // The default of -1 makes a missing field fail instead of passing as 0.
    QCOMPARE(dialogs[0].value("unread", -1), 2);
    QCOMPARE(text(dialogs[1], "title"), QStringLiteral("Builders' club"));
    QCOMPARE(dialogs[1].value("isGroup", false), true);
    QCOMPARE(dialogs[1]["members"].size(), size_t(3));
    // The default is true, so the compare passes only if the server really sends false for a plain
    // member.
    QCOMPARE(dialogs[1].value("canManage", true), false);
    QVERIFY(dialogs[1].contains("pinnedMessage"));
    QCOMPARE(text(dialogs[2]["member"], "login"), QStringLiteral("moderator"));

    const qint64 direct = dialogs[0].value("id", qint64(0));
    // With a limit of 4, the page holds the four newest messages, oldest first: index 3 is the
    // newest and index 0 is the cursor used for older pages.
    const Json opened = call(player_, "/messenger/messenger", {{"dialogId", direct}, {"messagesLimit", 4}});
    QCOMPARE(opened["messages"].size(), size_t(4));
    QCOMPARE(opened.value("messagesHasMore", false), true);
    QCOMPARE(text(opened["messages"][3], "text"), QStringLiteral("I will send an invite when I am online."));
    // The cursor is the oldest loaded message, sent as a string id. This dialog holds six
    // messages, so 4 are loaded and the remaining 2 come back with hasMore false.
    const Json older = call(player_, "/messenger/message/list",
                            {{"dialogId", direct}, {"beforeMessageId", text(opened["messages"][0], "id").toStdString()}, {"limit", 50}});
    QCOMPARE(older["messages"].size(), size_t(2));
    QCOMPARE(older.value("hasMore", true), false);

    // Reading the dialog sets its unread count to 0 for the player. Later slots start from this
    // state.
    const Json read = call(player_, "/messenger/dialog/read", {{"dialogId", direct}});
    QCOMPARE(read["dialog"].value("unread", -1), 0);
  }

  void refusalsCarryTheirCodes_data() {
    QTest::addColumn<QString>("who");
    QTest::addColumn<QString>("path");
    // The values are JSON objects that call() merges over userId and accessToken.
    QTest::addColumn<QString>("body");  // after the identity; "$group" and "$direct" stand for the seeded dialogs
    QTest::addColumn<int>("code");

    // A bad token is refused with code 0 before any dialog is looked up.
    QTest::newRow("wrong token") << "stranger" << "/messenger/messenger" << R"({"dialogId":0})" << 0;
    // The direct dialog is between the player and the creator, so the moderator is refused as a
    // non-member.
    QTest::newRow("not a member") << "moderator" << "/messenger/messenger" << R"({"dialogId":$direct})" << 1;
    QTest::newRow("blank text") << "player" << "/messenger/message/send" << R"({"text":"   ","dialogId":$direct})" << 2;
    // A 501-character text is refused with its own code, 3, which differs from the blank-text
    // code.
    QTest::newRow("text too long") << "player" << "/messenger/message/send"
                                   << QStringLiteral(R"({"text":"%1","dialogId":$direct})").arg(QString(501, u'x')) << 3;
    QTest::newRow("unknown dialog") << "player" << "/messenger/message/send" << R"({"text":"hi","dialogId":999999})" << 4;
    // An unknown message id (6) is reported differently from an unknown dialog id (4).
    QTest::newRow("unknown message") << "player" << "/messenger/message/edit" << R"({"messageId":"999999","text":"x"})" << 6;
    QTest::newRow("member cannot manage") << "player" << "/messenger/dialog/group/update"
                                          << R"({"dialogId":$group,"title":"Mine","description":""})" << 11;
    // A 121-character title and a 501-character description each draw their own code, 12 and 13.
    QTest::newRow("title too long") << "creator" << "/messenger/dialog/group/update"
                                    << QStringLiteral(R"({"dialogId":$group,"title":"%1","description":""})").arg(QString(121, u't'))
                                    << 12;
    QTest::newRow("description too long") << "creator" << "/messenger/dialog/group/update"
                                          << QStringLiteral(R"({"dialogId":$group,"title":"Club","description":"%1"})")
                                                 .arg(QString(501, u'd'))
                                          << 13;
    QTest::newRow("no members chosen") << "creator" << "/messenger/dialog/group/create" << R"({"title":"Empty","memberIds":[]})" << 10;
    // Member ids are sent as strings, so "424242" names no user at all, unlike the row below,
    // where the user exists but is not the creator's friend.
    QTest::newRow("unknown member") << "creator" << "/messenger/dialog/group/create" << R"({"title":"Ghosts","memberIds":["424242"]})" << 9;
    // 1010 is a friend of the player, not of the creator.
    QTest::newRow("creating with someone who is no friend")
        << "creator" << "/messenger/dialog/group/create" << R"({"title":"Strangers","memberIds":["1001","1010"]})" << 9;
    QTest::newRow("adding someone who is no friend")
        << "creator" << "/messenger/dialog/group/members/add" << R"({"dialogId":$group,"memberIds":["1010"]})" << 9;
    // 1002 is the creator, the user directWithCreator asks about, and the group owner cannot be
    // removed.
    QTest::newRow("owner stays") << "creator" << "/messenger/dialog/group/members/remove"
                                 << R"({"dialogId":$group,"memberIds":["1002"]})" << 16;
  }

  // The placeholders are replaced before parsing because "$direct" is not valid JSON. This
  // Json::parse throws on bad input, so a malformed row aborts instead of passing. The group id is
  // looked up as the player sees it.
  void refusalsCarryTheirCodes() {
    QFETCH(QString, who);
    QFETCH(QString, path);
    QFETCH(QString, body);
    QFETCH(int, code);
    body.replace(QStringLiteral("$direct"), QString::number(directWithCreator()));
    body.replace(QStringLiteral("$group"), QString::number(club(player_)));

    // Any unknown "who" yields an empty identity. "stranger" then becomes the player's id, 1001,
    // with a token that does not match.
    Json identity = who == u"player" ? player_ : who == u"creator" ? creator_ : who == u"moderator" ? moderator_ : Json();
    if (who == u"stranger") identity = Json{{"userId", "1001"}, {"accessToken", "not-the-token"}};
    const Json answer = call(identity, path.toUtf8().constData(), Json::parse(body.toStdString()));
    QCOMPARE(text(answer, "type"), QStringLiteral("error"));
    // A default of -1 so an answer without a code cannot match any row.
    QCOMPARE(answer.value("error", -1), code);
  }

  // The creator writes a message, and only the creator may edit it (the player gets 7). Any member
  // may pin it, as the player does. Deleting it blanks the text and clears the dialog's pin, and a
  // second delete of the same id gets 8.
  void ownMessagesOnlyAndDeletedOnce() {
    const qint64 direct = directWithCreator();
    const Json sent = call(creator_, "/messenger/message/send", {{"text", "edit me"}, {"dialogId", direct}, {"clientMessageId", "c-1"}});
    // The clientMessageId is echoed back, so a sender can match its local draft to the stored
    // message.
    QCOMPARE(text(sent["message"], "clientMessageId"), QStringLiteral("c-1"));
    const std::string id = text(sent["message"], "id").toStdString();

    QCOMPARE(call(player_, "/messenger/message/edit", {{"messageId", id}, {"text", "hijack"}}).value("error", -1), 7);
    const Json edited = call(creator_, "/messenger/message/edit", {{"messageId", id}, {"text", "edited"}});
    QCOMPARE(text(edited["message"], "text"), QStringLiteral("edited"));
    QCOMPARE(edited["message"].value("edited", false), true);

    const Json pinned = call(player_, "/messenger/message/pin", {{"messageId", id}, {"pinned", true}});
    QCOMPARE(pinned["message"].value("pinned", false), true);
    QCOMPARE(text(pinned["dialog"]["pinnedMessage"], "id"), QString::fromStdString(id));

    const Json deleted = call(creator_, "/messenger/message/delete", {{"messageId", id}});
    QCOMPARE(deleted["message"].value("deleted", false), true);
    QCOMPARE(text(deleted["message"], "text"), QString());
    QVERIFY(!deleted["dialog"].contains("pinnedMessage"));  // a deleted message is unpinned
    QCOMPARE(call(creator_, "/messenger/message/delete", {{"messageId", id}}).value("error", -1), 8);
  }

  // Opens two connections for the player and one for the creator. Both player connections must
  // receive the notify, while the sender's own connection gets "message/my" and no notify. The
  // sockets are locals, so they close when the slot returns.
  void everyConnectionOfEveryMemberHearsTheMessage() {
    SocketClient playerHere(sandbox_.port()), playerThere(sandbox_.port()), creatorSocket(sandbox_.port());
    QVERIFY(playerHere.authenticate(player_));
    QVERIFY(playerThere.authenticate(player_));
    QVERIFY(creatorSocket.authenticate(creator_));

    const qint64 direct = directWithCreator();
    call(creator_, "/messenger/message/send", {{"text", "are you online?"}, {"dialogId", direct}, {"clientMessageId", "c-2"}});
    for (SocketClient* socket : {&playerHere, &playerThere}) {
      QVERIFY(socket->waitFor(QStringLiteral("message/notify")));
      const Json event = socket->last(QStringLiteral("message/notify"));
      QCOMPARE(text(event["message"], "text"), QStringLiteral("are you online?"));
      QCOMPARE(event["dialog"].value("id", qint64(0)), direct);
      // The count is for the receiving player. Only a lower bound is checked because earlier slots
      // also send into this dialog.
      QVERIFY(event["dialog"].value("unread", 0) >= 1);  // counted for the recipient
    }
    QVERIFY(creatorSocket.waitFor(QStringLiteral("message/my")));
    QCOMPARE(creatorSocket.ofType(QStringLiteral("message/notify")).size(), size_t(0));

    // A group change reaches every member; a removed member learns that the dialog is gone.
    const Json group = call(creator_, "/messenger/dialog/group/create",
                            {{"title", "Play test"}, {"memberIds", Json::array({"1001", "1003"})}});
    // The group is the creator plus 1001 and 1003, three members in all. It is created on the
    // server, and the player's connection learns of it through "dialog/created".
    const qint64 groupId = group["dialog"].value("id", qint64(0));
    QVERIFY(playerHere.waitFor(QStringLiteral("dialog/created")));
    const Json removed = call(creator_, "/messenger/dialog/group/members/remove",
                              {{"dialogId", groupId}, {"memberIds", Json::array({"1001"})}});
    // Removing 1001 leaves the creator and 1003, so memberCount is 2.
    QCOMPARE(removed["dialog"].value("memberCount", 0), 2);
    // The removal is awaited on the other player connection, which shows that it too reaches every
    // connection of the removed member.
    QVERIFY(playerThere.waitFor(QStringLiteral("dialog/removed")));
    QCOMPARE(playerThere.last(QStringLiteral("dialog/removed")).value("dialogId", qint64(0)), groupId);
    // Two members left: nobody more can be removed.
    QCOMPARE(call(creator_, "/messenger/dialog/group/members/remove", {{"dialogId", groupId}, {"memberIds", Json::array({"1003"})}})
                 .value("error", -1),
             17);

    // The drop control cuts the player's connections as a network loss would.
    const Json dropped = sandbox_.post(QStringLiteral("/__sandbox/messenger/drop"), Json{{"userId", "1001"}}).json();
    // 2 because both of the player's sockets from this slot are still open; the creator's socket
    // is not counted.
    QCOMPARE(dropped.value("dropped", 0), 2);
    // QTRY_COMPARE polls with its default timeout, because the close reaches the client only
    // through the event loop.
    QTRY_COMPARE(playerHere.socket().state(), QAbstractSocket::UnconnectedState);
  }

  // The creator sends an invite that carries game, server, instance and requestId. The server adds
  // the game title, a schema version and an inviteId. Accepting through the games service returns
  // the same launch fields to a dialog member.
  void gameInvitationsLeadToTheServer() {
    const qint64 direct = directWithCreator();
    const Json sent = call(creator_, "/messenger/message/game-invite/send",
                           {{"dialogId", direct}, {"gameId", "survival"}, {"serverId", "1"}, {"instance", 2},
                            {"requestId", "req-9"}, {"clientMessageId", "invite-1"}});
    const Json& payload = sent["message"]["payload"];
    QCOMPARE(text(sent["message"], "messageType"), QStringLiteral("game_invite"));
    QCOMPARE(text(payload, "gameTitle"), QStringLiteral("Tessora Survival"));
    QCOMPARE(payload.value("schemaVersion", 0), 1);
    const std::string inviteId = text(payload, "inviteId").toStdString();

    // Captures inviteId by reference and posts the identity fields beside it, so the same call can
    // be tried as different users.
    const auto accept = [&](const Json& identity) {
      return sandbox_.post(QStringLiteral("/games/launcher/game-invites/accept"),
                           Json{{"userId", identity["userId"]}, {"accessToken", identity["accessToken"]}, {"inviteId", inviteId}})
          .json();
    };
    const Json accepted = accept(player_);
    QCOMPARE(text(accepted, "type"), QStringLiteral("success"));
    QCOMPARE(text(accepted, "gameId"), QStringLiteral("survival"));
    QCOMPARE(text(accepted, "serverId"), QStringLiteral("1"));
    QCOMPARE(accepted.value("instance", 0), 2);
    QCOMPARE(text(accepted, "requestId"), QStringLiteral("req-9"));
    // Only the dialog's members may follow it.
    QCOMPARE(text(accept(moderator_), "type"), QStringLiteral("error"));
  }

  // Sends the auth frame by hand instead of using authenticate(), which would use a valid
  // identity. The server answers with an auth error and then closes the socket.
  void aWrongTokenIsRefusedOnTheSocket() {
    SocketClient socket(sandbox_.port());
    QVERIFY(QTest::qWaitFor([&] { return socket.socket().state() == QAbstractSocket::ConnectedState; }, 10000));
    socket.socket().sendTextMessage(QStringLiteral(R"({"type":"auth","userId":"1001","accessToken":"nope","firstAuth":true})"));
    QVERIFY(socket.waitFor(QStringLiteral("auth")));
    QCOMPARE(text(socket.last(QStringLiteral("auth")), "auth"), QStringLiteral("error"));
    QTRY_COMPARE(socket.socket().state(), QAbstractSocket::UnconnectedState);
  }

  void groupAvatarIsUploadedAsAForm() {
    const qint64 group = club(creator_);

    // Builds a real 64×64 JPEG in memory. The QBuffer writes straight into jpeg, which is then
    // sent as the file part.
    QImage picture(64, 64, QImage::Format_RGB32);
    picture.fill(Qt::darkCyan);
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "JPEG");

    const Json answer = upload(creator_, group, jpeg);
    const QString avatar = text(answer["dialog"], "avatar");
    // The stored avatar is an address under the sandbox's own /messenger/avatars/ path, and that
    // address is fetched below.
    QVERIFY2(avatar.startsWith(sandbox_.url(QStringLiteral("/messenger/avatars/")).toString()), qPrintable(avatar));
    const HttpResult served = sandbox_.send("GET", QUrl(avatar), {});
    QCOMPARE(served.status, 200);
    // Every JPEG stream starts with the bytes FF D8, so this shows that the served body is the
    // uploaded image type.
    QVERIFY(served.body.startsWith("\xFF\xD8"));

    // Bytes that are not an image give 14, and a plain member gives 11, the same code as a group
    // update by a non-manager.
    QCOMPARE(upload(creator_, group, "not a picture").value("error", -1), 14);
    QCOMPARE(upload(player_, group, jpeg).value("error", -1), 11);
  }

 private:
  // The identity every messenger request carries.
  Json signIn(const QString& login) {
    // Renames the sign-in answer's "token" to "accessToken", the name messenger requests use.
    // Missing fields become empty strings, which initTestCase catches.
    const Json answer = sandbox_.signIn(login, kSeedPassword);
    return Json{{"userId", answer.value("userId", "")}, {"accessToken", answer.value("token", "")}};
  }

  // Puts the identity first and lets fields overwrite any key of the same name. A non-200 status
  // is only logged, and the body is still parsed so that error codes can be read.
  Json call(const Json& identity, const char* path, const Json& fields) {
    Json body{{"userId", identity.value("userId", "")}, {"accessToken", identity.value("accessToken", "")}};
    for (const auto& [key, value] : fields.items()) body[key] = value;
    const HttpResult result = sandbox_.post(QString::fromLatin1(path), body);
    if (result.status != 200) qWarning() << path << result.status;
    return result.json();
  }

  // Asks, as the player, for the dialog with user 1002. Returns 0 when the answer has no dialog
  // id.
  qint64 directWithCreator() {
    return call(player_, "/messenger/message/getDialogId/byUserId2", {{"userId2", "1002"}})["dialog"].value("id", qint64(0));
  }

  // The seeded group, as the user sees it.
  qint64 club(const Json& identity) {
    // Dialog id 0 loads the list without opening a dialog. The group is matched by its seeded
    // title, so a slot that renamed it would make this return 0.
    const Json answer = call(identity, "/messenger/messenger", {{"dialogId", 0}});
    for (const Json& dialog : answer["dialogs"]) {
      if (text(dialog, "title") == QStringLiteral("Builders' club")) return dialog.value("id", qint64(0));
    }
    return 0;
  }

  // Builds the multipart body by hand: three text parts, then the file part, closed by the
  // boundary followed by "--". The boundary in the header must equal the one used in the body.
  Json upload(const Json& identity, qint64 dialogId, const QByteArray& file) {
    const QByteArray boundary = "----tessora-test-boundary";
    QByteArray body;
    const auto field = [&](const QByteArray& name, const QByteArray& value) {
      body += "--" + boundary + "\r\nContent-Disposition: form-data; name=\"" + name + "\"\r\n\r\n" + value + "\r\n";
    };
    field("userId", text(identity, "userId").toUtf8());
    field("accessToken", text(identity, "accessToken").toUtf8());
    field("dialogId", QByteArray::number(dialogId));
    body += "--" + boundary + "\r\nContent-Disposition: form-data; name=\"file\"; filename=\"group-avatar.jpg\"\r\n"
            "Content-Type: image/jpeg\r\n\r\n" + file + "\r\n--" + boundary + "--\r\n";
    QNetworkAccessManager network;
    QNetworkRequest request(sandbox_.url(QStringLiteral("/messenger/dialog/group/avatar/upload")));
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArray("multipart/form-data; boundary=" + boundary));
    std::unique_ptr<QNetworkReply> reply(network.post(request, body));
    // Waits up to 30 seconds and returns a null Json on timeout. reply is declared after network,
    // so it is destroyed first.
    if (!QTest::qWaitFor([&] { return reply->isFinished(); }, 30000)) return Json();
    const QByteArray answer = reply->readAll();
    // Parses without throwing, so an answer that is not JSON does not throw here.
    return Json::parse(answer.constBegin(), answer.constEnd(), nullptr, false);
  }

  Sandbox sandbox_;
  Json player_;
  Json creator_;
  Json moderator_;
};

QTEST_GUILESS_MAIN(SandboxMessengerTest)
#include "test_messenger.moc"
