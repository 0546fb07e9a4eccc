#include "services/desktop/system_memory_service.h"
#include "support/task_runner.h"

#include <QFile>
#include <QRegularExpression>
#include <QtTest/QtTest>

using tessora::SystemMemoryPlan;

Q_DECLARE_METATYPE(std::optional<qint64>)

class SystemMemoryServiceTest : public QObject {
  Q_OBJECT

 private slots:
  void planForTotalMemory_data();
  void planForTotalMemory();
  void readsThisMachinesMemory();
};

void SystemMemoryServiceTest::planForTotalMemory_data() {
  QTest::addColumn<std::optional<qint64>>("totalMb");
  QTest::addColumn<int>("maximumMb");
  QTest::addColumn<int>("clampedLow");
  QTest::addColumn<int>("clampedHigh");
  QTest::newRow("unknown") << std::optional<qint64>() << 4096 << 1024 << 4096;
  QTest::newRow("zero counts as unknown") << std::optional<qint64>(0) << 4096 << 1024 << 4096;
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
  QCOMPARE(plan.clamp(1500), qBound(1024, 1500, maximumMb));
}

void SystemMemoryServiceTest::readsThisMachinesMemory() {
  QFile meminfo(QStringLiteral("/proc/meminfo"));
  if (!meminfo.open(QIODevice::ReadOnly)) {
    QSKIP("no /proc/meminfo here");
  }
  const auto match = QRegularExpression(QStringLiteral("MemTotal:\\s+(\\d+) kB")).match(QString::fromLatin1(meminfo.readAll()));
  QVERIFY(match.hasMatch());
  const qint64 expectedMb = match.captured(1).toLongLong() / 1024;

  const SystemMemoryPlan plan = tessora::test::runTask(tessora::SystemMemoryService().buildPlan());
  QCOMPARE(plan, SystemMemoryPlan::forTotalMemory(expectedMb));
}

QTEST_GUILESS_MAIN(SystemMemoryServiceTest)
#include "test_system_memory_service.moc"
