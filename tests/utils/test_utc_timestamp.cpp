#include "utils/utc_timestamp.h"

#include <QtTest/QtTest>

class UtcTimestampTest : public QObject {
  Q_OBJECT

 private slots:
  void isoUtcTimestamp_data() {
    QTest::addColumn<qint64>("microsSinceEpoch");
    QTest::addColumn<QString>("expected");
    QTest::newRow("epoch") << qint64(0) << "1970-01-01T00:00:00.000000Z";
    QTest::newRow("fraction padded to six digits") << qint64(1714566896000042) << "2024-05-01T12:34:56.000042Z";
    QTest::newRow("full fraction") << qint64(1714566896123456) << "2024-05-01T12:34:56.123456Z";
    QTest::newRow("before the epoch") << qint64(-1) << "1969-12-31T23:59:59.999999Z";
  }
  void isoUtcTimestamp() {
    QFETCH(qint64, microsSinceEpoch);
    QFETCH(QString, expected);
    const std::chrono::system_clock::time_point time{std::chrono::microseconds(microsSinceEpoch)};
    QCOMPARE(tessora::isoUtcTimestamp(time), expected);
  }
};

QTEST_GUILESS_MAIN(UtcTimestampTest)
#include "test_utc_timestamp.moc"
