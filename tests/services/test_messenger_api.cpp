// The messenger client against a local messenger service: what each request carries (key order,
// identity first), how numbered refusals, statuses and broken answers become MessengerApiException,
// records that must be in an answer, the group avatar form, and transport failures whose texts
// never carry the address or the token.
#include "services/messenger_api.h"

#include "models/catalog_records.h"
#include "support/fast_forward_clock.h"
#include "support/local_http_server.h"
#include "support/task_runner.h"

#include <QTemporaryDir>
#include <QtTest/QtTest>

using namespace tessora;
using tessora::test::expectThrow;
using tessora::test::LocalHttpServer;
using tessora::test::runTask;
using tessora::test::ServerReply;
using Json = nlohmann::ordered_json;

// Registering these two types as metatypes lets them serve as QTest data columns that failures()
// reads back with QFETCH.
Q_DECLARE_METATYPE(tessora::test::ServerReply)
Q_DECLARE_METATYPE(tessora::MessengerApiError)

namespace {

// The signed-in user behind every request; its userId and accessToken lead each body, and the
// token text is what the transport test searches error messages for.
LauncherUser player() {
  return LauncherUser({.userId = QStringLiteral("u-1"), .login = QStringLiteral("anna"), .email = {},
                       .displayName = QStringLiteral("Anna"), .role = QStringLiteral("Player"),
                       .accessToken = QStringLiteral("secret-token"), .signedInAt = {}, .isAdmin = false,
                       .permissions = {}, .rights = {}});
}

// Lists the top-level keys of a JSON body in the order they were sent, because ordered_json keeps
// insertion order; this is what lets the tests compare key order and not just key sets.
QStringList keysOf(const QByteArray& body) {
  QStringList keys;
  const Json parsed = Json::parse(body.toStdString());
  for (const auto& [key, value] : parsed.items()) keys << QString::fromStdString(key);
  return keys;
}

// A success answer carrying both the message and its dialog, shared by the send test and the
// game-invite test.
const QByteArray kMessage = R"({"type":"success","message":{"id":"m1","dialogId":3,"text":"hi"},"dialog":{"id":3,"title":"t"}})";

}  // namespace

class MessengerApiTest : public QObject {
  Q_OBJECT

  std::unique_ptr<LocalHttpServer> server_;
  test::FastForwardClock clock_;

  // Builds a fresh client against the current server_ on each call. The const_cast is there only
  // because api() is const while the client takes the clock by non-const reference.
  MessengerApi api() const {
    return MessengerApi({.baseUri = server_->url(QStringLiteral("/messenger/")),
                         .webSocketUri = QUrl(QStringLiteral("ws://127.0.0.1:1/websocket"))},
                        const_cast<test::FastForwardClock&>(clock_));
  }

 private slots:
  // Each test function gets its own server, so canned replies and recorded requests never carry
  // over from one test to the next.
  void init() { server_ = std::make_unique<LocalHttpServer>(); }
  void cleanup() { server_.reset(); }

  // The send body must open with userId and accessToken, then text, dialogId and clientMessageId
  // in that order, and go out as JSON with the launcher's user agent.
  void bodiesStartWithTheIdentity() {
    server_->reply("POST", "/messenger/message/send", ServerReply::json(kMessage));
    const auto [message, dialog] = runTask(api().sendMessage(QStringLiteral("c-1"), 3, QStringLiteral("hi"), player()));
    QCOMPARE(message.id, QStringLiteral("m1"));
    QCOMPARE(dialog->id, qint64(3));

    // value(0) gives an empty request when nothing was recorded, so a missing call shows up as
    // failed comparisons instead of an out-of-range access.
    const auto request = server_->requests("/messenger/message/send").value(0);
    QCOMPARE(keysOf(request.body), (QStringList{"userId", "accessToken", "text", "dialogId", "clientMessageId"}));
    QCOMPARE(request.header("user-agent"), QByteArray("TessoraLauncher/1.0"));
    QVERIFY(request.header("content-type").startsWith("application/json"));
    const Json body = Json::parse(request.body.toStdString());
    QCOMPARE(body["accessToken"], Json("secret-token"));
    QCOMPARE(body["dialogId"], Json(3));
  }

  // The snapshot keeps only dialogs with a usable id, so three entries become two because "x" is
  // dropped. It orders messages by mills ascending, so "a" at 10 comes before "b" at 20, and it
  // reads the text "yes" as hasMore true.
  void snapshotReadsItsKeys() {
    server_->reply("POST", "/messenger/messenger",
                   ServerReply::json(R"({"dialogs":[{"id":2},{"id":"x"},{"id":1}],
                                         "messages":[{"id":"b","dialogId":1,"mills":20},{"id":"a","dialogId":1,"mills":10}],
                                         "messagesHasMore":"yes"})"));
    const MessengerSnapshot snapshot = runTask(api().fetchMessenger(1, player()));
    QCOMPARE(snapshot.dialogs.size(), 2);
    QCOMPARE(snapshot.messages.size(), 2);
    QCOMPARE(snapshot.messages[0].id, QStringLiteral("a"));
    QVERIFY(snapshot.hasMore);
    const Json body = Json::parse(server_->requests().value(0).body.toStdString());
    // fetchMessenger asks for a page of 50 messages without the caller naming a limit.
    QCOMPARE(body["messagesLimit"], Json(50));

    // An answer that lacks messagesHasMore leaves hasMore false, and the page request names the
    // dialog before the cursor message and then the limit.
    server_->reply("POST", "/messenger/message/list", ServerReply::json(R"({"messages":[]})"));
    const MessengerSnapshot page = runTask(api().fetchMessagesPage(QStringLiteral("a"), 1, player()));
    QVERIFY(!page.hasMore);
    QCOMPARE(keysOf(server_->requests("/messenger/message/list").value(0).body),
             (QStringList{"userId", "accessToken", "dialogId", "beforeMessageId", "limit"}));
  }

  // Each row pairs a reply to message/send with the message text and error code the client must
  // throw. Numbered codes map to fixed texts, and a code sent as the string "0" counts the same as
  // a number. An unknown code, or no code, falls back to the generic text. An error_message answer
  // passes the service's own text through. A non-2xx status, a 302 included, becomes httpStatus, a
  // top-level array is invalidAnswer, and success without a message is recordMissing.
  void failures_data() {
    QTest::addColumn<ServerReply>("reply");
    QTest::addColumn<QString>("message");
    QTest::addColumn<MessengerApiError>("code");

    QTest::newRow("rate limit") << ServerReply::json(R"({"type":"error","error":19})")
                                << "Limit reached: no more than 50 messages per 5 minutes." << MessengerApiError::rateLimited;
    QTest::newRow("session code as text") << ServerReply::json(R"({"type":"error","message":"0"})")
                                          << "Session expired. Sign in again." << MessengerApiError::sessionExpired;
    QTest::newRow("unknown code") << ServerReply::json(R"({"type":"error","error":77})") << "Messenger request failed."
                                  << MessengerApiError::requestFailed;
    QTest::newRow("no code") << ServerReply::json(R"({"type":"error"})") << "Messenger request failed."
                             << MessengerApiError::requestFailed;
    QTest::newRow("error message") << ServerReply::json(R"({"type":"error_message","error":"Slow down"})") << "Slow down"
                                   << MessengerApiError::requestFailed;
    QTest::newRow("error message without text") << ServerReply::json(R"({"type":"error_message"})")
                                                << "Messenger request failed." << MessengerApiError::requestFailed;
    QTest::newRow("502") << ServerReply::withStatus(502) << "Messenger service returned HTTP 502." << MessengerApiError::httpStatus;
    // The redirect is not followed: its 302 is reported, and nothing is fetched from the other
    // host.
    QTest::newRow("redirect") << ServerReply::redirect("http://elsewhere.example/") << "Messenger service returned HTTP 302."
                              << MessengerApiError::httpStatus;
    QTest::newRow("list") << ServerReply::json("[1,2]") << "Messenger service returned invalid JSON."
                          << MessengerApiError::invalidAnswer;
    QTest::newRow("message missing") << ServerReply::json(R"({"type":"success","dialog":{"id":3}})")
                                     << "Message was not returned." << MessengerApiError::recordMissing;
  }

  // Runs once for each row of failures_data, always against the send endpoint.
  void failures() {
    QFETCH(ServerReply, reply);
    QFETCH(QString, message);
    QFETCH(MessengerApiError, code);
    server_->reply("POST", "/messenger/message/send", reply);
    const auto error = expectThrow<MessengerApiException>(api().sendMessage(QStringLiteral("c"), 1, QStringLiteral("x"), player()));
    QCOMPARE(error.message(), message);
    QCOMPARE(error.code(), code);
  }

  // An answer without the record the call exists for is an error. A dialog whose id is 0 counts as
  // no dialog, and the group title is sent trimmed, so " t " goes out as "t".
  void recordsThatMustBeThere() {
    server_->reply("POST", "/messenger/official/dialog", ServerReply::json(R"({"type":"success"})"));
    QCOMPARE(expectThrow<MessengerApiException>(api().openOfficialDialog(QStringLiteral("en"), player())).message(),
             QStringLiteral("Official dialog was not returned."));
    server_->reply("POST", "/messenger/dialog/group/create", ServerReply::json(R"({"dialog":{"id":0}})"));
    QCOMPARE(expectThrow<MessengerApiException>(api().createGroupDialog({QStringLiteral("2")}, QStringLiteral(" t "), player()))
                 .message(),
             QStringLiteral("Dialog was not returned."));
    QCOMPARE(Json::parse(server_->requests("/messenger/dialog/group/create").value(0).body.toStdString())["title"], Json("t"));
    // Mark read answers without a dialog: none, no error.
    server_->reply("POST", "/messenger/dialog/read", ServerReply::json(R"({"type":"success"})"));
    // markDialogRead is the exception: a success answer without a dialog yields an empty result
    // and raises no error.
    QVERIFY(!runTask(api().markDialogRead(4, player())));
  }

  // The pin answer is the message object itself, not wrapped under "message", so no dialog comes
  // back. The request carries pinned as a JSON boolean.
  void pinReadsTheWholeAnswerAsTheMessage() {
    server_->reply("POST", "/messenger/message/pin", ServerReply::json(R"({"id":"m9","dialogId":3,"pinned":true})"));
    const auto [message, dialog] = runTask(api().pinMessage(QStringLiteral("m9"), true, player()));
    QCOMPARE(message.id, QStringLiteral("m9"));
    QVERIFY(message.pinned);
    QVERIFY(!dialog);
    QCOMPARE(Json::parse(server_->requests().value(0).body.toStdString())["pinned"], Json(true));
  }

  // The invite body names the game and the exact server: gameId, serverId, instance and requestId,
  // placed between dialogId and clientMessageId, with instance sent as a number.
  void gameInviteNamesTheServer() {
    server_->reply("POST", "/messenger/message/game-invite/send", ServerReply::json(kMessage));
    LauncherGame::Fields game;
    game.id = QStringLiteral("survival");
    game.title = QStringLiteral("Survival");
    LauncherGameServer::Fields server;
    server.id = QStringLiteral("srv-2");
    server.instance = 4;
    server.requestId = QStringLiteral("req-7");
    runTask(api().sendGameInvite(QStringLiteral("invite-1"), 3, LauncherGame(game), LauncherGameServer(server), player()));
    const QByteArray body = server_->requests().value(0).body;
    QCOMPARE(keysOf(body), (QStringList{"userId", "accessToken", "dialogId", "gameId", "serverId", "instance", "requestId",
                                        "clientMessageId"}));
    QCOMPARE(Json::parse(body.toStdString())["instance"], Json(4));
  }

  // The avatar goes out as multipart form data with parts in a fixed order: userId, accessToken,
  // dialogId, then the file. The file part is always named group-avatar.jpg with type image/jpeg,
  // whatever the local file is called.
  void groupAvatarIsAForm() {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("avatar.jpg"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(QByteArray("\xFF\xD8jpeg-bytes\xFF\xD9"));
    file.close();
    server_->reply("POST", "/messenger/dialog/group/avatar/upload", ServerReply::json(R"({"dialog":{"id":5,"isGroup":true}})"));
    QCOMPARE(runTask(api().uploadGroupAvatar(5, path, player())).id, qint64(5));

    const auto request = server_->requests().value(0);
    const QByteArray type = request.header("content-type");
    QVERIFY(type.startsWith("multipart/form-data; boundary=----tessora-launcher-"));
    // The 9 added to the index is the length of "boundary=", so the slice starts right after the
    // equals sign and keeps the rest of the header.
    const QByteArray boundary = type.mid(type.indexOf("boundary=") + 9);
    const QByteArray expected =
        "--" + boundary + "\r\nContent-Disposition: form-data; name=\"userId\"\r\n\r\nu-1\r\n" + "--" + boundary +
        "\r\nContent-Disposition: form-data; name=\"accessToken\"\r\n\r\nsecret-token\r\n" + "--" + boundary +
        "\r\nContent-Disposition: form-data; name=\"dialogId\"\r\n\r\n5\r\n" + "--" + boundary +
        "\r\nContent-Disposition: form-data; name=\"file\"; filename=\"group-avatar.jpg\"\r\nContent-Type: image/jpeg\r\n\r\n" +
        QByteArray("\xFF\xD8jpeg-bytes\xFF\xD9") + "\r\n--" + boundary + "--\r\n";
    QCOMPARE(request.body, expected);

    // A file that is not there is refused before anything is sent.
    QCOMPARE(expectThrow<MessengerApiException>(api().uploadGroupAvatar(5, dir.filePath(QStringLiteral("none.jpg")), player()))
                 .code(),
             MessengerApiError::badGroupAvatar);
    // Only the first upload reached the server, which proves that the missing file was refused on
    // the client side.
    QCOMPARE(server_->requests().size(), 1);
  }

  // With nothing listening on the freed port the client throws unavailable, and its message must
  // stay free of both the access token and the host address.
  void transportFailuresNeverShowTheToken() {
    const quint16 port = server_->port();
    server_.reset();  // nothing listens there any more
    const MessengerApi closed({.baseUri = QUrl(QStringLiteral("http://127.0.0.1:%1/messenger").arg(port)), .webSocketUri = {}},
                              clock_);
    const auto error = expectThrow<MessengerApiException>(closed.fetchMessenger(0, player()));
    QCOMPARE(error.code(), MessengerApiError::unavailable);
    QVERIFY(!error.message().isEmpty());
    QVERIFY2(!error.message().contains(QStringLiteral("secret-token")), qPrintable(error.message()));
    QVERIFY2(!error.message().contains(QStringLiteral("127.0.0.1")), qPrintable(error.message()));
  }
};

// This runs the tests without a GUI application, and the .moc include is needed because the
// Q_OBJECT class is defined in this .cpp file.
QTEST_GUILESS_MAIN(MessengerApiTest)
#include "test_messenger_api.moc"
