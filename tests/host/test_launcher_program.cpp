// The real tessora-launcher program, started the way a desktop starts it (offscreen here): what each
// kind of process writes to its startup log and when, the readiness file after the first frame, and
// the hand-over of a second start's link to the launcher that runs.
#include "services/launcher_update_manager.h"
#include "support/scoped_environment.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest/QtTest>

#include <memory>

namespace {

// An unreadable or missing file reads as empty text, so the callers that poll a file simply keep
// waiting until it has been written.
QString readText(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return {};
  return QString::fromUtf8(file.readAll());
}

// The messages of the log, without their time stamps.
QStringList logMessages(const QString& path) {
  // A message is a line that starts with a bracketed stamp and a space; any line without one, such
  // as the empty text after the final newline, is dropped, so "[stamp] Main runApp invoked"
  // becomes "Main runApp invoked".
  static const QRegularExpression stamp(QStringLiteral("^\\[[^\\]]*\\] "));
  QStringList messages;
  for (const QString& line : readText(path).split(QLatin1Char('\n'))) {
    // The loop variable is const, so the stamp is removed from a copy.
    if (stamp.match(line).hasMatch()) messages << QString(line).remove(stamp);
  }
  return messages;
}

// True when `expected` appear in `messages` in this order (other messages may come between).
bool inOrder(const QStringList& messages, const QStringList& expected) {
  // Each expected entry is matched as a prefix, in order. Messages A, x, B with expected A, B
  // leave at equal to 2, which is true; expected B, A leaves at equal to 1, which is false.
  qsizetype at = 0;
  for (const QString& message : messages) {
    if (at < expected.size() && message.startsWith(expected[at])) ++at;
  }
  return at == expected.size();
}

// Waits until `process` has drawn its first frame (its readiness file `ready` exists).
bool drewFirstFrame(QProcess& process, const QString& ready) {
  // Gives the process 10 seconds to start and then polls up to 30 seconds for the readiness file;
  // a start that fails never reaches the polling.
  return process.waitForStarted(10000) && QTest::qWaitFor([&] { return QFile::exists(ready); }, 30000);
}

// Waits until `process` has ended by itself with `code`.
bool endedWith(QProcess& process, int code) {
  // A crash, a kill or a 30 second timeout all make this false, whatever the exit code would have
  // been.
  return process.waitForFinished(30000) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == code;
}

// One user's desktop: a home folder and a runtime folder of its own.
class Desktop {
 public:
  // The runtime folder is made owner-only, the private per-user folder the XDG base directory
  // rules expect as XDG_RUNTIME_DIR.
  Desktop() {
    QDir(home_.path()).mkpath(QStringLiteral("runtime"));
    QFile::setPermissions(runtimeDir(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
  }
  // Any process still running is killed and awaited here, in the destructor body, before the home_
  // member and its folder are removed.
  ~Desktop() {
    for (auto& process : processes_) {
      if (process->state() != QProcess::NotRunning) {
        process->kill();
        process->waitForFinished(5000);
      }
    }
  }

  QString home() const { return home_.path(); }
  QString runtimeDir() const { return home_.filePath(QStringLiteral("runtime")); }
  // The startup log lives in the Tessora data folder under home, which also holds the
  // launcher.lock file that the lock test checks.
  QString logPath() const { return home_.filePath(QStringLiteral("Tessora/logs/launcher-startup.log")); }
  QString path(const QString& name) const { return home_.filePath(name); }

  // `runtimeDir` other than this desktop's own: a start that cannot see the running launcher's socket.
  QProcess& start(const QStringList& arguments, const QString& runtimeDir = {}) {
    // Each QProcess is owned through a unique_ptr, so the reference handed back stays valid when
    // the vector grows.
    auto process = std::make_unique<QProcess>();
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("HOME"), home());
    // With an empty runtimeDir the start shares this desktop's runtime folder, and with it the
    // running launcher's hand-over socket.
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtimeDir.isEmpty() ? this->runtimeDir() : runtimeDir);
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    // The child gets no session bus address from the test's own environment.
    environment.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
    process->setProcessEnvironment(environment);
    process->setProgram(QStringLiteral(TESSORA_LAUNCHER_BIN));
    process->setArguments(arguments);
    // Error output goes through to the test's console, while standard output stays captured for
    // readAllStandardOutput.
    process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process->start();
    processes_.push_back(std::move(process));
    return *processes_.back();
  }

 private:
  QTemporaryDir home_;
  std::vector<std::unique_ptr<QProcess>> processes_;
};

}  // namespace

class LauncherProgramTest : public QObject {
  Q_OBJECT

 private slots:
  void versionSwitchPrintsTheVersionWithoutAWindow() {
    Desktop desktop;
    QProcess& launcher = desktop.start({QStringLiteral("--version")});
    QVERIFY(launcher.waitForFinished(30000));
    QCOMPARE(launcher.exitStatus(), QProcess::NormalExit);
    QCOMPARE(launcher.exitCode(), 0);
    // The whole output is the version followed by one newline, nothing else.
    QCOMPARE(QString::fromUtf8(launcher.readAllStandardOutput()), tessora::currentLauncherVersion() + u'\n');
    QVERIFY(!QFile::exists(desktop.logPath()));  // ends before anything starts
  }

  void launcherWindowSignalsItsFirstFrame() {
    Desktop desktop;
    const QString ready = desktop.path(QStringLiteral("signals/ready.json"));
    // The ready file sits in a signals folder that does not exist yet, so the launcher has to
    // create it.
    QProcess& launcher = desktop.start({"--bootstrap-ready-file=" + ready});
    QVERIFY(launcher.waitForStarted(10000));
    // The trailing newline is awaited so that the file is read only once it is complete, not while
    // it is half written.
    QTRY_VERIFY_WITH_TIMEOUT(readText(ready).endsWith(QLatin1Char('\n')), 30000);

    // The file is one JSON line: schema version 1, the pid, and readyAt as a UTC time with six
    // fractional digits, ending in a newline.
    static const QRegularExpression format(QStringLiteral(
        "^\\{\"schemaVersion\":1,\"pid\":(\\d+),\"readyAt\":\"\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d\\.\\d{6}Z\"\\}\\n$"));
    const auto match = format.match(readText(ready));
    QVERIFY2(match.hasMatch(), qPrintable(readText(ready)));
    QCOMPARE(match.captured(1).toLongLong(), launcher.processId());

    const QStringList log = logMessages(desktop.logPath());
    QVERIFY2(inOrder(log, {"=== Launcher process started ===", "Arguments: --bootstrap-ready-file",
                           "Toolkit error handlers installed", "Toolkit binding initialized", "Main runApp invoked",
                           "First Toolkit frame rendered", "Bootstrap readiness signal written"}),
             qPrintable(log.join(QLatin1Char('\n'))));
    // The log names the switches it was given but never the path value of the ready file.
    QVERIFY(!readText(desktop.logPath()).contains(ready));
    QCOMPARE(launcher.state(), QProcess::Running);
  }

  void notificationProcessReadsAndDeletesItsFile() {
    Desktop desktop;
    // The card reads only a file of the launcher's form in the user's private notification folder.
    const QString folder = desktop.runtimeDir() + QStringLiteral("/tessora-notifications");
    QVERIFY(QDir().mkpath(folder));
    QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    const QString file = folder + QStringLiteral("/tessora-notification-1-2-0123456789abcdef.json");
    QFile note(file);
    QVERIFY(note.open(QIODevice::WriteOnly));
    note.write(R"({"title":"Ann","body":"Hi","dialogId":"7"})");
    note.close();
    const QString ready = desktop.path(QStringLiteral("ready.json"));
    QProcess& card = desktop.start({"--notification-window", "--notification-file=" + file,
                                    "--bootstrap-ready-file=" + ready});
    QVERIFY(card.waitForStarted(10000));
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(ready), 30000);
    // By the time the card has drawn its frame, it has already read the notification file and
    // deleted it.
    QVERIFY(!QFile::exists(file));
    const QStringList log = logMessages(desktop.logPath());
    QVERIFY2(inOrder(log, {"Arguments: --notification-window, --notification-file, --bootstrap-ready-file",
                           "Toolkit binding initialized", "Notification runApp invoked", "First Toolkit frame rendered"}),
             qPrintable(log.join(QLatin1Char('\n'))));
    // The card runs only its own application, not the main one.
    QVERIFY(!log.join(QLatin1Char('\n')).contains(QStringLiteral("Main runApp invoked")));
  }

  void secondStartHandsItsLinkToTheRunningLauncher() {
    Desktop desktop;
    const QString ready = desktop.path(QStringLiteral("ready.json"));
    QProcess& first = desktop.start({"--bootstrap-ready-file=" + ready});
    QVERIFY(drewFirstFrame(first, ready));

    QProcess& second = desktop.start({"tessora://game-invite?inviteId=abc"});
    // A start with only a link hands that link over and ends with code 0.
    QVERIFY(endedWith(second, 0));
    // QTRY_VERIFY retries up to its default timeout, since the running launcher logs the hand-over
    // only after the second start has ended.
    QTRY_VERIFY(logMessages(desktop.logPath()).contains(QStringLiteral("Links handed over by another start: 1")));
    // The second start opened no window of its own: the log holds one start only.
    QCOMPARE(logMessages(desktop.logPath()).count(QStringLiteral("=== Launcher process started ===")), 1);
    QCOMPARE(first.state(), QProcess::Running);

    // A messenger window with a link is never handed over: it starts on its own.
    const QString messengerReady = desktop.path(QStringLiteral("messenger-ready.json"));
    QProcess& messenger = desktop.start({"--messenger-window", "tessora://game-invite?inviteId=abc",
                                         "--bootstrap-ready-file=" + messengerReady});
    QVERIFY(messenger.waitForStarted(10000));
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(messengerReady), 30000);
    // The messenger logs its own start, while the hand-over count stays at the first start's one.
    QCOMPARE(logMessages(desktop.logPath()).count(QStringLiteral("=== Launcher process started ===")), 2);
    QCOMPARE(logMessages(desktop.logPath()).count(QStringLiteral("Links handed over by another start: 1")), 1);
  }

  void plainSecondStartBringsTheRunningLauncherForward() {
    Desktop desktop;
    const QString ready = desktop.path(QStringLiteral("ready.json"));
    QProcess& first = desktop.start({"--bootstrap-ready-file=" + ready});
    QVERIFY(drewFirstFrame(first, ready));

    QProcess& second = desktop.start({});
    QVERIFY(endedWith(second, 0));
    QTRY_VERIFY(logMessages(desktop.logPath()).contains(QStringLiteral("Another start brought the launcher to the front")));
    QCOMPARE(logMessages(desktop.logPath()).count(QStringLiteral("=== Launcher process started ===")), 1);
    // A start without links brings the launcher forward but hands nothing over.
    QVERIFY(!logMessages(desktop.logPath()).join(QLatin1Char('\n')).contains(QStringLiteral("Links handed over")));
    QCOMPARE(first.state(), QProcess::Running);
  }

  void dataFolderLockKeepsASecondLauncherOutWithoutTheSocket() {
    Desktop desktop;
    const QString ready = desktop.path(QStringLiteral("ready.json"));
    QProcess& first = desktop.start({"--bootstrap-ready-file=" + ready});
    QVERIFY(drewFirstFrame(first, ready));

    // Another runtime folder: the second start cannot reach the first one's socket.
    QVERIFY(QDir(desktop.home()).mkpath(QStringLiteral("other-runtime")));
    const QString otherRuntime = desktop.path(QStringLiteral("other-runtime"));
    QFile::setPermissions(otherRuntime, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    QProcess& second = desktop.start({}, otherRuntime);
    // Locked out by the data folder's lock while unable to reach the socket, the second start ends
    // with code 1 and writes no start of its own to the log.
    QVERIFY(endedWith(second, 1));
    QCOMPARE(logMessages(desktop.logPath()).count(QStringLiteral("=== Launcher process started ===")), 1);
    QCOMPARE(first.state(), QProcess::Running);

    // Once the first has gone (killed: its lock stays behind), the next start takes over.
    first.kill();
    // A killed launcher cannot remove its lock file, which the next check confirms is still there.
    QVERIFY(first.waitForFinished(10000));
    QVERIFY(QFile::exists(desktop.path(QStringLiteral("Tessora/launcher.lock"))));
    const QString readyAgain = desktop.path(QStringLiteral("ready-again.json"));
    // This start also uses the other runtime folder, so only taking over the stale lock can let it
    // run.
    QProcess& third = desktop.start({"--bootstrap-ready-file=" + readyAgain}, otherRuntime);
    QVERIFY(drewFirstFrame(third, readyAgain));
    QCOMPARE(third.state(), QProcess::Running);
  }

  void helpPrintsTheSwitchesAndEnds_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("expected");  // a pattern of the whole output
    // The pattern is matched with the dot spanning newlines, so the switches must appear in this
    // order anywhere in the help text.
    QTest::newRow("help") << QStringList{"--help"} << "^Usage: tessora-launcher .*--messenger-window.*--dialog-id=ID.*"
                                                      "--notification-window.*--notification-file=PATH.*--bootstrap-ready-file=PATH.*"
                                                      "--render-screens DIR.*--version.*--help";
    // -h wins over both the link and --version.
    QTest::newRow("help wins, with a link") << QStringList{"tessora://game-invite?inviteId=a", "--version", "-h"}
                                            << "^Usage: ";
  }
  void helpPrintsTheSwitchesAndEnds() {
    QFETCH(QStringList, arguments);
    QFETCH(QString, expected);
    Desktop desktop;
    QProcess& process = desktop.start(arguments);
    QVERIFY(endedWith(process, 0));
    const QString output = QString::fromLocal8Bit(process.readAllStandardOutput());
    QVERIFY2(QRegularExpression(expected, QRegularExpression::DotMatchesEverythingOption).match(output).hasMatch(),
             qPrintable(output));
    // Nothing started: no startup log, no data folder.
    QVERIFY(!QFile::exists(desktop.path(QStringLiteral("Tessora"))));
  }
};

// The test itself needs no GUI; the launcher runs offscreen in its own child processes.
QTEST_GUILESS_MAIN(LauncherProgramTest)
#include "test_launcher_program.moc"
