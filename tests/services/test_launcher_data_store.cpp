// The data store owns the user's settings and gigabytes of downloaded content. These cases cover
// what users lose when it goes wrong: settings reset by a transient read error, content deleted by
// "moving" a folder onto itself through another spelling, a half-done move, and a data root that
// someone else planted in the shared temporary directory.
#include "services/launcher_data_store.h"

#include "support/scoped_environment.h"
#include "support/task_runner.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest/QtTest>

#include <filesystem>
#include <memory>

#include <unistd.h>

using namespace tessora;
using tessora::install_move::FileTransfer;
using tessora::test::expectThrow;
using tessora::test::runTask;
using tessora::test::ScopedEnvironment;

// Registers FileTransfer with Qt's meta-type system so it can be a QTest data column
// (addColumn<FileTransfer>) and be read back with QFETCH in the migration tests.
Q_DECLARE_METATYPE(tessora::install_move::FileTransfer)

namespace {

// File name the store is expected to use for its warning file when given the "en" language; it is
// also part of kContent, so migrations must carry it along.
const QString kEnglishWarning = QStringLiteral("DO NOT SHARE FILES FROM THIS FOLDER.txt");
// File name expected for the "ru_RU" language in eachLanguageLeavesItsWarningFile; it is compared
// as given and never derived here.
const QString kRussianWarning = QStringLiteral("НИКОМУ НЕ ПЕРЕДАВАЙТЕ ФАЙЛЫ ИЗ ПАПКИ.txt");

// Creates any missing parent folders, then replaces the file's content. A failing QVERIFY or
// QCOMPARE here returns from this helper only and marks the test failed, so the calling test keeps
// running after a failed write.
void writeFile(const QString& path, const QByteArray& bytes) {
  QVERIFY(QDir().mkpath(QFileInfo(path).path()));
  QFile file(path);
  QVERIFY2(file.open(QIODevice::WriteOnly | QIODevice::Truncate), qPrintable(path));
  QCOMPARE(file.write(bytes), bytes.size());
}

// A file that cannot be opened (absent, or a folder) reads as the marker text "<missing>", so a
// comparison against real content fails visibly instead of matching an empty file.
QByteArray readFile(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// Every file and link below `root` (links not followed): relative path -> content or link target.
QMap<QString, QByteArray> tree(const QString& root) {
  QMap<QString, QByteArray> entries;
  QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                  QDirIterator::Subdirectories);
  while (it.hasNext()) {
    const QFileInfo info(it.next());
    // Keys are relative to root, e.g. root/clients/tessora/game/options.txt becomes
    // "clients/tessora/game/options.txt"; folders get no key of their own, so empty folders never
    // show up.
    const QString relative = QDir(root).relativeFilePath(info.filePath());
    if (info.isSymLink()) {
      // The link target is recorded as stored, so a relative link such as "Tessora-client.jar"
      // stays relative and compares equal after a move.
      entries.insert(relative, "link:" + QByteArray::fromStdString(
                                             std::filesystem::read_symlink(info.filePath().toStdString()).string()));
    } else if (info.isFile()) {
      entries.insert(relative, readFile(info.filePath()));
    }
  }
  return entries;
}

// Keeps the entries whose key starts with any of the prefixes; the match is plain text, so
// "clients" also keeps a key like "clientsX". A key matching several prefixes is inserted once,
// since QMap::insert overwrites.
QMap<QString, QByteArray> only(const QMap<QString, QByteArray>& entries, const QStringList& prefixes) {
  QMap<QString, QByteArray> kept;
  for (auto it = entries.cbegin(); it != entries.cend(); ++it) {
    for (const QString& prefix : prefixes) {
      if (it.key().startsWith(prefix)) kept.insert(it.key(), it.value());
    }
  }
  return kept;
}

// Exact bytes of a freshly written default settings file: two-space indent, this key order and a
// final newline. installPath and language are inserted as they are, with no JSON escaping, so
// callers pass only paths without quotes or backslashes.
QByteArray defaultSettingsText(const QString& installPath, const QString& language) {
  return QStringLiteral(
             "{\n  \"schemaVersion\": 1,\n  \"installPath\": \"%1\",\n  \"maxMemoryMb\": 1024,\n"
             "  \"closeOnLaunch\": true,\n  \"enableSnapshots\": false,\n  \"allowPrerelease\": false,\n"
             "  \"languageCode\": \"%2\"\n}\n")
      .arg(installPath, language)
      .toUtf8();
}

// Content of an install root, as the game and runtime managers leave it.
const QMap<QString, QByteArray> kContent{
    {QStringLiteral("clients/tessora/Tessora-client.jar"), "client-jar"},
    {QStringLiteral("clients/tessora/game/options.txt"), "fov=90"},
    {QStringLiteral("runtimes/java17/linux/x64/bin/java"), "java-binary"},
    {QStringLiteral("downloads/launcher/update.zip"), "update"},
    {kEnglishWarning, "warning"},
};

// Writes each relative path of content under root through writeFile. Existing files are
// overwritten and others left alone, so calling it twice on one root merges the two sets.
void fill(const QString& root, const QMap<QString, QByteArray>& content) {
  for (auto it = content.cbegin(); it != content.cend(); ++it) writeFile(root + u'/' + it.key(), it.value());
}

}  // namespace

// Each test function, and each data row, runs with a fresh temporary base folder: HOME points at
// base/home and USERPROFILE is unset, so every path derived from the home folder is predictable,
// and the store under test lives at home/Tessora.
class LauncherDataStoreTest : public QObject {
  Q_OBJECT

 private:
  // Owns the per-test temporary folder; resetting it deletes the folder and everything written
  // below it.
  std::unique_ptr<QTemporaryDir> base_;
  // Holds the HOME and USERPROFILE changes made in init; destroying it in cleanup undoes them.
  std::unique_ptr<ScopedEnvironment> environment_;
  QString home() const { return base_->path() + QStringLiteral("/home"); }
  QString dataRoot() const { return home() + QStringLiteral("/Tessora"); }

 private slots:
  // Qt Test calls this before every test function and data row. The temporary folder must exist
  // first, because home() and the HOME value are built from its path.
  void init() {
    base_ = std::make_unique<QTemporaryDir>();
    QVERIFY(QDir().mkpath(home()));
    environment_ = std::make_unique<ScopedEnvironment>();
    // USERPROFILE is removed so the store cannot take a home folder from it instead of HOME.
    environment_->set("HOME", home().toUtf8()).unset("USERPROFILE");
  }

  // Runs in the reverse order of init: the environment is restored before the temporary folder,
  // and with it the fake home, is deleted.
  void cleanup() {
    environment_.reset();
    base_.reset();
  }

  // With no settings file yet, reading settings is what creates the defaults on disk and the
  // folder layout.
  void firstStartCreatesLayoutAndDefaults() {
    LauncherDataStore store(dataRoot());
    const LauncherSettings settings = runTask(store.readSettings(QStringLiteral("en")));

    QCOMPARE(settings, LauncherSettings::defaults(dataRoot(), QStringLiteral("en")));
    // The defaults must be written back byte for byte, not only returned, so the next start reads
    // the same file.
    QCOMPARE(readFile(store.settingsFile()), defaultSettingsText(dataRoot(), QStringLiteral("en")));
    for (const QString& folder : {store.runtimesDirectory(), store.gameClientDirectory(), store.downloadsDirectory(),
                                  store.launcherUpdatesDirectory(), store.screenshotsDirectory()}) {
      QVERIFY2(QFileInfo(folder).isDir(), qPrintable(folder));
    }
    QCOMPARE(store.warningFile(QStringLiteral("en")), dataRoot() + u'/' + kEnglishWarning);
    // The warning text must name the session file, which is the file the user is warned not to
    // hand out.
    QVERIFY(readFile(store.warningFile(QStringLiteral("en"))).contains("auth_session.json"));
  }

  // Rows give the stored file and the values read back; "replaced" says whether the file is
  // overwritten with defaults. Values that cannot be used fall back to a default while the file
  // stays as written. The language default "ru" comes from the argument readSettings receives in
  // the test.
  void readSettings_data() {
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<bool>("replaced");
    QTest::addColumn<qint64>("maxMemoryMb");
    QTest::addColumn<bool>("closeOnLaunch");
    QTest::addColumn<QString>("languageCode");
    QTest::addColumn<QString>("installPath");  // "<root>" for the data root
    QTest::addColumn<QVariant>("javaExecutablePath");

    const QVariant none;
    // Numbers and booleans stored as text are accepted: "2048" becomes 2048 and " no " is trimmed
    // before being read as false.
    QTest::newRow("numbers and words as text")
        << QByteArray(R"({"maxMemoryMb": "2048", "closeOnLaunch": " no ", "languageCode": "uk"})") << false
        << qint64(2048) << false << "uk" << "<root>" << none;
    // 2048.0 is a real number, not an integer, so the memory size falls back to 1024, while "YES"
    // shows that the boolean words ignore case.
    QTest::newRow("real memory size gives the default")
        << QByteArray(R"({"maxMemoryMb": 2048.0, "closeOnLaunch": "YES"})") << false << qint64(1024) << true << "ru"
        << "<root>" << none;
    QTest::newRow("unknown word keeps the default") << QByteArray(R"({"closeOnLaunch": "maybe"})") << false
                                                    << qint64(1024) << true << "ru" << "<root>" << none;
    // Surrounding spaces are trimmed and the region part is dropped: " uk_UA " reads as "uk".
    QTest::newRow("stored language is normalised") << QByteArray(R"({"languageCode": " uk_UA "})") << false
                                                   << qint64(1024) << true << "uk" << "<root>" << none;
    QTest::newRow("blank texts count as absent")
        << QByteArray(R"({"installPath": "  ", "languageCode": "", "javaExecutablePath": " "})") << false
        << qint64(1024) << true << "ru" << "<root>" << none;
    QTest::newRow("install path and Java kept")
        << QByteArray(R"({"installPath": " /opt/games ", "javaExecutablePath": "/usr/bin/java"})") << false
        << qint64(1024) << true << "ru" << "/opt/games" << QVariant(QStringLiteral("/usr/bin/java"));
    // The file-system root, the home folder written with a tilde and the home folder reached
    // through "/." are all refused as install paths, and the data root is used instead; none of
    // these rows rewrite the file.
    QTest::newRow("file-system root is not used") << QByteArray(R"({"installPath": "/"})") << false << qint64(1024)
                                                 << true << "ru" << "<root>" << none;
    QTest::newRow("home folder itself is not used") << QByteArray(R"({"installPath": "~/"})") << false
                                                   << qint64(1024) << true << "ru" << "<root>" << none;
    QTest::newRow("home folder by its path is not used") << QByteArray(R"({"installPath": "<home>/."})") << false
                                                        << qint64(1024) << true << "ru" << "<root>" << none;
    // From here on, every row is a file that cannot be read as a settings object, so it is
    // overwritten with the "ru" defaults.
    QTest::newRow("list root is replaced") << QByteArray(R"([{"maxMemoryMb": 4096}])") << true << qint64(1024)
                                           << true << "ru" << "<root>" << none;
    QTest::newRow("broken JSON is replaced") << QByteArray(R"({"maxMemoryMb": 4096,)") << true << qint64(1024)
                                             << true << "ru" << "<root>" << none;
    QTest::newRow("empty file is replaced") << QByteArray() << true << qint64(1024) << true << "ru" << "<root>"
                                            << none;
    QTest::newRow("invalid UTF-8 is replaced") << QByteArray("{\"languageCode\": \"\xff\xfe\"}") << true
                                               << qint64(1024) << true << "ru" << "<root>" << none;
    // A document nested 100000 arrays deep must be replaced like any other broken file, with the
    // test still completing.
    QTest::newRow("nesting thousands of levels deep is replaced")
        << QByteArray("{\"maxMemoryMb\": 4096, \"x\": " + QByteArray("[").repeated(100000) +
                      QByteArray("]").repeated(100000) + "}")
        << true << qint64(1024) << true << "ru" << "<root>" << none;
    // More than 5 MiB of padding around a valid value: the size alone makes the file count as
    // broken.
    QTest::newRow("a file larger than any settings is replaced")
        << QByteArray("{\"maxMemoryMb\": 4096, \"pad\": \"" + QByteArray(5 * 1024 * 1024, ' ') + "\"}") << true
        << qint64(1024) << true << "ru" << "<root>" << none;
  }

  void readSettings() {
    QFETCH(QByteArray, content);
    QFETCH(bool, replaced);
    QFETCH(qint64, maxMemoryMb);
    QFETCH(bool, closeOnLaunch);
    QFETCH(QString, languageCode);
    QFETCH(QString, installPath);
    QFETCH(QVariant, javaExecutablePath);
    // The "<root>" value in the expected column means the data root, which exists only once the
    // fixture has built it.
    if (installPath == u"<root>") installPath = dataRoot();
    // The expected path and the stored path (next line) both get the temporary base prefixed, so
    // the store is given a folder it can create and write to.
    if (installPath == u"/opt/games") installPath = base_->path() + installPath;  // somewhere we may write
    content.replace("/opt/games", (base_->path() + QStringLiteral("/opt/games")).toUtf8());
    // "<home>" in the stored text becomes the fixture's home folder, for the row that spells home
    // as "<home>/.".
    content.replace("<home>", home().toUtf8());

    LauncherDataStore store(dataRoot());
    writeFile(store.settingsFile(), content);
    const LauncherSettings settings = runTask(store.readSettings(QStringLiteral("ru")));

    QCOMPARE(settings.maxMemoryMb(), maxMemoryMb);
    QCOMPARE(settings.closeOnLaunch(), closeOnLaunch);
    QCOMPARE(settings.languageCode(), languageCode);
    QCOMPARE(settings.installPath(), installPath);
    // The optional Java path is turned into a QVariant, invalid when absent, so it can be compared
    // with the row's column.
    QCOMPARE(settings.javaExecutablePath() ? QVariant(*settings.javaExecutablePath()) : QVariant(), javaExecutablePath);
    // The store's install root must follow the install path that reading accepted, including the
    // fallback to the data root.
    QCOMPARE(store.installRootDirectory(), installPath);
    // A file that is not replaced is left byte for byte, even when some of its values were
    // defaulted or normalised while reading.
    QCOMPARE(readFile(store.settingsFile()), replaced ? defaultSettingsText(dataRoot(), QStringLiteral("ru")) : content);
  }

  // An unreadable file or a folder that cannot be made right now (a drive not plugged in) is not a
  // broken file: the user's settings must survive for the next start.
  void readErrorsKeepTheFile_data() {
    // Three ways to make readSettings fail after the settings file exists: the file cannot be
    // read, the install folder cannot be created, or a folder inside the data root cannot be
    // created.
    QTest::addColumn<QString>("failure");
    QTest::newRow("settings file cannot be read") << "unreadable";
    QTest::newRow("install folder cannot be made") << "unavailable install folder";
    QTest::newRow("data folder cannot be made") << "unavailable data folder";
  }

  void readErrorsKeepTheFile() {
    QFETCH(QString, failure);
    LauncherDataStore store(dataRoot());
    // A plain file where a folder must be created: any folder path below it cannot be made, which
    // mimics a drive that is not plugged in.
    const QString blocker = base_->path() + QStringLiteral("/blocker");
    writeFile(blocker, "a file where a folder is needed");
    const QByteArray content =
        QStringLiteral(R"({"installPath": "%1", "maxMemoryMb": 3072})").arg(base_->path() + QStringLiteral("/games")).toUtf8();
    if (failure == u"unreadable") {
      // The settings path becomes a folder, so opening it as a file fails; the valid settings sit
      // inside it, so the snapshot below includes "settings.json/inside".
      QVERIFY(QDir().mkpath(store.settingsFile()));  // a folder where the file should be
      writeFile(store.settingsFile() + QStringLiteral("/inside"), content);
    } else if (failure == u"unavailable install folder") {
      // The install path points below the blocker file, so creating the install folder must fail.
      writeFile(store.settingsFile(), QStringLiteral(R"({"installPath": "%1/sub", "maxMemoryMb": 3072})").arg(blocker).toUtf8());
    } else {
      writeFile(store.settingsFile(), content);
      // The screenshots folder is replaced by a file, so building the layout inside the data root
      // fails while the settings file itself is valid.
      QVERIFY(QFile::remove(store.screenshotsDirectory()) || QDir(store.screenshotsDirectory()).removeRecursively());
      writeFile(store.screenshotsDirectory(), "a file where the screenshots folder belongs");
    }
    const QStringList settingsFiles{QStringLiteral("settings.json")};
    // Snapshot of every entry whose path starts with "settings.json", to prove after the failure
    // that nothing was reset or deleted.
    const auto before = only(tree(dataRoot()), settingsFiles);

    // The failure must reach the caller as an exception carrying a message, not be turned into
    // default settings.
    const auto error = expectThrow<LauncherDataStoreException>(store.readSettings(QStringLiteral("en")));
    QVERIFY(!error.message().isEmpty());
    QCOMPARE(only(tree(dataRoot()), settingsFiles), before);
  }

  void settingsRoundTrip() {
    LauncherDataStore store(dataRoot());
    const LauncherSettings written({.installPath = QStringLiteral("~/Games/T"),
                                    .maxMemoryMb = 6144,
                                    .closeOnLaunch = false,
                                    .enableSnapshots = true,
                                    .allowPrerelease = true,
                                    .languageCode = QStringLiteral("pt_BR"),
                                    .javaExecutablePath = QStringLiteral("/usr/lib/jvm/bin/java")});
    runTask(store.writeSettings(written));
    // The tilde is expanded against HOME, and the store takes the new install root as soon as the
    // write finishes.
    QCOMPARE(store.installRootDirectory(), home() + QStringLiteral("/Games/T"));
    // Writing the settings also creates the client folder under the new install root.
    QVERIFY(QFileInfo(home() + QStringLiteral("/Games/T/clients/tessora")).isDir());
    // The Java path is written as the last key, followed by the closing brace and a newline.
    QVERIFY(readFile(store.settingsFile()).endsWith("\"javaExecutablePath\": \"/usr/lib/jvm/bin/java\"\n}\n"));

    LauncherDataStore fresh(dataRoot());
    const LauncherSettings read = runTask(fresh.readSettings(QStringLiteral("en")));
    // A new store reads back what was written, except that the language is normalised from "pt_BR"
    // to "pt"; copyWith's first argument replaces the language.
    QCOMPARE(read, written.copyWith(QStringLiteral("pt")));
    QCOMPARE(fresh.installRootDirectory(), home() + QStringLiteral("/Games/T"));
    // Hidden files are included, so a temporary file left behind by the write would fail the
    // check.
    QCOMPARE(QDir(dataRoot()).entryList({QStringLiteral("*.tmp")}, QDir::Files | QDir::Hidden), QStringList());
  }

  void normalizeInstallPath_data() {
    // The columns are QVariants so that one value can mean "unset": an invalid QVariant.
    QTest::addColumn<QVariant>("homeValue");         // invalid: HOME not set
    QTest::addColumn<QVariant>("userProfileValue");  // invalid: not set
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("expected");  // <home>, <data root>, <cwd> stand for those folders

    const QVariant unset;
    // "~" alone and a blank path both mean the data root, never the home folder itself.
    QTest::newRow("tilde alone is the data root, not home") << QVariant("<home>") << unset << "~" << "<data root>";
    QTest::newRow("blank is the data root") << QVariant("<home>") << unset << "   " << "<data root>";
    QTest::newRow("tilde path") << QVariant("<home>") << unset << "~/Games/T" << "<home>/Games/T";
    QTest::newRow("trailing slash and dots cleaned") << QVariant("<home>") << unset << " ~/Games/./T/ "
                                                     << "<home>/Games/T";
    // Paths are cleaned: "/srv/games/../tessora" gives "/srv/tessora", and a relative path is
    // resolved against the current working folder.
    QTest::newRow("absolute") << QVariant("<home>") << unset << "/srv/games/../tessora" << "/srv/tessora";
    QTest::newRow("relative to the current folder") << QVariant("<home>") << unset << "games" << "<cwd>/games";
    // With HOME unset, USERPROFILE supplies the home folder.
    QTest::newRow("USERPROFILE when HOME is not set") << unset << QVariant("<home>") << "~/T" << "<home>/T";
    // A HOME made only of spaces is set but unusable: USERPROFILE is not consulted, and "~/T" is
    // treated as a relative folder named "~".
    QTest::newRow("blank HOME knows no home folder") << QVariant("  ") << QVariant("<home>") << "~/T" << "<cwd>/~/T";
  }

  void normalizeInstallPath() {
    QFETCH(QVariant, homeValue);
    QFETCH(QVariant, userProfileValue);
    QFETCH(QString, path);
    QFETCH(QString, expected);
    // Turns a row value into the text given to the environment: nullopt for an invalid QVariant,
    // otherwise the text with "<home>" replaced by the fixture's home folder.
    auto value = [&](const QVariant& v) -> std::optional<QByteArray> {
      if (!v.isValid()) return std::nullopt;
      return v.toString().replace(QStringLiteral("<home>"), home()).toUtf8();
    };
    // Layered on top of the fixture's environment and restored when this function returns, before
    // cleanup runs.
    ScopedEnvironment environment;
    environment.set("HOME", value(homeValue)).set("USERPROFILE", value(userProfileValue));
    expected.replace(QStringLiteral("<home>"), home())
        .replace(QStringLiteral("<data root>"), dataRoot())
        .replace(QStringLiteral("<cwd>"), QDir::currentPath());
    // normalizeInstallPath is static, so it reads only the environment and the current folder and
    // no store is needed.
    QCOMPARE(LauncherDataStore::normalizeInstallPath(path), expected);
  }

  void dataRootInTheTemporaryFolder_data() {
    QTest::addColumn<bool>("planted");
    QTest::newRow("own folder created private") << false;
    QTest::newRow("planted link is not followed") << true;
  }

  void dataRootInTheTemporaryFolder() {
    QFETCH(bool, planted);
    // A private temporary folder, given to the store through TMPDIR, so the shared system
    // temporary folder is never touched.
    const QString temp = base_->path() + QStringLiteral("/tmp");
    const QString victim = base_->path() + QStringLiteral("/victim");
    QVERIFY(QDir().mkpath(temp));
    QVERIFY(QDir().mkpath(victim));
    // The usual per-user folder name: "tessora-" followed by the effective user id.
    const QString usual = temp + QStringLiteral("/tessora-") + QString::number(::geteuid());
    // In the planted case, another party's link already sits at the usual name and points at the
    // victim folder.
    if (planted) QVERIFY(QFile::link(victim, usual));
    ScopedEnvironment environment;
    // HOME is blank, so no home folder is known and the default root must fall back to the
    // temporary folder, even though USERPROFILE is set.
    environment.set("TMPDIR", temp.toUtf8()).set("HOME", QByteArray(" ")).set("USERPROFILE", home().toUtf8());

    const QString root = LauncherDataStore::defaultRootDirectory();
    // The root must stay under "tessora-" in the temporary folder; with a planted link it may use
    // another name, so only the unplanted case checks the exact path.
    QVERIFY2(root.startsWith(temp + QStringLiteral("/tessora-")), qPrintable(root));
    if (!planted) QCOMPARE(root, usual + QStringLiteral("/Tessora"));
    LauncherDataStore store(root);
    runTask(store.readSettings(QStringLiteral("en")));

    QVERIFY(QFileInfo(store.settingsFile()).isFile());
    // Nothing may be written through the planted link into the victim folder.
    QCOMPARE(tree(victim), (QMap<QString, QByteArray>()));
    const QFileInfo privateFolder(QFileInfo(root).path());
    QVERIFY(!privateFolder.isSymLink());
    // The per-user folder must be a real folder, closed to the group and to others for reading and
    // listing.
    QCOMPARE(privateFolder.permissions() & (QFile::ReadGroup | QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther),
             QFile::Permissions());
  }

  void migrateMovesContent_data() {
    QTest::addColumn<FileTransfer>("transfer");
    // Both transfer modes: renaming, as on one volume, and copying only, as across volumes.
    QTest::newRow("same volume") << FileTransfer::renameWhenPossible;
    QTest::newRow("across volumes") << FileTransfer::copyOnly;
  }

  void migrateMovesContent() {
    QFETCH(FileTransfer, transfer);
    LauncherDataStore store(dataRoot(), transfer);
    // Reading settings first builds the layout and the settings file, which must stay in the data
    // root after the move.
    runTask(store.readSettings(QStringLiteral("en")));
    fill(dataRoot(), kContent);
    // A relative link inside the content: it must arrive as a link with the same target, not as a
    // copy of the jar.
    QVERIFY(QFile::link(QStringLiteral("Tessora-client.jar"), dataRoot() + QStringLiteral("/clients/tessora/current.jar")));
    // A session file at the top of the data root is not content and must stay where it is.
    writeFile(dataRoot() + QStringLiteral("/auth_session.json"), "session");
    const QString target = base_->path() + QStringLiteral("/drive/Games");

    // The old root is passed as an empty string here, and the content still leaves the data root,
    // the store's current install root.
    runTask(store.migrateInstallPath(QStringLiteral("en"), target, QString()));

    QCOMPARE(store.installRootDirectory(), target);
    auto expected = kContent;
    expected.insert(QStringLiteral("clients/tessora/current.jar"), "link:Tessora-client.jar");
    QCOMPARE(tree(target), expected);
    const auto left = tree(dataRoot());
    // None of the moved folders, nor the warning file, may remain in the old root.
    QCOMPARE(only(left, {QStringLiteral("clients"), QStringLiteral("runtimes"), QStringLiteral("downloads"), kEnglishWarning}),
             (QMap<QString, QByteArray>()));
    QCOMPARE(left.value(QStringLiteral("auth_session.json")), QByteArray("session"));
    QVERIFY(left.contains(QStringLiteral("settings.json")));
    // The store's updates folder must exist after the move, as the layout is made again for the
    // new root.
    QVERIFY(QFileInfo(store.launcherUpdatesDirectory()).isDir());
  }

  void migrateMergesIntoExistingContent_data() { migrateMovesContent_data(); }

  void migrateMergesIntoExistingContent() {
    QFETCH(FileTransfer, transfer);
    LauncherDataStore store(dataRoot(), transfer);
    fill(dataRoot(), kContent);
    // The target already holds an older jar of the same name and a save file of its own.
    const QString target = base_->path() + QStringLiteral("/Games");
    fill(target, {{QStringLiteral("clients/tessora/Tessora-client.jar"), "older-jar"},
                  {QStringLiteral("clients/tessora/game/saves/world.dat"), "save"}});

    runTask(store.migrateInstallPath(QStringLiteral("en"), target, dataRoot()));

    auto expected = kContent;  // the moved files win over files of the same name
    // A file found only in the target survives the merge.
    expected.insert(QStringLiteral("clients/tessora/game/saves/world.dat"), "save");
    QCOMPARE(tree(target), expected);
    // The old content folder is removed once all of it has been moved.
    QVERIFY(!QFileInfo::exists(dataRoot() + QStringLiteral("/clients")));
  }

  // The same folder through another spelling must not be merged into itself and deleted.
  void migrateToTheSameFolder_data() {
    QTest::addColumn<QString>("spelling");
    QTest::newRow("trailing slash") << "<root>/";
    QTest::newRow("dot-dot") << "<root>/../Tessora";
    QTest::newRow("link to it") << "<alias>";
    QTest::newRow("link to its parent") << "<parent alias>/Tessora";
  }

  void migrateToTheSameFolder() {
    QFETCH(QString, spelling);
    // A link to the data root, and one to its parent, give the other spellings used by the rows.
    QVERIFY(QFile::link(dataRoot(), base_->path() + QStringLiteral("/alias")));
    QVERIFY(QFile::link(home(), base_->path() + QStringLiteral("/parent-alias")));
    spelling.replace(QStringLiteral("<root>"), dataRoot())
        .replace(QStringLiteral("<parent alias>"), base_->path() + QStringLiteral("/parent-alias"))
        .replace(QStringLiteral("<alias>"), base_->path() + QStringLiteral("/alias"));
    LauncherDataStore store(dataRoot());
    fill(dataRoot(), kContent);

    // Old and new root are the same folder; the call must succeed and do nothing to the content.
    runTask(store.migrateInstallPath(QStringLiteral("en"), spelling, dataRoot()));

    // Every file is still there with its content: nothing was merged into itself and deleted.
    QCOMPARE(tree(dataRoot()), kContent);
    QVERIFY(QFileInfo(store.screenshotsDirectory()).isDir());  // the layout is still made
  }

  void migrateRefusals_data() {
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("to");

    // Refused moves: into a folder of the content being moved (also reached through a link), an
    // old root lying inside the new root's content, the file-system root, and the home folder in
    // either spelling.
    QTest::newRow("into the content it moves") << "<root>" << "<root>/clients/more";
    QTest::newRow("into the content through a link") << "<root>" << "<alias>/runtimes";
    QTest::newRow("old root inside the new root's content") << "<base>/games/downloads/old" << "<base>/games";
    QTest::newRow("file system root") << "<root>" << "/";
    QTest::newRow("home folder itself") << "<root>" << "<home>";
    QTest::newRow("home folder written with tilde") << "<root>" << "~/";
  }

  void migrateRefusals() {
    QFETCH(QString, from);
    QFETCH(QString, to);
    // The same link to the data root that migrateToTheSameFolder uses, for the "<alias>" rows.
    QVERIFY(QFile::link(dataRoot(), base_->path() + QStringLiteral("/alias")));
    for (QString* path : {&from, &to}) {
      path->replace(QStringLiteral("<root>"), dataRoot())
          .replace(QStringLiteral("<alias>"), base_->path() + QStringLiteral("/alias"))
          .replace(QStringLiteral("<base>"), base_->path())
          .replace(QStringLiteral("<home>"), home());
    }
    // The content is placed in the old root of each row, which is not always the data root.
    fill(from, kContent);
    LauncherDataStore store(dataRoot());
    // Sets the install path without moving anything, so the store starts from the row's old root.
    store.setInstallPath(from);
    // Snapshot of the whole temporary base, so any file moved, created or deleted anywhere is
    // noticed.
    const auto before = tree(base_->path());

    // The refusal must come as an exception before anything on disk changes.
    expectThrow<LauncherDataStoreException>(store.migrateInstallPath(QStringLiteral("en"), to, from));

    QCOMPARE(tree(base_->path()), before);
    // The install root stays the old root, in its normalised form.
    QCOMPARE(store.installRootDirectory(), LauncherDataStore::normalizeInstallPath(from));
  }

  // A file in the new root stands where the old root has a folder: the move stops half-way. Every
  // file must still exist, in the old root or the new one, with its content.
  void migrateFailingHalfWayLosesNothing_data() { migrateMovesContent_data(); }

  void migrateFailingHalfWayLosesNothing() {
    QFETCH(FileTransfer, transfer);
    LauncherDataStore store(dataRoot(), transfer);
    fill(dataRoot(), kContent);
    const QString target = base_->path() + QStringLiteral("/Games");
    // "clients/tessora/game" is a folder in the old root but a file in the target, so moving that
    // folder fails part way.
    writeFile(target + QStringLiteral("/clients/tessora/game"), "a file, not a folder");

    expectThrow<LauncherDataStoreException>(store.migrateInstallPath(QStringLiteral("en"), target, dataRoot()));

    // After the failure, the store still points at the old root.
    QCOMPARE(store.installRootDirectory(), dataRoot());
    const auto moved = tree(target);
    const auto stayed = tree(dataRoot());
    for (auto it = kContent.cbegin(); it != kContent.cend(); ++it) {
      // A file is looked for in the old root first, then in the target; one of them must hold its
      // original content.
      const QByteArray found = stayed.contains(it.key()) ? stayed.value(it.key()) : moved.value(it.key());
      QVERIFY2(found == it.value(), qPrintable(it.key()));
    }
    // The file that blocked the move is left untouched.
    QCOMPARE(moved.value(QStringLiteral("clients/tessora/game")), QByteArray("a file, not a folder"));
    // No temporary entry whose name contains ".moving-" may be left in the target.
    QVERIFY(!moved.keys().join(u' ').contains(QStringLiteral(".moving-")));
  }

  void clearDownloadedContentRemovesOnlyTheLaunchersFolders() {
    LauncherDataStore store(dataRoot());
    runTask(store.readSettings(QStringLiteral("en")));
    fill(dataRoot(), kContent);
    // Same-named folders the user keeps things in, next to the launcher's own.
    const QMap<QString, QByteArray> users{{QStringLiteral("clients/mods/pack.zip"), "mods"},
                                         {QStringLiteral("runtimes/jdk-21/bin/java"), "jdk"},
                                         {QStringLiteral("downloads/holiday.mp4"), "video"}};
    fill(dataRoot(), users);

    runTask(store.clearDownloadedContent(QStringLiteral("en")));

    const auto left = tree(dataRoot());
    // Each of the user's files survives with its content.
    for (auto it = users.cbegin(); it != users.cend(); ++it) QCOMPARE(left.value(it.key()), it.value());
    // The launcher's own subfolders below clients, runtimes and downloads are gone.
    for (const QString& launcher : {QStringLiteral("clients/tessora/Tessora-client.jar"),
                                    QStringLiteral("runtimes/java17/linux/x64/bin/java"),
                                    QStringLiteral("downloads/launcher/update.zip")}) {
      QVERIFY2(!left.contains(launcher), qPrintable(launcher));
    }
  }

  void clearDownloadedContentNeverDeletesThroughALink() {
    LauncherDataStore store(dataRoot());
    runTask(store.readSettings(QStringLiteral("en")));
    const QString elsewhere = base_->path() + QStringLiteral("/elsewhere");
    fill(elsewhere, {{QStringLiteral("tessora/precious.txt"), "mine"}});
    QVERIFY(QDir(store.clientsDirectory()).removeRecursively());
    // The clients folder is replaced by a link to a folder outside the data root that holds the
    // user's file.
    QVERIFY(QFile::link(elsewhere, store.clientsDirectory()));
    fill(dataRoot(), {{QStringLiteral("runtimes/java17/linux/x64/bin/java"), "java-binary"}});

    const auto error = expectThrow<LauncherDataStoreException>(store.clearDownloadedContent(QStringLiteral("en")));
    // The refusal must say that a folder is a link.
    QVERIFY2(error.message().contains(QStringLiteral("is a link")), qPrintable(error.message()));
    QCOMPARE(readFile(elsewhere + QStringLiteral("/tessora/precious.txt")), QByteArray("mine"));
    // The runtime file is also still there after the refusal.
    QCOMPARE(readFile(store.javaRuntimeDirectory(QStringLiteral("x64")) + QStringLiteral("/bin/java")),
             QByteArray("java-binary"));
  }

  void settingsAreNotSavedWithAnUnusableInstallFolder() {
    LauncherDataStore store(dataRoot());
    const LauncherSettings settings = runTask(store.readSettings(QStringLiteral("en")));
    const QByteArray before = readFile(store.settingsFile());
    for (const QString& path : {QStringLiteral("/"), home()}) {
      // copyWith with nullopt keeps the language and changes only the install path, first to "/"
      // and then to the home folder.
      expectThrow<LauncherDataStoreException>(store.writeSettings(settings.copyWith(std::nullopt, path)));
      // A refused install path changes neither the settings file nor the store's install root.
      QCOMPARE(readFile(store.settingsFile()), before);
      QCOMPARE(store.installRootDirectory(), dataRoot());
    }
  }

  void clearDownloadedContentKeepsUserFiles() {
    LauncherDataStore store(dataRoot());
    runTask(store.readSettings(QStringLiteral("en")));
    fill(dataRoot(), kContent);
    writeFile(dataRoot() + QStringLiteral("/auth_session.json"), "session");
    writeFile(store.screenshotsDirectory() + QStringLiteral("/shot.png"), "png");
    const QByteArray settings = readFile(store.settingsFile());

    runTask(store.clearDownloadedContent(QStringLiteral("en")));

    QVERIFY(!QFileInfo::exists(store.gameClientDirectory() + QStringLiteral("/Tessora-client.jar")));
    QVERIFY(!QFileInfo::exists(store.runtimesDirectory() + QStringLiteral("/java17")));
    // The updates folder is emptied but kept.
    QVERIFY(QFileInfo(store.launcherUpdatesDirectory()).isDir());
    QVERIFY(QDir(store.launcherUpdatesDirectory()).isEmpty());
    QCOMPARE(readFile(dataRoot() + QStringLiteral("/auth_session.json")), QByteArray("session"));
    QCOMPARE(readFile(store.screenshotsDirectory() + QStringLiteral("/shot.png")), QByteArray("png"));
    // The settings, the session file and the screenshots are not downloaded content and stay as
    // they were.
    QCOMPARE(readFile(store.settingsFile()), settings);
    QCOMPARE(readFile(store.warningFile(QStringLiteral("en"))), QByteArray("warning"));  // never rewritten
  }

  void eachLanguageLeavesItsWarningFile() {
    LauncherDataStore store(dataRoot());
    runTask(store.ensureBaseLayout(QStringLiteral("en")));
    // A second call with another language adds that language's warning file and keeps the first
    // one.
    runTask(store.ensureBaseLayout(QStringLiteral("ru_RU")));
    QVERIFY(QFileInfo(dataRoot() + u'/' + kEnglishWarning).isFile());
    QVERIFY(QFileInfo(dataRoot() + u'/' + kRussianWarning).isFile());
  }

  // The session may be torn down while a move runs on the worker thread; the move must finish
  // without touching the destroyed store.
  void storeMayGoAwayDuringAMigration() {
    auto store = std::make_unique<LauncherDataStore>(dataRoot());
    fill(dataRoot(), kContent);
    const QString target = base_->path() + QStringLiteral("/Games");
    // The migration task is obtained while the store exists and run only after it is destroyed.
    auto running = store->migrateInstallPath(QStringLiteral("en"), target, dataRoot());
    store.reset();
    runTask(std::move(running));
    // The move still completes in full, with every content file in the target.
    QCOMPARE(tree(target), kContent);
  }
};

// Provides main() with a QCoreApplication and no GUI, and runs every private slot of the class as
// a test.
QTEST_GUILESS_MAIN(LauncherDataStoreTest)
#include "test_launcher_data_store.moc"
