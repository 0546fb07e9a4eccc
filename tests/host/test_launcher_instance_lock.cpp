// The data folder's lock keeps a second launcher of the same user out while the first runs, whatever
// happens to the hand-over socket; a lock left behind by a launcher that is gone is taken over.
#include "host/launcher_instance_lock.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest/QtTest>

using tessora::host::LauncherInstanceLock;
using Outcome = tessora::host::LauncherInstanceLock::Outcome;

namespace {

// The id of a process that has ended (and been reaped).
qint64 endedProcessId() {
  QProcess process;
  process.start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), QStringLiteral("exit 0")});
  if (!process.waitForStarted(10000)) return 0;
  const qint64 pid = process.processId();
  process.waitForFinished(10000);
  return pid;
}

}  // namespace

class LauncherInstanceLockTest : public QObject {
  Q_OBJECT

 private slots:
  void oneHolderAtATime() {
    QTemporaryDir home;
    const QString folder = home.filePath(QStringLiteral("Tessora"));  // made on first use
    LauncherInstanceLock first(folder);
    QCOMPARE(first.tryAcquire(), Outcome::acquired);
    QVERIFY(first.isHeld());
    QVERIFY(QFile::exists(QDir(folder).filePath(QStringLiteral("launcher.lock"))));

    {
      LauncherInstanceLock second(folder);
      QCOMPARE(second.tryAcquire(), Outcome::heldByAnother);
      QVERIFY(!second.isHeld());
      QCOMPARE(second.holderProcessId(), QCoreApplication::applicationPid());
      // Asking again while the first holds it changes nothing.
      QCOMPARE(second.tryAcquire(), Outcome::heldByAnother);
    }
    QVERIFY(first.isHeld());
  }

  void freedWhenTheHolderEnds() {
    QTemporaryDir home;
    {
      LauncherInstanceLock first(home.path());
      QCOMPARE(first.tryAcquire(), Outcome::acquired);
    }
    QVERIFY(!QFile::exists(home.filePath(QStringLiteral("launcher.lock"))));
    LauncherInstanceLock next(home.path());
    QCOMPARE(next.tryAcquire(), Outcome::acquired);
  }

  void lockOfADeadLauncherIsTakenOver() {
    QTemporaryDir home;
    const QString path = home.filePath(QStringLiteral("launcher.lock"));
    // A lock exactly as a launcher writes it, but whose process has ended without removing it.
    QByteArray content;
    {
      LauncherInstanceLock gone(home.path());
      QCOMPARE(gone.tryAcquire(), Outcome::acquired);
      QFile file(path);
      QVERIFY(file.open(QIODevice::ReadOnly));
      content = file.readAll();
    }
    const qint64 deadPid = endedProcessId();
    QVERIFY(deadPid > 0);
    QList<QByteArray> lines = content.split('\n');
    QCOMPARE(lines.first(), QByteArray::number(QCoreApplication::applicationPid()));
    lines.first() = QByteArray::number(deadPid);
    QFile stale(path);
    QVERIFY(stale.open(QIODevice::WriteOnly));
    stale.write(lines.join('\n'));
    stale.close();

    LauncherInstanceLock next(home.path());
    QCOMPARE(next.tryAcquire(), Outcome::acquired);
    QCOMPARE(next.holderProcessId(), QCoreApplication::applicationPid());
  }

  void folderThatCannotBeMade() {
    QTemporaryDir home;
    QFile blocker(home.filePath(QStringLiteral("Tessora")));  // a file where the folder should be
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    LauncherInstanceLock lock(blocker.fileName());
    QCOMPARE(lock.tryAcquire(), Outcome::unavailable);
    QVERIFY(!lock.isHeld());
  }
};

QTEST_GUILESS_MAIN(LauncherInstanceLockTest)
#include "test_launcher_instance_lock.moc"
