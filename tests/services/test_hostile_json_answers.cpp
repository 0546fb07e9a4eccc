// Every service client reads its answers through the one JSON step. A broken or hostile answer (nested
// thousands of levels deep, larger than the cap, not an object, not UTF-8, fields of the wrong type)
// must end as that client's own error with its code, through the real transport, and never crash.
#include "models/launcher_api_exception.h"
#include "services/auth_api.h"
#include "services/desktop/runtime_manifest_api.h"
#include "services/launcher_api.h"
#include "services/launcher_update_api.h"
#include "services/moderation_api.h"
#include "services/registration_email_api.h"

#include "support/fast_forward_clock.h"
#include "support/local_http_server.h"
#include "support/task_runner.h"

#include <QtTest/QtTest>

#include <functional>
#include <memory>

using namespace tessora;
using tessora::test::LocalHttpServer;
using tessora::test::ServerReply;

namespace {

// games and gamesPost are the same LauncherApi client, reached through a GET and a POST route.
enum class Client { auth, games, gamesPost, registrationEmail, launcherUpdate, manifests, moderation };

// What the test expects of a client's failure: its exception type (checked by the runner) and code.
struct Failure {
  // Set only when the expected exception type E is caught; a completed task leaves it false, which
  // the test rejects.
  bool threwClientError = false;
  int code = -1;
  QString message;
};

// Fills the LauncherApi addresses that the tested requests do not go to.
const QUrl kSite(QStringLiteral("https://site.example"));

// A signed-in user with an access token, for the operations that need one.
LauncherUser player() {
  return LauncherUser({.userId = QStringLiteral("u-1"), .login = QStringLiteral("anna"), .email = {},
                       .displayName = QStringLiteral("Anna"), .role = QStringLiteral("Player"),
                       .accessToken = QStringLiteral("token"), .signedInAt = {}, .isAdmin = false,
                       .permissions = {}, .rights = {}});
}

LauncherGame game() {
  LauncherGame::Fields fields;
  fields.id = QStringLiteral("g-1");
  fields.title = QStringLiteral("Game");
  return LauncherGame(std::move(fields));
}

// The method and path each client's operation uses under the server's "/api/" base.
std::pair<QByteArray, QByteArray> routeOf(Client client) {
  // The test registers its reply on this method and path and then expects exactly one request to
  // have reached the server.
  switch (client) {
    case Client::auth: return {"POST", "/api/login/launcherPC"};
    case Client::games: return {"GET", "/api/games/favorite"};
    case Client::gamesPost: return {"POST", "/api/launcher/game-invites/accept"};
    case Client::registrationEmail: return {"POST", "/api/v1/registration-email"};
    case Client::launcherUpdate: return {"GET", "/api/v1/launcher/current/linux/x64"};
    case Client::manifests: return {"GET", "/api/v1/game/current"};
    case Client::moderation: return {"GET", "/api/launcher/moderation/pending"};
  }
  return {};
}

// Only E is caught here; any other exception type leaves this function.
template <typename E, typename T>
Failure failureOf(QCoro::Task<T> task) {
  Failure failure;
  try {
    test::runTask(std::move(task));
  } catch (const E& e) {
    failure.threwClientError = true;
    failure.code = static_cast<int>(e.code());
    failure.message = e.message();
  }
  return failure;
}

// Each call builds a fresh client aimed at the local server; only LauncherApi takes the clock.
Failure run(Client client, const QUrl& base, test::FastForwardClock& clock) {
  switch (client) {
    case Client::auth: {
      const AuthApi api(base);
      return failureOf<AuthException>(api.signIn(QStringLiteral("anna"), QStringLiteral("secret")));
    }
    case Client::games:
    case Client::gamesPost: {
      const LauncherApi api(
          {.baseUri = base, .categoryAssetsBaseUri = kSite, .websiteBaseUri = kSite, .demoImagesBaseUri = kSite},
          clock);
      if (client == Client::games) return failureOf<LauncherApiException>(api.fetchFavorite(game().id(), player()));
      return failureOf<LauncherApiException>(api.acceptGameInvite(QStringLiteral("invite-1"), player()));
    }
    case Client::registrationEmail: {
      const RegistrationEmailApi api(base);
      return failureOf<RegistrationEmailException>(
          api.sendRegistrationPassword(QStringLiteral("a@b.example"), QStringLiteral("anna"), QStringLiteral("pw")));
    }
    case Client::launcherUpdate: {
      const LauncherUpdateApi api(base);
      return failureOf<LauncherUpdateException>(
          api.fetchCurrent({QStringLiteral("linux"), QStringLiteral("x64")}, QStringLiteral("1.0.0")));
    }
    case Client::manifests: {
      const RuntimeManifestApi api(base);
      return failureOf<RuntimeManifestException>(api.fetchGameManifest());
    }
    case Client::moderation: {
      const ModerationApi api(base);
      return failureOf<ModerationApiException>(api.fetchPending(player()));
    }
  }
  return {};
}

// The code each client gives an answer it cannot read.
int invalidAnswerCode(Client client) {
  // Auth has no separate code for an unreadable answer and reports it as service unavailable.
  switch (client) {
    case Client::auth: return static_cast<int>(AuthFailureKind::serviceUnavailable);
    case Client::games:
    case Client::gamesPost: return static_cast<int>(LauncherApiError::invalidAnswer);
    case Client::registrationEmail: return static_cast<int>(RegistrationEmailError::invalidAnswer);
    case Client::launcherUpdate: return static_cast<int>(LauncherUpdateError::invalidAnswer);
    case Client::manifests: return static_cast<int>(RuntimeManifestError::invalidAnswer);
    case Client::moderation: return static_cast<int>(ModerationApiFailure::invalidResponse);
  }
  return -1;
}

QString nameOf(Client client) {
  switch (client) {
    case Client::auth: return QStringLiteral("auth");
    case Client::games: return QStringLiteral("games GET");
    case Client::gamesPost: return QStringLiteral("games POST");
    case Client::registrationEmail: return QStringLiteral("registration e-mail");
    case Client::launcherUpdate: return QStringLiteral("launcher update");
    case Client::manifests: return QStringLiteral("manifests");
    case Client::moderation: return QStringLiteral("moderation");
  }
  return {};
}

// Each level costs six bytes ("{\"a\":" plus "}"), so depth 40000 gives 240,000 bytes, and the
// outer object adds one more level.
QByteArray nestedObjects(int depth) {
  return QByteArray(R"({"type":"success","x":)") + QByteArray(R"({"a":)").repeated(depth) + "1" +
         QByteArray("}").repeated(depth) + "}";
}

// Depth counts levels: nestedLists(65) is 65 levels, and nestedLists(100000) is 200,000 bytes.
QByteArray nestedLists(int depth) { return QByteArray("[").repeated(depth) + QByteArray("]").repeated(depth); }

// A valid object larger than the 16 MiB cap on JSON answers.
QByteArray hugeObject() {
  // 17 MiB of padding inside one string keeps the object valid while putting it over the cap.
  return QByteArray(R"({"type":"success","pad":")") + QByteArray(17 * 1024 * 1024, 'x') + "\"}";
}

}  // namespace

// Registers Client as a metatype so it can be used as a QTest data column.
Q_DECLARE_METATYPE(Client)

class HostileJsonAnswersTest : public QObject {
  Q_OBJECT

 private slots:
  // Every client gets every hostile body with status 200 plus one deeply nested 500 answer;
  // expectedCode -2 means the error status itself must be reported.
  void hostileAnswerIsTheClientsError_data() {
    QTest::addColumn<Client>("client");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<bool>("chunked");
    QTest::addColumn<int>("expectedCode");  // -1: the client's invalid-answer code

    const QByteArray huge = hugeObject();
    struct Hostile {
      const char* name;
      QByteArray body;
      bool chunked = false;
    };
    // In the closing-brackets row, the brackets and escaped quote sit inside a string and must not
    // count as nesting; the 64 lists under "x" plus the object make 65 levels, one past the limit.
    const QList<Hostile> hostile = {
        {"200 KB of nested objects", nestedObjects(40000)},
        {"200 KB of nested lists", nestedLists(100000)},
        {"one level past the limit", nestedLists(65)},
        {"nesting after a string of closing brackets", QByteArray("{\"s\":\"]]]]}}}}\\\"]]\",\"x\":") + nestedLists(64) + "}"},
        {"huge body with its length", huge},
        {"huge chunked body", huge, true},
        {"a list", "[]"},
        {"a text", R"("success")"},
        {"a number", "42"},
        {"null", "null"},
        {"empty body", ""},
        {"cut short", "{\"type\":\"succ"},
        {"two values", R"({"type":"success"} {"type":"success"})"},
        {"bad UTF-8 byte", "{\"type\":\"success\",\"x\":\"\xff\"}"},
        {"overlong UTF-8", "{\"type\":\"success\",\"x\":\"\xc0\xaf\"}"},
        {"UTF-8 encoded surrogate", "{\"type\":\"success\",\"x\":\"\xed\xa0\x80\"}"},
    };
    const QList<Client> clients = {Client::auth,           Client::games,          Client::gamesPost,
                                   Client::registrationEmail, Client::launcherUpdate, Client::manifests,
                                   Client::moderation};
    for (Client client : clients) {
      for (const Hostile& answer : hostile) {
        QTest::addRow("%s: %s", qPrintable(nameOf(client)), answer.name)
            << client << 200 << answer.body << answer.chunked << -1;
      }
      // Auth expects its invalid-answer code even for a 500; every other client must report the
      // status instead.
      QTest::addRow("%s: deep nesting in an error answer", qPrintable(nameOf(client)))
          << client << 500 << nestedLists(100000) << false
          << (client == Client::auth ? invalidAnswerCode(client) : -2);
    }

    // Fields of the wrong type where the client needs them.
    QTest::newRow("auth: account named by an object and a list")
        << Client::auth << 200 << QByteArray(R"({"type":"success","userId":{"id":"u-1"},"token":["t"]})") << false
        << -1;
    // When the JSON is readable but a field has the wrong type, each client gives its own specific
    // code rather than its invalid-answer code.
    QTest::newRow("games GET: a type that is an object")
        << Client::games << 200 << QByteArray(R"({"type":{"success":true}})") << false
        << static_cast<int>(LauncherApiError::rejected);
    QTest::newRow("games POST: invite without game and server")
        << Client::gamesPost << 200 << QByteArray(R"({"gameId":null,"serverId":[]})") << false
        << static_cast<int>(LauncherApiError::invalidGameInvite);
    QTest::newRow("manifests: a version that is an object")
        << Client::manifests << 200 << QByteArray(R"({"current_version":{"v":"1.0"}})") << false
        << static_cast<int>(RuntimeManifestError::noGameVersion);
    QTest::newRow("moderation: a refusal whose type and code are objects")
        << Client::moderation << 200 << QByteArray(R"({"type":{"error":1},"code":{"x":"not_moderator"}})") << false
        << static_cast<int>(ModerationApiFailure::service);
  }
  void hostileAnswerIsTheClientsError() {
    QFETCH(Client, client);
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(bool, chunked);
    QFETCH(int, expectedCode);

    LocalHttpServer server;
    test::FastForwardClock clock;
    // The chunked rows send the same huge body without a declared length, so the cap is checked
    // both with and without one.
    ServerReply reply = ServerReply::json(body, status);
    reply.chunked = chunked;
    const auto [method, path] = routeOf(client);
    server.reply(method, path, reply);

    const Failure failure = run(client, server.url(QStringLiteral("/api/")), clock);
    QVERIFY2(failure.threwClientError, "the client's own exception was expected");
    // Exactly one request: a hostile answer must not be retried.
    QCOMPARE(server.requests().size(), 1);
    if (expectedCode == -1) {
      QCOMPARE(failure.code, invalidAnswerCode(client));
    } else if (expectedCode == -2) {
      // An error status is reported as that status, whatever its body holds.
      QVERIFY(failure.code != invalidAnswerCode(client));
      QVERIFY2(failure.message.contains(QStringLiteral("500")), qPrintable(failure.message));
    } else {
      QCOMPARE(failure.code, expectedCode);
    }
    QVERIFY(!failure.message.isEmpty());
    // A bound of 2000 characters keeps any of the hostile bodies, the smallest of which exceeds it
    // only when nested, from being echoed into the message.
    QVERIFY(failure.message.size() < 2000);  // never the answer itself
  }

  // Legitimate answers nested up to the limit are read as before.
  void nestingUpToTheLimitIsRead() {
    LocalHttpServer server;
    test::FastForwardClock clock;
    // The object itself is level 1; the list under "x" takes the other 63 levels.
    server.reply("GET", "/api/games/favorite",
                 ServerReply::json(R"({"isFavorite":true,"x":)" + nestedLists(63) + "}"));
    const LauncherApi api({.baseUri = server.url(QStringLiteral("/api/")),
                           .categoryAssetsBaseUri = kSite,
                           .websiteBaseUri = kSite,
                           .demoImagesBaseUri = kSite},
                          clock);
    // fetchFavorite must succeed on 64 levels, the same depth that nestedLists(65) pushes one
    // past.
    QVERIFY(test::runTask(api.fetchFavorite(game().id(), player())));
  }

  // The registration e-mail has no field it cannot do without: a status of the wrong type is a
  // delivery that failed, which the session words as "the e-mail could not be sent".
  void registrationEmailStatusOfTheWrongTypeIsAFailedDelivery() {
    LocalHttpServer server;
    server.reply("POST", "/api/v1/registration-email", ServerReply::json(R"({"status":["sent"],"reason":{}})"));
    const RegistrationEmailApi api(server.url(QStringLiteral("/api/")));
    const RegistrationEmailStatus status = test::runTask(
        api.sendRegistrationPassword(QStringLiteral("a@b.example"), QStringLiteral("anna"), QStringLiteral("pw")));
    // A list for "status" and an object for "reason" give a failed delivery, not an exception.
    QCOMPARE(status.delivery, RegistrationEmailDelivery::failed);
  }
};

// QTEST_GUILESS_MAIN runs the tests under a QCoreApplication, with no GUI.
QTEST_GUILESS_MAIN(HostileJsonAnswersTest)
#include "test_hostile_json_answers.moc"
