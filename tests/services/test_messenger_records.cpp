// Reading the messenger service's dialogs and messages: tolerant keys, fallbacks for titles and
// addresses, game invitations that must pass every check, and texts people write kept as written.
#include "services/messenger_records.h"

#include <QtTest/QtTest>

using namespace tessora;
using Json = nlohmann::ordered_json;

namespace {
const QUrl kBase(QStringLiteral("https://messenger.example.test/api/"));
// The time used as createdAt when a message carries none.
const QDateTime kNow = QDateTime::fromMSecsSinceEpoch(1'700'000'000'000);

Json parse(const QString& text) { return Json::parse(text.toStdString()); }

// An invitation that passes every check: expiresAt lies 600000 ms, ten minutes, after kNow. Each
// gameInvites row breaks exactly one field of it.
Json validInvite() {
  return Json{{"schemaVersion", 1}, {"inviteId", "inv-1"}, {"gameId", "survival"}, {"gameTitle", "Tessora Survival"},
              {"expiresAt", 1'700'000'600'000}, {"inviterLogin", "cora"}};
}
}  // namespace

class MessengerRecordsTest : public QObject {
  Q_OBJECT

 private slots:
  // A dialog needs a non-zero id, given as a number or as text, under id or dialogId. The title
  // comes from title or name. Failing that it comes from the peer's realName, then its login, and
  // last "Dialog #id". The literal title "null" is skipped, but an empty title stops the search at
  // the fallback.
  void dialogIdsAndTitles_data() {
    QTest::addColumn<QString>("json");
    QTest::addColumn<qint64>("id");  // 0: no dialog
    QTest::addColumn<QString>("title");

    QTest::newRow("id as text") << R"({"id":"17","title":"Club"})" << qint64(17) << "Club";
    QTest::newRow("dialogId key") << R"({"dialogId":5,"name":"Named"})" << qint64(5) << "Named";
    QTest::newRow("zero id") << R"({"id":0,"title":"x"})" << qint64(0) << "";
    QTest::newRow("no id") << R"({"title":"x"})" << qint64(0) << "";
    QTest::newRow("peer real name") << R"({"id":17,"member":{"realName":"Cora C","login":"cora"}})" << qint64(17) << "Cora C";
    QTest::newRow("peer login") << R"({"id":17,"companion":{"login":"cora"}})" << qint64(17) << "cora";
    QTest::newRow("nothing to name it by") << R"({"id":17})" << qint64(17) << "Dialog #17";
    QTest::newRow("title the word null") << R"({"id":17,"title":"null","member":{"login":"cora"}})" << qint64(17) << "cora";
    QTest::newRow("empty title still stops the keys") << R"({"id":17,"title":"","name":"ignored"})" << qint64(17)
                                                       << "Dialog #17";
  }

  void dialogIdsAndTitles() {
    QFETCH(QString, json);
    QFETCH(qint64, id);
    QFETCH(QString, title);
    const auto dialog = MessengerJsonReader(kBase).dialogFromJson(parse(json));
    QCOMPARE(dialog.has_value(), id != 0);
    if (!dialog) return;
    QCOMPARE(dialog->id, id);
    QCOMPARE(dialog->title, title);
  }

  // A type of "official" makes a dialog both official and verified, even when verified is false. A
  // peer flagged official marks the dialog official too, and verified given as "1" counts as true.
  void officialDialogsAreVerified() {
    const MessengerJsonReader reader(kBase);
    const auto byType = reader.dialogFromJson(parse(R"({"id":1,"type":"official","verified":false})"));
    QVERIFY(byType->isOfficial);
    QVERIFY(byType->isVerified);
    const auto byPeer = reader.dialogFromJson(parse(R"({"id":2,"user":{"official":"yes"}})"));
    QVERIFY(byPeer->isOfficial);
    const auto plain = reader.dialogFromJson(parse(R"({"id":3,"verified":"1"})"));
    QVERIFY(!plain->isOfficial);
    QVERIFY(plain->isVerified);
  }

  // createdBy "7" makes that member owner and admin whatever its own flags say. Members without an
  // id, or that are not objects, are dropped, so five entries become three. A member's name falls
  // back to its id, null and empty admin ids are dropped, and memberCount counts the members kept.
  void creatorIsOwnerAndAdmin() {
    const auto dialog = MessengerJsonReader(kBase).dialogFromJson(parse(
        R"({"id":9,"isGroup":true,"createdBy":"7","adminIds":["8",null,""],"members":[
             {"userId":"7","isOwner":false,"isAdmin":false,"login":"owner"},
             {"id":"8","realName":"Admin A"},
             {"userId":"9"},
             {"login":"no id"},
             "garbage"]})"));
    QCOMPARE(dialog->members.size(), 3);
    QVERIFY(dialog->members[0].isOwner && dialog->members[0].isAdmin);
    QCOMPARE(dialog->members[1].name, QStringLiteral("Admin A"));
    QVERIFY(!dialog->members[1].isOwner && dialog->members[1].isAdmin);
    QCOMPARE(dialog->members[2].name, QStringLiteral("9"));
    QVERIFY(!dialog->members[2].isAdmin);
    QCOMPARE(dialog->adminIds, QStringList{QStringLiteral("8")});
    QCOMPARE(dialog->memberCount, qint64(3));
  }

  // A lastMessage given as an object yields its text and its mills as the time, and unreadCount is
  // accepted as text.
  void lastMessageFallsBackToTheRecord() {
    const auto dialog = MessengerJsonReader(kBase).dialogFromJson(
        parse(R"({"id":4,"lastMessage":{"id":"m1","dialogId":4,"text":"hello","mills":1700000000000},"unreadCount":"3"})"));
    QCOMPARE(dialog->lastMessage, QStringLiteral("hello"));
    QCOMPARE(dialog->lastMessageAt, QDateTime::fromMSecsSinceEpoch(1'700'000'000'000));
    QCOMPARE(dialog->unreadCount, qint64(3));
  }

  // Only http or https addresses are kept, and relative ones are resolved against kBase. An avatar
  // object prefers its original address, and uses the thumbnail only when the original is refused.
  void addresses_data() {
    QTest::addColumn<QString>("avatar");
    QTest::addColumn<QString>("expected");  // empty: none
    QTest::newRow("relative path") << R"("/files/a.png")" << "https://messenger.example.test/files/a.png";
    QTest::newRow("https kept") << R"("https://cdn.example.test/a.png")" << "https://cdn.example.test/a.png";
    QTest::newRow("ftp refused") << R"("ftp://cdn.example.test/a.png")" << "";
    QTest::newRow("javascript refused") << R"x("javascript:alert(1)")x" << "";
    QTest::newRow("object original") << R"({"originalUrl":"/o.png","thumbnailUrl":"/t.png"})"
                                     << "https://messenger.example.test/o.png";
    QTest::newRow("object thumbnail") << R"({"original":"ftp://x/o.png","thumbnail":"/t.png"})"
                                      << "https://messenger.example.test/t.png";
    QTest::newRow("the word null") << R"("null")" << "";
  }

  void addresses() {
    QFETCH(QString, avatar);
    QFETCH(QString, expected);
    const auto dialog = MessengerJsonReader(kBase).dialogFromJson(parse(QStringLiteral(R"({"id":1,"avatar":%1})").arg(avatar)));
    QCOMPARE(dialog->avatarUrl.value_or(QString()), expected);
  }

  // An explicit edited value overrides what editedAt implies, text such as "yes" counts as true,
  // and a deletedAt of 0 does not mark a message deleted.
  void messageFlags_data() {
    QTest::addColumn<QString>("json");
    QTest::addColumn<bool>("edited");
    QTest::addColumn<bool>("deleted");
    QTest::newRow("editedAt only") << R"({"editedAt":5})" << true << false;
    QTest::newRow("edited no wins over editedAt") << R"({"edited":"no","editedAt":5})" << false << false;
    QTest::newRow("deleted text yes") << R"({"deleted":"yes"})" << false << true;
    QTest::newRow("deletedAt zero") << R"({"deletedAt":0})" << false << false;
  }

  void messageFlags() {
    QFETCH(QString, json);
    QFETCH(bool, edited);
    QFETCH(bool, deleted);
    Json value = parse(json);
    value["id"] = "m";
    value["dialogId"] = 1;
    const auto message = MessengerJsonReader(kBase).messageFromJson(value, kNow);
    QCOMPARE(message->edited, edited);
    QCOMPARE(message->deleted, deleted);
  }

  // A message without an id or without a dialogId is rejected. A numeric messageId becomes the
  // text "42", the sender object supplies id and login, and a message without a time takes kNow.
  void messageNeedsIdAndDialog() {
    const MessengerJsonReader reader(kBase);
    QVERIFY(!reader.messageFromJson(parse(R"({"id":"m"})"), kNow));
    QVERIFY(!reader.messageFromJson(parse(R"({"dialogId":1})"), kNow));
    const auto message = reader.messageFromJson(parse(R"({"messageId":42,"dialogId":"3","sender":{"userId":"7","login":"cora"}})"), kNow);
    QCOMPARE(message->id, QStringLiteral("42"));
    QCOMPARE(message->fromUserId, QStringLiteral("7"));
    QCOMPARE(message->fromLogin, std::optional<QString>(QStringLiteral("cora")));
    QCOMPARE(message->createdAt, kNow);
  }

  // Text people wrote is never treated as a missing value, so "null" and "NULL" come through as
  // written.
  void whatPeopleWriteIsKept() {
    const MessengerJsonReader reader(kBase);
    const auto message = reader.messageFromJson(parse(R"({"id":"m","dialogId":1,"text":"null"})"), kNow);
    QCOMPARE(message->text, QStringLiteral("null"));
    const auto dialog = reader.dialogFromJson(parse(R"({"id":1,"lastMessage":"null","description":"NULL"})"));
    QCOMPARE(dialog->lastMessage, QStringLiteral("null"));
    QCOMPARE(dialog->description, QStringLiteral("NULL"));
  }

  // Each row breaks one field of a valid invite. inviteId may be at most 128 characters, a gameId
  // of 65 or a title of 161 fails, only schemaVersion 1 passes, and an expiry is required. A
  // failing payload leaves a plain text message.
  void gameInvites_data() {
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("value");  // JSON
    QTest::addColumn<bool>("isInvite");
    QTest::newRow("valid") << "" << "" << true;
    QTest::newRow("schema 2") << "schemaVersion" << "2" << false;
    QTest::newRow("invite id 128") << "inviteId" << QStringLiteral("\"%1\"").arg(QString(128, u'i')) << true;
    QTest::newRow("invite id 129") << "inviteId" << QStringLiteral("\"%1\"").arg(QString(129, u'i')) << false;
    QTest::newRow("game id 65") << "gameId" << QStringLiteral("\"%1\"").arg(QString(65, u'g')) << false;
    QTest::newRow("title 161") << "gameTitle" << QStringLiteral("\"%1\"").arg(QString(161, u't')) << false;
    QTest::newRow("no expiry") << "expiresAt" << "null" << false;
  }

  void gameInvites() {
    QFETCH(QString, field);
    QFETCH(QString, value);
    QFETCH(bool, isInvite);
    Json payload = validInvite();
    if (!field.isEmpty()) payload[field.toStdString()] = parse(value);
    const Json message{{"id", "m"}, {"dialogId", 1}, {"messageType", "GAME_INVITE"}, {"text", "cora invites"},
                       {"fromLogin", "cora-login"}, {"payload", payload}};
    const auto read = MessengerJsonReader(kBase).messageFromJson(message, kNow);
    QCOMPARE(read->kind == MessengerMessageKind::gameInvite, isInvite);
    QCOMPARE(read->gameInvite.has_value(), isInvite);
    // A valid invite's preview is built from inviterLogin "cora" and the game title, not from
    // fromLogin. A rejected one shows the message text.
    QCOMPARE(read->previewText(), isInvite ? QStringLiteral("cora приглашает в Tessora Survival") : QStringLiteral("cora invites"));
  }

  // A socket event is read through its nested message when it has one, and otherwise as the
  // message itself. A dialog given as a bare string yields no dialog.
  void socketPayloadFallsBackToTheEvent() {
    const MessengerJsonReader reader(kBase);
    const auto nested = reader.messageFromSocketPayload(parse(R"({"type":"message/notify","message":{"id":"a","dialogId":1}})"), kNow);
    QCOMPARE(nested->id, QStringLiteral("a"));
    const auto flat = reader.messageFromSocketPayload(parse(R"({"type":"message/notify","id":"b","dialogId":2})"), kNow);
    QCOMPARE(flat->id, QStringLiteral("b"));
    QVERIFY(!reader.dialogFromSocketPayload(parse(R"({"dialog":"7"})")));
  }

  // A messages object is read value by value, so its keys do not matter; entries without an id and
  // non-objects are skipped, and the rest are sorted by mills. Dialogs drop id 0 and null but keep
  // the answer's order, so id 2 stays first.
  void listsSkipBadEntriesAndSortMessages() {
    const MessengerJsonReader reader(kBase);
    const auto messages = reader.messagesFrom(parse(R"({"x":{"id":"late","dialogId":1,"mills":300},
                                                        "y":{"id":"early","dialogId":1,"mills":100},
                                                        "z":{"dialogId":1}, "w":7})"),
                                              kNow);
    QCOMPARE(messages.size(), 2);
    QCOMPARE(messages[0].id, QStringLiteral("early"));
    const auto dialogs = reader.dialogsFrom(parse(R"([{"id":2},{"id":0},null,{"id":1}])"));
    QCOMPARE(dialogs.size(), 2);
    QCOMPARE(dialogs[0].id, qint64(2));
  }
};

QTEST_GUILESS_MAIN(MessengerRecordsTest)
#include "test_messenger_records.moc"
