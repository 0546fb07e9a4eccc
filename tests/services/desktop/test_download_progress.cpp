// Progress records and their labels: what the downloads list shows while files arrive.

#include "services/desktop/parallel_download.h"

#include <QtTest/QtTest>

#include <cmath>
#include <numeric>

using namespace tessora;

class DownloadProgressTest : public QObject {
  Q_OBJECT

 private slots:
  void copyWithKeepsOrReplaces() {
    // In this call "Failed" becomes the remaining label and the last argument is the word shown as
    // the speed while downloading.
    DownloadTask task = makeDownloadTask("runtime-java17", "Java 17 runtime", "17 linux/x64", DownloadStatus::failed,
                                         "Failed", 0.0, "Downloading");
    task.errorMessage = QStringLiteral("boom");
    task.bytesDownloaded = 5;

    // Only status and progress are given here; id, bytesDownloaded and remainingLabel carry over
    // from task.
    const DownloadTask progressed = task.copyWith({.status = DownloadStatus::downloading, .progress = 0.5});
    QCOMPARE(progressed.status, DownloadStatus::downloading);
    QCOMPARE(progressed.progress, 0.5);
    QCOMPARE(progressed.bytesDownloaded, 5);                // kept
    QCOMPARE(progressed.remainingLabel, QStringLiteral("Failed"));
    QCOMPARE(progressed.errorMessage, std::nullopt);        // cleared when not given
    QCOMPARE(progressed.id, task.id);

    // A supplied errorMessage is put into the copy, unlike the one on task, which is not carried
    // over.
    const DownloadTask failed = task.copyWith({.errorMessage = QStringLiteral("again")});
    QCOMPARE(failed.errorMessage, std::optional<QString>(QStringLiteral("again")));
  }

  void speedLabel_data() {
    QTest::addColumn<double>("bytesPerSecond");
    QTest::addColumn<QString>("label");
    // Non-positive and NaN speeds print the integer form "0 MB/s", while a tiny positive speed
    // prints "0.0": 1000 B/s is under 0.1 MiB/s. Below ten one decimal is shown and from ten none.
    // 9.96 MiB/s becomes "10.0" because the choice of one decimal is made on the unrounded value.
    QTest::newRow("nothing") << 0.0 << "0 MB/s";
    QTest::newRow("negative") << -5.0 << "0 MB/s";
    QTest::newRow("not a number") << std::nan("") << "0 MB/s";
    QTest::newRow("one decimal below ten") << 2.5 * 1048576 << "2.5 MB/s";
    QTest::newRow("tiny") << 1000.0 << "0.0 MB/s";
    QTest::newRow("no decimals from ten") << 12.4 * 1048576 << "12 MB/s";
    QTest::newRow("just below ten rounds up") << 9.96 * 1048576 << "10.0 MB/s";
  }

  void speedLabel() {
    QFETCH(double, bytesPerSecond);
    QFETCH(QString, label);
    QCOMPARE(formatDownloadSpeed(bytesPerSecond), label);
  }

  void remainingLabel_data() {
    QTest::addColumn<qint64>("seconds");
    QTest::addColumn<QString>("label");
    // Zero gives back the supplied word. From 60 the label switches to minutes and never carries
    // into hours: 187 is 3m 7s and 3725 is 62m 5s.
    QTest::newRow("nothing left") << qint64(0) << "Waiting";
    QTest::newRow("seconds") << qint64(42) << "42s";
    QTest::newRow("just below a minute") << qint64(59) << "59s";
    QTest::newRow("a minute") << qint64(60) << "1m 0s";
    QTest::newRow("minutes and seconds") << qint64(187) << "3m 7s";
    QTest::newRow("over an hour") << qint64(3725) << "62m 5s";
  }

  void remainingLabel() {
    QFETCH(qint64, seconds);
    QFETCH(QString, label);
    QCOMPARE(formatDownloadRemaining(seconds, QStringLiteral("Waiting")), label);
  }

  // One chunk after another against a total, at given times since the start.
  void meter_data() {
    QTest::addColumn<qint64>("total");
    QTest::addColumn<QList<qint64>>("chunks");
    QTest::addColumn<QList<qint64>>("elapsedMs");
    QTest::addColumn<QString>("speed");
    QTest::addColumn<QString>("remaining");
    QTest::addColumn<double>("progress");

    // Halfway: 2 MiB of 4 MiB after 2000 ms is 1.0 MB/s, and the 2 MiB left at that rate take 2s.
    // In the next row, 1000 B in 1000 ms leaves 1500 B at 1000 B/s, which is 1.5 s, shown rounded
    // up as 2s.
    QTest::newRow("halfway at 1 MiB/s") << qint64(4 << 20) << QList<qint64>{1 << 20, 1 << 20}
                                        << QList<qint64>{1000, 2000} << "1.0 MB/s" << "2s" << 0.5;
    QTest::newRow("remaining rounds up") << qint64(2500) << QList<qint64>{1000} << QList<qint64>{1000}
                                         << "0.0 MB/s" << "2s" << 0.4;
    // With no time elapsed there is no rate, so the integer "0 MB/s" and the waiting word appear.
    QTest::newRow("no time elapsed") << qint64(100) << QList<qint64>{10} << QList<qint64>{0} << "0 MB/s"
                                     << "Waiting" << 0.1;
    // A zero total gives progress 0 and the waiting word, even though bytes arrived.
    QTest::newRow("zero total") << qint64(0) << QList<qint64>{10} << QList<qint64>{500} << "0.0 MB/s"
                                << "Waiting" << 0.0;
    // A failed attempt's bytes are not taken back: the count may pass the total.
    QTest::newRow("past the total") << qint64(100) << QList<qint64>{80, 80} << QList<qint64>{100, 200}
                                    << "0.0 MB/s" << "Waiting" << 1.0;
  }

  void meter() {
    QFETCH(qint64, total);
    QFETCH(QList<qint64>, chunks);
    QFETCH(QList<qint64>, elapsedMs);
    QFETCH(QString, speed);
    QFETCH(QString, remaining);
    QFETCH(double, progress);

    DownloadProgressMeter meter(total);
    DownloadProgress last;
    // elapsedMs is counted from the meter's start, not from the previous chunk, and only the
    // snapshot from the last add is turned into a record.
    for (int i = 0; i < chunks.size(); ++i) last = meter.add(chunks[i], elapsedMs[i]);
    const DownloadTask task =
        downloadingTask("client-tessora", "Tessora client", "1.0", last, QStringLiteral("Waiting"), "Downloading");
    QCOMPARE(task.status, DownloadStatus::downloading);
    QCOMPARE(task.speedLabel, speed);
    QCOMPARE(task.remainingLabel, remaining);
    QCOMPARE(task.progress, progress);  // clamped to 1 in the record
    // bytesDownloaded is the plain sum of all chunks, with no cap at the total.
    QCOMPARE(task.bytesDownloaded, std::accumulate(chunks.begin(), chunks.end(), qint64(0)));
    QCOMPARE(task.totalBytes, total);
    QCOMPARE(task.version, QStringLiteral("1.0"));
  }

  void managerRecordClampsAndLabels_data() {
    QTest::addColumn<int>("status");
    QTest::addColumn<double>("progress");
    QTest::addColumn<double>("clamped");
    QTest::addColumn<QString>("speed");
    // Only the downloading status shows the passed word as its speed; the other statuses show "0
    // MB/s". Progress is clamped to the range 0 to 1, and the byte counters start at zero.
    QTest::newRow("queued") << int(DownloadStatus::queued) << 0.0 << 0.0 << "0 MB/s";
    QTest::newRow("downloading shows the word") << int(DownloadStatus::downloading) << 0.3 << 0.3 << "Downloading";
    QTest::newRow("above one") << int(DownloadStatus::complete) << 1.7 << 1.0 << "0 MB/s";
    QTest::newRow("below zero") << int(DownloadStatus::failed) << -0.2 << 0.0 << "0 MB/s";
  }

  void managerRecordClampsAndLabels() {
    QFETCH(int, status);
    QFETCH(double, progress);
    QFETCH(double, clamped);
    QFETCH(QString, speed);
    const DownloadTask task = makeDownloadTask("id", "title", "v", DownloadStatus(status), "word", progress,
                                               QStringLiteral("Downloading"));
    QCOMPARE(task.progress, clamped);
    QCOMPARE(task.speedLabel, speed);
    QCOMPARE(task.remainingLabel, QStringLiteral("word"));
    QCOMPARE(task.bytesDownloaded, 0);
    QCOMPARE(task.totalBytes, 0);
  }
};

QTEST_GUILESS_MAIN(DownloadProgressTest)
#include "test_download_progress.moc"
