// Error texts reach the startup log; an address's query or a body fragment in them may carry the
// user's token or password, which must never be written out.
#include "utils/secret_redaction.h"

#include <QtTest/QtTest>

class SecretRedactionTest : public QObject {
  Q_OBJECT

 private slots:
  void redactSecrets_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");

    QTest::newRow("plain text unchanged") << "Connection refused" << "Connection refused";
    QTest::newRow("address loses its query")
        << "Error transferring https://auth.example/loginToken?userId=7&token=abc - server replied: Bad"
        << "Error transferring https://auth.example/loginToken - server replied: Bad";
    QTest::newRow("query ends at fragment, fragment kept")
        << "see http://h.example:8080/a/b?launcherAccessToken=zz#part" << "see http://h.example:8080/a/b#part";
    QTest::newRow("user and password of an address dropped")
        << "wss://bob:hunter2@messenger.example/websocket closed"
        << "wss://messenger.example/websocket closed";
    QTest::newRow("address without query unchanged")
        << "GET https://games.example/games failed" << "GET https://games.example/games failed";
    QTest::newRow("name=value pairs outside an address")
        << "userId=7&accessToken=abc123&password=pw, token=t0k"
        << "userId=7&accessToken=[REDACTED]&password=[REDACTED], token=[REDACTED]";
    QTest::newRow("snake case and upper case names")
        << "access_token=abc ACCESSTOKEN=def" << "access_token=[REDACTED] ACCESSTOKEN=[REDACTED]";
    QTest::newRow("json members keep their quotes")
        << "{\"userId\":\"7\",\"accessToken\": \"s3cr3t\",\"newPassword\":\"p\\\"w\"}"
        << "{\"userId\":\"7\",\"accessToken\": \"[REDACTED]\",\"newPassword\":\"[REDACTED]\"}";
    QTest::newRow("colon form") << "token: abc, next" << "token: [REDACTED], next";
    QTest::newRow("bearer credential") << "Authorization: Bearer eyJhbGciOi.x.y failed"
                                       << "Authorization: Bearer [REDACTED] failed";
    QTest::newRow("bearer after a token name") << "token: Bearer abc" << "token: [REDACTED] [REDACTED]";
    QTest::newRow("basic credential") << "Authorization: Basic dXNlcjpodW50ZXIy=, retrying"
                                      << "Authorization: Basic [REDACTED], retrying";
    QTest::newRow("basic in lower case") << "authorization: basic dXNlcjpw" << "authorization: basic [REDACTED]";
    QTest::newRow("url-encoded pair") << "body=userId%3D7%26accessToken%3Dab%2Fc%26next%3D1"
                                      << "body=userId%3D7%26accessToken%3D[REDACTED]%26next%3D1";
    QTest::newRow("url-encoded json member")
        << "q=%7B%22accessToken%22%3A%22s3cr3t%22%2C%22userId%22%3A7%7D"
        << "q=%7B%22accessToken%22%3A%22[REDACTED]%22%2C%22userId%22%3A7%7D";
    QTest::newRow("url-encoded in lower case") << "password%3ahunter2 then" << "password%3a[REDACTED] then";
    QTest::newRow("word basic in a sentence stays") << "basic" << "basic";
  }
  void redactSecrets() {
    QFETCH(QString, text);
    QFETCH(QString, expected);
    QCOMPARE(tessora::redactSecrets(text), expected);
  }

  void knownSecretInEveryForm_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");
    // The token "tok/en+ü?1" holds characters that every encoding writes differently.
    QTest::newRow("as it is") << "got tok/en+ü?1 back" << "got [REDACTED] back";
    QTest::newRow("url-encoded") << "t=tok%2Fen%2B%C3%BC%3F1&x" << "t=[REDACTED]&x";
    QTest::newRow("url-encoded, lower-case hex") << "t=tok%2fen%2b%c3%bc%3f1&x" << "t=[REDACTED]&x";
    QTest::newRow("base64") << "blob dG9rL2VuK8O8PzE= end" << "blob [REDACTED] end";
    QTest::newRow("base64 without padding") << "blob dG9rL2VuK8O8PzE end" << "blob [REDACTED] end";
    QTest::newRow("base64url") << "jwt.dG9rL2VuK8O8PzE.sig" << "jwt.[REDACTED].sig";
    QTest::newRow("other text untouched") << "tok en" << "tok en";
  }

  void knownSecretInEveryForm() {
    QFETCH(QString, text);
    QFETCH(QString, expected);
    QCOMPARE(tessora::redactSecrets(text, {QStringLiteral("tok/en+ü?1")}), expected);
    QCOMPARE(tessora::redactSecrets(QStringLiteral("abc abc"), {QStringLiteral("abc")}), QStringLiteral("abc abc"));
  }
};

QTEST_GUILESS_MAIN(SecretRedactionTest)
#include "test_secret_redaction.moc"
