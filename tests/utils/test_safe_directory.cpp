// A folder in the shared temporary directory is used only when it is really ours: a link or a file
// planted at its name must be refused, and our own folder must end up closed to everybody else.
#include "utils/safe_directory.h"

#include "support/scoped_environment.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest/QtTest>

#include <sys/stat.h>
#include <unistd.h>

namespace {
// lstat reports a link itself rather than what it points to; the result is -1 when the path is
// missing, otherwise the permission and special bits masked by 07777.
int modeOf(const QString& path) {
  struct stat info {};
  if (::lstat(QFile::encodeName(path).constData(), &info) != 0) return -1;
  return static_cast<int>(info.st_mode & 07777);
}
}  // namespace

class SafeDirectoryTest : public QObject {
  Q_OBJECT

 private slots:
  void ensurePrivateDirectory_data() {
    // Each value names what the test body puts at the target name before the call.
    QTest::addColumn<QString>("planted");  // what stands at the name beforehand
    QTest::addColumn<bool>("accepted");
    QTest::newRow("nothing: created") << "nothing" << true;
    QTest::newRow("own directory open to all: closed") << "own-open-directory" << true;
    QTest::newRow("own private directory") << "own-private-directory" << true;
    QTest::newRow("link to a directory of ours") << "link-to-directory" << false;
    QTest::newRow("dangling link") << "dangling-link" << false;
    QTest::newRow("plain file") << "file" << false;
    QTest::newRow("parent missing") << "missing-parent" << false;
  }
  void ensurePrivateDirectory() {
    QFETCH(QString, planted);
    QFETCH(bool, accepted);
    QTemporaryDir root;
    QVERIFY(root.isValid());
    const QString victim = root.filePath(QStringLiteral("victim"));
    QVERIFY(QDir().mkdir(victim));
    // The victim gets mode 0705, so a chmod that followed a link through to it would show up at
    // the check after the call.
    QVERIFY(QFile::setPermissions(victim, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                              QFile::ReadOther | QFile::ExeOther));
    const int victimMode = modeOf(victim);
    QString target = root.filePath(QStringLiteral("tessora-1000"));

    if (planted == QLatin1String("own-open-directory")) {
      QVERIFY(QDir().mkdir(target));
      // A folder open to all is accepted, but must be narrowed to 0700.
      QVERIFY(::chmod(QFile::encodeName(target).constData(), 0777) == 0);
    } else if (planted == QLatin1String("own-private-directory")) {
      QVERIFY(QDir().mkdir(target));
      QVERIFY(::chmod(QFile::encodeName(target).constData(), 0700) == 0);
    } else if (planted == QLatin1String("link-to-directory")) {
      QVERIFY(QFile::link(victim, target));
    } else if (planted == QLatin1String("dangling-link")) {
      // The link points at a path that does not exist; the check at the end confirms that nothing
      // was created through it.
      QVERIFY(QFile::link(root.filePath(QStringLiteral("nowhere")), target));
    } else if (planted == QLatin1String("file")) {
      QFile file(target);
      QVERIFY(file.open(QIODevice::WriteOnly));
    } else if (planted == QLatin1String("missing-parent")) {
      // The parent folder is never created, and the row expects refusal.
      target = root.filePath(QStringLiteral("absent/tessora-1000"));
    }

    QCOMPARE(tessora::ensurePrivateDirectory(target), accepted);
    if (accepted) {
      // An accepted folder must end up with exactly mode 0700, whatever it had before.
      QCOMPARE(modeOf(target), 0700);
    }
    // The victim's mode must be unchanged in every row, so no chmod reached it through a link.
    QCOMPARE(modeOf(victim), victimMode);
    QVERIFY(!QFileInfo::exists(root.filePath(QStringLiteral("nowhere"))));
  }

  void privateTempDirectoryIsPerUser() {
    QTemporaryDir temp;
    QVERIFY(temp.isValid());
    tessora::test::ScopedEnvironment env;
    // TMPDIR points at the test folder, where the result is expected as tessora- followed by the
    // effective user id.
    env.set("TMPDIR", QFile::encodeName(temp.path()));
    const auto directory = tessora::privateTempDirectory();
    QVERIFY(directory.has_value());
    QCOMPARE(*directory, temp.filePath(QStringLiteral("tessora-%1").arg(::geteuid())));
    QCOMPARE(modeOf(*directory), 0700);
    // A second use finds the same folder.
    QCOMPARE(tessora::privateTempDirectory(), directory);
  }

  void privateTempDirectoryRefusesAPlantedLink() {
    QTemporaryDir temp;
    QVERIFY(temp.isValid());
    const QString elsewhere = temp.filePath(QStringLiteral("elsewhere"));
    QVERIFY(QDir().mkdir(elsewhere));
    // The link is planted at the per-user name before TMPDIR is set and before any call.
    QVERIFY(QFile::link(elsewhere, temp.filePath(QStringLiteral("tessora-%1").arg(::geteuid()))));
    tessora::test::ScopedEnvironment env;
    env.set("TMPDIR", QFile::encodeName(temp.path()));
    // A planted link makes the whole lookup give std::nullopt rather than any path.
    QCOMPARE(tessora::privateTempDirectory(), std::nullopt);
  }
};

QTEST_GUILESS_MAIN(SafeDirectoryTest)
#include "test_safe_directory.moc"
