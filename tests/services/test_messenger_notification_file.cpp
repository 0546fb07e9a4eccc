// The notification card's file: written exclusively and owner-only into a private folder under a
// name nobody can guess, and read (and deleted) only when the path names such a file, so a path on
// the command line never makes the card read or delete anything else.
#include "services/launch_arguments.h"
#include "services/messenger_notification_file.h"
#include "support/task_runner.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest/QtTest>

namespace nf = tessora::notification_file;

// Both folders are fresh temporary directories. runtime_ stands in for the runtime directory, and
// elsewhere_ holds files that the reader must never touch.
class MessengerNotificationFileTest : public QObject {
  Q_OBJECT

  QTemporaryDir runtime_;
  QTemporaryDir elsewhere_;

 private slots:
  void initTestCase() {
    // The runtime folder is made owner-only and exported as XDG_RUNTIME_DIR before any test, so
    // write() and folder() place notifications under it.
    QVERIFY(QFile::setPermissions(runtime_.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
    qputenv("XDG_RUNTIME_DIR", runtime_.path().toUtf8());
  }

  // The written file must not be readable by group or others, and its folder must not be
  // searchable by them. Two writes with the same dialog, process and time still get distinct
  // names. Reading returns the stored JSON and deletes the file, and the body "null" stays a
  // string.
  void writtenPrivatelyAndReadOnce() {
    const auto path = nf::write(15, QStringLiteral("Cora"), QStringLiteral("null"), 4242, 1'700'000'000'000'000);
    QVERIFY(path);
    QCOMPARE(QFileInfo(*path).absolutePath(), runtime_.path() + QStringLiteral("/tessora-notifications"));
    QCOMPARE(QFileInfo(*path).permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther | QFileDevice::WriteOther),
             QFileDevice::Permissions());
    QCOMPARE(QFileInfo(QFileInfo(*path).absolutePath()).permissions() & (QFileDevice::ExeOther | QFileDevice::ExeGroup),
             QFileDevice::Permissions());
    // The same process and microsecond still give two names.
    const auto other = nf::write(15, QStringLiteral("Cora"), QStringLiteral("b"), 4242, 1'700'000'000'000'000);
    QVERIFY(other && *other != *path);

    const auto document = tessora::test::runTask(tessora::readNotificationFile(*path));
    QVERIFY(document);
    QCOMPARE(QString::fromStdString(document->dump()), QStringLiteral(R"({"dialogId":15,"title":"Cora","body":"null"})"));
    QVERIFY(!QFileInfo::exists(*path));
    // Reading the second file consumes it, so no file from this test is left in the folder.
    tessora::test::runTask(tessora::readNotificationFile(*other));
  }

  // Four ways a path can point at something that is not one of the card's own files; each must
  // yield no document and delete nothing.
  void foreignPathsAreNeitherReadNorDeleted_data() {
    QTest::addColumn<QString>("kind");
    QTest::newRow("outside the folder") << "outside";
    QTest::newRow("another name in the folder") << "name";
    QTest::newRow("a link of the right name") << "link";
    QTest::newRow("a folder of the right name") << "directory";
  }

  void foreignPathsAreNeitherReadNorDeleted() {
    QFETCH(QString, kind);
    const QString folder = *nf::folder();
    // The victim carries a name in the notification pattern but lies outside the folder, so a
    // check on the name alone would not protect it.
    const QString victim = elsewhere_.filePath(QStringLiteral("tessora-notification-1-2-0123456789abcdef.json"));
    QFile file(victim);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(R"({"title":"planted"})");
    file.close();

    QString path = victim;
    const QString rightName = folder + QStringLiteral("/tessora-notification-9-9-00000000000000aa.json");
    if (kind == u"name") {
      path = folder + QStringLiteral("/settings.json");
      QVERIFY(QFile::copy(victim, path));
    } else if (kind == u"link") {
      path = rightName;
      // Clears a link left by an earlier run, because QFile::link fails when the link path already
      // exists.
      QFile::remove(path);
      QVERIFY(QFile::link(victim, path));
    } else if (kind == u"directory") {
      path = folder + QStringLiteral("/tessora-notification-9-9-00000000000000bb.json");
      QVERIFY(QDir().mkpath(path));
    }

    // Whatever the kind of path, the read gives an empty result, the victim survives, and the path
    // itself survives too, even when it is a link.
    const auto document = tessora::test::runTask(tessora::readNotificationFile(path));
    QVERIFY(!document);  // the empty card
    QVERIFY(QFileInfo::exists(victim));
    QVERIFY(QFileInfo(path).exists() || QFileInfo(path).isSymLink());
    // With no document the card falls back to the title "Tessora".
    const auto content = tessora::notificationContent(document, std::nullopt);
    QCOMPARE(content.title, QStringLiteral("Tessora"));
    // Planted entries inside the notification folder are removed so later rows start from a clean
    // folder; the victim outside is left to its temporary directory.
    if (kind != u"outside") {
      if (QFileInfo(path).isDir()) QDir(path).removeRecursively();
      else QFile::remove(path);
    }
  }
};

QTEST_GUILESS_MAIN(MessengerNotificationFileTest)
#include "test_messenger_notification_file.moc"
