/*
 * Exercises LauncherSelfUpdater and its free helpers: shell quoting, finding a macOS bundle or a
 * marked installation folder from an executable path, listing entries the marker does not own, and
 * generating the update scripts for both kinds. The end-to-end tests build an installation or
 * bundle under a folder whose name holds quotes and dollar signs, pack a new version with
 * writeZipArchive, and call apply. Apply hands a generated script to the injected startDetached,
 * which here runs it as a QProcess child so its exit code and log can be checked. Each launcher is
 * a shell script that records its arguments in runs.log, so a test can tell whether the old or the
 * new launcher ran afterwards. Success must leave only the swapped installation, no work folder
 * and no failed-versions file. Failure must keep the old files, exit with the row's code, record
 * the version as failed and restart the old launcher.
 */
#include "services/desktop/launcher_self_updater.h"
#include "services/launcher_update_api.h"
#include "support/zip_archive.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest/QTest>

#include <memory>

using tessora::LauncherInstallation;
using tessora::LauncherSelfUpdater;
using tessora::LauncherUpdateException;
using tessora::test::writeZipArchive;
using tessora::test::ZipEntry;

namespace {

// Upper bound in milliseconds for every process start, finish and polling wait in these tests.
constexpr int kProcessWaitMs = 30000;

// Parent folders are made first. With the default empty permissions the file keeps the mode it was
// created with. A failed open, short write or permission change returns false for QVERIFY to
// catch.
bool writeFile(const QString& path, const QByteArray& content, QFileDevice::Permissions permissions = {}) {
  QDir().mkpath(QFileInfo(path).absolutePath());
  QFile file(path);
  if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(content) != content.size()) return false;
  file.close();
  return permissions == QFileDevice::Permissions() || file.setPermissions(permissions);
}

// Missing or unreadable files read as empty, so comparisons against an absent file fail instead of
// throwing.
QByteArray readFile(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Paths relative to the installation root that the marker claims; anything else under the root
// counts as an unlisted entry.
const QStringList kInstallationFiles{"bin/tessora-launcher", "lib/libtessora_app.so"};

// The marker the install step writes: its text, then the installation's files.
QByteArray markerContent(const QStringList& files = kInstallationFiles) {
  // Marker text, then one listed file per line, each ending in a newline. markerContent({}) is the
  // text and a single newline.
  return tessora::installMarkerText().toUtf8() + '\n' + files.join('\n').toUtf8() + (files.isEmpty() ? "" : "\n");
}

const QString kNewVersion = "1.3.0";

// Owner may read, write and run; group may read and run; others get nothing.
constexpr auto kExecutable = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner |
                             QFileDevice::ReadGroup | QFileDevice::ExeGroup;

// A stand-in launcher: prints `version` for "--version"; otherwise appends "<label> <arguments>" to
// the run log, writes the readiness file it is given (unless it never gets ready) and, with "--wait",
// stays until its standard input closes.
QByteArray standInLauncher(const QString& label, const QString& runLog, const QString& version = "1.2.0",
                           bool getsReady = true) {
  QByteArray script = "#!/bin/sh\n";
  // Values go through shellQuote so the folder names with quotes and dollars reach the script
  // intact. A --version probe exits before logging, so probes never show in the run log.
  script += "if [ \"${1:-}\" = --version ]; then printf '%s\\n' " + tessora::shellQuote(version).toUtf8() + "; exit 0; fi\n";
  // Each run appends its label and all arguments. A run with no arguments logs "old" plus a space
  // and newline, which the failure tests look for as the restarted old launcher.
  script += "printf '%s %s\\n' " + tessora::shellQuote(label).toUtf8() + " \"$*\" >> " +
            tessora::shellQuote(runLog).toUtf8() + "\n";
  if (getsReady) {
    // Only a first argument of the form --bootstrap-ready-file=PATH makes it write {} to PATH.
    // Without this, the updater sees a launcher that never gets ready (exit code 17 in the failure
    // tables).
    script += "case \"${1:-}\" in --bootstrap-ready-file=*) printf '{}\\n' > \"${1#--bootstrap-ready-file=}\" ;; esac\n";
  }
  // The read blocks until standard input closes, so a test decides when the launcher ends by
  // closing its write channel.
  script += "if [ \"${1:-}\" = --wait ]; then read line; fi\n";
  return script;
}

QString failingMvFolder(const QString& where) {
  // Refuses to move the unpacked update into place; every other move goes through.
  const QString realMv = QStandardPaths::findExecutable("mv");
  const QString folder = where + "/fake-bin";
  writeFile(folder + "/mv",
            "#!/bin/sh\nfor a in \"$@\"; do case \"$a\" in */.tessora-launcher-update.*/new*) "
            "echo 'mv refused by the test' >&2; exit 1 ;; esac; done\nexec " +
                tessora::shellQuote(realMv).toUtf8() + " \"$@\"\n",
            kExecutable);
  return folder;
}

}  // namespace

class LauncherSelfUpdaterTest : public QObject {
  Q_OBJECT

 private:
  // Recreated by init before every test function and data row, so each starts from an empty tree.
  std::unique_ptr<QTemporaryDir> dir_;
  // Holds the installation or bundle; quotes and dollar signs in its name force the generated
  // scripts to quote every path.
  QString apps_;
  QString root_;
  // Every test launcher appends its runs here.
  QString runLog_;

  // An installation folder as the install step makes it, with a stand-in launcher.
  void makeInstallation(const QString& root) {
    // Marker, launcher and library are exactly the two files kInstallationFiles lists, plus the
    // marker, so the folder has no unlisted entries.
    QVERIFY(writeFile(root + "/" + tessora::installMarkerFileName(), markerContent()));
    QVERIFY(writeFile(root + "/bin/tessora-launcher", standInLauncher("old", runLog_), kExecutable));
    QVERIFY(writeFile(root + "/lib/libtessora_app.so", "old library"));
  }

  // The new installation's files, under `prefix` ("" or a folder name ending in "/").
  QList<ZipEntry> newInstallationEntries(const QString& prefix, const QString& version = kNewVersion,
                                         bool getsReady = true) const {
    // Directories carry empty content and mode 0755. With a prefix, the top folder's own entry
    // comes first.
    QList<ZipEntry> entries;
    if (!prefix.isEmpty()) entries.append({prefix, {}, 0755});
    entries.append({{prefix + tessora::installMarkerFileName(), markerContent()},
                    {prefix + "bin/", {}, 0755},
                    {prefix + "bin/tessora-launcher", standInLauncher("new", runLog_, version, getsReady), 0755},
                    {prefix + "lib/", {}, 0755},
                    {prefix + "lib/libtessora_app.so", "new library"}});
    return entries;
  }

  // Lives under the updates folder init creates. After success it must be absent; after failure it
  // holds the version and a newline.
  QString failedVersionsFile() const { return dir_->filePath("updates/failed-versions.txt"); }

  QString bundle() const { return apps_ + "/Tessora Launcher.app"; }

  // A macOS application bundle with a stand-in launcher.
  void makeBundle(const QString& root) {
    // Unlike the installation folder, a bundle gets no marker file.
    QVERIFY(writeFile(root + "/Contents/MacOS/tessora-launcher", standInLauncher("old", runLog_), kExecutable));
    QVERIFY(writeFile(root + "/Contents/Resources/data", "old data"));
  }

  QList<ZipEntry> newBundleEntries(const QString& prefix, const QString& version = kNewVersion,
                                   bool getsReady = true) const {
    // The first entry is always the prefix folder itself, which is the bundle's top.
    return {{prefix, {}, 0755},
            {prefix + "Contents/", {}, 0755},
            {prefix + "Contents/MacOS/", {}, 0755},
            {prefix + "Contents/MacOS/tessora-launcher", standInLauncher("new", runLog_, version, getsReady), 0755},
            {prefix + "Contents/Resources/", {}, 0755},
            {prefix + "Contents/Resources/data", "new data"}};
  }

  // The updater of the bundle, whose script runs here with unzip standing in for ditto.
  LauncherSelfUpdater::Options macOptions(QProcess& script) const {
    const QString ditto = dir_->filePath("fake-bin/ditto");
    writeFile(ditto, "#!/bin/sh\n[ \"$1 $2\" = '-x -k' ] || exit 2\nexec unzip -q \"$3\" -d \"$4\"\n", kExecutable);
    LauncherSelfUpdater::Options options;
    options.kind = LauncherInstallation::Kind::macosBundle;
    options.executablePath = bundle() + "/Contents/MacOS/tessora-launcher";
    options.temporaryDirectory = dir_->filePath("tmp");
    QDir().mkpath(options.temporaryDirectory);
    // The generated script is the first argument. Its DITTO assignment is rewritten to the fake
    // ditto, which accepts only "-x -k" (else exit 2) and unzips argument 3 into argument 4. The
    // script then runs as the caller's QProcess, with output and errors appended to the given log.
    options.startDetached = [&script, ditto](const QString& program, const QStringList& arguments, const QString& output) {
      QFile file(arguments.first());
      if (!file.open(QIODevice::ReadOnly)) return false;
      QByteArray text = file.readAll();
      file.close();
      const QByteArray dittoLine = "DITTO=" + tessora::shellQuote(ditto).toUtf8();
      // Matches the exact assignment macScriptNamesItsInputsQuoted checks for; a differently
      // written line would be left unchanged.
      text.replace(QByteArray("DITTO='/usr/bin/ditto'"), dittoLine);
      if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(text) != text.size()) return false;
      file.close();
      script.setStandardOutputFile(output, QIODevice::Append);
      script.setStandardErrorFile(output, QIODevice::Append);
      script.start(program, arguments);
      return script.waitForStarted(kProcessWaitMs);
    };
    // Apply's exit request is ignored so control returns to the test.
    options.exitProcess = [](int) {};
    return options;
  }

  // The package, the version it announces and where a failed version is recorded.
  tessora::LauncherUpdateToApply update(const QString& package) const {
    return {package, kNewVersion, failedVersionsFile()};
  }

  // Takes the list by value and returns the filtered copy, leaving the caller's list as it was.
  static QList<ZipEntry> without(QList<ZipEntry> entries, const QString& name) {
    entries.removeIf([&](const ZipEntry& entry) { return entry.name == name; });
    return entries;
  }

  QStringList leftovers() const {
    // Hidden entries are listed too, so a staging folder named .tessora-launcher-update.* left
    // behind would show up here.
    return QDir(apps_).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
  }

 private slots:
  void init() {
    dir_ = std::make_unique<QTemporaryDir>();
    // Single quotes and $ in the name make any unquoted path in a script break the test.
    apps_ = dir_->filePath("apps with 'quotes' and $dollars");
    root_ = apps_ + "/tessora-launcher";
    runLog_ = dir_->filePath("runs.log");
    QVERIFY(QDir().mkpath(apps_));
    QVERIFY(QDir().mkpath(dir_->filePath("updates")));
  }

  // A single quote becomes '"'"', which closes the quoted part, adds a double-quoted quote and
  // reopens. $, backticks and double quotes stay literal inside single quotes.
  void shellQuoting_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("quoted");
    QTest::newRow("plain") << "/opt/Tessora" << "'/opt/Tessora'";
    QTest::newRow("single quote") << "/Users/o'neil/A.app" << "'/Users/o'\"'\"'neil/A.app'";
    QTest::newRow("shell characters") << "/tmp/$(rm -rf x) `y` \"z\"" << "'/tmp/$(rm -rf x) `y` \"z\"'";
    QTest::newRow("empty") << "" << "''";
  }

  void shellQuoting() {
    QFETCH(QString, text);
    QTEST(tessora::shellQuote(text), "quoted");
    // What the shell reads back is the text itself.
    QProcess shell;
    // Running the quoted text through /bin/sh checks what the shell makes of it, not just the
    // spelling.
    shell.start("/bin/sh", {"-c", "printf '%s' " + tessora::shellQuote(text)});
    QVERIFY(shell.waitForFinished(kProcessWaitMs));
    QCOMPARE(QString::fromUtf8(shell.readAllStandardOutput()), text);
  }

  void macBundles_data() {
    QTest::addColumn<QString>("executable");
    QTest::addColumn<QString>("bundle");
    // A bundle is found only when the executable sits directly in Contents/MacOS; the result is
    // the folder holding Contents.
    QTest::newRow("bundle") << "/Applications/Tessora Launcher.app/Contents/MacOS/Tessora Launcher"
                            << "/Applications/Tessora Launcher.app";
    QTest::newRow("no bundle: never a folder three levels up") << "/opt/tessora/bin/tessora-launcher" << "";
    QTest::newRow("not in Contents/MacOS") << "/Applications/T.app/Contents/Resources/tool" << "";
  }

  void macBundles() {
    QFETCH(QString, executable);
    QFETCH(QString, bundle);
    QCOMPARE(tessora::macAppBundleOf(executable).value_or(QString()), bundle);
  }

  void recognisesOnlyMarkedInstallations_data() {
    QTest::addColumn<QByteArray>("marker");  // empty: none
    QTest::addColumn<bool>("markerIsLink");
    QTest::addColumn<bool>("recognised");
    QTest::newRow("marked") << markerContent() << false << true;
    QTest::newRow("no marker") << QByteArray() << false << false;
    QTest::newRow("other marker text") << QByteArray("something else\n") << false << false;
    QTest::newRow("marker is a link") << markerContent() << true << false;
  }

  void recognisesOnlyMarkedInstallations() {
    QFETCH(QByteArray, marker);
    QFETCH(bool, markerIsLink);
    QFETCH(bool, recognised);
    const QString executable = root_ + "/bin/tessora-launcher";
    QVERIFY(writeFile(executable, standInLauncher("old", runLog_), kExecutable));
    const QString markerPath = root_ + "/" + tessora::installMarkerFileName();
    // A link in place of the marker is refused even though its target holds a valid marker.
    if (!marker.isEmpty() && markerIsLink) {
      QVERIFY(writeFile(dir_->filePath("real-marker"), marker));
      QVERIFY(QFile::link(dir_->filePath("real-marker"), markerPath));
    } else if (!marker.isEmpty()) {
      QVERIFY(writeFile(markerPath, marker));
    }

    // A recognised installation is the folder holding the marker, with the launcher's path kept
    // relative to it.
    const auto found = tessora::installationFolderOf(executable);
    QCOMPARE(found.has_value(), recognised);
    LauncherSelfUpdater::Options options;
    options.executablePath = executable;
    const LauncherSelfUpdater updater(options);
    if (recognised) {
      const LauncherInstallation expected{LauncherInstallation::Kind::folder, root_, "bin/tessora-launcher"};
      QCOMPARE(*found, expected);
      QCOMPARE(updater.checkInstallable(), expected);
    } else {
      // Apply refuses by throwing just as checkInstallable does, so the missing package is never
      // looked at.
      QVERIFY_THROWS_EXCEPTION(LauncherUpdateException, updater.checkInstallable());
      QVERIFY_THROWS_EXCEPTION(LauncherUpdateException, updater.apply(update(dir_->filePath("none.zip"))));
    }
  }

  void refusesAFolderHoldingOtherEntries_data() {
    QTest::addColumn<QStringList>("others");  // files added to the installation
    QTest::addColumn<QStringList>("reported");
    QTest::newRow("only the installation") << QStringList{} << QStringList{};
    QTest::newRow("a user file next to it") << QStringList{"notes.txt"} << QStringList{"notes.txt"};
    // An unlisted folder is reported by its top name (photos). An unlisted file inside a listed
    // folder is reported by its full path (lib/plugin.so).
    QTest::newRow("a user folder") << QStringList{"photos/a.jpg", "photos/b/c.jpg"} << QStringList{"photos"};
    QTest::newRow("a file inside a launcher folder") << QStringList{"lib/plugin.so"} << QStringList{"lib/plugin.so"};
    QTest::newRow("hidden file") << QStringList{".cache"} << QStringList{".cache"};
  }

  void refusesAFolderHoldingOtherEntries() {
    QFETCH(QStringList, others);
    QFETCH(QStringList, reported);
    makeInstallation(root_);
    for (const QString& other : others) QVERIFY(writeFile(root_ + "/" + other, "the user's"));
    QCOMPARE(tessora::unlistedInstallationEntries(root_), reported);

    LauncherSelfUpdater::Options options;
    options.executablePath = root_ + "/bin/tessora-launcher";
    const LauncherSelfUpdater updater(options);
    if (reported.isEmpty()) {
      QCOMPARE(updater.checkInstallable().root, root_);
    } else {
      QVERIFY_THROWS_EXCEPTION(LauncherUpdateException, updater.checkInstallable());
      QVERIFY_THROWS_EXCEPTION(LauncherUpdateException, updater.apply(update(dir_->filePath("none.zip"))));
    }
    // Refusing must leave every extra file as it was.
    for (const QString& other : others) QCOMPARE(readFile(root_ + "/" + other), QByteArray("the user's"));
  }

  void markerWithoutAListOwnsNothing() {
    // An installation whose marker lists nothing cannot tell its files from anybody else's.
    makeInstallation(root_);
    // With an empty list the marker claims no files, so both folders are reported.
    QVERIFY(writeFile(root_ + "/" + tessora::installMarkerFileName(), markerContent({})));
    QCOMPARE(tessora::unlistedInstallationEntries(root_), (QStringList{"bin", "lib"}));
  }

  void macScriptNamesItsInputsQuoted() {
    tessora::UpdateScriptInputs inputs;
    inputs.installation = {LauncherInstallation::Kind::macosBundle, "/Applications/Tess'a Launcher.app",
                           "Contents/MacOS/Tessora Launcher"};
    inputs.package = "/tmp/tessora-launcher-update-Ab12/launcher-update.zip";
    inputs.workDirectory = "/tmp/tessora-launcher-update-Ab12";
    inputs.processId = 4242;
    inputs.version = "1.3.0";
    inputs.failedVersionsFile = "/Users/o/Tessora/downloads/launcher/failed-versions.txt";
    // Each input must appear as its own assignment line, quoted as shellQuote quotes it. PARENT is
    // the bundle's containing folder, and the process id stays unquoted.
    const QStringList lines = tessora::macBundleUpdateScript(inputs).split('\n');
    for (const char* line : {"APP='/Applications/Tess'\"'\"'a Launcher.app'", "PARENT='/Applications'",
                             "LAUNCHER='Contents/MacOS/Tessora Launcher'",
                             "ZIP='/tmp/tessora-launcher-update-Ab12/launcher-update.zip'",
                             "WORK='/tmp/tessora-launcher-update-Ab12'", "VERSION='1.3.0'",
                             "FAILED_VERSIONS='/Users/o/Tessora/downloads/launcher/failed-versions.txt'",
                             "LAUNCHER_PID=4242", "DITTO='/usr/bin/ditto'"}) {
      QVERIFY2(lines.contains(QString::fromUtf8(line)), line);
    }
  }

  // Both scripts are plain POSIX sh in which shellcheck finds no warning (the macOS one can only be run
  // here with stand-ins for its macOS tools, below).
  void scriptsPassShellcheck_data() {
    QTest::addColumn<int>("kind");
    QTest::newRow("macOS bundle") << int(LauncherInstallation::Kind::macosBundle);
    QTest::newRow("installation folder") << int(LauncherInstallation::Kind::folder);
  }

  void scriptsPassShellcheck() {
    QFETCH(int, kind);
    const QString shellcheck = QStandardPaths::findExecutable("shellcheck");
    QVERIFY2(!shellcheck.isEmpty(), "shellcheck is missing (scripts/install-deps.sh)");
    tessora::UpdateScriptInputs inputs;
    // The same inputs serve both kinds; only the generator chosen below differs.
    inputs.installation = {LauncherInstallation::Kind(kind), root_ + ".app", "Contents/MacOS/tessora-launcher"};
    inputs.package = dir_->filePath("launcher-update.zip");
    inputs.workDirectory = dir_->path();
    inputs.processId = 4242;
    inputs.processStartTime = "1234";
    inputs.version = kNewVersion;
    inputs.failedVersionsFile = failedVersionsFile();
    const QString script = inputs.installation.kind == LauncherInstallation::Kind::macosBundle
                               ? tessora::macBundleUpdateScript(inputs)
                               : tessora::installationFolderUpdateScript(inputs);
    QProcess check;
    // --severity=warning ignores info and style notes. The script arrives on standard input via
    // "-", and shellcheck's findings are printed if it exits non-zero.
    check.start(shellcheck, {"--shell=sh", "--severity=warning", "-"});
    QVERIFY(check.waitForStarted(kProcessWaitMs));
    check.write(script.toUtf8());
    check.closeWriteChannel();
    QVERIFY(check.waitForFinished(kProcessWaitMs));
    QVERIFY2(check.exitCode() == 0, check.readAllStandardOutput().constData());
  }

  void macBundleIsReplacedOnceTheLauncherHasEnded() {
    QVERIFY2(!QStandardPaths::findExecutable("unzip").isEmpty(), "unzip is missing (scripts/install-deps.sh)");
    makeBundle(bundle());
    const QString package = dir_->filePath("update.zip");
    QList<ZipEntry> entries = newBundleEntries("Tessora Launcher.app/");
    for (ZipEntry& entry : entries) {
      // Set-uid and world-writable modes go into the archive; the installed files must end up with
      // the modes checked below instead.
      if (entry.name.endsWith("MacOS/tessora-launcher")) entry.mode = 04777;
      if (entry.name.endsWith("Resources/data")) entry.mode = 0666;
    }
    // A framework's usual link to its current version stays.
    entries.append({"Tessora Launcher.app/Contents/Resources/current", "data", 0777, /*link=*/true});
    writeZipArchive(package, entries);

    QProcess launcher;
    launcher.start(bundle() + "/Contents/MacOS/tessora-launcher", {"--wait"});
    QVERIFY(launcher.waitForStarted(kProcessWaitMs));
    QProcess script;
    LauncherSelfUpdater::Options options = macOptions(script);
    // The script waits on this still-running process id.
    options.processId = launcher.processId();
    LauncherSelfUpdater(options).apply(update(package));

    // Nothing is swapped while the launcher runs.
    QTRY_VERIFY_WITH_TIMEOUT(!QDir(apps_).entryList({".tessora-launcher-update.*"}, QDir::Dirs | QDir::Hidden).isEmpty() ||
                                 script.state() == QProcess::NotRunning,
                             kProcessWaitMs);
    QCOMPARE(readFile(bundle() + "/Contents/Resources/data"), QByteArray("old data"));
    QCOMPARE(script.state(), QProcess::Running);

    // Closing standard input ends the launcher's --wait read, so it exits and the script can go
    // on.
    launcher.closeWriteChannel();
    QVERIFY(launcher.waitForFinished(kProcessWaitMs));
    QVERIFY(script.waitForFinished(kProcessWaitMs));
    // The script file lies in the work folder, where the script's own log is also written; that
    // log is shown if the exit code is not 0.
    const QString work = QFileInfo(script.arguments().first()).absolutePath();
    QVERIFY2(script.exitCode() == 0, readFile(work + "/tessora-launcher-update.log").constData());
    QCOMPARE(readFile(bundle() + "/Contents/Resources/data"), QByteArray("new data"));
    QCOMPARE(readFile(bundle() + "/Contents/Resources/current"), QByteArray("new data"));
    QCOMPARE(leftovers(), QStringList{"Tessora Launcher.app"});
    QVERIFY(!QFileInfo::exists(work));
    QVERIFY(!QFileInfo::exists(failedVersionsFile()));
    constexpr auto kReadable = QFileDevice::ReadOwner | QFileDevice::ReadUser | QFileDevice::ReadGroup |
                               QFileDevice::ReadOther;
    const auto owned = QFileDevice::WriteOwner | QFileDevice::WriteUser;
    // Read for everyone and write for the owner, whatever the archive's 0666 said.
    QCOMPARE(QFileInfo(bundle() + "/Contents/Resources/data").permissions(), kReadable | owned);
    QCOMPARE(QFileInfo(bundle() + "/Contents/MacOS/tessora-launcher").permissions(),
             kReadable | owned | QFileDevice::ExeOwner | QFileDevice::ExeUser | QFileDevice::ExeGroup |
                 QFileDevice::ExeOther);
    QTRY_VERIFY_WITH_TIMEOUT(readFile(runLog_).contains("new --bootstrap-ready-file="), kProcessWaitMs);
  }

  void macFailedUpdateKeepsTheOldBundle_data() {
    QTest::addColumn<QString>("fault");
    QTest::addColumn<int>("exitCode");
    // Each row names a fault and the exit code the script must end with. Rows of one kind of fault
    // share a code, e.g. every link leaving the bundle gives 15.
    QTest::newRow("not an archive") << "corrupt" << 11;
    QTest::newRow("no bundle in the package") << "no bundle" << 12;
    QTest::newRow("two bundles in the package") << "two bundles" << 12;
    QTest::newRow("no launcher in the bundle") << "no launcher" << 12;
    QTest::newRow("linked bundle") << "linked bundle" << 12;
    QTest::newRow("link to a file outside") << "link outside" << 15;
    QTest::newRow("link up and out") << "link up" << 15;
    QTest::newRow("absolute link") << "absolute link" << 15;
    QTest::newRow("an older launcher than announced") << "older version" << 16;
    QTest::newRow("new launcher never gets ready") << "never ready" << 17;
  }

  void macFailedUpdateKeepsTheOldBundle() {
    QFETCH(QString, fault);
    QFETCH(int, exitCode);
    QVERIFY2(!QStandardPaths::findExecutable("unzip").isEmpty(), "unzip is missing (scripts/install-deps.sh)");
    makeBundle(bundle());
    const QString package = dir_->filePath("update.zip");
    const QString top = "Tessora Launcher.app/";
    QList<ZipEntry> entries = newBundleEntries(top);
    if (fault == "corrupt") {
      QVERIFY(writeFile(package, "PK this is not an archive"));
    } else {
      if (fault == "no bundle") entries = newBundleEntries("Tessora Launcher/");
      if (fault == "two bundles") entries += newBundleEntries("Other.app/");
      if (fault == "no launcher") entries = without(entries, top + "Contents/MacOS/tessora-launcher");
      // The package's only entry is a link named like the bundle, pointing at the installed
      // bundle.
      if (fault == "linked bundle") entries = {{"Tessora Launcher.app", bundle().toUtf8(), 0777, true}};
      if (fault == "link outside") entries.append({top + "Contents/data", runLog_.toUtf8(), 0777, true});
      if (fault == "link up") entries.append({top + "Contents/up", "../../../..", 0777, true});
      if (fault == "absolute link") entries.append({top + "Contents/sh", "/bin/sh", 0777, true});
      if (fault == "older version") entries = newBundleEntries(top, "1.2.9");
      if (fault == "never ready") entries = newBundleEntries(top, kNewVersion, /*getsReady=*/false);
      writeZipArchive(package, entries);
    }
    // The launcher process has ended already: a finished child's id.
    QProcess ended;
    // The id is taken before the process is reaped, so the script finds no launcher left to wait
    // for.
    ended.start("/bin/sh", {"-c", "exit 0"});
    QVERIFY(ended.waitForStarted(kProcessWaitMs));
    const qint64 endedId = ended.processId();
    QVERIFY(ended.waitForFinished(kProcessWaitMs));

    QProcess script;
    LauncherSelfUpdater::Options options = macOptions(script);
    options.processId = endedId;
    LauncherSelfUpdater(options).apply(update(package));
    QVERIFY(script.waitForFinished(kProcessWaitMs));
    QCOMPARE(script.exitCode(), exitCode);

    QCOMPARE(readFile(bundle() + "/Contents/Resources/data"), QByteArray("old data"));
    QCOMPARE(leftovers(), QStringList{"Tessora Launcher.app"});
    // The announced version, not the one inside the package, is what gets recorded.
    QCOMPARE(readFile(failedVersionsFile()), (kNewVersion + "\n").toUtf8());
    // "old", a space and a newline is what an argument-free run logs, so the old launcher was
    // restarted with no readiness file.
    QTRY_VERIFY_WITH_TIMEOUT(readFile(runLog_).contains("old \n"), kProcessWaitMs);
  }

  void replacesTheInstallationOnceTheLauncherHasEnded() {
    QVERIFY2(!QStandardPaths::findExecutable("unzip").isEmpty(), "unzip is missing (scripts/install-deps.sh)");
    makeInstallation(root_);
    // The space and parentheses in the package path must survive the script's quoting.
    const QString package = dir_->filePath("download/update (1).zip");
    QVERIFY(QDir().mkpath(dir_->filePath("download")));
    // Modes as loose as an archive can carry them, and a link that stays inside the update.
    QList<ZipEntry> entries = newInstallationEntries("tessora-launcher/");
    for (ZipEntry& entry : entries) {
      // Set-id bits with read and write for all; the expected modes at the end must hold
      // regardless.
      if (entry.name.endsWith("lib/libtessora_app.so")) entry.mode = 06666;
      if (entry.name.endsWith("bin/tessora-launcher")) entry.mode = 04777;
      if (entry.name.endsWith("lib/")) entry.mode = 0777;
    }
    // A link relative within lib, which must still resolve to the new library after the swap.
    entries.append({"tessora-launcher/lib/libtessora_app.so.1", "libtessora_app.so", 0777, /*link=*/true});
    writeZipArchive(package, entries);

    // The running launcher, and a second launcher process (a messenger window) that stays open.
    QProcess launcher;
    launcher.start(root_ + "/bin/tessora-launcher", {"--wait"});
    QVERIFY(launcher.waitForStarted(kProcessWaitMs));
    QProcess messengerWindow;
    // Same executable as the launcher, so only the process id tells the two apart.
    messengerWindow.start(root_ + "/bin/tessora-launcher", {"--wait", "--messenger-window"});
    QVERIFY(messengerWindow.waitForStarted(kProcessWaitMs));

    QProcess script;
    int exitCode = -1;
    LauncherSelfUpdater::Options options;
    options.executablePath = root_ + "/bin/tessora-launcher";
    options.processId = launcher.processId();
    options.temporaryDirectory = dir_->filePath("tmp");
    QVERIFY(QDir().mkpath(options.temporaryDirectory));
    options.startDetached = [&](const QString& program, const QStringList& arguments, const QString& output) {
      script.setStandardOutputFile(output, QIODevice::Append);
      script.setStandardErrorFile(output, QIODevice::Append);
      script.start(program, arguments);
      return script.waitForStarted(kProcessWaitMs);
    };
    // Records the code apply passes instead of exiting; 0 is expected once the script has started.
    options.exitProcess = [&](int code) { exitCode = code; };
    LauncherSelfUpdater(options).apply(update(package));
    QCOMPARE(exitCode, 0);

    // Unpacked next to the installation, but nothing is swapped while the launcher runs.
    const QString stagedMarker = "new/tessora-launcher/" + tessora::installMarkerFileName();
    // True only when exactly one staging folder exists and it holds the unpacked top folder's
    // marker under new/.
    auto staged = [&] {
      const QStringList stages = QDir(apps_).entryList({".tessora-launcher-update.*"}, QDir::Dirs | QDir::Hidden);
      return stages.size() == 1 && QFile::exists(apps_ + "/" + stages.first() + "/" + stagedMarker);
    };
    QTRY_VERIFY_WITH_TIMEOUT(staged() || script.state() == QProcess::NotRunning, kProcessWaitMs);
    QCOMPARE(readFile(root_ + "/lib/libtessora_app.so"), QByteArray("old library"));
    QCOMPARE(script.state(), QProcess::Running);

    launcher.closeWriteChannel();
    QVERIFY(launcher.waitForFinished(kProcessWaitMs));
    QVERIFY(script.waitForFinished(kProcessWaitMs));
    const QString work = QFileInfo(script.arguments().first()).absolutePath();
    // On a non-zero exit the script's own log from the work folder is printed.
    QVERIFY2(script.exitCode() == 0, readFile(work + "/tessora-launcher-update.log").constData());

    QCOMPARE(readFile(root_ + "/lib/libtessora_app.so"), QByteArray("new library"));
    QCOMPARE(readFile(root_ + "/lib/libtessora_app.so.1"), QByteArray("new library"));
    QCOMPARE(leftovers(), QStringList{"tessora-launcher"});
    QVERIFY(!QFileInfo::exists(work));
    QVERIFY(!QFileInfo::exists(failedVersionsFile()));
    // The installation's own modes, whatever the archive held.
    constexpr auto kReadable = QFileDevice::ReadOwner | QFileDevice::ReadUser | QFileDevice::ReadGroup |
                               QFileDevice::ReadOther;
    constexpr auto kRunnable = kReadable | QFileDevice::ExeOwner | QFileDevice::ExeUser | QFileDevice::ExeGroup |
                               QFileDevice::ExeOther;
    const auto owned = QFileDevice::WriteOwner | QFileDevice::WriteUser;
    QCOMPARE(QFileInfo(root_ + "/lib/libtessora_app.so").permissions(), kReadable | owned);
    QCOMPARE(QFileInfo(root_ + "/bin/tessora-launcher").permissions(), kRunnable | owned);
    // The lib folder's archived 0777 becomes the ordinary folder mode.
    QCOMPARE(QFileInfo(root_ + "/lib").permissions(), kRunnable | owned);
    QCOMPARE(messengerWindow.state(), QProcess::Running);  // waited on the process id, not on a pattern
    // The new launcher was started with a readiness file, and the previous one removed once it was ready.
    QTRY_VERIFY_WITH_TIMEOUT(readFile(runLog_).contains("new --bootstrap-ready-file="), kProcessWaitMs);
    // Lets the second launcher end so no process outlives the test.
    messengerWindow.closeWriteChannel();
    QVERIFY(messengerWindow.waitForFinished(kProcessWaitMs));
  }

  void failedUpdateKeepsTheOldInstallation_data() {
    QTest::addColumn<QString>("fault");
    QTest::addColumn<int>("exitCode");
    QTest::newRow("not an archive") << "corrupt" << 11;
    QTest::newRow("no marker in the package") << "no marker" << 12;
    QTest::newRow("no launcher in the package") << "no launcher" << 12;
    QTest::newRow("two installations in the package") << "two folders" << 12;
    QTest::newRow("new folder cannot be moved in") << "swap fails" << 14;
    QTest::newRow("link to a file outside") << "link outside" << 15;
    QTest::newRow("link up and out") << "link up" << 15;
    QTest::newRow("absolute link") << "absolute link" << 15;
    // A link as the top folder counts as a layout fault (12), unlike links inside the package
    // (15).
    QTest::newRow("linked top folder") << "linked folder" << 12;
    QTest::newRow("an older launcher than announced") << "older version" << 16;
    QTest::newRow("a newer launcher than announced") << "newer version" << 16;
    QTest::newRow("launcher without --version") << "no version" << 16;
    QTest::newRow("new launcher never gets ready") << "never ready" << 17;
  }

  void failedUpdateKeepsTheOldInstallation() {
    QFETCH(QString, fault);
    QFETCH(int, exitCode);
    QVERIFY2(!QStandardPaths::findExecutable("unzip").isEmpty(), "unzip is missing (scripts/install-deps.sh)");
    makeInstallation(root_);
    const QString package = dir_->filePath("update.zip");
    QList<ZipEntry> entries = newInstallationEntries("");
    if (fault == "corrupt") {
      QVERIFY(writeFile(package, "PK this is not an archive"));
    } else {
      if (fault == "no marker") entries = without(entries, tessora::installMarkerFileName());
      if (fault == "no launcher") entries = without(entries, "bin/tessora-launcher");
      if (fault == "two folders") entries = newInstallationEntries("a/") + newInstallationEntries("b/");
      if (fault == "link outside") entries.append({"lib/data", runLog_.toUtf8(), 0777, true});
      if (fault == "link up") entries.append({"lib/up", "../../../..", 0777, true});
      if (fault == "absolute link") entries.append({"bin/sh", "/bin/sh", 0777, true});
      if (fault == "linked folder") entries = {{"tessora-launcher", root_.toUtf8(), 0777, true}};
      if (fault == "older version") entries = newInstallationEntries("", "1.2.9");
      if (fault == "newer version") entries = newInstallationEntries("", "1.3.0.1");
      // An empty version makes the launcher print just a newline for --version.
      if (fault == "no version") entries = newInstallationEntries("", "");
      if (fault == "never ready") entries = newInstallationEntries("", kNewVersion, /*getsReady=*/false);
      writeZipArchive(package, entries);
    }

    QProcess script;
    if (fault == "swap fails") {
      // Only the script's environment gets the failing mv; the test process keeps its own PATH.
      QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
      environment.insert("PATH", failingMvFolder(dir_->path()) + ":" + environment.value("PATH"));
      script.setProcessEnvironment(environment);
    }
    // The launcher process has ended already: a finished child's id.
    QProcess ended;
    ended.start("/bin/sh", {"-c", "exit 0"});
    QVERIFY(ended.waitForStarted(kProcessWaitMs));
    const qint64 endedId = ended.processId();
    QVERIFY(ended.waitForFinished(kProcessWaitMs));

    LauncherSelfUpdater::Options options;
    options.executablePath = root_ + "/bin/tessora-launcher";
    options.processId = endedId;
    // The test's root folder serves as the temporary directory here.
    options.temporaryDirectory = dir_->path();
    options.startDetached = [&](const QString& program, const QStringList& arguments, const QString& output) {
      script.setStandardErrorFile(output, QIODevice::Append);
      script.start(program, arguments);
      return script.waitForStarted(kProcessWaitMs);
    };
    options.exitProcess = [](int) {};
    LauncherSelfUpdater(options).apply(update(package));
    QVERIFY(script.waitForFinished(kProcessWaitMs));
    QCOMPARE(script.exitCode(), exitCode);

    QCOMPARE(readFile(root_ + "/lib/libtessora_app.so"), QByteArray("old library"));
    // The marker is byte for byte as before, so the old installation was not touched.
    QCOMPARE(readFile(root_ + "/" + tessora::installMarkerFileName()), markerContent());
    QCOMPARE(leftovers(), QStringList{"tessora-launcher"});
    // The version is remembered as failed, so the launcher does not install it again by itself.
    QCOMPARE(readFile(failedVersionsFile()), (kNewVersion + "\n").toUtf8());
    // The old launcher comes back.
    QTRY_VERIFY_WITH_TIMEOUT(readFile(runLog_).contains("old \n"), kProcessWaitMs);
  }
};

QTEST_GUILESS_MAIN(LauncherSelfUpdaterTest)
#include "test_launcher_self_updater.moc"
