/*
 * Checks how SystemMemoryService turns a machine's total memory into a SystemMemoryPlan.
 * planForTotalMemory gives forTotalMemory fixed totals in MiB and checks the bounds and clamp.
 * memoryFromSysctl passes in a fake process runner that records the command and time limit and
 * returns a scripted result. readsThisMachinesMemory compares buildPlan with the total read from
 * /proc/meminfo, where that file exists.
 */
#include "services/desktop/system_memory_service.h"
#include "support/task_runner.h"

#include <QFile>
#include <QRegularExpression>
#include <QtTest/QtTest>

using tessora::ProcessRunResult;
using tessora::SystemMemoryPlan;

// Declared so the data columns can hold these types.
Q_DECLARE_METATYPE(std::optional<qint64>)
Q_DECLARE_METATYPE(ProcessRunResult::Outcome)

class SystemMemoryServiceTest : public QObject {
  Q_OBJECT

 private slots:
  void planForTotalMemory_data();
  void planForTotalMemory();
  void memoryFromSysctl_data();
  void memoryFromSysctl();
  void readsThisMachinesMemory();
};

void SystemMemoryServiceTest::planForTotalMemory_data() {
  QTest::addColumn<std::optional<qint64>>("totalMb");
  QTest::addColumn<int>("maximumMb");
  QTest::addColumn<int>("clampedLow");
  QTest::addColumn<int>("clampedHigh");
  QTest::newRow("unknown") << std::optional<qint64>() << 4096 << 1024 << 4096;
  QTest::newRow("zero counts as unknown") << std::optional<qint64>(0) << 4096 << 1024 << 4096;
  // The expected 1843 equals 2048 × 0.9 rounded down. At 1000 MiB the maximum stays at the 1024
  // minimum instead of falling below it.
  QTest::newRow("2048 MiB") << std::optional<qint64>(2048) << 1843 << 1024 << 1843;
  QTest::newRow("1000 MiB") << std::optional<qint64>(1000) << 1024 << 1024 << 1024;
  QTest::newRow("large machine") << std::optional<qint64>(65536) << 4096 << 1024 << 4096;
}

void SystemMemoryServiceTest::planForTotalMemory() {
  QFETCH(std::optional<qint64>, totalMb);
  QFETCH(int, maximumMb);
  QFETCH(int, clampedLow);
  QFETCH(int, clampedHigh);
  const SystemMemoryPlan plan = SystemMemoryPlan::forTotalMemory(totalMb);
  QCOMPARE(plan.minimumMb, 1024);
  QCOMPARE(plan.recommendedMb, 1024);
  QCOMPARE(plan.maximumMb, maximumMb);
  QCOMPARE(plan.totalMb, totalMb);
  QCOMPARE(plan.clamp(0), clampedLow);
  QCOMPARE(plan.clamp(1 << 20), clampedHigh);
  // 1500 comes back unchanged unless the row's maximum is lower.
  QCOMPARE(plan.clamp(1500), qBound(1024, 1500, maximumMb));
}

void SystemMemoryServiceTest::memoryFromSysctl_data() {
  QTest::addColumn<ProcessRunResult::Outcome>("outcome");
  QTest::addColumn<int>("exitCode");
  QTest::addColumn<QString>("output");
  QTest::addColumn<std::optional<qint64>>("totalMb");
  using O = ProcessRunResult::Outcome;
  // 17179869184 bytes / 1048576 gives 16384 MiB. 2147483647 gives 2047.99…, which is cut to 2047.
  QTest::newRow("16 GiB") << O::finished << 0 << "17179869184\n" << std::optional<qint64>(16384);
  QTest::newRow("rounded down") << O::finished << 0 << "2147483647" << std::optional<qint64>(2047);
  // A non-zero exit discards output that would otherwise parse.
  QTest::newRow("non-zero exit") << O::finished << 1 << "17179869184" << std::optional<qint64>();
  QTest::newRow("not an integer") << O::finished << 0 << "unknown oid 'hw.memsize'" << std::optional<qint64>();
  QTest::newRow("timed out") << O::timedOut << 0 << "" << std::optional<qint64>();
  QTest::newRow("not started") << O::failedToStart << 0 << "" << std::optional<qint64>();
}

void SystemMemoryServiceTest::memoryFromSysctl() {
  QFETCH(ProcessRunResult::Outcome, outcome);
  QFETCH(int, exitCode);
  QFETCH(QString, output);
  QFETCH(std::optional<qint64>, totalMb);

  // The runner captures these by reference. runTask finishes the task before this function
  // returns, so afterwards they hold what memoryFromSysctl asked to run.
  QStringList commandLine;
  std::chrono::milliseconds limit{0};
  ProcessRunResult result;
  result.outcome = outcome;
  result.exitCode = exitCode;
  result.standardOutput = output;
  auto runner = [&](QString program, QStringList arguments, QString, std::chrono::milliseconds timeLimit)
      -> QCoro::Task<ProcessRunResult> {
    commandLine = QStringList{program} + arguments;
    limit = timeLimit;
    co_return result;
  };
  QCOMPARE(tessora::test::runTask(tessora::SystemMemoryService::memoryFromSysctl(runner)), totalMb);
  QCOMPARE(commandLine, (QStringList{"sysctl", "-n", "hw.memsize"}));
  QCOMPARE(limit.count(), 2000);
}

void SystemMemoryServiceTest::readsThisMachinesMemory() {
  QFile meminfo(QStringLiteral("/proc/meminfo"));
  if (!meminfo.open(QIODevice::ReadOnly)) {
    QSKIP("no /proc/meminfo here");
  }
  const auto match = QRegularExpression(QStringLiteral("MemTotal:\\s+(\\d+) kB")).match(QString::fromLatin1(meminfo.readAll()));
  QVERIFY(match.hasMatch());
  // MemTotal is given in kB, so integer division by 1024 gives MiB, rounded down.
  const qint64 expectedMb = match.captured(1).toLongLong() / 1024;

  const SystemMemoryPlan plan = tessora::test::runTask(tessora::SystemMemoryService().buildPlan());
  // Comparing whole plans means buildPlan must reach the same total as /proc/meminfo on this
  // machine.
  QCOMPARE(plan, SystemMemoryPlan::forTotalMemory(expectedMb));
}

QTEST_GUILESS_MAIN(SystemMemoryServiceTest)
#include "test_system_memory_service.moc"
