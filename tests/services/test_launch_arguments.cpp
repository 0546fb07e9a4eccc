// The command line decides what kind of process runs and which invitation is accepted: a switch
// misread, a link from a foreign host taken for an invitation, or a notification file left behind
// in the temporary directory are all user-visible faults.
#include "services/launch_arguments.h"
#include "services/messenger_notification_file.h"

#include "support/task_runner.h"
#include "tessora/build_config.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest/QtTest>

using tessora::NotificationContent;

namespace {
using OptionalText = std::optional<QString>;
using OptionalId = std::optional<qint64>;

// JSON written with single quotes, for readable tables.
QByteArray json(const char* text) { return QByteArray(text).replace('\'', '"'); }

QString websiteLink(const QString& pathAndQuery, const QString& host = QStringLiteral("tessora.example")) {
  return QStringLiteral("https://") + host + pathAndQuery;
}
}  // namespace

Q_DECLARE_METATYPE(OptionalText)
Q_DECLARE_METATYPE(OptionalId)

class LaunchArgumentsTest : public QObject {
  Q_OBJECT

 private slots:
  // Table for argumentValue: a switch matches only as "name=" at the very start of an argument,
  // and its value is everything after the first '=', with spaces kept.
  void argumentValue_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("name");
    QTest::addColumn<OptionalText>("expected");
    // The value "/tmp/a=b.json" keeps its own '=' because only the first '=' separates the name
    // from the value.
    QTest::newRow("value after the first =") << QStringList{"--notification-file=/tmp/a=b.json"}
                                              << "--notification-file" << OptionalText("/tmp/a=b.json");
    // With duplicate switches the first occurrence is returned, so a later argument cannot
    // override an earlier one.
    QTest::newRow("first match wins") << QStringList{"--dialog-id=1", "--dialog-id=2"} << "--dialog-id"
                                      << OptionalText("1");
    QTest::newRow("value not trimmed") << QStringList{"--notification-file= /x "} << "--notification-file"
                                       << OptionalText(" /x ");
    QTest::newRow("empty value") << QStringList{"--bootstrap-ready-file="} << "--bootstrap-ready-file"
                                 << OptionalText("");
    // A value in the next argument is not read: "--dialog-id" followed by "42" yields nothing.
    QTest::newRow("name without = is not the switch") << QStringList{"--dialog-id", "42"} << "--dialog-id"
                                                      << OptionalText();
    // "--dialog-identity=3" starts with "--dialog-id" but has no '=' right after it, so it does
    // not match.
    QTest::newRow("longer name is another switch") << QStringList{"--dialog-identity=3"} << "--dialog-id"
                                                   << OptionalText();
    QTest::newRow("absent") << QStringList{} << "--dialog-id" << OptionalText();
  }
  void argumentValue() {
    QFETCH(QStringList, arguments);
    QFETCH(QString, name);
    QFETCH(OptionalText, expected);
    QCOMPARE(tessora::argumentValue(arguments, name), expected);
  }

  // hasSwitch compares whole arguments exactly, so a value, a leading space or a different name
  // each fail.
  void wholeArgumentSwitches_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<bool>("messengerWindow");
    QTest::newRow("present") << QStringList{"x", "--messenger-window"} << true;
    QTest::newRow("with a value is not the switch") << QStringList{"--messenger-window=1"} << false;
    QTest::newRow("padded is not the switch") << QStringList{" --messenger-window"} << false;
    QTest::newRow("absent") << QStringList{"--notification-window"} << false;
  }
  void wholeArgumentSwitches() {
    QFETCH(QStringList, arguments);
    QFETCH(bool, messengerWindow);
    // kMessengerWindow is wrapped in QLatin1String, so the build constant is a plain char string.
    QCOMPARE(tessora::hasSwitch(arguments, QLatin1String(tessora::launch_switch::kMessengerWindow)), messengerWindow);
  }

  // dialogIdArgument parses the first --dialog-id value as a signed 64-bit integer. Any parse
  // failure gives no id rather than a partial number.
  void dialogIdArgument_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<OptionalId>("expected");
    QTest::newRow("integer") << QStringList{"--messenger-window", "--dialog-id=42"} << OptionalId(42);
    QTest::newRow("negative") << QStringList{"--dialog-id=-3"} << OptionalId(-3);
    // 8589934592 is above the 32-bit range, so this row only passes if the parse uses qint64.
    QTest::newRow("beyond 32 bits") << QStringList{"--dialog-id=8589934592"} << OptionalId(8589934592LL);
    QTest::newRow("not an integer") << QStringList{"--dialog-id=abc"} << OptionalId();
    QTest::newRow("decimal fraction") << QStringList{"--dialog-id=4.5"} << OptionalId();
    QTest::newRow("empty") << QStringList{"--dialog-id="} << OptionalId();
    // Twenty nines exceed the qint64 maximum, so an overflow yields no id instead of a wrapped or
    // truncated value.
    QTest::newRow("beyond 64 bits") << QStringList{"--dialog-id=99999999999999999999"} << OptionalId();
    QTest::newRow("name without value") << QStringList{"--dialog-id"} << OptionalId();
    // Only the first --dialog-id is examined. It holds "x", which fails to parse, and the valid
    // later "5" is never tried.
    QTest::newRow("first match decides") << QStringList{"--dialog-id=x", "--dialog-id=5"} << OptionalId();
  }
  void dialogIdArgument() {
    QFETCH(QStringList, arguments);
    QFETCH(OptionalId, expected);
    QCOMPARE(tessora::dialogIdArgument(arguments), expected);
  }

  // gameInviteId looks for links with the tessora scheme in any letter case and on any host. It
  // takes the trimmed, percent-decoded inviteId of the first link whose id is not blank.
  void gameInviteId_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<OptionalText>("expected");
    QTest::newRow("any host") << QStringList{"tessora://game-invite?inviteId=inv-1"} << OptionalText("inv-1");
    // "%20inv-2%20" decodes to " inv-2 " and is trimmed to "inv-2". The host "whatever" shows that
    // the host is not checked.
    QTest::newRow("scheme in capitals, value trimmed") << QStringList{"TESSORA://whatever/x?inviteId=%20inv-2%20"}
                                                       << OptionalText("inv-2");
    // Whitespace around the whole argument is trimmed before the argument is parsed as a URL.
    QTest::newRow("padded argument") << QStringList{"  tessora://g?inviteId=inv-3  "} << OptionalText("inv-3");
    // A link whose id is blank after decoding and trimming is skipped. The scan then passes over
    // non-link arguments and reaches the next link.
    QTest::newRow("blank id skipped, later link used")
        << QStringList{"tessora://g?inviteId=%20", "--messenger-window", "tessora://g?inviteId=inv-4"}
        << OptionalText("inv-4");
    QTest::newRow("other scheme") << QStringList{"https://tessora.example/?inviteId=inv-5"} << OptionalText();
    // Friend links use the key "invite", not "inviteId", so they never give a game invite.
    QTest::newRow("friend link is not a game invite") << QStringList{"tessora://friends?invite=t"} << OptionalText();
    // A space in the host makes the URL unparsable. That argument is passed over without an error,
    // and the scan finds nothing else.
    QTest::newRow("unparsable link skipped") << QStringList{"tessora://bad host?inviteId=x"} << OptionalText();
    QTest::newRow("no arguments") << QStringList{} << OptionalText();
  }
  void gameInviteId() {
    QFETCH(QStringList, arguments);
    QFETCH(OptionalText, expected);
    QCOMPARE(tessora::gameInviteId(arguments), expected);
  }

  void friendInviteTokenFromUri_data() {
    QTest::addColumn<QString>("link");
    QTest::addColumn<OptionalText>("expected");
    QTest::newRow("scheme in capitals, padded value") << "TESSORA://friends?invite=%20%20tok1%20"
                                                      << OptionalText("tok1");
    // The host "FRIENDS" matches "friends", so the host comparison ignores letter case.
    QTest::newRow("host in capitals") << "tessora://FRIENDS?invite=tok2" << OptionalText("tok2");
    QTest::newRow("other host") << "tessora://profile?invite=tok" << OptionalText();
    QTest::newRow("blank invite") << "tessora://friends?invite=%20" << OptionalText();
    QTest::newRow("no invite") << "tessora://friends?inviteId=tok" << OptionalText();
    // In the query, '+' decodes to a space, so "+tok3+" becomes " tok3 " and then "tok3" after
    // trimming.
    QTest::newRow("plus is a blank, trimmed away") << "tessora://friends?invite=+tok3+" << OptionalText("tok3");
    QTest::newRow("website with language segment") << websiteLink("/ru/friends/add?invite=tok4")
                                                   << OptionalText("tok4");
    QTest::newRow("website www and capitals") << websiteLink("/Friends/ADD?invite=tok5", "WWW.Tessora.Example")
                                              << OptionalText("tok5");
    QTest::newRow("http accepted") << "http://tessora.example/friends/add?invite=tok6" << OptionalText("tok6");
    QTest::newRow("trailing slash ignored") << websiteLink("/ru/friends/add/?invite=tok7") << OptionalText("tok7");
    // Repeated slashes produce empty path segments. These are dropped before the path is matched,
    // so "//friends//add//" reads as friends/add.
    QTest::newRow("empty segments ignored") << websiteLink("//friends//add//?invite=tok8") << OptionalText("tok8");
    QTest::newRow("only friends") << websiteLink("/friends?invite=tok") << OptionalText();
    // "add" must be the last real segment; anything after it makes the link no friend invite.
    QTest::newRow("add not last") << websiteLink("/friends/add/more?invite=tok") << OptionalText();
    QTest::newRow("foreign host") << websiteLink("/friends/add?invite=tok", "evil.example") << OptionalText();
    QTest::newRow("domain as a suffix only") << websiteLink("/friends/add?invite=tok", "eviltessora.example")
                                             << OptionalText();
    // Subdomains other than www are refused as well, so only two host spellings, ignoring case,
    // are accepted.
    QTest::newRow("other subdomain") << websiteLink("/friends/add?invite=tok", "cdn.tessora.example")
                                     << OptionalText();
    QTest::newRow("other scheme on the website") << "ftp://tessora.example/friends/add?invite=tok" << OptionalText();
  }
  void friendInviteTokenFromUri() {
    QFETCH(QString, link);
    QFETCH(OptionalText, expected);
    // The domain is passed in directly here, while friendInviteToken below supplies the domain of
    // the build.
    QCOMPARE(tessora::friendInviteTokenFromUri(QUrl(link), QStringLiteral("tessora.example")), expected);
  }

  void friendInviteTokenUsesTheBuildsDomain() {
    const QString domain = QString::fromUtf8(tessora::build::kWebsiteDomain);
    const QStringList arguments{
        "--messenger-window",
        "tessora://game?inviteId=g1",
        "https://" + domain + "/ua/friends/add?invite=tok9",
        "tessora://friends?invite=later",
    };
    QCOMPARE(tessora::friendInviteToken(arguments), OptionalText("tok9"));
    QCOMPARE(tessora::friendInviteToken({"https://not-" + domain + "/friends/add?invite=x"}), OptionalText());
  }

  // Table for reading a notification file into NotificationContent. Title and body default to
  // "Tessora" and "". The dialog id comes from the file when it holds an integer, otherwise from
  // the switch, otherwise 0.
  void notificationFile_data() {
    QTest::addColumn<QByteArray>("content");  // empty: no file at all
    QTest::addColumn<OptionalId>("dialogIdSwitch");
    QTest::addColumn<bool>("isObject");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("body");
    QTest::addColumn<qint64>("dialogId");
    // The id "7" is a JSON string, yet it is read as the integer 7.
    QTest::newRow("texts and id as text") << json("{'title':'Ann','body':'Hi','dialogId':'7'}")
                                          << OptionalId() << true << "Ann" << "Hi" << qint64(7);
    // The file's id 12 wins over the switch's id 3.
    QTest::newRow("file id wins over the switch") << json("{'dialogId':12,'title':'Bo','body':'Yo'}")
                                                  << OptionalId(3) << true << "Bo" << "Yo" << qint64(12);
    QTest::newRow("no id in file: switch") << json("{'title':'Cy'}") << OptionalId(3) << true << "Cy"
                                           << "" << qint64(3);
    QTest::newRow("id that is no integer: switch") << json("{'dialogId':'x7','body':'b'}")
                                                   << OptionalId(4) << true << "Tessora" << "b" << qint64(4);
    // 7.5 is not an integer and there is no switch, so the id falls back to 0.
    QTest::newRow("fractional id is no integer") << json("{'dialogId':7.5}") << OptionalId() << true
                                                 << "Tessora" << "" << qint64(0);
    // A JSON null title counts as absent and takes the default.
    QTest::newRow("null title is absent") << json("{'title':null,'body':'b'}") << OptionalId() << true
                                          << "Tessora" << "b" << qint64(0);
    // A top-level array is valid JSON but not an object, so no document is returned and every
    // field takes its default.
    QTest::newRow("array") << QByteArray("[1,2]") << OptionalId() << false << "Tessora" << "" << qint64(0);
    // Unparsable content gives no document, yet the switch still supplies the id 5.
    QTest::newRow("not JSON") << QByteArray("{title") << OptionalId(5) << false << "Tessora" << "" << qint64(5);
    // Invalid UTF-8 inside a string rejects the whole document, not just the title.
    QTest::newRow("malformed UTF-8") << QByteArray("{\"title\":\"\xff\xfe\"}") << OptionalId() << false
                                     << "Tessora" << "" << qint64(0);
    // Empty content means no file is written, and a missing file reads the same as unparsable
    // content.
    QTest::newRow("missing file") << QByteArray() << OptionalId(6) << false << "Tessora" << "" << qint64(6);
  }
  void notificationFile() {
    QFETCH(QByteArray, content);
    QFETCH(OptionalId, dialogIdSwitch);
    QFETCH(bool, isObject);
    QFETCH(QString, title);
    QFETCH(QString, body);
    QFETCH(qint64, dialogId);
    // The reader takes only a file of the writer's form in the private notification folder.
    const QString path = *tessora::notification_file::folder() +
                         QStringLiteral("/tessora-notification-1-2-0123456789abcdef.json");
    // Removing the file first keeps one row's file from leaking into the missing-file row, which
    // uses the same path.
    QFile::remove(path);
    if (!content.isEmpty()) {
      QFile file(path);
      QVERIFY(file.open(QIODevice::WriteOnly));
      file.write(content);
    }

    // readNotificationFile returns a task, and runTask drives it to completion and hands back its
    // result.
    const auto document = tessora::test::runTask(tessora::readNotificationFile(path));
    QCOMPARE(document.has_value(), isObject);
    // The file is gone after reading in every row, including rejected content, so nothing is left
    // in the folder.
    QVERIFY(!QFileInfo::exists(path));
    // notificationContent takes the optional document, so a missing document still yields the
    // defaults plus the switch id.
    QCOMPARE(tessora::notificationContent(document, dialogIdSwitch), (NotificationContent{title, body, dialogId}));
  }

  // The path argument is trimmed before use. A blank or absent path gives no document without
  // touching any file.
  void notificationFilePathIsTrimmed() {
    const QString path = *tessora::notification_file::folder() +
                         QStringLiteral("/tessora-notification-3-4-0123456789abcdef.json");
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(json("{'title':'T'}"));
    file.close();
    // Leading spaces and a trailing tab surround the real path, and the file is still found and
    // deleted.
    const auto document = tessora::test::runTask(tessora::readNotificationFile(QStringLiteral("  ") + path + "\t"));
    QVERIFY(document.has_value());
    QVERIFY(!QFileInfo::exists(path));
    QCOMPARE(tessora::test::runTask(tessora::readNotificationFile(QStringLiteral("   "))), std::nullopt);
    QCOMPARE(tessora::test::runTask(tessora::readNotificationFile(std::nullopt)), std::nullopt);
  }

  // writeReadinessFile creates missing parent folders and replaces earlier contents. It writes
  // compact JSON with the schema version, the pid and a UTC ISO-8601 time with microseconds, then
  // a newline.
  void readinessFile() {
    QTemporaryDir temp;
    const QString path = temp.filePath(QStringLiteral("deep/er/ready.json"));
    // The microsecond count ends in 42, so the written fraction must read .000042, which shows
    // that sub-millisecond precision is kept.
    const std::chrono::system_clock::time_point at{std::chrono::microseconds(1714566896000042)};
    tessora::writeReadinessFile(path, 4321, at);
    tessora::writeReadinessFile(path, 1234, at);  // overwritten, not appended
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), json("{'schemaVersion':1,'pid':1234,'readyAt':'2024-05-01T12:34:56.000042Z'}\n"));
  }

  // When the readiness path is a symbolic link, writing replaces the link with a regular file
  // instead of writing through it, so the linked file keeps its contents.
  void readinessFileReplacesAPlantedLink() {
    QTemporaryDir temp;
    const QString victim = temp.filePath(QStringLiteral("victim.txt"));
    QFile original(victim);
    QVERIFY(original.open(QIODevice::WriteOnly));
    original.write("keep me");
    original.close();
    const QString path = temp.filePath(QStringLiteral("ready.json"));
    QVERIFY(QFile::link(victim, path));

    // Called without a time, so only the start of the JSON, which does not depend on the clock, is
    // compared below.
    tessora::writeReadinessFile(path, 7);
    QVERIFY(!QFileInfo(path).isSymLink());
    QFile victimFile(victim);
    QVERIFY(victimFile.open(QIODevice::ReadOnly));
    QCOMPARE(victimFile.readAll(), QByteArray("keep me"));
    QFile ready(path);
    QVERIFY(ready.open(QIODevice::ReadOnly));
    QVERIFY(ready.readAll().startsWith("{\"schemaVersion\":1,\"pid\":7,"));
  }

  // A regular file named "file" stands where a folder is needed, so the parent folder cannot be
  // created. The write must then throw std::runtime_error rather than return quietly.
  void readinessFileFailureThrows() {
    QTemporaryDir temp;
    QFile blocker(temp.filePath(QStringLiteral("file")));
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    QVERIFY_THROWS_EXCEPTION(std::runtime_error,
                             tessora::writeReadinessFile(temp.filePath(QStringLiteral("file/ready.json")), 1));
  }
};

// QTEST_GUILESS_MAIN builds a main with a non-GUI application object, which is enough for these
// checks.
QTEST_GUILESS_MAIN(LaunchArgumentsTest)
#include "test_launch_arguments.moc"
