/*
 * Tests the client that asks the launcher backend to mail a registration password, run against a
 * local HTTP server. Each test gets a fresh server and client from init. A test registers the
 * reply for POST v1/registration-email, runs sendRegistrationPassword through runTask or
 * expectThrow, and then checks the recorded request or the returned status. The data-driven slots
 * map answer bodies to a delivery kind and reason. They also map bad statuses and non-object,
 * non-JSON or stalled answers to a thrown RegistrationEmailException.
 */
#include "services/registration_email_api.h"
#include "support/local_http_server.h"
#include "support/task_runner.h"

#include <QtTest/QTest>

#include <nlohmann/json.hpp>

using tessora::RegistrationEmailApi;
using tessora::RegistrationEmailDelivery;
using tessora::RegistrationEmailException;
using tessora::test::expectThrow;
using tessora::test::LocalHttpServer;
using tessora::test::runTask;
using tessora::test::ServerReply;

Q_DECLARE_METATYPE(RegistrationEmailDelivery)

class RegistrationEmailApiTest : public QObject {
  Q_OBJECT

 private:
  std::unique_ptr<LocalHttpServer> server_;
  // The client's base is /launcher/, so requests go to /launcher/v1/registration-email.
  std::unique_ptr<RegistrationEmailApi> api_;

 private slots:
  void init() {
    server_ = std::make_unique<LocalHttpServer>();
    api_ = std::make_unique<RegistrationEmailApi>(server_->url(QStringLiteral("/launcher/")));
  }

  void sendsTheBodyInOrder() {
    server_->reply("POST", "/launcher/v1/registration-email", ServerReply::json(R"({"status":"sent"})"));
    runTask(api_->sendRegistrationPassword(" Neo@Mail.IO ", " neo ", " pass word "));
    const auto request = server_->lastRequest();
    // The email is trimmed and lower-cased and the login is trimmed. The password is sent exactly
    // as given, spaces included, and the keys appear in the order email, login, password.
    QCOMPARE(request.body, QByteArray(R"({"email":"neo@mail.io","login":"neo","password":" pass word "})"));
    QCOMPARE(request.header("content-type"), QByteArray("application/json; charset=utf-8"));
  }

  void outcomes_data() {
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<RegistrationEmailDelivery>("delivery");
    QTest::addColumn<QString>("reason");
    // For "sent" the reason in the answer is dropped, so the result carries no reason.
    QTest::newRow("sent") << QByteArray(R"({"status":"sent","reason":"ignored"})") << RegistrationEmailDelivery::sent
                          << "";
    QTest::newRow("skipped with reason") << QByteArray(R"({"status":"skipped","reason":"no smtp"})")
                                         << RegistrationEmailDelivery::skipped << "no smtp";
    // "disabled" counts as skipped, and with no reason given the status text becomes the reason.
    QTest::newRow("disabled without reason") << QByteArray(R"({"status":"disabled"})")
                                             << RegistrationEmailDelivery::skipped << "disabled";
    // A status the client does not know, such as queued, is a failure with the reason "unknown".
    QTest::newRow("queued") << QByteArray(R"({"status":"queued"})") << RegistrationEmailDelivery::failed << "unknown";
    QTest::newRow("failed with reason") << QByteArray(R"({"status":"failed","reason":"bounced"})")
                                        << RegistrationEmailDelivery::failed << "bounced";
    // A missing status is read the same way as an unknown one.
    QTest::newRow("no status") << QByteArray(R"({})") << RegistrationEmailDelivery::failed << "unknown";
  }

  void outcomes() {
    QFETCH(QByteArray, answer);
    QFETCH(RegistrationEmailDelivery, delivery);
    QFETCH(QString, reason);
    server_->reply("POST", "/launcher/v1/registration-email", ServerReply::json(answer));
    const auto status = runTask(api_->sendRegistrationPassword("a@b.io", "neo", "secret1"));
    QCOMPARE(status.delivery, delivery);
    QCOMPARE(status.reason.value_or(QString()), reason);
  }

  void failures_data() {
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("message");  // empty: only that it fails
    QTest::newRow("404") << 404 << QByteArray(R"({"status":"sent"})") << "Launcher backend returned HTTP 404.";
    QTest::newRow("list") << 200 << QByteArray("[1]") << "Launcher backend returned an invalid response.";
    // A body that is not JSON must fail; only that it throws is checked.
    QTest::newRow("not json") << 200 << QByteArray("sent") << "";
    QTest::newRow("stalled") << -1 << QByteArray() << "";
  }

  void failures() {
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(QString, message);
    // A status of -1 becomes a reply whose head never arrives; the client's 300 ms limit ends the
    // call.
    ServerReply reply = ServerReply::json(body, status < 0 ? 200 : status);
    if (status < 0) reply.headDelay = ServerReply::kForever;
    server_->reply("POST", "/launcher/v1/registration-email", reply);
    RegistrationEmailApi api(server_->url(QStringLiteral("/launcher")),
                             tessora::http::TimeLimits::uniform(std::chrono::milliseconds(300)));
    const auto error = expectThrow<RegistrationEmailException>(api.sendRegistrationPassword("a@b.io", "neo", "pw"));
    if (!message.isEmpty()) QCOMPARE(error.message(), message);
    // No error message may contain the server's port, so the message does not reveal the backend
    // address.
    QVERIFY(!error.message().contains(QString::number(server_->port())));
  }
};

QTEST_GUILESS_MAIN(RegistrationEmailApiTest)
#include "test_registration_email_api.moc"
