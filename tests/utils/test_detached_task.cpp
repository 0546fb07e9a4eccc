// A task started without waiting must never lose its failure silently, nor let it reach the event
// loop: whatever escapes is written to the startup log, and the process goes on.
#include "utils/detached_task.h"

#include "services/startup_diagnostics.h"
#include "support/scoped_environment.h"

#include <QCoroTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest/QtTest>

#include <stdexcept>

using tessora::StartupDiagnostics;

namespace {

// Selects how work finishes, so one test body covers the quiet path, a std::exception whose text
// should be recorded, and a thrown value that carries no text.
enum class Ending { success, stdException, otherException };

// The flag is shared with the test, which keeps its own pointer and so can see that the coroutine
// ran to its end after the task was handed to startDetached.
QCoro::Task<void> work(Ending ending, std::shared_ptr<bool> reachedEnd) {
  QTimer timer;
  timer.setSingleShot(true);
  // A 1 ms single-shot timer makes the coroutine suspend at the co_await, so nothing below runs
  // until the test spins the event loop.
  timer.start(1);
  co_await timer;  // fail only after the caller of startDetached has long returned
  *reachedEnd = true;
  switch (ending) {
    case Ending::success:
      co_return;
    case Ending::stdException:
      throw std::runtime_error("catalogue refresh broke");
    case Ending::otherException:
      // An int is not a std::exception, so this path reaches a catch-all that has no message to
      // record.
      throw 42;
  }
}

// A log that cannot be opened reads as empty text, so it counts as nothing recorded.
QString logText() {
  QFile file(StartupDiagnostics::logFilePath());
  if (!file.open(QIODevice::ReadOnly)) return {};
  return QString::fromUtf8(file.readAll());
}

}  // namespace

// QTest::addColumn and QFETCH need a custom enum registered as a metatype.
Q_DECLARE_METATYPE(Ending)

class DetachedTaskTest : public QObject {
  Q_OBJECT

 private slots:
  void failuresAreRecorded_data() {
    QTest::addColumn<Ending>("ending");
    QTest::addColumn<QString>("what");
    QTest::addColumn<QString>("expectedRecord");  // empty: nothing recorded
    QTest::newRow("success records nothing") << Ending::success << "refresh" << QString();
    QTest::newRow("std::exception with its text")
        << Ending::stdException << "refresh"
        << "] Unhandled root-zone error: catalogue refresh broke\nTask: refresh\n";
    // With no task name, the row expects the record to end in an empty line where the Task line
    // stands in the row above.
    QTest::newRow("anything else thrown") << Ending::otherException << QString()
                                          << "] Unhandled root-zone error: unknown error\n\n";
  }
  void failuresAreRecorded() {
    QFETCH(Ending, ending);
    QFETCH(QString, what);
    QFETCH(QString, expectedRecord);
    QTemporaryDir home;
    // HOME is redirected to a fresh folder and diagnostics are reset and initialised again, so
    // each data row starts over.
    tessora::test::ScopedEnvironment env;
    env.set("HOME", QFile::encodeName(home.path()));
    StartupDiagnostics::resetForTesting();
    StartupDiagnostics::initialize({});

    auto reachedEnd = std::make_shared<bool>(false);
    tessora::startDetached(work(ending, reachedEnd), what);
    // Straight after startDetached returns, the coroutine is still waiting on its timer, which
    // shows that the start did not wait for completion.
    QVERIFY(!*reachedEnd);
    // QTRY_VERIFY spins the event loop until the timer fires and the coroutine resumes, or until
    // it times out.
    QTRY_VERIFY(*reachedEnd);
    if (expectedRecord.isEmpty()) {
      // One more round of events gives a late record the chance to appear before its absence is
      // checked.
      QCoreApplication::processEvents();
      QVERIFY(!logText().contains(QStringLiteral("Unhandled root-zone error")));
    } else {
      // endsWith leaves everything up to the ']' free, so only the tail of the newest record is
      // compared; on failure the whole log is printed.
      QTRY_VERIFY2(logText().endsWith(expectedRecord), qPrintable(logText()));
    }
    // Resetting again keeps this row's diagnostics state out of the next row and test.
    StartupDiagnostics::resetForTesting();
  }
};

QTEST_GUILESS_MAIN(DetachedTaskTest)
#include "test_detached_task.moc"
