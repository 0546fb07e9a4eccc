// The startup log must find its folder from HOME/USERPROFILE exactly as documented, never write into a
// folder planted in the shared temporary directory, keep switch values, links and secrets out of the
// file, and record errors that nothing else caught (Qt messages, exceptions escaping to terminate).
#include "services/startup_diagnostics.h"

#include "support/scoped_environment.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest/QtTest>

#include <stdexcept>
#include <sys/resource.h>
#include <unistd.h>

using tessora::StartupDiagnostics;
using tessora::test::ScopedEnvironment;

namespace {

// main compares argv[1] with this switch, and if it matches the process runs throwFromEventLoop
// instead of the tests. exceptionEscapingTheEventLoopIsRecorded starts this same executable with
// it.
constexpr char kChildSwitch[] = "--child-throws-from-event-loop";

// A file that cannot be opened reads as empty text, so a missing log shows up in the comparison
// that follows rather than here.
QString readText(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return {};
  return QString::fromUtf8(file.readAll());
}

// The messages of the log's records, without their time stamps; fails on a malformed line.
QStringList recordMessages(const QString& path) {
  // Matches the prefix of a record: a bracketed UTC time with six fractional digits and then a
  // space, e.g. "[2020-01-01T00:00:00.000000Z] ". Only lines that begin with it add a message,
  // which is the text after the prefix.
  static const QRegularExpression stamp(QStringLiteral("^\\[\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d\\.\\d{6}Z\\] "));
  QStringList messages;
  // Stack lines such as "#0 frame" carry no stamp, so they add nothing. That is why a header
  // followed by an earlier record counts exactly five messages.
  for (const QString& line : readText(path).split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
    const auto match = stamp.match(line);
    if (match.hasMatch()) messages << line.mid(match.capturedLength());
  }
  return messages;
}

// capturingHandler fills this list. toolkitMessagesAreRecordedAndHandedOn installs that handler
// before StartupDiagnostics installs its own, so the list holds what was handed on to the previous
// handler.
QStringList capturedMessages;
void capturingHandler(QtMsgType, const QMessageLogContext&, const QString& message) { capturedMessages << message; }

// Runs in a child process: an exception escapes a slot of the event loop.
int throwFromEventLoop(int argc, char** argv) {
  // Soft and hard limits of zero for core files, so the crash this child is expected to end in
  // leaves no core dump behind.
  const rlimit noCoreDump{0, 0};
  ::setrlimit(RLIMIT_CORE, &noCoreDump);
  // The child builds its own application object; main reaches this function before any
  // QCoreApplication exists.
  QCoreApplication app(argc, argv);
  // mid(1) drops the program path, so only the child switch reaches the argument summary.
  // initialize comes before installToolkitHandlers, the same order the parent tests use.
  StartupDiagnostics::initialize(app.arguments().mid(1));
  StartupDiagnostics::installToolkitHandlers();
  // A zero-delay single shot fires once exec starts the loop. The exception leaves the slot and
  // ends in terminate, so exec never returns normally and the parent sees a crash exit.
  QTimer::singleShot(0, [] { throw std::runtime_error("escaped the event loop, token=abc"); });
  return app.exec();
}

}  // namespace

// Each test points HOME, USERPROFILE or TMPDIR at a fresh temporary folder and then reads the log
// file that StartupDiagnostics writes there.
class StartupDiagnosticsTest : public QObject {
  Q_OBJECT

 private slots:
  // StartupDiagnostics keeps process-wide state, and a second initialize changes nothing.
  // Resetting both before and after each test lets every test initialize from scratch.
  void init() { StartupDiagnostics::resetForTesting(); }
  void cleanup() { StartupDiagnostics::resetForTesting(); }

  void argumentSummary_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("expected");
    QTest::newRow("none") << QStringList{} << "(none)";
    // "--dialog-id=42" keeps only the part before "=", and the custom-scheme argument becomes
    // "(link)", so neither the id nor the invite token reaches the log.
    QTest::newRow("switches and a friend link")
        << QStringList{"--messenger-window", "--dialog-id=42", "tessora://friends?invite=T0K"}
        << "--messenger-window, --dialog-id, (link)";
    // The cut is made at the first "=", so a path that itself contains "=" is dropped as a whole.
    QTest::newRow("path cut at the first =")
        << QStringList{"--notification-window", "--notification-file=/tmp/a=b.json"}
        << "--notification-window, --notification-file";
    // Anything that does not start with dashes counts as a link, both the https address and the
    // bare word "plain".
    QTest::newRow("website link and bare word")
        << QStringList{"https://tessora.example/friends/add?invite=x", "plain"} << "(link), (link)";
  }
  void argumentSummary() {
    QFETCH(QStringList, arguments);
    QFETCH(QString, expected);
    QCOMPARE(StartupDiagnostics::argumentSummary(arguments), expected);
  }

  void logDirectory_data() {
    // A null QVariant means the variable is unset, which the rows keep apart from an empty string
    // such as HOME="".
    QTest::addColumn<QVariant>("home");  // null QVariant: unset
    QTest::addColumn<QVariant>("userProfile");
    QTest::addColumn<QString>("expected");  // "<temp>" stands for the user's folder in the temporary directory
    // The spaces around HOME are trimmed before "Tessora/logs" is appended. USERPROFILE is ignored
    // because HOME is usable.
    QTest::newRow("HOME trimmed") << QVariant("  /home/ann  ") << QVariant("/profile") << "/home/ann/Tessora/logs";
    QTest::newRow("USERPROFILE when HOME unset") << QVariant() << QVariant(" /profile ") << "/profile/Tessora/logs";
    // HOME is set but blank, so USERPROFILE is not consulted even though it is usable. The log
    // falls back to the temporary directory instead.
    QTest::newRow("blank HOME does not fall to USERPROFILE") << QVariant("   ") << QVariant("/profile")
                                                              << "<temp>/Tessora/logs";
    QTest::newRow("empty HOME") << QVariant("") << QVariant() << "<temp>/Tessora/logs";
    QTest::newRow("both unset") << QVariant() << QVariant() << "<temp>/Tessora/logs";
    QTest::newRow("blank USERPROFILE") << QVariant() << QVariant(" ") << "<temp>/Tessora/logs";
  }
  void logDirectory() {
    QFETCH(QVariant, home);
    QFETCH(QVariant, userProfile);
    QFETCH(QString, expected);
    // Each row gets its own temporary folder as TMPDIR, so the fallback location lies inside it.
    QTemporaryDir temp;
    QVERIFY(temp.isValid());
    ScopedEnvironment env;
    env.set("TMPDIR", QFile::encodeName(temp.path()));
    // std::nullopt asks ScopedEnvironment to unset the variable, matching the null-QVariant
    // convention of the data columns.
    env.set("HOME", home.isNull() ? std::nullopt : std::optional(home.toString().toUtf8()));
    env.set("USERPROFILE", userProfile.isNull() ? std::nullopt : std::optional(userProfile.toString().toUtf8()));
    // The fallback is TMPDIR/tessora-<effective uid>. For uid 1000 the row expects
    // "<temp>/tessora-1000/Tessora/logs".
    expected.replace(QStringLiteral("<temp>"), temp.filePath(QStringLiteral("tessora-%1").arg(::geteuid())));
    QCOMPARE(StartupDiagnostics::logDirectory(), expected);
  }

  void fallbackRefusesAPlantedLink() {
    QTemporaryDir temp;
    QVERIFY(temp.isValid());
    const QString victim = temp.filePath(QStringLiteral("victim"));
    QVERIFY(QDir().mkdir(victim));
    // QFile::link(target, name) makes a symbolic link named tessora-<euid> that points at victim,
    // which is exactly the fallback folder name.
    QVERIFY(QFile::link(victim, temp.filePath(QStringLiteral("tessora-%1").arg(::geteuid()))));
    ScopedEnvironment env;
    // With HOME and USERPROFILE both unset, the temporary fallback is the only candidate.
    env.set("TMPDIR", QFile::encodeName(temp.path())).unset("HOME").unset("USERPROFILE");

    // A link at the fallback name yields an empty directory. initialize and record must then leave
    // no log path and write nothing through the link.
    QCOMPARE(StartupDiagnostics::logDirectory(), QString());
    StartupDiagnostics::initialize({});
    StartupDiagnostics::record(QStringLiteral("nothing to write to"));
    QCOMPARE(StartupDiagnostics::logFilePath(), QString());
    // Hidden is included so that a dot-file created inside victim would also fail the test.
    QVERIFY(QDir(victim).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).isEmpty());
  }

  void initializeWritesTheHeader() {
    QTemporaryDir home;
    QVERIFY(home.isValid());
    ScopedEnvironment env;
    env.set("HOME", QFile::encodeName(home.path()));
    const QString logPath = home.filePath(QStringLiteral("Tessora/logs/launcher-startup.log"));
    QVERIFY(QDir().mkpath(QFileInfo(logPath).path()));
    {
      QFile earlier(logPath);
      QVERIFY(earlier.open(QIODevice::WriteOnly));
      // A record from an earlier run. It showing up as messages[0] proves that initialize appends
      // rather than truncating.
      earlier.write("[2020-01-01T00:00:00.000000Z] from an earlier run\n");
    }

    StartupDiagnostics::initialize({"--messenger-window", "--dialog-id=4242", "tessora://friends?invite=SECRET1"});
    QCOMPARE(StartupDiagnostics::logFilePath(), logPath);
    const QStringList messages = recordMessages(logPath);
    // Five messages: the earlier record plus the four header lines (banner, PID, OS, Arguments).
    QCOMPARE(messages.size(), 5);
    QCOMPARE(messages[0], QStringLiteral("from an earlier run"));
    QCOMPARE(messages[1], QStringLiteral("=== Launcher process started ==="));
    QCOMPARE(messages[2], QStringLiteral("PID: %1").arg(QCoreApplication::applicationPid()));
    // Only the prefix is checked, because the rest of the OS line depends on the machine.
    QVERIFY2(messages[3].startsWith(QStringLiteral("OS: linux ")), qPrintable(messages[3]));
    QCOMPARE(messages[4], QStringLiteral("Arguments: --messenger-window, --dialog-id, (link)"));
    const QString text = readText(logPath);
    // The switch value itself never appears; its digits alone may be part of a process id or a time.
    QVERIFY(!text.contains(QStringLiteral("--dialog-id=4242")));
    // "=4242" would reveal the value even in another spelling of the switch. Bare "4242" is not
    // checked for the reason given above.
    QVERIFY(!text.contains(QStringLiteral("=4242")));
    QVERIFY(!text.contains(QStringLiteral("SECRET1")));

    // A second initialize changes nothing, even when the environment now points elsewhere.
    QTemporaryDir otherHome;
    // The environment changes after the first initialize. The next lines confirm that the stored
    // log path and its contents stay as they were.
    env.set("HOME", QFile::encodeName(otherHome.path()));
    StartupDiagnostics::initialize({});
    QCOMPARE(StartupDiagnostics::logFilePath(), logPath);
    QCOMPARE(recordMessages(logPath).size(), 5);
    // No "Tessora" folder may appear under the new HOME, so the second initialize did not even
    // create directories.
    QVERIFY(!QFileInfo::exists(otherHome.filePath(QStringLiteral("Tessora"))));
  }

  void initializeWithoutArguments() {
    QTemporaryDir home;
    ScopedEnvironment env;
    env.set("HOME", QFile::encodeName(home.path()));
    StartupDiagnostics::initialize({});
    // The argument summary is the last header line, and with no arguments it reads "(none)".
    QCOMPARE(recordMessages(StartupDiagnostics::logFilePath()).last(), QStringLiteral("Arguments: (none)"));
  }

  void unwritableFolderTurnsLoggingOff() {
    QTemporaryDir home;
    // "Tessora" is a file, so the log folder cannot be made.
    QFile blocker(home.filePath(QStringLiteral("Tessora")));
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    ScopedEnvironment env;
    env.set("HOME", QFile::encodeName(home.path()));
    StartupDiagnostics::initialize({});
    // After a failed initialize, record and recordError are still called. They must return
    // quietly, and the log path stays empty.
    StartupDiagnostics::record(QStringLiteral("dropped"));
    StartupDiagnostics::recordError(QStringLiteral("ctx"), QStringLiteral("dropped"));
    QCOMPARE(StartupDiagnostics::logFilePath(), QString());
  }

  void recordErrorKeepsSecretsOut() {
    QTemporaryDir home;
    ScopedEnvironment env;
    env.set("HOME", QFile::encodeName(home.path()));
    StartupDiagnostics::initialize({});
    StartupDiagnostics::recordError(
        QStringLiteral("Auto sign-in failed"),
        QStringLiteral("Error transferring https://auth.example/loginToken?userId=7&token=t0ken - "
                       "server replied: {\"accessToken\":\"s3cr3t\"} password=hunter2"),
        QStringLiteral("#0 frame"));
    const QString text = readText(StartupDiagnostics::logFilePath());
    // "userId=7" is absent because the whole query of the address is dropped (the expected text
    // ends at "loginToken -"). The JSON accessToken value and the password= value are instead
    // replaced by "[REDACTED]".
    for (const char* secret : {"t0ken", "s3cr3t", "hunter2", "userId=7"}) {
      QVERIFY2(!text.contains(QLatin1String(secret)), secret);
    }
    QVERIFY(text.contains(QStringLiteral("] Auto sign-in failed: Error transferring https://auth.example/loginToken - "
                                         "server replied: {\"accessToken\":\"[REDACTED]\"} password=[REDACTED]\n"
                                         "#0 frame\n")));
  }

  void toolkitMessagesAreRecordedAndHandedOn() {
    QTemporaryDir home;
    ScopedEnvironment env;
    env.set("HOME", QFile::encodeName(home.path()));
    StartupDiagnostics::initialize({});
    capturedMessages.clear();
    // outer is the handler in place before this test; it is restored once StartupDiagnostics has
    // been reset.
    const QtMessageHandler outer = qInstallMessageHandler(&capturingHandler);

    StartupDiagnostics::installToolkitHandlers();
    // The repeated install must not log a second "installed" line (counted below) and must not
    // hand each message on twice; capturedMessages holds every message once.
    StartupDiagnostics::installToolkitHandlers();  // the second call changes nothing
    qWarning("painter not active");
    // Debug output is still handed on to the previous handler, but it is not written to the log.
    qDebug("just chatter");
    qCritical("device lost");

    // Reset comes before outer is reinstalled, so later tests' messages go to the original
    // handler.
    StartupDiagnostics::resetForTesting();
    qInstallMessageHandler(outer);

    QCOMPARE(capturedMessages, (QStringList{"painter not active", "just chatter", "device lost"}));
    const QString text = readText(home.filePath(QStringLiteral("Tessora/logs/launcher-startup.log")));
    QCOMPARE(text.count(QStringLiteral("Toolkit error handlers installed")), 1);
    QVERIFY(!text.contains(QStringLiteral("just chatter")));
    // A warning's stack is empty (the record ends with its line feed); a critical message carries the stack.
    QCOMPARE(text.count(QStringLiteral("] Toolkit framework error: painter not active\n\n[")), 1);
    // The offset must be positive because the header lines come before this record.
    const qsizetype critical = text.indexOf(QStringLiteral("] Toolkit framework error: device lost\n"));
    QVERIFY(critical > 0);
    QVERIFY2(text.mid(critical).contains(QStringLiteral("\n#0 ")), qPrintable(text.mid(critical)));
  }

  void logIsTheOwnersAlone() {
    QTemporaryDir home;
    ScopedEnvironment env;
    env.set("HOME", QFile::encodeName(home.path()));
    const QString logPath = home.filePath(QStringLiteral("Tessora/logs/launcher-startup.log"));
    QVERIFY(QDir().mkpath(QFileInfo(logPath).path()));
    QFile earlier(logPath);
    QVERIFY(earlier.open(QIODevice::WriteOnly));  // an earlier log readable by everyone
    earlier.close();
    // The existing file is readable by group and others (0644) before initialize runs.
    QVERIFY(earlier.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup |
                                   QFileDevice::ReadOther));

    StartupDiagnostics::initialize({});
    QCOMPARE(StartupDiagnostics::logFilePath(), logPath);
    // ReadUser and WriteUser describe the current user's access and are masked out. What remains
    // must be owner read/write only, so initialize removed the group and other read bits from the
    // existing file.
    QCOMPARE(QFile::permissions(logPath) & ~(QFileDevice::ReadUser | QFileDevice::WriteUser),
             QFileDevice::ReadOwner | QFileDevice::WriteOwner);
  }

  void plantedLinkIsNotFollowed() {
    QTemporaryDir home;
    ScopedEnvironment env;
    env.set("HOME", QFile::encodeName(home.path()));
    const QString logPath = home.filePath(QStringLiteral("Tessora/logs/launcher-startup.log"));
    QVERIFY(QDir().mkpath(QFileInfo(logPath).path()));
    const QString victim = home.filePath(QStringLiteral("victim.txt"));
    QFile file(victim);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("precious\n");
    file.close();
    // The log file name is now a symbolic link to victim.txt inside an otherwise normal log
    // folder.
    QVERIFY(QFile::link(victim, logPath));

    StartupDiagnostics::initialize({});
    StartupDiagnostics::record(QStringLiteral("nowhere to go"));
    // victim.txt still holds only its original line, so neither the header nor the record went
    // through the link.
    QCOMPARE(readText(victim), QStringLiteral("precious\n"));
  }

  void largeLogKeepsItsNewestHalf() {
    QTemporaryDir home;
    ScopedEnvironment env;
    env.set("HOME", QFile::encodeName(home.path()));
    const QString logPath = home.filePath(QStringLiteral("Tessora/logs/launcher-startup.log"));
    QVERIFY(QDir().mkpath(QFileInfo(logPath).path()));
    QByteArray old;
    // Each line is about 127 bytes plus the digits of i. The loop stops just past 6 MiB (6,291,456
    // bytes), roughly 47,000 lines.
    for (int i = 0; old.size() <= 6 * 1024 * 1024; ++i) {
      old += "[2020-01-01T00:00:00.000000Z] earlier record " + QByteArray::number(i) + " " + QByteArray(80, 'x') + "\n";
    }
    QFile file(logPath);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(old), old.size());
    file.close();
    // Searching back from size-2 skips the final line feed. The slice therefore starts after the
    // line feed before it and holds the last line, ending in its line feed.
    const QByteArray lastOld = old.mid(old.lastIndexOf('\n', old.size() - 2) + 1);

    StartupDiagnostics::initialize({});
    const QString text = readText(logPath);
    // The text is ASCII, so characters equal bytes. The kept part must be within 4096 of half the
    // old size, a margin that also leaves room for the new header.
    QVERIFY(text.size() < old.size() / 2 + 4096);
    QVERIFY(text.size() > old.size() / 2 - 4096);
    // The file starts with a full record line, so the cut moved forward to a line start.
    QVERIFY(text.startsWith(QStringLiteral("[2020-01-01T00:00:00.000000Z] earlier record ")));  // a whole line
    QVERIFY(text.contains(QString::fromUtf8(lastOld)));
    QCOMPARE(recordMessages(logPath).last(), QStringLiteral("Arguments: (none)"));

    // A log under the limit is left whole.
    StartupDiagnostics::resetForTesting();
    const qint64 size = QFileInfo(logPath).size();
    StartupDiagnostics::initialize({});
    QVERIFY(QFileInfo(logPath).size() > size);
    // The whole previous content is still the prefix of the file.
    QVERIFY(readText(logPath).startsWith(text));
  }

  void exceptionEscapingTheEventLoopIsRecorded() {
    QTemporaryDir home;
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("HOME"), home.path());
    child.setProcessEnvironment(environment);
    // Starts this same test executable with kChildSwitch, with HOME pointing at a fresh folder, so
    // the child writes its log there.
    child.start(QCoreApplication::applicationFilePath(), {QLatin1String(kChildSwitch)});
    QVERIFY(child.waitForFinished(30000));
    // The child must crash rather than exit, which shows the exception reached terminate.
    QCOMPARE(child.exitStatus(), QProcess::CrashExit);

    const QStringList messages =
        recordMessages(home.filePath(QStringLiteral("Tessora/logs/launcher-startup.log")));
    // The exception's text is recorded with the "Unhandled platform error: " prefix, and the token
    // value is redacted just as in recordError.
    QVERIFY(messages.contains(QStringLiteral("Unhandled platform error: escaped the event loop, token=[REDACTED]")));
    // The previous terminate handler still ran: the runtime's usual report reached stderr.
    QVERIFY(child.readAllStandardError().contains("terminate called after throwing"));
  }
};

int main(int argc, char** argv) {
  // The child switch is checked before any QCoreApplication exists, because throwFromEventLoop
  // creates its own.
  if (argc > 1 && qstrcmp(argv[1], kChildSwitch) == 0) return throwFromEventLoop(argc, argv);
  QCoreApplication app(argc, argv);
  StartupDiagnosticsTest test;
  return QTest::qExec(&test, argc, argv);
}

#include "test_startup_diagnostics.moc"
