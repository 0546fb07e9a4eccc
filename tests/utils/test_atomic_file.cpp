// Settings and the saved sign-in are replaced while the launcher may crash, and a second launcher
// process may write the same file at the same moment. A reader must always find one writer's
// whole content, never a missing or mixed file, and failed writes must leave nothing behind.
#include "utils/atomic_file.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest/QtTest>

#include <atomic>
#include <system_error>
#include <thread>

using tessora::writeFileAtomically;

namespace {

QByteArray readAll(const QString& path, bool* opened) {
  QFile file(path);
  *opened = file.open(QIODevice::ReadOnly);
  return *opened ? file.readAll() : QByteArray();
}

QStringList temporaries(const QDir& folder) {
  return folder.entryList({QStringLiteral("*.tmp")}, QDir::Files | QDir::Hidden);
}

}  // namespace

class AtomicFileTest : public QObject {
  Q_OBJECT

 private slots:
  void concurrentWritersNeverMixOrRemoveTheFile() {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("settings.json"));
    // Large enough that a non-atomic write would be seen half done.
    const QByteArray first(256 * 1024, 'a');
    const QByteArray second(192 * 1024, 'b');
    writeFileAtomically(path, first);

    std::atomic<bool> stop{false};
    std::atomic<int> failures{0};
    auto writer = [&](const QByteArray& content) {
      for (int i = 0; i < 150 && !stop; ++i) {
        try {
          writeFileAtomically(path, content);
        } catch (const std::system_error&) {
          ++failures;
        }
      }
    };
    std::thread one(writer, first);
    std::thread two(writer, second);

    int reads = 0;
    QString problem;
    while (problem.isEmpty() && reads < 2000) {
      bool opened = false;
      const QByteArray seen = readAll(path, &opened);
      if (!opened) problem = QStringLiteral("the file was missing");
      else if (seen != first && seen != second) problem = QStringLiteral("mixed or partial content");
      ++reads;
    }
    stop = true;
    one.join();
    two.join();

    QVERIFY2(problem.isEmpty(), qPrintable(problem));
    QCOMPARE(failures.load(), 0);
    bool opened = false;
    const QByteArray last = readAll(path, &opened);
    QVERIFY(last == first || last == second);
    QCOMPARE(temporaries(QDir(dir.path())), QStringList());
  }

  void failedReplaceLeavesTargetAndNoTemporary() {
    QTemporaryDir dir;
    // A folder stands where the file should go: the rename cannot replace it.
    const QString path = dir.filePath(QStringLiteral("settings.json"));
    QVERIFY(QDir().mkpath(path + QStringLiteral("/keep")));
    QVERIFY_THROWS_EXCEPTION(std::system_error, writeFileAtomically(path, "{}"));
    QVERIFY(QFileInfo(path + QStringLiteral("/keep")).isDir());
    QCOMPARE(temporaries(QDir(dir.path())), QStringList());
  }

  void writesThroughNeitherLinkNorExistingTemporary() {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("settings.json"));
    const QString victim = dir.filePath(QStringLiteral("victim.txt"));
    QFile victimFile(victim);
    QVERIFY(victimFile.open(QIODevice::WriteOnly));
    victimFile.write("original");
    victimFile.close();
    // A link planted at the target name is replaced, not written through.
    QVERIFY(QFile::link(victim, path));
    writeFileAtomically(path, "{\"a\":1}");
    QVERIFY(!QFileInfo(path).isSymLink());
    bool opened = false;
    QCOMPARE(readAll(path, &opened), QByteArray("{\"a\":1}"));
    QCOMPARE(readAll(victim, &opened), QByteArray("original"));
    QCOMPARE(QFileInfo(path).permissions() & (QFile::ReadOther | QFile::WriteOther | QFile::ReadGroup),
             QFile::Permissions());
  }

  void removesOnlyStaleLeftovers() {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("settings.json"));
    auto leftover = [&](const QString& name, int ageSeconds) {
      QFile file(dir.filePath(name));
      QVERIFY(file.open(QIODevice::WriteOnly));
      file.write("{");
      QVERIFY(file.flush());
      QVERIFY(file.setFileTime(QDateTime::currentDateTimeUtc().addSecs(-ageSeconds), QFileDevice::FileModificationTime));
    };
    leftover(QStringLiteral("settings.json.crashed.tmp"), 2 * 3600);
    leftover(QStringLiteral("settings.json.inflight.tmp"), 5);  // another writer at work right now
    leftover(QStringLiteral("other.json.crashed.tmp"), 2 * 3600);
    writeFileAtomically(path, "{}");
    QCOMPARE(temporaries(QDir(dir.path())),
             (QStringList{QStringLiteral("other.json.crashed.tmp"), QStringLiteral("settings.json.inflight.tmp")}));
  }
};

QTEST_GUILESS_MAIN(AtomicFileTest)
#include "test_atomic_file.moc"
