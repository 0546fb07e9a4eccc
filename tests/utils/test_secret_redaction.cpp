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
  }
  void redactSecrets() {
    QFETCH(QString, text);
    QFETCH(QString, expected);
    QCOMPARE(tessora::redactSecrets(text), expected);
  }
};

QTEST_GUILESS_MAIN(SecretRedactionTest)
#include "test_secret_redaction.moc"
