/*
 * Tests GameClientFailureDiagnostics, which turns a failed game client's exit code and output into
 * a GameClientFailureKind plus the phrase that decided it, along with the English texts built from
 * that verdict. classify is checked against ranked rules, numbered 1 to 10 in the row names. A
 * lower rule wins, and a matched phrase outranks an exit code that points to another rule.
 * diagnose is driven by a ManualClock: the task is created, the clock is advanced by 150 ms, and
 * then the task is run. After that, the tail of the log file has been searched together with the
 * captured output, and the verdict has been appended to the log. The last tests pin how
 * gameFailureReport joins the reason, the action and the technical details.
 */
#include "l10n/app_strings.h"
#include "services/desktop/game_client_failure_diagnostics.h"
#include "support/manual_clock.h"
#include "support/task_runner.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest/QtTest>

using namespace std::chrono_literals;
using tessora::GameClientFailureDiagnosis;
using tessora::GameClientFailureDiagnostics;
using tessora::GameClientFailureKind;

// Registered so the kind, the diagnosis and the optional exit code can serve as QTest data columns
// and QFETCH targets.
Q_DECLARE_METATYPE(GameClientFailureKind)
Q_DECLARE_METATYPE(GameClientFailureDiagnosis)
Q_DECLARE_METATYPE(std::optional<int>)

namespace {

// Returns an empty list when the file cannot be opened. A file that ends in a newline yields a
// trailing empty string, which diagnoseAppendsItsVerdict expects.
QStringList readLines(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) {
    return {};
  }
  return QString::fromUtf8(file.readAll()).split(u'\n');
}

}  // namespace

class GameClientFailureDiagnosticsTest : public QObject {
  Q_OBJECT

 private slots:
  void classify_data();
  void classify();
  void windowsStatusCode_data();
  void windowsStatusCode();
  void diagnoseReadsOnlyTheLogTail();
  void diagnoseAppendsItsVerdict_data();
  void diagnoseAppendsItsVerdict();
  void failureTexts_data();
  void failureTexts();
  void failureReport_data();
  void failureReport();
};

void GameClientFailureDiagnosticsTest::classify_data() {
  QTest::addColumn<std::optional<int>>("exitCode");
  QTest::addColumn<QString>("text");
  QTest::addColumn<GameClientFailureKind>("kind");
  QTest::addColumn<QString>("evidence");  // empty: none

  using K = GameClientFailureKind;
  const std::optional<int> none;
  // Keeps the value's low 32 bits as an int, so a status written as 0xC0000005 arrives as
  // -1073741819, the same negative code that windowsStatusCode turns back into hex.
  auto code = [](qint64 value) { return std::optional<int>(static_cast<int>(static_cast<quint32>(value))); };

  // Each row name begins with the number of the rule it hits. The evidence is the matched phrase
  // in lower case, and it is empty when an exit code or status alone decided.
  QTest::newRow("1 oom phrase") << code(1) << "java.lang.OutOfMemoryError: Java heap space" << K::outOfMemory
                                << "outofmemoryerror";
  QTest::newRow("1 exit 137, empty log") << code(137) << "" << K::outOfMemory << "";
  QTest::newRow("1 killed by signal 9") << code(-9) << "" << K::outOfMemory << "";
  QTest::newRow("1 windows no memory status") << code(0xC0000017) << "" << K::outOfMemory << "";
  QTest::newRow("1 beats 2: oom and unsatisfied link")
      << code(1) << "UnsatisfiedLinkError: no lwjgl\nException: java.lang.OutOfMemoryError" << K::outOfMemory
      << "outofmemoryerror";
  // Both phrases are in the text, and the one that comes later in the text is expected, so the
  // first phrase in the rule's own list that is found wins.
  QTest::newRow("1 evidence follows list order, not text order")
      << code(1) << "Cannot allocate memory ... Could not reserve enough space" << K::outOfMemory
      << "could not reserve enough space";
  // The status here belongs to a different rule, yet the out-of-memory phrase decides.
  QTest::newRow("1 phrase beats exit code of another rule")
      << code(0xC0000135) << "out of memory" << K::outOfMemory << "out of memory";
  QTest::newRow("2 dll phrase") << code(1) << "The specified module could not be found." << K::missingRuntimeDependency
                                << "the specified module could not be found";
  QTest::newRow("2 dll status") << code(0xC000007B) << "" << K::missingRuntimeDependency << "";
  QTest::newRow("3 java runtime") << none << "Error: A JNI error has occurred" << K::javaRuntime
                                  << "a jni error has occurred";
  // Text the launcher writes itself counts as evidence for the Java runtime, with no exit code at
  // all.
  QTest::newRow("3 launcher's own message") << none << "Java executable not found: /x/java" << K::javaRuntime
                                            << "java executable not found";
  QTest::newRow("4 corrupt jar") << code(1) << "Error: Invalid or corrupt jarfile /c.jar" << K::corruptClientFiles
                                 << "invalid or corrupt jarfile";
  QTest::newRow("5 network") << code(1) << "java.net.UnknownHostException: play.example" << K::network
                             << "unknownhostexception";
  QTest::newRow("6 access denied phrase") << code(1) << "open: Permission denied" << K::accessDenied
                                          << "permission denied";
  QTest::newRow("6 access denied status") << code(0xC0000022) << "" << K::accessDenied << "";
  // The text opens with the no-context line, yet the unsupported-OpenGL phrase decides, giving
  // graphicsUnavailable.
  QTest::newRow("7 opengl unsupported beats no context")
      << code(1) << "No OpenGL context found\nOpenGL is not supported by this driver" << K::graphicsUnavailable
      << "opengl is not supported";
  QTest::newRow("8 glfw error") << code(1) << "GLFW error 65543: requested OpenGL core profile unavailable"
                                << K::graphicsDriver << "glfw error";
  QTest::newRow("8 wgl") << code(1) << "WGL: failed to find a pixel format" << K::graphicsDriver << "wgl:";
  QTest::newRow("9 crash phrase") << code(134) << "# SIGSEGV (0xb) at pc=0x00007f" << K::nativeCrash << "sigsegv";
  // The access violation status is enough for nativeCrash when the text contains no known phrase.
  QTest::newRow("9 negative access violation, no phrase") << code(0xC0000005) << "bye" << K::nativeCrash << "";
  QTest::newRow("9 stack buffer overrun status") << code(0xC0000409) << "" << K::nativeCrash << "";
  // Exit code 1 on its own decides nothing.
  QTest::newRow("10 nothing telling") << code(1) << "Loading world\nDone" << K::unknown << "";
  QTest::newRow("10 no exit code, no text") << none << "" << K::unknown << "";
}

void GameClientFailureDiagnosticsTest::classify() {
  QFETCH(std::optional<int>, exitCode);
  QFETCH(QString, text);
  QFETCH(GameClientFailureKind, kind);
  QFETCH(QString, evidence);

  // false means the client is not treated as Windows, so statusCode stays empty; the log path is
  // passed through as given.
  const GameClientFailureDiagnosis diagnosis =
      GameClientFailureDiagnostics::classify(exitCode, false, QStringLiteral("/g/launcher-latest.log"), text);
  QCOMPARE(tessora::gameClientFailureKindName(diagnosis.kind), tessora::gameClientFailureKindName(kind));
  QCOMPARE(diagnosis.evidence.value_or(QString()), evidence);
  QCOMPARE(diagnosis.evidence.has_value(), !evidence.isEmpty());
  QCOMPARE(diagnosis.exitCode, exitCode);
  QCOMPARE(diagnosis.logPath, QStringLiteral("/g/launcher-latest.log"));
  QVERIFY(!diagnosis.statusCode);

  // Treated as Windows, the same failure also carries the status form of its exit code.
  const GameClientFailureDiagnosis windows = GameClientFailureDiagnostics::classify(exitCode, true, QString(), text);
  QCOMPARE(windows.kind, diagnosis.kind);
  // statusCode appears exactly when there is an exit code, and the kind must not change.
  QCOMPARE(windows.statusCode.has_value(), exitCode.has_value());
}

void GameClientFailureDiagnosticsTest::windowsStatusCode_data() {
  QTest::addColumn<int>("exitCode");
  QTest::addColumn<QString>("status");
  // Negative ints are shown as their unsigned 32-bit value, so -1 becomes 0xFFFFFFFF; there are
  // always eight upper-case hex digits after 0x.
  QTest::newRow("access violation") << -1073741819 << "0xC0000005";
  QTest::newRow("one") << 1 << "0x00000001";
  QTest::newRow("minus one") << -1 << "0xFFFFFFFF";
  QTest::newRow("hex letters upper case") << 0xABCDEF << "0x00ABCDEF";
}

void GameClientFailureDiagnosticsTest::windowsStatusCode() {
  QFETCH(int, exitCode);
  QFETCH(QString, status);
  QCOMPARE(GameClientFailureDiagnostics::windowsStatusCode(exitCode), status);
}

// The early OutOfMemoryError would win as rule 1 if it were read, so finding only the later
// graphics line shows that the start of a file over 1 MiB is skipped.
void GameClientFailureDiagnosticsTest::diagnoseReadsOnlyTheLogTail() {
  QTemporaryDir dir;
  const QString logPath = dir.filePath(QStringLiteral("launcher-latest.log"));
  {
    QFile log(logPath);
    QVERIFY(log.open(QIODevice::WriteOnly));
    // A telling phrase in the first part, then 1 MiB of lines, the last of which names a driver problem.
    log.write("java.lang.OutOfMemoryError: early\n");
    // 1024 lines of 1023 bytes plus a newline add exactly 1 MiB after the first line.
    const QByteArray line(1023, 'a');
    for (int i = 0; i < 1024; ++i) {
      log.write(line + '\n');
    }
    log.write("[render] Failed to create window\n");
    QVERIFY(log.size() > 1024 * 1024);
  }
  tessora::test::ManualClock clock;
  GameClientFailureDiagnostics diagnostics(&clock);

  auto diagnose = diagnostics.diagnose(QStringLiteral("captured: nothing special"), 1, logPath);
  // The clock is advanced between creating and running the task, so any timed wait inside diagnose
  // ends without real time passing.
  clock.advance(150ms);
  const GameClientFailureDiagnosis diagnosis = tessora::test::runTask(std::move(diagnose));
  QCOMPARE(diagnosis.kind, GameClientFailureKind::graphicsDriver);
  // The evidence is the log line's phrase in lower case.
  QCOMPARE(diagnosis.evidence, std::optional<QString>(QStringLiteral("failed to create window")));

  // The captured output is searched too.
  auto withOutput = diagnostics.diagnose(QStringLiteral("Exception: java.net.ConnectException: Connection refused"),
                                         1, logPath);
  clock.advance(150ms);
  // The network phrase appears only in the captured output, and it outranks the log's driver line:
  // network is rule 5 and the graphics driver rule is 8.
  QCOMPARE(tessora::test::runTask(std::move(withOutput)).kind, GameClientFailureKind::network);
}

void GameClientFailureDiagnosticsTest::diagnoseAppendsItsVerdict_data() {
  QTest::addColumn<QString>("logContent");
  QTest::addColumn<std::optional<int>>("exitCode");
  QTest::addColumn<QStringList>("appended");

  // The appended block is an empty line, a header and the kind's name, followed by an exit-code
  // line or an evidence line only when that value is present.
  QTest::newRow("exit code 1, no evidence")
      << "Tessora game launch\n" << std::optional<int>(1)
      << QStringList{"", "--- Tessora launcher diagnosis ---", "Failure kind: unknown", "Exit code: 1"};
  QTest::newRow("evidence, no exit code")
      << "Caused by: java.util.zip.ZipException: invalid LOC header\n" << std::optional<int>()
      << QStringList{"", "--- Tessora launcher diagnosis ---", "Failure kind: corruptClientFiles",
                     "Matched evidence: zipexception"};
}

void GameClientFailureDiagnosticsTest::diagnoseAppendsItsVerdict() {
  QFETCH(QString, logContent);
  QFETCH(std::optional<int>, exitCode);
  QFETCH(QStringList, appended);

  QTemporaryDir dir;
  const QString logPath = dir.filePath(QStringLiteral("launcher-latest.log"));
  {
    QFile log(logPath);
    QVERIFY(log.open(QIODevice::WriteOnly));
    log.write(logContent.toUtf8());
  }
  tessora::test::ManualClock clock;
  GameClientFailureDiagnostics diagnostics(&clock);
  auto diagnose = diagnostics.diagnose(QString(), exitCode, logPath);
  clock.advance(150ms);
  tessora::test::runTask(std::move(diagnose));

  const QStringList before = logContent.split(u'\n');
  // The original lines without their trailing empty piece, then the verdict, then the empty piece
  // left by the final newline: the verdict follows the existing text, which stays as it was.
  QCOMPARE(readLines(logPath), before.mid(0, before.size() - 1) + appended + QStringList{""});
}

void GameClientFailureDiagnosticsTest::failureTexts_data() {
  QTest::addColumn<GameClientFailureKind>("kind");
  QTest::addColumn<QString>("reason");  // how the English text begins
  QTest::addColumn<QString>("action");
  using K = GameClientFailureKind;
  // Only the start of each English text is pinned, so later wording can change without breaking
  // these rows.
  QTest::newRow("graphicsUnavailable") << K::graphicsUnavailable << "Windows cannot see a compatible hardware"
                                       << "Run the game on a computer with a compatible graphics card.";
  QTest::newRow("graphicsDriver") << K::graphicsDriver << "The game could not initialize OpenGL graphics."
                                  << "Install the latest official NVIDIA, AMD, or Intel driver";
  QTest::newRow("outOfMemory") << K::outOfMemory << "There was not enough physical or virtual memory"
                               << "Close unnecessary applications";
  QTest::newRow("missingRuntimeDependency") << K::missingRuntimeDependency << "Windows could not load one of the game"
                                            << "Install Microsoft Visual C++ Redistributable";
  QTest::newRow("javaRuntime") << K::javaRuntime << "The bundled Java 17 runtime is missing"
                               << "Reinstall Java and the client files";
  QTest::newRow("corruptClientFiles") << K::corruptClientFiles << "The game client files are incomplete"
                                      << "Reinstall the game files from launcher settings.";
  QTest::newRow("network") << K::network << "The game client could not connect" << "Check the internet connection";
  QTest::newRow("accessDenied") << K::accessDenied << "Windows or security software blocked"
                                << "Check antivirus quarantine";
  QTest::newRow("nativeCrash") << K::nativeCrash << "The client crashed in native Windows code."
                               << "Update the graphics driver and Windows";
  QTest::newRow("unknown") << K::unknown << "The game exited before startup completed"
                           << "Try starting the game once more.";
}

void GameClientFailureDiagnosticsTest::failureTexts() {
  QFETCH(GameClientFailureKind, kind);
  QFETCH(QString, reason);
  QFETCH(QString, action);
  const tessora::AppStrings english(u"en");
  // The failure message prints the actual text when the prefix does not match.
  QVERIFY2(tessora::gameFailureReason(english, kind).startsWith(reason), qPrintable(tessora::gameFailureReason(english, kind)));
  QVERIFY2(tessora::gameFailureAction(english, kind).startsWith(action), qPrintable(tessora::gameFailureAction(english, kind)));
}

void GameClientFailureDiagnosticsTest::failureReport_data() {
  QTest::addColumn<GameClientFailureDiagnosis>("diagnosis");
  QTest::addColumn<QString>("technicalDetails");  // what follows the action

  // A default diagnosis has no exit code and no log path, so no technical details follow the
  // action.
  GameClientFailureDiagnosis unknown;
  QTest::newRow("nothing technical") << unknown << "";
  // Exit code and log path each get their own line under the heading.
  GameClientFailureDiagnosis withLog = GameClientFailureDiagnostics::classify(137, false, "/g/latest.log", "");
  QTest::newRow("exit code and log")
      << withLog << "\n\nTechnical details\nExit code: 137\nLog: /g/latest.log";
  // With the Windows flag, the status form follows the exit code in parentheses; an empty log path
  // drops the Log line.
  GameClientFailureDiagnosis windows = GameClientFailureDiagnostics::classify(-1073741819, true, "", "");
  QTest::newRow("windows status") << windows << "\n\nTechnical details\nExit code: -1073741819 (0xC0000005)";
}

void GameClientFailureDiagnosticsTest::failureReport() {
  QFETCH(GameClientFailureDiagnosis, diagnosis);
  QFETCH(QString, technicalDetails);
  const tessora::AppStrings english(u"en");
  // The report is Cause, the reason, What to do, the action, and then the technical details block
  // or nothing.
  QCOMPARE(tessora::gameFailureReport(english, diagnosis),
           "Cause\n" + tessora::gameFailureReason(english, diagnosis.kind) + "\n\nWhat to do\n" +
               tessora::gameFailureAction(english, diagnosis.kind) + technicalDetails);
}

QTEST_GUILESS_MAIN(GameClientFailureDiagnosticsTest)
#include "test_game_client_failure_diagnostics.moc"
