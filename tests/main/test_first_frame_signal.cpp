// An outside starter waits for the readiness file to know the launcher has drawn its first frame:
// it must appear only after a window was drawn, in the agreed format, and a failure to write it must
// be recorded rather than lost.
#include "main/first_frame.h"
#include "services/startup_diagnostics.h"

#include "support/scoped_environment.h"

#include <QCoreApplication>
#include <QCoroTimer>
#include <QFile>
#include <QRasterWindow>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest/QtTest>

using tessora::StartupDiagnostics;

namespace {
// Returns an empty string when the file cannot be opened. A log or ready file that does not exist
// yet then simply contains nothing, and the QTRY checks keep waiting.
QString readText(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return {};
  return QString::fromUtf8(file.readAll());
}
}  // namespace

class FirstFrameSignalTest : public QObject {
  Q_OBJECT

 private slots:
  // Diagnostics state is reset around every case so one row's log records cannot satisfy the next
  // row's checks.
  void init() { StartupDiagnostics::resetForTesting(); }
  void cleanup() { StartupDiagnostics::resetForTesting(); }

  void readinessAfterTheFirstFrame_data() {
    QTest::addColumn<QString>("switchValue");  // "<dir>" stands for the test's folder; null: no switch
    QTest::addColumn<bool>("written");
    QTest::addColumn<QString>("lastRecord");
    // The switch value contains "<dir>" so each row can name a path inside the temporary folder
    // made later; the parent folders a and b do not exist and must be created.
    QTest::newRow("written, parents created") << "<dir>/a/b/ready.json" << true
                                              << "Bootstrap readiness signal written";
    QTest::newRow("blank value") << "  " << false << "First Toolkit frame rendered";
    QTest::newRow("no switch") << QString() << false << "First Toolkit frame rendered";
    // "blocker" is created as an ordinary file, so no folder can be made under it and writing the
    // ready file fails.
    QTest::newRow("unwritable") << "<dir>/blocker/ready.json" << false
                                << "Unable to write bootstrap readiness signal: ";
  }
  void readinessAfterTheFirstFrame() {
    QFETCH(QString, switchValue);
    QFETCH(bool, written);
    QFETCH(QString, lastRecord);
    QTemporaryDir dir;
    QFile blocker(dir.filePath(QStringLiteral("blocker")));
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    // HOME is set before initialize so the diagnostics start under the temporary folder.
    tessora::test::ScopedEnvironment env;
    env.set("HOME", QFile::encodeName(dir.path()));
    StartupDiagnostics::initialize({});

    QStringList arguments{"--messenger-window"};
    // The copy keeps switchValue null for the no-switch row. A blank value is still passed as a
    // switch, yet it writes no file.
    const QString readyPath = QString(switchValue).replace(QStringLiteral("<dir>"), dir.path());
    if (!switchValue.isNull()) arguments << "--bootstrap-ready-file=" + readyPath;
    tessora::registerFirstFrameSignal(arguments);

    // Registering alone, with events run but no window shown, must not log the first frame.
    QCoreApplication::processEvents();
    const QString logPath = StartupDiagnostics::logFilePath();
    QVERIFY(!readText(logPath).contains(QStringLiteral("First Toolkit frame rendered")));

    QRasterWindow window;
    window.resize(64, 48);
    window.show();
    QTRY_VERIFY(readText(logPath).contains(QStringLiteral("First Toolkit frame rendered")));
    QTRY_VERIFY(readText(logPath).contains(lastRecord));
    QCOMPARE(readText(logPath).count(QStringLiteral("First Toolkit frame rendered")), 1);

    QCOMPARE(QFileInfo::exists(readyPath), written);
    if (written) {
      // The expected text is one line of compact JSON holding schema version 1, the process id and
      // a UTC time with six fractional digits, ended by a newline.
      static const QRegularExpression format(QStringLiteral(
          "^\\{\"schemaVersion\":1,\"pid\":(\\d+),\"readyAt\":\"\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d\\.\\d{6}Z\"\\}\\n$"));
      const auto match = format.match(readText(readyPath));
      QVERIFY2(match.hasMatch(), qPrintable(readText(readyPath)));
      QCOMPARE(match.captured(1).toLongLong(), QCoreApplication::applicationPid());
    }
  }

  void windowSetUpFailureIsRecorded_data() {
    QTest::addColumn<bool>("fails");
    QTest::newRow("fails after an await") << true;
    QTest::newRow("succeeds") << false;
  }
  void windowSetUpFailureIsRecorded() {
    QFETCH(bool, fails);
    QTemporaryDir home;
    tessora::test::ScopedEnvironment env;
    env.set("HOME", QFile::encodeName(home.path()));
    StartupDiagnostics::initialize({});
    // Shared flags let the test see from outside how far the set-up coroutine got.
    auto started = std::make_shared<bool>(false);
    auto finished = std::make_shared<bool>(false);
    tessora::configureWindowAfterFirstFrame([started, finished, fails]() -> QCoro::Task<void> {
      *started = true;
      QTimer timer;
      timer.setSingleShot(true);
      timer.start(1);
      // The await makes the throw happen after the coroutine has suspended and resumed from the
      // event loop, not during its first synchronous run.
      co_await timer;
      *finished = true;
      if (fails) throw std::runtime_error("no screen to centre on");
    });
    QCoreApplication::processEvents();
    // The set-up must not start until a window has drawn its first frame.
    QVERIFY(!*started);

    QRasterWindow window;
    window.show();
    QTRY_VERIFY(*finished);
    // The leading "] " and the closing newline make the match cover the whole message of a record,
    // not a fragment inside another line.
    const QString expected = QStringLiteral("] Desktop window configuration failed: no screen to centre on\n");
    if (fails) {
      QTRY_VERIFY(readText(StartupDiagnostics::logFilePath()).contains(expected));
    } else {
      // Pending events get one more pass so that a late record would show up before the log is
      // checked for its absence.
      QCoreApplication::processEvents();
      QVERIFY(!readText(StartupDiagnostics::logFilePath()).contains(QStringLiteral("Desktop window configuration")));
    }
  }

  void windowAlreadyShowing() {
    QRasterWindow window;
    window.resize(32, 32);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    bool ran = false;
    // Registering after the first frame has already happened still runs the callback, later, from
    // the event loop.
    tessora::runAfterFirstFrame([&ran] { ran = true; });
    QVERIFY(!ran);  // never from inside the call
    QTRY_VERIFY(ran);
  }
};

// Needs a full GUI application because the cases show real windows.
QTEST_MAIN(FirstFrameSignalTest)
#include "test_first_frame_signal.moc"
