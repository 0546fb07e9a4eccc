// Checking installed files by size and streamed SHA-256, on and off the UI thread.

#include "services/desktop/installed_file_check.h"

#include <QCryptographicHash>
#include <QTemporaryDir>
#include <QtTest/QtTest>

#include "support/task_runner.h"

#include <QCoroFuture>

using namespace tessora;

namespace {

QString writeFile(const QString& path, const QByteArray& content) {
  QFile file(path);
  // Returns an empty string when the file cannot be opened or not every byte was written, so
  // callers can check success with isEmpty(); digestOfContent does not check it and relies on the
  // later digest comparison instead.
  if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size()) return {};
  return path;
}

QString sha256Hex(const QByteArray& content) {
  // Gives lower-case hex, because QByteArray::toHex writes lower-case letters; the "upper-case
  // digest is not equal" row depends on this.
  return QString::fromLatin1(QCryptographicHash::hash(content, QCryptographicHash::Sha256).toHex());
}

// Content that is not the same in every block, so a skipped or repeated block changes the digest.
QByteArray patterned(qsizetype size) {
  QByteArray data(size, Qt::Uninitialized);
  // Each byte is (i * 31 + i / 4093) & 0xff: for example i = 4093 gives (126883 + 1) & 0xff =
  // 0xa4. The i / 4093 term shifts the pattern every 4093 bytes, so two blocks of the same length
  // still differ.
  for (qsizetype i = 0; i < size; ++i) data[i] = static_cast<char>((i * 31 + i / 4093) & 0xff);
  return data;
}

}  // namespace

class InstalledFileCheckTest : public QObject {
  Q_OBJECT

 private slots:
  void digestOfContent_data() {
    QTest::addColumn<QByteArray>("content");
    QTest::newRow("empty") << QByteArray();
    QTest::newRow("abc") << QByteArray("abc");
    // 3 * 256 * 1024 + 17 = 786449 bytes: three whole 262144-byte pieces and 17 more, so the last
    // read is a partial one, as the row name says.
    QTest::newRow("several blocks and a partial one") << patterned(3 * 256 * 1024 + 17);
  }

  void digestOfContent() {
    QFETCH(QByteArray, content);
    QTemporaryDir dir;
    const QString path = writeFile(dir.filePath("f"), content);
    // The wrapped digest is compared as a std::optional, so an unreadable file (nullopt) fails
    // this check instead of matching an empty string.
    QCOMPARE(sha256OfFile(path), std::optional<QString>(sha256Hex(content)));
  }

  void unreadableFileHasNoDigest() {
    QTemporaryDir dir;
    QCOMPARE(sha256OfFile(dir.filePath("missing")), std::nullopt);
    // Opening a directory as a file fails, so a folder must give no digest, the same as a path
    // that does not exist.
    QCOMPARE(sha256OfFile(dir.path()), std::nullopt);  // a folder
  }

  void fileInOrder_data() {
    QTest::addColumn<QByteArray>("content");  // empty with exists=false: no file at all
    QTest::addColumn<bool>("exists");
    QTest::addColumn<qint64>("size");
    QTest::addColumn<QString>("sha256");
    QTest::addColumn<bool>("inOrder");

    const QByteArray content("tessora");
    const QString digest = sha256Hex(content);
    QTest::newRow("matching") << content << true << qint64(7) << digest << true;
    QTest::newRow("missing") << content << false << qint64(7) << digest << false;
    QTest::newRow("other size") << content << true << qint64(8) << digest << false;
    QTest::newRow("same size, other content") << QByteArray("tessorA") << true << qint64(7) << digest << false;
    // The expected digest is compared exactly, so only the lower-case form matches and upper-case
    // hex of the same bytes counts as out of order.
    QTest::newRow("upper-case digest is not equal") << content << true << qint64(7) << digest.toUpper() << false;
    // An empty file is in order when the expected size is 0 and the expected digest is that of no
    // bytes.
    QTest::newRow("empty file") << QByteArray() << true << qint64(0) << sha256Hex({}) << true;
  }

  void fileInOrder() {
    QFETCH(QByteArray, content);
    QFETCH(bool, exists);
    QFETCH(qint64, size);
    QFETCH(QString, sha256);
    QFETCH(bool, inOrder);
    QTemporaryDir dir;
    const QString path = dir.filePath("file.bin");
    // With exists=false nothing is written, so isFileInOrder must handle an absent file and report
    // false.
    if (exists) QVERIFY(!writeFile(path, content).isEmpty());
    QCOMPARE(isFileInOrder({path, size, sha256}), inOrder);
  }

  void backgroundCheckKeepsOrder() {
    QTemporaryDir dir;
    std::vector<ExpectedFile> files;
    std::vector<bool> expected;
    for (int i = 0; i < 40; ++i) {
      const QByteArray content = patterned(1000 + i * 977);
      const QString path = writeFile(dir.filePath(QString::number(i)), content);
      // Every third file, i = 0, 3, ..., 39, gets the digest of "other" instead of its own, so 14
      // of the 40 must fail and 26 must pass; sizes grow by 977 bytes, so no two files are the
      // same length.
      const bool good = i % 3 != 0;
      files.push_back({path, content.size(), good ? sha256Hex(content) : sha256Hex("other")});
      expected.push_back(good);
    }
    auto check = [](std::vector<ExpectedFile> list) -> QCoro::Task<std::vector<FileCheck>> {
      co_return co_await checkFilesInBackground(std::move(list));
    };
    const std::vector<FileCheck> checks = test::runTask(check(files));
    QCOMPARE(checks.size(), expected.size());
    for (std::size_t i = 0; i < checks.size(); ++i) {
      // Results are compared index by index, so checkFilesInBackground must return them in the
      // order of its input, whichever thread finishes first.
      QCOMPARE(checks[i].inOrder, bool(expected[i]));
      // A stamp is expected exactly when the file was in order; the stamp of a failed file is left
      // empty.
      QCOMPARE(checks[i].stamp.has_value(), bool(expected[i]));
    }
  }

  // The Java runtime and the game client are checked at the same time at start-up; on a machine with
  // two cores that once left no thread to do the work.
  void checksAtTheSameTimeOnTwoCores() {
    QThreadPool* pool = QThreadPool::globalInstance();
    const int threads = pool->maxThreadCount();
    // Capping the global pool at two threads reproduces the two-core start-up; the earlier limit
    // is saved first so it can be put back at the end.
    pool->setMaxThreadCount(2);
    QTemporaryDir dir;
    std::vector<ExpectedFile> files;
    for (int i = 0; i < 8; ++i) {
      const QByteArray content = patterned(4000 + i);
      files.push_back({writeFile(dir.filePath(QString::number(i)), content), content.size(), sha256Hex(content)});
    }
    QList<QFuture<std::vector<FileCheck>>> checks;
    for (int i = 0; i < 3; ++i) checks << checkFilesInBackground(files);
    QList<QFuture<std::vector<bool>>> rechecks;
    // Every stamp is nullopt, so each recheck has no earlier result to rely on and must read and
    // hash all 8 files.
    for (int i = 0; i < 2; ++i) rechecks << recheckFilesInBackground(files, std::vector<std::optional<FileStamp>>(files.size()));
    auto all = [](QList<QFuture<std::vector<FileCheck>>> checks, QList<QFuture<std::vector<bool>>> rechecks)
        -> QCoro::Task<int> {
      int inOrder = 0;
      for (auto& check : checks) {
        for (const FileCheck& result : co_await check) inOrder += result.inOrder ? 1 : 0;
      }
      for (auto& recheck : rechecks) {
        for (bool result : co_await recheck) inOrder += result ? 1 : 0;
      }
      co_return inOrder;
    };
    // The 20-second limit makes a stall of the capped pool fail the test instead of hanging it.
    const int inOrder = test::runTask(all(checks, rechecks), std::chrono::seconds(20));
    pool->setMaxThreadCount(threads);
    // Three checks and two rechecks of 8 good files each: (3 + 2) * 8 = 40 results, all of which
    // must be in order.
    QCOMPARE(inOrder, 5 * 8);
  }

  // After downloading, a file found in order before is trusted only while nothing touched it.
  void recheckAfterDownload_data() {
    QTest::addColumn<QByteArray>("rewrite");  // written over the file between the checks; empty: untouched
    QTest::addColumn<bool>("useEarlierStamp");
    QTest::addColumn<bool>("inOrder");
    QTest::newRow("untouched") << QByteArray() << true << true;
    QTest::newRow("rewritten with the same bytes") << QByteArray("tessora") << true << true;
    QTest::newRow("rewritten with other bytes of the same size") << QByteArray("TESSORA") << true << false;
    QTest::newRow("downloaded, good") << QByteArray("tessora") << false << true;
    QTest::newRow("downloaded, wrong") << QByteArray("tessorX") << false << false;
  }

  void recheckAfterDownload() {
    QFETCH(QByteArray, rewrite);
    QFETCH(bool, useEarlierStamp);
    QFETCH(bool, inOrder);
    QTemporaryDir dir;
    const ExpectedFile file{writeFile(dir.filePath("f"), "tessora"), 7, sha256Hex("tessora")};
    const FileCheck first = checkFile(file);
    QVERIFY(first.inOrder);
    if (!rewrite.isEmpty()) {
      QVERIFY(!writeFile(file.localPath, rewrite).isEmpty());
      // A later write: the file system's clock may not have ticked yet within this test.
      QFile touched(file.localPath);
      QVERIFY(touched.open(QIODevice::ReadWrite));
      // Moving the modification time 5 seconds ahead makes the write visible even on a file system
      // with coarse timestamps, so the earlier stamp can no longer match.
      QVERIFY(touched.setFileTime(QDateTime::currentDateTime().addSecs(5), QFileDevice::FileModificationTime));
    }
    auto recheck = [](std::vector<ExpectedFile> files,
                      std::vector<std::optional<FileStamp>> stamps) -> QCoro::Task<std::vector<bool>> {
      co_return co_await recheckFilesInBackground(std::move(files), std::move(stamps));
    };
    // Without an earlier stamp the recheck cannot trust anything and must hash the file, as for a
    // freshly downloaded one.
    const std::optional<FileStamp> earlier = useEarlierStamp ? first.stamp : std::nullopt;
    // In the "same bytes" row the stamp has changed but the content still matches, so a changed
    // stamp must lead to hashing the file, not straight to a failure.
    QCOMPARE(test::runTask(recheck({file}, {earlier})), std::vector<bool>{inOrder});
  }
};

QTEST_GUILESS_MAIN(InstalledFileCheckTest)
#include "test_installed_file_check.moc"
