// The sandbox's users service: the seeded friends page, friend requests both ways, invitation links,
// presence, profiles, settings with their refusal codes, privacy, and picture uploads served back.
#include "sandbox_harness.h"

#include <QBuffer>
#include <QDateTime>
#include <QImage>
#include <QtTest/QtTest>

using namespace tessora::test;

namespace {

// Holds the pair that every users-service call sends to identify a signed-in account.
struct Identity {
  QString userId;
  QString token;
};

// Builds a query string that begins with '?'. The userId and token are percent-encoded, but `more`
// is appended as it is, so it must start with '&' and already be encoded, e.g. "&query=Ivy%20Q".
QString query(const Identity& who, const QString& more = {}) {
  return QStringLiteral("?userId=") + percent(who.userId) + QStringLiteral("&accessToken=") + percent(who.token) + more;
}

// Returns the identity fields merged with the body's keys. The body's keys are written afterwards,
// so a body key named userId or accessToken would replace the identity's. The default empty object
// gives just the two identity fields.
Json withIdentity(const Identity& who, Json body = Json::object()) {
  Json out = Json{{"userId", who.userId.toStdString()}, {"accessToken", who.token.toStdString()}};
  for (auto it = body.begin(); it != body.end(); ++it) out[it.key()] = it.value();
  return out;
}

// Encodes a solid-colour picture of exactly width×height as JPEG in memory. The size decides
// whether an upload row is accepted or refused. Later the served bytes are compared with these, so
// the server must store them unchanged.
QByteArray jpeg(int width, int height) {
  QImage image(width, height, QImage::Format_RGB32);
  image.fill(Qt::darkCyan);
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "JPEG", 90);
  return bytes;
}

// Builds the multipart body by hand: two text parts (userId, then accessToken), then one file part
// typed image/jpeg. Each part opens with "--" plus the boundary, and the whole ends with "--"
// boundary "--". The boundary must match the one named in the request's Content-Type and must not
// occur inside the data.
QByteArray multipart(const QByteArray& boundary, const Identity& who, const QByteArray& fileName, const QByteArray& data) {
  QByteArray body;
  const auto field = [&](const char* name, const QString& value) {
    body += "--" + boundary + "\r\nContent-Disposition: form-data; name=\"" + name + "\"\r\n\r\n" + value.toUtf8() + "\r\n";
  };
  field("userId", who.userId);
  field("accessToken", who.token);
  body += "--" + boundary + "\r\nContent-Disposition: form-data; name=\"file\"; filename=\"" + fileName +
          "\"\r\nContent-Type: image/jpeg\r\n\r\n" + data + "\r\n--" + boundary + "--\r\n";
  return body;
}

}  // namespace

class SandboxUsersTest : public QObject {
  Q_OBJECT

 private slots:
  // Signs in the three seeded accounts once, and every function reuses these identities. The check
  // below makes a failed sign-in show up as a setup failure rather than as puzzling errors later.
  void initTestCase() {
    if (!Sandbox::available()) QSKIP("built without tessora-sandbox");
    QVERIFY2(sandbox_.start(), "tessora-sandbox did not start");
    player_ = signIn(QStringLiteral("player"));
    creator_ = signIn(QStringLiteral("creator"));
    moderator_ = signIn(QStringLiteral("moderator"));
    QVERIFY(!player_.token.isEmpty() && !creator_.token.isEmpty() && !moderator_.token.isEmpty());
  }

  // The player (id 1001) is seeded with friends and with incoming and outgoing requests. The sizes
  // are lower bounds because other functions add and remove entries. The list, the requests and
  // presence are objects keyed by user id as a string, so entries are looked up as ["1010"].
  void seededPlayerHasALivingFriendsPage() {
    const Json answer = sandbox_.get(QStringLiteral("/users/friends") + query(player_, QStringLiteral("&profileId=1001"))).json();
    QCOMPARE(text(answer, "type"), QStringLiteral("success"));
    QVERIFY(answer["list"].size() >= 5);
    QVERIFY(answer["requestsToMe"].size() >= 2);
    QVERIFY(answer["requestsFromMe"].size() >= 1);
    // Entries are keyed by user id, carry a profile with an avatar address, and requests their id.
    const Json& lumen = answer["list"]["1010"];
    QCOMPARE(text(lumen["profile"], "login"), QStringLiteral("lumen_fox"));
    QVERIFY(text(lumen["profile"]["avatar"], "originalUrl").startsWith(QStringLiteral("http://127.0.0.1:")));
    // The first incoming entry is taken without knowing which sender it is; any of them must carry
    // a requestId.
    QVERIFY(answer["requestsToMe"].begin().value().contains("requestId"));
    // Someone is playing a catalogue game.
    QCOMPARE(text(answer["presence"]["1010"], "state"), QStringLiteral("PLAYING"));
    QCOMPARE(text(answer["presence"]["1010"], "gameId"), QStringLiteral("survival"));
    // The painted avatar is served by the content host.
    QCOMPARE(sandbox_.send("GET", QUrl(text(lumen["profile"]["avatar"], "originalUrl")), {}).status, 200);
  }

  // The same forged token fails on three endpoints that report it differently: the friends page
  // gives readable text, while settings and presence give code "0".
  void strangersAreRefused_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("error");
    QTest::newRow("friends: a text") << "/users/friends" << "Session expired. Sign in again.";
    QTest::newRow("settings: code 0") << "/users/settings/info" << "0";
    QTest::newRow("presence: code 0") << "/users/presence/friends" << "0";
  }
  void strangersAreRefused() {
    QFETCH(QString, path);
    QFETCH(QString, error);
    // Keeps the player's real id and changes only the token, so the refusal comes from the token
    // check alone.
    const Json answer = sandbox_.get(path + query(Identity{player_.userId, QStringLiteral("not-a-token")})).json();
    QCOMPARE(text(answer, "type"), QStringLiteral("error"));
    QCOMPARE(text(answer, "error"), error);
  }

  // Leaves the player's friend list as it found it: the friendship with the moderator (1003) is
  // deleted at the end. invitationPreviewAndRedeem relies on this to get "created" rather than
  // "already_friends".
  void requestAcceptAndRemove() {
    // creator -> moderator are friends already; moderator asks the player, the player accepts.
    Json answer = sandbox_.post(QStringLiteral("/users/friends/request/create"),
                                withIdentity(moderator_, Json{{"toUserId", "1001"}})).json();
    QCOMPARE(text(answer, "status"), QStringLiteral("created"));
    // A second identical request is not duplicated; the service answers already_sent.
    answer = sandbox_.post(QStringLiteral("/users/friends/request/create"), withIdentity(moderator_, Json{{"toUserId", "1001"}})).json();
    QCOMPARE(text(answer, "status"), QStringLiteral("already_sent"));

    Json friends = sandbox_.get(QStringLiteral("/users/friends") + query(player_)).json();
    QVERIFY(friends["requestsToMe"].contains("1003"));
    // The moderator's request is found under the sender id "1003", and its numeric requestId is
    // read from there for the accept calls.
    const qint64 requestId = friends["requestsToMe"]["1003"]["requestId"].get<qint64>();

    // Only the addressee may accept.
    answer = sandbox_.post(QStringLiteral("/users/friends/request/accept"), withIdentity(creator_, Json{{"requestId", requestId}})).json();
    QCOMPARE(text(answer, "type"), QStringLiteral("error"));
    answer = sandbox_.post(QStringLiteral("/users/friends/request/accept"), withIdentity(player_, Json{{"requestId", requestId}})).json();
    QCOMPARE(text(answer, "type"), QStringLiteral("success"));
    friends = sandbox_.get(QStringLiteral("/users/friends") + query(player_)).json();
    QVERIFY(friends["list"].contains("1003"));
    QVERIFY(!friends["requestsToMe"].contains("1003"));

    // Here the moderator, not the player, ends the friendship, and the entry disappears from the
    // player's list.
    answer = sandbox_.post(QStringLiteral("/users/friends/delete"), withIdentity(moderator_, Json{{"friendUserId", "1001"}})).json();
    QCOMPARE(text(answer, "type"), QStringLiteral("success"));
    friends = sandbox_.get(QStringLiteral("/users/friends") + query(player_)).json();
    QVERIFY(!friends["list"].contains("1003"));
  }

  // Cancels by the addressee's id instead of a requestId. The creator's outgoing requests end as
  // they started, so the request can be created again in a later run against the same server.
  void outgoingRequestCanBeCancelledWithoutItsId() {
    QCOMPARE(text(sandbox_.post(QStringLiteral("/users/friends/request/create"),
                                withIdentity(creator_, Json{{"toUserId", "1016"}})).json(), "status"),
             QStringLiteral("created"));
    const Json answer = sandbox_.post(QStringLiteral("/users/friends/request/cancel"),
                                      withIdentity(creator_, Json{{"toUserId", "1016"}})).json();
    QCOMPARE(text(answer, "type"), QStringLiteral("success"));
    const Json friends = sandbox_.get(QStringLiteral("/users/friends") + query(creator_)).json();
    QVERIFY(!friends["requestsFromMe"].contains("1016"));
  }

  // "fox" matches by login (lumen_fox, 1010, already a friend). "Ivy Q" matches by name, with the
  // space sent as %20. User 1015 has a pending request to the player, so the answer also carries
  // the requestId needed to accept it.
  void searchFindsByLoginAndNameWithRelationships() {
    Json answer = sandbox_.get(QStringLiteral("/users/friends/search") + query(player_, QStringLiteral("&query=fox"))).json();
    QCOMPARE(text(answer["items"]["1010"]["relationship"], "state"), QStringLiteral("friends"));
    answer = sandbox_.get(QStringLiteral("/users/friends/search") + query(player_, QStringLiteral("&query=Ivy%20Q"))).json();
    QCOMPARE(text(answer["items"]["1015"]["relationship"], "state"), QStringLiteral("incoming"));
    QVERIFY(answer["items"]["1015"]["relationship"].contains("requestId"));
    // "_" is a letter here, not a wildcard; one character finds nothing.
    answer = sandbox_.get(QStringLiteral("/users/friends/search") + query(player_, QStringLiteral("&query=%25_"))).json();
    QCOMPARE(answer["items"].size(), size_t(0));
    answer = sandbox_.get(QStringLiteral("/users/friends/search") + query(player_, QStringLiteral("&query=a"))).json();
    QCOMPARE(answer["items"].size(), size_t(0));
  }

  // The moderator creates an invitation. Its url carries the same token in the "invite" query
  // item, ends in /friends/add, and that page loads.
  void invitationPreviewAndRedeem() {
    const Json created = sandbox_.post(QStringLiteral("/users/friends/invite/create"), withIdentity(moderator_)).json();
    const QString token = text(created, "token");
    QVERIFY(!token.isEmpty());
    const QUrl url(text(created, "url"));
    QCOMPARE(QUrlQuery(url).queryItemValue(QStringLiteral("invite"), QUrl::FullyDecoded), token);
    QVERIFY(url.path().endsWith(QStringLiteral("/friends/add")));
    QCOMPARE(sandbox_.send("GET", url, {}).status, 200);

    // The preview needs no identity.
    const Json preview = sandbox_.get(QStringLiteral("/users/friends/invite/preview?token=") + percent(token)).json();
    QCOMPARE(text(preview["profile"], "login"), QStringLiteral("moderator"));

    // The player's redeem creates the friendship, and a second redeem answers already_friends. The
    // invitation's own creator redeeming it gets an error.
    Json redeemed = sandbox_.post(QStringLiteral("/users/friends/invite/redeem"), withIdentity(player_, Json{{"token", token.toStdString()}})).json();
    QCOMPARE(text(redeemed, "status"), QStringLiteral("created"));
    redeemed = sandbox_.post(QStringLiteral("/users/friends/invite/redeem"), withIdentity(player_, Json{{"token", token.toStdString()}})).json();
    QCOMPARE(text(redeemed, "status"), QStringLiteral("already_friends"));
    redeemed = sandbox_.post(QStringLiteral("/users/friends/invite/redeem"), withIdentity(moderator_, Json{{"token", token.toStdString()}})).json();
    QCOMPARE(text(redeemed, "type"), QStringLiteral("error"));
    const Json unknown = sandbox_.get(QStringLiteral("/users/friends/invite/preview?token=nope")).json();
    QCOMPARE(text(unknown, "type"), QStringLiteral("error"));
    // Ends the friendship again so that later functions see the player without the moderator as a
    // friend; the answer is not checked.
    sandbox_.post(QStringLiteral("/users/friends/delete"), withIdentity(player_, Json{{"friendUserId", "1003"}}));
  }

  // Each row breaks one rule and expects its own code string in "error". "31 February" is the only
  // row that sends a date, because birthMonth becomes 2 only when the day is non-zero; the other
  // rows send day, month and year all zero.
  void settingsAreValidated_data() {
    QTest::addColumn<QString>("login");
    QTest::addColumn<QString>("realName");
    QTest::addColumn<int>("day");
    QTest::addColumn<int>("year");
    QTest::addColumn<QString>("error");
    QTest::newRow("login of another user") << "player" << "" << 0 << 0 << "1";
    QTest::newRow("name too long") << "creator" << QString(31, QLatin1Char('n')) << 0 << 0 << "2";
    QTest::newRow("31 February") << "creator" << "" << 31 << 2000 << "3";
    QTest::newRow("hyphen in login") << "cre-ator" << "" << 0 << 0 << "5";
  }
  // Every row posts as the creator, so the login "player" belongs to another user while "creator"
  // is the caller's own. The rows that keep "creator" therefore test some other rule.
  void settingsAreValidated() {
    QFETCH(QString, login);
    QFETCH(QString, realName);
    QFETCH(int, day);
    QFETCH(int, year);
    QFETCH(QString, error);
    const Json body = Json{{"login", login.toStdString()}, {"status", ""}, {"realName", realName.toStdString()}, {"gender", 0},
                           {"birthDay", day}, {"birthMonth", day ? 2 : 0}, {"birthYear", year}};
    const Json answer = sandbox_.post(QStringLiteral("/users/settings/info/change"), withIdentity(creator_, body)).json();
    QCOMPARE(text(answer, "type"), QStringLiteral("error"));
    QCOMPARE(text(answer, "error"), error);
  }

  // Changes the creator's saved info, and the profile checks at the end of this function read it
  // back. 29 February 2004 is a leap-year date and is accepted, while 31 February was refused
  // above.
  void settingsAndPrivacyRoundTrip() {
    const Json body = Json{{"login", "creator"}, {"status", "Makes worlds."}, {"realName", "Cora C."}, {"gender", 2},
                           {"birthDay", 29}, {"birthMonth", 2}, {"birthYear", 2004}};
    QCOMPARE(text(sandbox_.post(QStringLiteral("/users/settings/info/change"), withIdentity(creator_, body)).json(), "type"),
             QStringLiteral("success"));
    const Json info = sandbox_.get(QStringLiteral("/users/settings/info") + query(creator_)).json();
    QCOMPARE(text(info, "status"), QStringLiteral("Makes worlds."));
    QCOMPARE(text(info, "realName"), QStringLiteral("Cora C."));
    QCOMPARE(info["birthDay"].get<int>(), 29);

    // Privacy values are normalised on the way back: groupInvites is sent as "all" and answered as
    // "everyone".
    const Json privacy = sandbox_.post(QStringLiteral("/users/settings/privacy/change"),
                                       withIdentity(creator_, Json{{"privateProfile", true}, {"messages", "friends"},
                                                                   {"gameInvites", "nobody"}, {"groupInvites", "all"},
                                                                   {"friendRequests", "everyone"}, {"presence", "friends"}}))
                             .json();
    QCOMPARE(text(privacy, "type"), QStringLiteral("success"));
    QCOMPARE(text(privacy, "privateProfile"), QStringLiteral("true"));
    QCOMPARE(text(privacy, "gameInvites"), QStringLiteral("nobody"));
    QCOMPARE(text(privacy, "groupInvites"), QStringLiteral("everyone"));

    // A private profile hides its description and friends from strangers, not from friends.
    const Json stranger = sandbox_.get(QStringLiteral("/users/profile") + query(moderator_, QStringLiteral("&profileUserId=1002"))).json();
    QCOMPARE(text(stranger, "status"), QStringLiteral("Makes worlds."));  // the moderator is a friend
    const Json self = sandbox_.get(QStringLiteral("/users/profile") + query(creator_, QStringLiteral("&profileUserId=1002"))).json();
    QCOMPARE(text(self["auth"], "isMyAccount"), QStringLiteral("true"));
    // Id 1003 is the moderator. The player viewing it gets isMyAccount false and a friends object.
    const Json other = sandbox_.get(QStringLiteral("/users/profile") + query(player_, QStringLiteral("&profileUserId=1003"))).json();
    QCOMPARE(text(other["auth"], "isMyAccount"), QStringLiteral("false"));
    QVERIFY(other["friends"].is_object());
  }

  // The rows cover both picture kinds at accepted sizes, a 400×400 avatar, bytes that are not an
  // image, and a wrong token. The expected error is a code string, empty on success.
  void uploads_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<bool>("rightToken");
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("error");
    QTest::newRow("avatar 512x512") << "/users/avatar/upload" << jpeg(512, 512) << true << "success" << "";
    QTest::newRow("header 1600x400") << "/users/header/upload" << jpeg(1600, 400) << true << "success" << "";
    QTest::newRow("avatar of the wrong size") << "/users/avatar/upload" << jpeg(400, 400) << true << "error" << "14";
    QTest::newRow("not a picture") << "/users/avatar/upload" << QByteArray("hello") << true << "error" << "2";
    QTest::newRow("wrong token") << "/users/avatar/upload" << jpeg(512, 512) << false << "error" << "0";
  }
  void uploads() {
    QFETCH(QString, path);
    QFETCH(QByteArray, data);
    QFETCH(bool, rightToken);
    QFETCH(QString, type);
    QFETCH(QString, error);
    // The wrong-token identity keeps the player's id, so only the token differs.
    const Identity who = rightToken ? player_ : Identity{player_.userId, QStringLiteral("wrong")};
    // The time-based boundary is written both into the body and into the Content-Type header, and
    // the two must agree.
    const QByteArray boundary = "----tessora-launcher-" + QByteArray::number(QDateTime::currentMSecsSinceEpoch() * 1000);
    const bool avatar = path.contains(QStringLiteral("avatar"));
    QNetworkRequest request(sandbox_.url(path));
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArray(QByteArray("multipart/form-data; boundary=") + boundary));
    // The request uses its own client because the body is hand-built multipart. The reply is
    // declared after the client, so it is destroyed first.
    QNetworkAccessManager network;
    std::unique_ptr<QNetworkReply> reply(
        network.post(request, multipart(boundary, who, avatar ? "avatar.jpg" : "header.jpg", data)));
    // qWaitFor spins the event loop until the reply finishes, for at most 30 seconds.
    QVERIFY(QTest::qWaitFor([&] { return reply->isFinished(); }, 30000));
    // Parses without exceptions: an unreadable body becomes a discarded value, so the comparisons
    // below fail instead of the test aborting.
    const Json answer = Json::parse(reply->readAll().toStdString(), nullptr, false);
    QCOMPARE(text(answer, "type"), type);
    QCOMPARE(text(answer, "error"), error);
    // Refused uploads stop here; only accepted ones are checked for being stored and served.
    if (type != QLatin1String("success")) return;
    // The profile now names the uploaded picture, and the content host serves it.
    const Json info = sandbox_.get(QStringLiteral("/users/settings/info") + query(player_)).json();
    const QString address = text(info[avatar ? "avatar" : "header"], "originalUrl");
    // The file is stored under the uploader's id, 1001 for the player.
    QVERIFY2(address.contains(QStringLiteral("/cdn/uploads/1001/")), qPrintable(address));
    const HttpResult served = sandbox_.send("GET", QUrl(address), {});
    QCOMPARE(served.status, 200);
    // The served file must equal the upload byte for byte, so the content host must return it
    // unchanged.
    QCOMPARE(served.body, data);
  }

 private:
  // Signs in with the shared seed password and keeps only the id and token; initTestCase checks
  // that the token came back.
  Identity signIn(const QString& login) {
    const Json answer = sandbox_.signIn(login, QString::fromLatin1(kSeedPassword));
    return Identity{text(answer, "userId"), text(answer, "token")};
  }

  Sandbox sandbox_;
  Identity player_, creator_, moderator_;
};

QTEST_GUILESS_MAIN(SandboxUsersTest)
#include "test_users.moc"
