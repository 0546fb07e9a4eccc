/*
 * Checks LaunchLog, which takes a launch's lines through the writer that create returns, while the
 * static append adds a block of lines to the same path without that writer. The expected file
 * contents show the following behaviour. Create starts the file afresh, and writes after close are
 * dropped. An appended block lands whole between the writer's lines. Append creates a missing file
 * but not a missing folder. Files made either way end up readable and writable by their owner
 * only. Neither call writes through a symbolic link placed at the log path.
 */
#include "services/desktop/launch_log.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest/QtTest>

using tessora::LaunchLog;

namespace {

// An unopenable or missing file gives an empty list. A file ending in a newline gives a trailing
// empty string, which is why the expected lists end in "".
QStringList readLines(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) {
    return {};
  }
  return QString::fromUtf8(file.readAll()).split(u'\n');
}

// QVERIFY in a void helper only returns from the helper, so a failed open is recorded but the
// calling test keeps running.
void writeFile(const QString& path, const QByteArray& content) {
  QFile file(path);
  QVERIFY(file.open(QIODevice::WriteOnly));
  file.write(content);
}

}  // namespace

class LaunchLogTest : public QObject {
  Q_OBJECT

 private slots:
  void blocksLandWholeBetweenGameLines();
  void appendWithoutAWriter_data();
  void appendWithoutAWriter();
  void logIsTheOwnersAlone();
  void plantedLinkIsNotFollowed();
};

void LaunchLogTest::blocksLandWholeBetweenGameLines() {
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("launcher-latest.log"));
  writeFile(path, "the previous launch\n");

  // The previous launch's line is absent from the expected result, so create has started the file
  // afresh.
  const auto log = LaunchLog::create(path);
  QVERIFY(log);
  log->writeLine(QStringLiteral("header"));
  log->writeLine(QStringLiteral("game 1"));
  // The verdict arrives while the game's output is still being copied into the same file.
  QVERIFY(LaunchLog::append(path, {QString(), QStringLiteral("--- verdict ---"), QStringLiteral("kind")}));
  log->writeLine(QStringLiteral("game 2"));
  log->close();
  // After close this line must not reach the file; the expected lines have no trace of it.
  log->writeLine(QStringLiteral("dropped after close"));
  // The /./ spelling still names the same file, and append still works once the writer is closed.
  QVERIFY(LaunchLog::append(dir.path() + QStringLiteral("/./launcher-latest.log"), {QStringLiteral("after close")}));

  // The empty QString in the appended block becomes an empty line between the writer's lines.
  QCOMPARE(readLines(path), (QStringList{"header", "game 1", "", "--- verdict ---", "kind", "game 2", "after close", ""}));
}

void LaunchLogTest::appendWithoutAWriter_data() {
  QTest::addColumn<QString>("name");
  QTest::addColumn<bool>("written");
  QTest::addColumn<QStringList>("content");
  // Append adds after the existing "old" line, with every appended line ending in a newline.
  QTest::newRow("existing log") << "existing.log" << true << QStringList{"old", "", "verdict", ""};
  QTest::newRow("missing log is created") << "missing.log" << true << QStringList{"", "verdict", ""};
  // Append does not create folders: it returns false and no file exists to read.
  QTest::newRow("missing folder") << "no/such/folder.log" << false << QStringList{};
}

void LaunchLogTest::appendWithoutAWriter() {
  QFETCH(QString, name);
  QFETCH(bool, written);
  QFETCH(QStringList, content);
  QTemporaryDir dir;
  // Written in every row, so only the first row's name points at an existing file.
  writeFile(dir.filePath(QStringLiteral("existing.log")), "old\n");
  const QString path = dir.filePath(name);

  QCOMPARE(LaunchLog::append(path, {QString(), QStringLiteral("verdict")}), written);
  QCOMPARE(readLines(path), content);
}

void LaunchLogTest::logIsTheOwnersAlone() {
  QTemporaryDir dir;
  const QString created = dir.filePath(QStringLiteral("launcher-latest.log"));
  QVERIFY(LaunchLog::create(created));
  const QString appended = dir.filePath(QStringLiteral("appended.log"));
  QVERIFY(LaunchLog::append(appended, {QStringLiteral("verdict")}));
  const auto ownerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
  // The user bits describe the current user's access, so they are masked out. No group or other
  // bit may remain.
  QCOMPARE(QFile::permissions(created) & ~(QFileDevice::ReadUser | QFileDevice::WriteUser), ownerOnly);
  QCOMPARE(QFile::permissions(appended) & ~(QFileDevice::ReadUser | QFileDevice::WriteUser), ownerOnly);
}

void LaunchLogTest::plantedLinkIsNotFollowed() {
  QTemporaryDir dir;
  const QString victim = dir.filePath(QStringLiteral("victim.txt"));
  writeFile(victim, "precious\n");
  const QString path = dir.filePath(QStringLiteral("launcher-latest.log"));
  // The log path is a symbolic link to another file before create or append sees it.
  QVERIFY(QFile::link(victim, path));

  QString error;
  QVERIFY(!LaunchLog::create(path, &error));
  QVERIFY(!error.isEmpty());
  QVERIFY(!LaunchLog::append(path, {QStringLiteral("verdict")}));
  // The link's target keeps its single line, so neither call wrote through the link.
  QCOMPARE(readLines(victim), (QStringList{"precious", ""}));
}

QTEST_GUILESS_MAIN(LaunchLogTest)
#include "test_launch_log.moc"
