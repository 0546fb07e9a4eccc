// The users client against a local users service: what each request carries, how every record is
// read from the service's loose JSON, the refusal texts (a success-required text, the settings and
// upload code tables), the exact multipart upload, and hostile answers ending as typed errors.
#include "services/users_api.h"

#include "support/local_http_server.h"
#include "support/manual_clock.h"
#include "support/task_runner.h"

#include <QtTest/QtTest>

using namespace tessora;
using tessora::test::expectThrow;
using tessora::test::LocalHttpServer;
using tessora::test::runTask;
using tessora::test::ServerReply;
using Json = nlohmann::ordered_json;

// Registration lets ServerReply and UsersApiError serve as QTest data columns.
Q_DECLARE_METATYPE(tessora::test::ServerReply)
Q_DECLARE_METATYPE(tessora::UsersApiError)

namespace {

// Base for relative image addresses. "/a/b.png" resolves against the host root, while "a/b.png"
// resolves under "/img/".
const QUrl kImages(QStringLiteral("https://cdn.users.example/img/"));

// The token holds + & =. Request queries must show it as "tok%2Ben%26%3D1", while JSON and
// multipart bodies carry it unchanged.
LauncherUser player() {
  return LauncherUser({.userId = QStringLiteral("7"), .login = QStringLiteral("anna"), .email = {},
                       .displayName = QStringLiteral("Anna"), .role = QStringLiteral("Player"),
                       .accessToken = QStringLiteral("tok+en&=1"), .signedInAt = {}, .isAdmin = false,
                       .permissions = {}, .rights = {}});
}

Json parse(const char* text) { return Json::parse(text); }

QString urlText(const std::optional<QUrl>& url) { return url ? url->toString() : QStringLiteral("<none>"); }

}  // namespace

class UsersApiTest : public QObject {
  Q_OBJECT

  std::unique_ptr<LocalHttpServer> server_;
  // The upload boundary is derived from this clock's now(), which lets uploadIsExactMultipart
  // rebuild the exact body.
  test::ManualClock clock_;

  UsersApi api() {
    // A new client for each call, addressed at "/users/" on the current local server.
    return UsersApi(UsersApi::Config{server_->url(QStringLiteral("/users/")), kImages}, clock_);
  }

 private slots:
  // A fresh server for each test, so replies and recorded requests never carry over.
  void init() { server_ = std::make_unique<LocalHttpServer>(); }

  // --- Records ---------------------------------------------------------------------------------

  void imageAddresses_data() {
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("expected");
    QTest::newRow("absolute https kept") << "https://x.example/a.png" << "https://x.example/a.png";
    // A scheme in capitals is accepted and lowercased in the result.
    QTest::newRow("scheme in capitals") << "HTTP://x.example/a.png" << "http://x.example/a.png";
    QTest::newRow("relative path on the image host") << "/a/b.png" << "https://cdn.users.example/a/b.png";
    QTest::newRow("relative name under the image base") << "a/b.png" << "https://cdn.users.example/img/a/b.png";
    // Placeholder names such as "thumbnailnull." and "originalnull.", in any case, count as no
    // image even with a query string.
    QTest::newRow("thumbnailnull.") << "https://x.example/u/thumbnailnull.png" << "<none>";
    QTest::newRow("originalnull. in capitals") << "https://x.example/u/ORIGINALNULL.jpg?v=1" << "<none>";
    // A final "/null" path segment also means no image, whether or not a query follows, as does
    // the bare word "null".
    QTest::newRow("ends in /null") << "https://x.example/avatars/null" << "<none>";
    QTest::newRow("/null before the query") << "/avatars/null?size=2" << "<none>";
    QTest::newRow("the word null") << "null" << "<none>";
    // Only http and https addresses are kept; javascript: and file: give none.
    QTest::newRow("other scheme") << "javascript:alert(1)" << "<none>";
    QTest::newRow("file scheme") << "file:///etc/passwd" << "<none>";
    QTest::newRow("blank") << "   " << "<none>";
  }
  void imageAddresses() {
    QFETCH(QString, value);
    QFETCH(QString, expected);
    QCOMPARE(urlText(users_json::imageAddress(Json(value.toStdString()), kImages)), expected);
  }

  void imagesFromObjectsAndTexts() {
    auto image = users_json::imageFromJson(parse(R"({"original":"/o.png","thumbnailUrl":"t.png"})"), kImages);
    QVERIFY(image);
    QCOMPARE(urlText(image->originalUrl), QStringLiteral("https://cdn.users.example/o.png"));
    QCOMPARE(urlText(image->thumbnailUrl), QStringLiteral("https://cdn.users.example/img/t.png"));
    // bestUrl prefers the original over the thumbnail when both are present.
    QCOMPARE(urlText(image->bestUrl()), QStringLiteral("https://cdn.users.example/o.png"));
    image = users_json::imageFromJson(parse("{\"originalUrl\":\"null\",\"thumbnail\":\"https://x.example/t.png\"}"), kImages);
    // The original "null" is dropped, so bestUrl falls back to the thumbnail.
    QCOMPARE(urlText(image->bestUrl()), QStringLiteral("https://x.example/t.png"));
    // When neither address survives, the whole image is absent, not an empty image.
    QVERIFY(!users_json::imageFromJson(parse(R"({"originalUrl":"/null","thumbnailUrl":null})"), kImages));
    QVERIFY(!users_json::imageFromJson(Json(), kImages));
    // A bare JSON string is read as the original address.
    QCOMPARE(urlText(users_json::imageFromJson(Json("https://x.example/a.png"), kImages)->originalUrl),
             QStringLiteral("https://x.example/a.png"));
  }

  void presence_data() {
    QTest::addColumn<QString>("entry");
    QTest::addColumn<QString>("state");
    QTest::addColumn<bool>("playing");
    QTest::addColumn<bool>("online");
    // A missing state reads as "OFFLINE", whatever the other fields say.
    QTest::newRow("no state is offline") << R"({"gameId":"g"})" << "OFFLINE" << false << false;
    QTest::newRow("playing a game") << R"({"state":"playing","gameId":"g"})" << "playing" << true << true;
    // The state keeps its case. "PLAYING" with an empty game id counts as neither playing nor
    // online.
    QTest::newRow("playing without a game") << R"({"state":"PLAYING","gameId":""})" << "PLAYING" << false << false;
    QTest::newRow("online") << R"({"state":"Online"})" << "Online" << false << true;
  }
  void presence() {
    QFETCH(QString, entry);
    QFETCH(QString, state);
    QFETCH(bool, playing);
    QFETCH(bool, online);
    // The entry is wrapped as the value of key "5", the shape a presence map uses.
    const Json value = Json{{"5", Json::parse(entry.toStdString())}};
    const LauncherPresenceMap map = users_json::presenceMapFromJson(value);
    QCOMPARE(map.size(), 1);
    QCOMPARE(map["5"].state, state);
    QCOMPARE(map["5"].isPlaying(), playing);
    QCOMPARE(map["5"].isOnline(), online);
    QVERIFY(!map["5"].gameTitle);
  }

  void presenceMapKeysTimesAndJunk() {
    const LauncherPresenceMap map = users_json::presenceMapFromJson(parse(
        R"({"a":{"userId":"9","state":"ONLINE","joinedAt":"1700000000000","lastSeenAt":0},
            "b":"not an object","9":{"state":"PLAYING","gameId":"sky","mapName":"  Isle "}})"));
    // Key "a" is stored under its userId 9, the non-object "b" is skipped, and the later "9" entry
    // replaces the first.
    QCOMPARE(map.size(), 1);  // the later entry for 9 replaced the first
    QCOMPARE(map["9"].state, QStringLiteral("PLAYING"));
    // The map name is trimmed.
    QCOMPARE(map["9"].mapName.value_or(QString()), QStringLiteral("Isle"));
    // joinedAt came from the replaced entry, so it is absent now.
    QVERIFY(!map["9"].joinedAt);
    const LauncherPresenceMap first = users_json::presenceMapFromJson(parse(R"({"a":{"userId":"9","joinedAt":"1700000000000","lastSeenAt":0}})"));
    // A millisecond time given as text is parsed. A lastSeenAt of 0 counts as absent.
    QCOMPARE(first["9"].joinedAt->toMSecsSinceEpoch(), qint64(1700000000000));
    QVERIFY(!first["9"].lastSeenAt);
    // A top-level array instead of an object gives an empty map.
    QVERIFY(users_json::presenceMapFromJson(Json::array({1, 2})).isEmpty());
  }

  void friendEntries() {
    LauncherPresenceMap presence;
    presence.insert(QStringLiteral("17"), LauncherFriendPresence{QStringLiteral("ONLINE")});
    const QList<LauncherFriend> list = users_json::friendListFromJson(
        parse(R"({"17":{"login":"ann"},
                  "18":{"profile":{"id":"19","realName":"  ","status":" hi "},"relationship":{"state":"FRIENDS","requestId":"4"}},
                  "20":[1],
                  "  ":{"login":"nobody"}})"),
        presence, LauncherFriendRelationship::friends, kImages);
    // The array entry "20" and the blank key are skipped, leaving two friends.
    QCOMPARE(list.size(), 2);
    QCOMPARE(list[0].userId, QStringLiteral("17"));
    QCOMPARE(list[0].login, QStringLiteral("ann"));
    QCOMPARE(list[0].relationship, LauncherFriendRelationship::friends);
    // Presence is attached by user id, so friend 17 picks up the "ONLINE" entry.
    QVERIFY(list[0].presence && list[0].isOnline());
    // profile.id overrides the outer key 18.
    QCOMPARE(list[1].userId, QStringLiteral("19"));
    // With no login and a blank real name, login and display name both fall back to "User 19".
    QCOMPARE(list[1].login, QStringLiteral("User 19"));
    QCOMPARE(list[1].displayName(), QStringLiteral("User 19"));
    QCOMPARE(list[1].status, QStringLiteral("hi"));
    // The requestId given as text is read as a number.
    QCOMPARE(list[1].requestId.value_or(-1), qint64(4));
    QVERIFY(!list[1].presence);
  }

  void relationshipOfSearchEntries_data() {
    QTest::addColumn<QString>("state");
    QTest::addColumn<int>("relationship");
    QTest::newRow("incoming") << "Incoming" << int(LauncherFriendRelationship::incoming);
    QTest::newRow("outgoing") << "outgoing" << int(LauncherFriendRelationship::outgoing);
    // Relationship states are trimmed and compared without case. Unknown words such as "blocked"
    // give none.
    QTest::newRow("self") << " self " << int(LauncherFriendRelationship::self);
    QTest::newRow("unknown") << "blocked" << int(LauncherFriendRelationship::none);
  }
  void relationshipOfSearchEntries() {
    QFETCH(QString, state);
    QFETCH(int, relationship);
    const Json entry = Json{{"login", "x"}, {"relationship", Json{{"state", state.toStdString()}}}};
    // A null default relationship, so the result reflects only the entry's own state.
    const auto read = users_json::friendFromJson(entry, QStringLiteral("3"), {}, std::nullopt, kImages);
    QVERIFY(read);
    QCOMPARE(int(read->relationship), relationship);
  }

  void profiles() {
    const LauncherUserProfile profile = users_json::profileFromJson(
        parse(R"({"id":"5","login":"bob","realName":"Bob B","status":"","avatar":"/a.png","header":{"originalUrl":"h.jpg"},
                  "friends":{"8":{"login":"cat","avatar":"/c.png"},"9":{},"x":"junk"},
                  "auth":{"isMyAccount":"yes","friendsStatus":"1","requestId":12}})"),
        kImages);
    QCOMPARE(profile.userId, QStringLiteral("5"));
    QCOMPARE(profile.displayName(), QStringLiteral("Bob B"));
    // The "x" entry is junk and skipped. Friends keep the order of their keys, 8 then 9.
    QCOMPARE(profile.friends.size(), 2);
    // Friend "9" has an empty object, so its key stands in for the login.
    QCOMPARE(profile.friends[1].login, QStringLiteral("9"));  // the key stands in for the login
    QCOMPARE(profile.friends[0].relationship, LauncherFriendRelationship::none);
    // Loose values are accepted: "yes" reads as true and "1" as the number 1.
    QVERIFY(profile.isMyAccount);
    QCOMPARE(profile.friendsStatus.value_or(-1), qint64(1));
    QCOMPARE(profile.requestId.value_or(-1), qint64(12));
    // The header's relative "h.jpg" resolves under the images base, like any relative name.
    QCOMPARE(urlText(profile.header->bestUrl()), QStringLiteral("https://cdn.users.example/img/h.jpg"));
  }

  void privacy_data() {
    QTest::addColumn<QString>("messages");
    QTest::addColumn<QString>("expected");
    // The messages setting is lowercased, and unknown or blank words fall back to "everyone". "1"
    // reads as true for privateProfile, and the absent presence setting defaults to "everyone".
    QTest::newRow("capitals") << "Friends" << "friends";
    QTest::newRow("unknown word") << "all" << "everyone";
    QTest::newRow("nobody") << "nobody" << "nobody";
    QTest::newRow("blank") << " " << "everyone";
  }
  void privacy() {
    QFETCH(QString, messages);
    QFETCH(QString, expected);
    const auto settings = users_json::privacySettingsFromJson(Json{{"messages", messages.toStdString()}, {"privateProfile", "1"}});
    QCOMPARE(settings.messages, expected);
    QVERIFY(settings.privateProfile);
    QCOMPARE(settings.presence, QStringLiteral("everyone"));
  }

  void profileSettings() {
    const auto settings = users_json::settingsFromJson(
        parse("{\"login\":\" neo \",\"gender\":\"2\",\"birthDay\":3.0,\"birthMonth\":\"x\",\"avatar\":\"https://x.example/a.jpg\"}"), kImages);
    // The login is trimmed, "2" reads as 2 and 3.0 as 3, while the unreadable "x" and the missing
    // year both become 0.
    QCOMPARE(settings.login, QStringLiteral("neo"));
    QCOMPARE(settings.gender, 2);
    QCOMPARE(settings.birthDay, 3);
    QCOMPARE(settings.birthMonth, 0);
    QCOMPARE(settings.birthYear, 0);
    QVERIFY(settings.avatar && !settings.header);
  }

  // --- Requests --------------------------------------------------------------------------------

  void friendsRequestAndSnapshot() {
    // requestsFromMe is a string, not an object, so outgoing stays empty rather than failing the
    // request.
    server_->reply("GET", "/users/friends", ServerReply::json(R"({"type":"success",
        "presence":{"17":{"state":"PLAYING","gameId":"sky"}},
        "list":{"17":{"login":"ann"}},
        "requestsToMe":{"20":{"profile":{"login":"zed"},"requestId":5}},
        "requestsFromMe":"nothing"})"));
    const LauncherFriendsSnapshot snapshot = runTask(api().fetchFriends(player()));
    QCOMPARE(snapshot.friends.size(), 1);
    QCOMPARE(snapshot.friends[0].userId, QStringLiteral("17"));
    QCOMPARE(snapshot.friends[0].relationship, LauncherFriendRelationship::friends);
    QVERIFY(snapshot.friends[0].presence->isPlaying());
    QCOMPARE(snapshot.incoming[0].relationship, LauncherFriendRelationship::incoming);
    QCOMPARE(snapshot.incoming[0].requestId.value_or(-1), qint64(5));
    QVERIFY(snapshot.outgoing.isEmpty());
    const auto request = server_->lastRequest();
    // The query order is userId, accessToken, profileId, and profileId is the player's own id.
    QCOMPARE(request.query, QByteArray("userId=7&accessToken=tok%2Ben%26%3D1&profileId=7"));
    QCOMPARE(request.header("user-agent"), QByteArray("TessoraLauncher/1.0"));
    QCOMPARE(request.header("accept"), QByteArray("application/json"));
  }

  void shortSearchSendsNothing() {
    // "  a " trims to one character, so no request is sent and the result is empty.
    QVERIFY(runTask(api().searchPlayers(QStringLiteral("  a "), player())).isEmpty());
    QCOMPARE(server_->requests().size(), 0);
    server_->reply("GET", "/users/friends/search", ServerReply::json(R"({"type":"success"})"));
    QVERIFY(runTask(api().searchPlayers(QStringLiteral(" ab "), player())).isEmpty());
    // " ab " trims to two characters, which is enough; the trimmed text is sent as the query.
    QCOMPARE(server_->lastRequest().queryValue(QStringLiteral("query")), QStringLiteral("ab"));
  }

  void postBodiesStartWithTheIdentity_data() {
    QTest::addColumn<QByteArray>("path");
    QTest::addColumn<QByteArray>("body");
    QTest::newRow("request") << QByteArray("/users/friends/request/create")
                             << QByteArray(R"({"userId":"7","accessToken":"tok+en&=1","toUserId":"9"})");
    QTest::newRow("accept") << QByteArray("/users/friends/request/accept")
                            << QByteArray(R"({"userId":"7","accessToken":"tok+en&=1","requestId":4})");
    QTest::newRow("cancel without id") << QByteArray("/users/friends/request/cancel")
                                       << QByteArray(R"({"userId":"7","accessToken":"tok+en&=1","toUserId":"9"})");
    QTest::newRow("remove") << QByteArray("/users/friends/delete")
                            << QByteArray(R"({"userId":"7","accessToken":"tok+en&=1","friendUserId":"9"})");
    // The invite token " T " is trimmed before it is sent.
    QTest::newRow("redeem") << QByteArray("/users/friends/invite/redeem")
                            << QByteArray(R"({"userId":"7","accessToken":"tok+en&=1","token":"T"})");
    // Default privacy settings are sent in full, each of them "everyone" and privateProfile false.
    QTest::newRow("privacy") << QByteArray("/users/settings/privacy/change")
                             << QByteArray(R"({"userId":"7","accessToken":"tok+en&=1","privateProfile":false,"messages":"everyone",)"
                                           R"("gameInvites":"everyone","groupInvites":"everyone","friendRequests":"everyone","presence":"everyone"})");
  }
  void postBodiesStartWithTheIdentity() {
    QFETCH(QByteArray, path);
    QFETCH(QByteArray, body);
    server_->reply("POST", path, ServerReply::json(R"({"type":"success"})"));
    UsersApi client = api();
    // Exactly one suffix matches each row, so one call is made per row.
    if (path.endsWith("create")) runTask(client.sendFriendRequest(QStringLiteral("9"), player()));
    if (path.endsWith("accept")) runTask(client.acceptFriendRequest(4, player()));
    if (path.endsWith("cancel")) runTask(client.cancelFriendRequest(std::nullopt, QStringLiteral("9"), player()));
    if (path.endsWith("delete")) runTask(client.removeFriend(QStringLiteral("9"), player()));
    if (path.endsWith("redeem")) runTask(client.redeemFriendInvite(QStringLiteral(" T "), player()));
    if (path.endsWith("privacy/change")) runTask(client.savePrivacySettings(LauncherPrivacySettings{}, player()));
    const auto request = server_->lastRequest();
    QCOMPARE(request.body, body);
    QCOMPARE(request.header("content-type"), QByteArray("application/json; charset=utf-8"));
    // content-length matches the exact byte size of the expected body.
    QCOMPARE(request.header("content-length"), QByteArray::number(body.size()));
  }

  void successRequiredRefusals_data() {
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<QString>("message");
    // The refusal text comes from "error", then "message", otherwise a generic text. A missing
    // type is also a refusal, always with code failed.
    QTest::newRow("no text") << QByteArray(R"({"type":"error"})") << "Users service request failed.";
    QTest::newRow("error text") << QByteArray(R"({"type":"error","error":"limit"})") << "limit";
    QTest::newRow("message text") << QByteArray(R"({"type":"fail","message":"Later."})") << "Later.";
    QTest::newRow("no type at all") << QByteArray(R"({"status":"created"})") << "Users service request failed.";
  }
  void successRequiredRefusals() {
    QFETCH(QByteArray, answer);
    QFETCH(QString, message);
    server_->reply("POST", "/users/friends/request/create", ServerReply::json(answer));
    const auto e = expectThrow<UsersApiException>(api().sendFriendRequest(QStringLiteral("9"), player()));
    QCOMPARE(e.message(), message);
    QCOMPARE(e.code(), UsersApiError::failed);
  }

  void requestStatus() {
    server_->enqueue("POST", "/users/friends/request/create", ServerReply::json(R"({"type":"success"})"));
    server_->enqueue("POST", "/users/friends/invite/redeem", ServerReply::json(R"({"type":"success","status":"already_friends"})"));
    // No status field reads as "created"; a given status is returned unchanged.
    QCOMPARE(runTask(api().sendFriendRequest(QStringLiteral("9"), player())), QStringLiteral("created"));
    QCOMPARE(runTask(api().redeemFriendInvite(QStringLiteral("T"), player())), QStringLiteral("already_friends"));
  }

  void invites_data() {
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<QString>("url");
    // An invite needs a text token and a link with a scheme. The number token, the scheme-less
    // path and the missing link all count as invalid.
    QTest::newRow("good") << QByteArray("{\"type\":\"success\",\"token\":\"T\",\"url\":\"tessora://friends?invite=T\",\"expiresAt\":1,\"maxUses\":3}")
                          << "tessora://friends?invite=T";
    QTest::newRow("token not a text") << QByteArray("{\"type\":\"success\",\"token\":5,\"url\":\"https://x.example/friends/add?invite=5\"}") << "";
    QTest::newRow("link without scheme") << QByteArray(R"({"type":"success","token":"T","url":"/friends/add?invite=T"})") << "";
    QTest::newRow("no link") << QByteArray(R"({"type":"success","token":"T"})") << "";
  }
  void invites() {
    QFETCH(QByteArray, answer);
    QFETCH(QString, url);
    server_->reply("POST", "/users/friends/invite/create", ServerReply::json(answer));
    // An empty url column marks the rows that expect the invalid-invite refusal.
    if (url.isEmpty()) {
      const auto e = expectThrow<UsersApiException>(api().createFriendInvite(player()));
      QCOMPARE(e.message(), QStringLiteral("Users service returned invalid invite."));
      QCOMPARE(e.code(), UsersApiError::invalidInvite);
    } else {
      QCOMPARE(runTask(api().createFriendInvite(player())).url.toString(), url);
    }
  }

  void previewSendsOnlyTheToken() {
    server_->enqueue("GET", "/users/friends/invite/preview",
                     ServerReply::json(R"({"type":"success","profile":{"userId":"3","login":"kim"}})"));
    server_->enqueue("GET", "/users/friends/invite/preview", ServerReply::json(R"({"type":"success","profile":{"login":"x"}})"));
    const auto preview = runTask(api().previewFriendInvite(QStringLiteral(" abc ")));
    QCOMPARE(preview.inviter.login, QStringLiteral("kim"));
    // The preview query carries only the trimmed token, with no user identity.
    QCOMPARE(server_->lastRequest().query, QByteArray("token=abc"));
    // A profile without a user id is refused.
    const auto e = expectThrow<UsersApiException>(api().previewFriendInvite(QStringLiteral("abc")));
    QCOMPARE(e.message(), QStringLiteral("Friend invite profile is unavailable."));
  }

  void settingsCodes_data() {
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<QString>("message");
    QTest::newRow("0") << QByteArray(R"({"type":"error","error":0})") << "Session expired. Sign in again.";
    // Settings codes may be numbers or text, so "1" and 1 mean the same. Unknown codes and a
    // non-error type give the generic save text.
    QTest::newRow("1 as text") << QByteArray(R"({"type":"error","error":"1"})") << "Login is already used.";
    QTest::newRow("5") << QByteArray(R"({"type":"error","error":5})") << "Login must contain 3-15 letters, numbers, or underscores.";
    QTest::newRow("6") << QByteArray(R"({"type":"error","error":6})") << "Profile description is too long.";
    QTest::newRow("unknown") << QByteArray(R"({"type":"error","error":77})") << "Unable to save profile settings.";
    QTest::newRow("none") << QByteArray(R"({"type":"nope"})") << "Unable to save profile settings.";
  }
  void settingsCodes() {
    QFETCH(QByteArray, answer);
    QFETCH(QString, message);
    server_->reply("POST", "/users/settings/info/change", ServerReply::json(answer));
    // The same code table applies to fetchFriendPresence.
    server_->reply("GET", "/users/presence/friends", ServerReply::json(answer));
    QCOMPARE(expectThrow<UsersApiException>(api().saveSettingsInfo(LauncherProfileSettings{}, player())).message(), message);
    QCOMPARE(expectThrow<UsersApiException>(api().fetchFriendPresence(player())).message(), message);
  }

  void saveSettingsReadsThemAgain() {
    server_->reply("POST", "/users/settings/info/change", ServerReply::json(R"({"type":"success"})"));
    server_->reply("GET", "/users/settings/info", ServerReply::json(R"({"login":"neo2","birthYear":1999})"));
    LauncherProfileSettings settings;
    settings.login = QStringLiteral("neo2");
    settings.gender = 1;
    // After a successful save, the settings are read again from /users/settings/info. saved
    // reflects that answer, which is why birthYear is 1999 although 0 was sent.
    const auto saved = runTask(api().saveSettingsInfo(settings, player()));
    QCOMPARE(saved.login, QStringLiteral("neo2"));
    QCOMPARE(saved.birthYear, 1999);
    // Fields follow the identity in a fixed order, and unset text and numbers are sent as "" and
    // 0.
    QCOMPARE(server_->requests("/users/settings/info/change").at(0).body,
             QByteArray(R"({"userId":"7","accessToken":"tok+en&=1","login":"neo2","status":"","realName":"","gender":1,)"
                        R"("birthDay":0,"birthMonth":0,"birthYear":0})"));
  }

  void profileRefusedOnlyByAnErrorType() {
    server_->enqueue("GET", "/users/profile", ServerReply::json(R"({"login":"bob"})"));
    server_->enqueue("GET", "/users/profile", ServerReply::json(R"({"type":"error","error":0})"));
    // An answer with no type at all is accepted; only an explicit error type refuses.
    QCOMPARE(runTask(api().fetchProfile(QStringLiteral("5"), player())).login, QStringLiteral("bob"));
    // For profiles, profileUserId comes before the identity, unlike the friends query.
    QCOMPARE(server_->lastRequest().query, QByteArray("profileUserId=5&userId=7&accessToken=tok%2Ben%26%3D1"));
    // Error code 0 in a profile answer maps to sessionExpired.
    QCOMPARE(expectThrow<UsersApiException>(api().fetchProfile(QStringLiteral("5"), player())).code(),
             UsersApiError::sessionExpired);
  }

  void uploadIsExactMultipart() {
    server_->reply("POST", "/users/header/upload", ServerReply::json(R"({"type":"success"})"));
    // Explicit length 14 keeps the JPEG marker bytes, the CRLF and the "--". The body must embed
    // them raw even though they look like multipart syntax.
    const QByteArray jpeg("\xff\xd8\xff\xe0 bytes \r\n--", 14);
    runTask(api().uploadProfileImageBytes(jpeg, ProfileImageTarget::header, player()));
    const auto request = server_->lastRequest();
    // The boundary is "----tessora-launcher-" followed by the clock's microseconds since the
    // epoch.
    const QByteArray boundary = "----tessora-launcher-" + QByteArray::number(microsecondsSinceEpoch(clock_.now()));
    QCOMPARE(request.header("content-type"), "multipart/form-data; boundary=" + boundary);
    // The parts come in the order userId, accessToken, file. The file name is "<target>.jpg", here
    // header.jpg.
    const QByteArray expected = "--" + boundary + "\r\nContent-Disposition: form-data; name=\"userId\"\r\n\r\n7\r\n--" + boundary +
                                "\r\nContent-Disposition: form-data; name=\"accessToken\"\r\n\r\ntok+en&=1\r\n--" + boundary +
                                "\r\nContent-Disposition: form-data; name=\"file\"; filename=\"header.jpg\"\r\n"
                                "Content-Type: image/jpeg\r\n\r\n" + jpeg + "\r\n--" + boundary + "--\r\n";
    QCOMPARE(request.body, expected);
  }

  void uploadCodes_data() {
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<QString>("message");
    // Codes 14 and 1 share one text, and a text code gives the generic upload message.
    QTest::newRow("14") << QByteArray(R"({"type":"error","error":14})") << "Image does not match size or format requirements.";
    QTest::newRow("1") << QByteArray(R"({"type":"error","error":1})") << "Image does not match size or format requirements.";
    QTest::newRow("2") << QByteArray(R"({"type":"error","error":2})") << "Selected file is not a valid image.";
    QTest::newRow("11") << QByteArray(R"({"type":"error","error":11})") << "You do not have permission to upload this image.";
    QTest::newRow("text") << QByteArray(R"({"type":"error","error":"big"})") << "Unable to upload image.";
  }
  void uploadCodes() {
    QFETCH(QByteArray, answer);
    QFETCH(QString, message);
    server_->reply("POST", "/users/avatar/upload", ServerReply::json(answer));
    QCOMPARE(expectThrow<UsersApiException>(api().uploadProfileImageBytes("x", ProfileImageTarget::avatar, player())).message(),
             message);
  }

  void hostileAnswers_data() {
    QTest::addColumn<ServerReply>("reply");
    QTest::addColumn<UsersApiError>("code");
    QTest::addColumn<QString>("message");
    QTest::newRow("status") << ServerReply::withStatus(502) << UsersApiError::httpStatus << "Users service returned HTTP 502.";
    // A redirect is not followed; its 302 status is reported as an HTTP error.
    QTest::newRow("redirect not followed") << ServerReply::redirect("http://elsewhere.example/") << UsersApiError::httpStatus
                                           << "Users service returned HTTP 302.";
    QTest::newRow("a list") << ServerReply::json("[1,2]") << UsersApiError::invalidAnswer << "Users service returned invalid JSON.";
    // 5000 nested arrays are refused as invalid JSON rather than parsed.
    QTest::newRow("deep nesting") << ServerReply::json(QByteArray(5000, '[') + QByteArray(5000, ']'))
                                  << UsersApiError::invalidAnswer << "Users service returned invalid JSON.";
    QTest::newRow("not UTF-8") << ServerReply::json("{\"type\":\"success\",\"x\":\"\xff\"}") << UsersApiError::invalidAnswer
                               << "The server's answer is not valid UTF-8 text.";
    ServerReply cut = ServerReply::json(R"({"type":"success","list":{}})");
    // The server declares 200 bytes but closes after 5. This ends as unavailable, and the empty
    // message column skips the text check.
    cut.closeAfterBytes = 5;
    cut.declaredLength = 200;
    QTest::newRow("cut short") << cut << UsersApiError::unavailable << "";
  }
  void hostileAnswers() {
    QFETCH(ServerReply, reply);
    QFETCH(UsersApiError, code);
    QFETCH(QString, message);
    server_->reply("GET", "/users/friends", reply);
    const auto e = expectThrow<UsersApiException>(api().fetchFriends(player()));
    QCOMPARE(e.code(), code);
    if (!message.isEmpty()) QCOMPARE(e.message(), message);
    // No failure text names the address, whose query carries the token.
    QVERIFY(!e.message().contains(QStringLiteral("tok")));
    // The message also must not contain the local server's address.
    QVERIFY(!e.message().contains(QStringLiteral("127.0.0.1")));
  }

  void timeoutIsAnUnavailableService() {
    ServerReply silent = ServerReply::json(R"({"type":"success"})");
    // The reply head is never sent, so only the 200 ms limit ends the request.
    silent.headDelay = ServerReply::kForever;
    server_->reply("GET", "/users/settings/privacy", silent);
    // This base has no trailing slash, unlike api(). The privacy request is still expected at
    // /users/settings/privacy.
    UsersApi client(UsersApi::Config{server_->url(QStringLiteral("/users")), kImages,
                                     http::TimeLimits::uniform(std::chrono::milliseconds(200))},
                    clock_);
    const auto e = expectThrow<UsersApiException>(client.fetchPrivacySettings(player()));
    // A timeout is reported as unavailable, and its text must not reveal the token either.
    QCOMPARE(e.code(), UsersApiError::unavailable);
    QVERIFY(!e.message().contains(QStringLiteral("tok")));
  }
};

QTEST_GUILESS_MAIN(UsersApiTest)
#include "test_users_api.moc"
