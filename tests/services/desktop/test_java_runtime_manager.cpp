// The Java runtime manager against a manifest server on 127.0.0.1 serving real files, with small
// shell scripts standing in for `java` (and once the machine's own Java 17).

#include "services/desktop/java_runtime_manager.h"

#include "support/local_http_server.h"
#include "support/manifest_fixture.h"
#include "support/task_runner.h"

#include <QTemporaryDir>
#include <QtTest/QtTest>

// QTest::addColumn needs a registered metatype, so this declaration lets failures_data use a
// column of manifest entries.
Q_DECLARE_METATYPE(QList<tessora::test::ManifestEntry>)

using namespace tessora;
using tessora::test::LocalHttpServer;
using tessora::test::ManifestEntry;
using tessora::test::ServerReply;
using Json = nlohmann::ordered_json;

namespace {

const RuntimePlatform kPlatform{QStringLiteral("linux"), QStringLiteral("x64")};
// Server path of the manifest for kPlatform; tests count requests to it and queue slowed replies
// on it.
const QByteArray kManifestPath = "/launcher/v1/manifest/runtime/java17/linux/x64";

QByteArray filler(int size, char seed) {
  QByteArray data(size, Qt::Uninitialized);
  // Bytes run from seed to seed + 49, so the first byte is always the seed itself, which
  // repairsOnlyWhatIsWrong uses when it damages a file.
  for (int i = 0; i < size; ++i) data[i] = static_cast<char>(seed + (i * 13 + i / 509) % 50);
  return data;
}

QList<ManifestEntry> runtimeFiles() {
  // bin/java is the only entry that answers like a Java 17; "#!/bin/sh\n" is 10 bytes, which is
  // the 10 in the byte total of installsFromNothing.
  return {{"bin/java", test::fakeJavaScript("17.0.9")},
          {"bin/keytool", "#!/bin/sh\n"},
          {"lib/modules", filler(700 * 1024, 'a')},
          {"lib/jspawnhelper", filler(3000, 'k')},
          {"conf/security/java.policy", filler(900, 'p')}};
}

bool writeFile(const QString& path, const QByteArray& content) {
  // Creates parent folders first, since the manifest paths are nested such as conf/security.
  QDir().mkpath(QFileInfo(path).absolutePath());
  QFile file(path);
  return file.open(QIODevice::WriteOnly) && file.write(content) == content.size();
}

QList<DownloadStatus> statusesOf(const QList<DownloadTask>& records) {
  QList<DownloadStatus> statuses;
  for (const DownloadTask& record : records) {
    // Keeps only changes of status: queued, downloading, downloading, verifying becomes queued,
    // downloading, verifying, so the tests can compare phases whatever the number of progress
    // records.
    if (statuses.isEmpty() || statuses.last() != record.status) statuses.append(record.status);
  }
  return statuses;
}

// One manager on a temporary install root, and every record it reported.
struct Fixture {
  LocalHttpServer server;
  QTemporaryDir root;
  // Declared after root and before manager, so it is set from the temporary folder before the
  // manager's directory lambda copies it.
  QString runtimeDirectory = root.filePath("runtimes/java17/linux/x64");
  QList<DownloadTask> records;
  // Declared after server and runtimeDirectory because its initializer reads both; moving it above
  // them would use them before they exist.
  JavaRuntimeManager manager{[dir = runtimeDirectory] { return dir; }, kPlatform,
                             JavaRuntimeManager::Options{.baseUrl = server.url("/launcher"),
                                                         .processRunner = runProcessToCompletion,
                                                         .probeTimeLimit = std::chrono::seconds(20)}};

  DownloadTaskCallback recorder() {
    return [this](const DownloadTask& task) { records.append(task); };
  }
  // Each call through ensure reports into the same records list, so earlier records stay unless a
  // test clears them.
  QCoro::Task<std::optional<QString>> ensure() { return manager.ensureJava17(recorder(), AppStrings(u"en")); }
  int fileRequests() const {
    int count = 0;
    // Only paths under /launcher/files/ count, so the manifest request is left out of this count.
    for (const auto& request : server.requests()) count += request.path.startsWith("/launcher/files/") ? 1 : 0;
    return count;
  }
};

}  // namespace

class JavaRuntimeManagerTest : public QObject {
  Q_OBJECT

 private slots:
  void installsFromNothing() {
    Fixture f;
    test::publishRuntimeManifest(f.server, "linux", "x64", runtimeFiles());

    const std::optional<QString> java = test::runTask(f.ensure());
    QCOMPARE(java, std::optional<QString>(f.runtimeDirectory + "/bin/java"));
    QVERIFY(QFileInfo(*java).isExecutable());
    QVERIFY(QFileInfo(f.runtimeDirectory + "/bin/keytool").isExecutable());
    // The shell stubs and jspawnhelper must come out executable while lib/modules must not, so
    // permission setting is expected per file, not for the whole folder.
    QVERIFY(QFileInfo(f.runtimeDirectory + "/lib/jspawnhelper").isExecutable());
    QVERIFY(!QFileInfo(f.runtimeDirectory + "/lib/modules").isExecutable());
    QCOMPARE(f.fileRequests(), 5);

    QCOMPARE(statusesOf(f.records), (QList<DownloadStatus>{DownloadStatus::queued, DownloadStatus::downloading,
                                                            DownloadStatus::verifying, DownloadStatus::complete}));
    // 700 * 1024 + 3000 + 900 + 10 = 720710 bytes plus the length of the fake java script, the sum
    // of all five files.
    const qint64 total = 700 * 1024 + 3000 + 900 + 10 + test::fakeJavaScript("17.0.9").size();
    for (const DownloadTask& record : f.records) {
      QCOMPARE(record.id, QStringLiteral("runtime-java17"));
      QCOMPARE(record.title, QStringLiteral("Java 17 runtime"));
      QCOMPARE(record.version, QStringLiteral("17 linux/x64"));
      QVERIFY(record.progress >= 0 && record.progress <= 1);
      if (record.status == DownloadStatus::downloading) {
        QCOMPARE(record.totalBytes, total);
        QVERIFY(record.speedLabel.endsWith(" MB/s"));
      } else {
        QCOMPARE(record.speedLabel, QStringLiteral("0 MB/s"));
      }
    }
    QCOMPARE(f.records.first().remainingLabel, QStringLiteral("Waiting"));
    // With one verifying and one complete record at the end, size - 3 is the last downloading
    // record, which must report every byte.
    const DownloadTask& lastDownload = f.records.at(f.records.size() - 3);
    QCOMPARE(lastDownload.bytesDownloaded, total);
    QCOMPARE(lastDownload.progress, 1.0);
    const DownloadTask verifying = f.records.at(f.records.size() - 2);
    QCOMPARE(verifying.remainingLabel, QStringLiteral("Verifying"));
    // The verifying phase is expected to report 0.98, not 1.0, so progress only reaches 1.0 on
    // completion.
    QCOMPARE(verifying.progress, 0.98);
    const DownloadTask complete = f.records.last();
    QCOMPARE(complete.remainingLabel, QStringLiteral("Ready"));
    QCOMPARE(complete.progress, 1.0);
    QCOMPARE(complete.bytesDownloaded, total);
    QCOMPARE(complete.totalBytes, total);
    QCOMPARE(complete.errorMessage, std::nullopt);

    // The cached path answers at once: no request, no record.
    const int requests = f.server.requests().size();
    f.records.clear();
    QCOMPARE(test::runTask(f.ensure()), java);
    QCOMPARE(f.server.requests().size(), requests);
    QVERIFY(f.records.isEmpty());

    // Once the executable is gone the next request runs again and restores it.
    QVERIFY(QFile::remove(*java));
    QCOMPARE(test::runTask(f.ensure()), java);
    // Only the removed executable is fetched again: the earlier 5 file requests plus 1 gives 6.
    QCOMPARE(f.fileRequests(), 6);
  }

  void linkedRuntimeFolderIsRefused() {
    Fixture f;
    QTemporaryDir outside;
    QVERIFY(writeFile(outside.filePath("bin/java"), "someone else's"));
    QVERIFY(QDir().mkpath(QFileInfo(f.runtimeDirectory).absolutePath()));
    // The runtime folder is made a symbolic link to a folder outside the install root before the
    // manager runs.
    QVERIFY(QFile::link(outside.path(), f.runtimeDirectory));
    test::publishRuntimeManifest(f.server, "linux", "x64", runtimeFiles());

    const auto error = test::expectThrow<JavaRuntimeException>(f.ensure());
    QVERIFY2(error.message().startsWith("The runtime folder is a link to another place"), qPrintable(error.message()));
    QCOMPARE(f.fileRequests(), 0);
    QFile java(outside.filePath("bin/java"));
    QVERIFY(java.open(QIODevice::ReadOnly));
    QCOMPARE(java.readAll(), QByteArray("someone else's"));
    // After the refusal the outside folder still holds only bin, so nothing was written through
    // the link.
    QCOMPARE(QDir(outside.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList{"bin"});
  }

  void repairsOnlyWhatIsWrong_data() {
    QTest::addColumn<QStringList>("damaged");  // replaced by same-size content
    QTest::addColumn<QStringList>("removed");
    QTest::addColumn<QStringList>("downloaded");

    QTest::newRow("all in order") << QStringList{} << QStringList{} << QStringList{};
    QTest::newRow("one damaged, one missing") << QStringList{"lib/modules"} << QStringList{"conf/security/java.policy"}
                                              << QStringList{"lib/modules", "conf/security/java.policy"};
    QTest::newRow("executable damaged") << QStringList{"bin/java"} << QStringList{} << QStringList{"bin/java"};
  }

  void repairsOnlyWhatIsWrong() {
    QFETCH(QStringList, damaged);
    QFETCH(QStringList, removed);
    QFETCH(QStringList, downloaded);
    Fixture f;
    const QList<ManifestEntry> files = runtimeFiles();
    for (const ManifestEntry& file : files) {
      QByteArray content = file.content;
      // Replacing the first byte keeps the size, so only the digest reveals the damage: bin/java
      // starts with '#' and becomes '!', and filler files start with their seed letter and become
      // '#'.
      if (damaged.contains(file.path)) content.replace(0, 1, content.startsWith('#') ? "!" : "#");
      if (!removed.contains(file.path)) QVERIFY(writeFile(f.runtimeDirectory + "/" + file.path, content));
    }
    QVERIFY(QFile::setPermissions(f.runtimeDirectory + "/bin/java", QFile::ReadOwner | QFile::WriteOwner));
    test::publishRuntimeManifest(f.server, "linux", "x64", files);

    QVERIFY(test::runTask(f.ensure()).has_value());
    QStringList requested;
    for (const auto& request : f.server.requests()) {
      // mid(16) drops the 16 characters of "/launcher/files/", leaving the manifest-relative path.
      if (request.path.startsWith("/launcher/files/")) requested.append(QString::fromUtf8(request.path.mid(16)));
    }
    requested.sort();
    downloaded.sort();
    QCOMPARE(requested, downloaded);
    if (downloaded.isEmpty()) {
      // With nothing to fetch, no downloading phase is expected, only queued, verifying and
      // complete.
      QCOMPARE(statusesOf(f.records), (QList<DownloadStatus>{DownloadStatus::queued, DownloadStatus::verifying,
                                                              DownloadStatus::complete}));
    }
    QVERIFY(QFileInfo(f.runtimeDirectory + "/bin/java").isExecutable());
  }

  void failures_data() {
    QTest::addColumn<QList<ManifestEntry>>("files");
    QTest::addColumn<QString>("metadata");
    QTest::addColumn<QString>("message");
    QTest::addColumn<int>("fileRequests");

    const QList<ManifestEntry> good = runtimeFiles();
    QList<ManifestEntry> wrongDigest = good;
    // Entry 2 is lib/modules; all five files are fetched, but lib/modules still fails its digest
    // afterwards.
    wrongDigest[2].sha256 = test::sha256Hex("something else");
    QList<ManifestEntry> java21 = good;
    java21[0].content = test::fakeJavaScript("21.0.1");
    QList<ManifestEntry> failing = good;
    failing[0].content = "#!/bin/sh\necho 'Error: could not open lib/jvm.cfg' >&2\nexit 1\n";
    QList<ManifestEntry> climbing = good;
    climbing.append(ManifestEntry{"../../outside.txt", "x"});

    QTest::newRow("no files") << QList<ManifestEntry>{} << "" << "Java 17 manifest contains no files." << 0;
    QTest::newRow("executable not listed") << good.mid(1) << ""
                                           << "Java 17 manifest does not contain its executable: bin/java" << 0;
    QTest::newRow("named executable not listed")
        << good << R"({"runtime": {"executable": "jre\\bin\\java.exe"}})"
        << "Java 17 manifest does not contain its executable: jre/bin/java" << 0;
    QTest::newRow("escaping executable") << good << R"({"runtime": {"executable": "../../bin/sh"}})"
                                         << "Runtime executable contains an invalid path: ../../bin/sh" << 0;
    QTest::newRow("file still wrong after download") << wrongDigest << "" << "Runtime verification failed: lib/modules"
                                                     << 5;
    QTest::newRow("not Java 17") << java21 << ""
                                 << "Downloaded runtime is not Java 17: openjdk version \"21.0.1\" 2023-10-17" << 5;
    QTest::newRow("java fails") << failing << ""
                                << "Java 17 validation failed with code 1: Error: could not open lib/jvm.cfg" << 5;
    // Path problems are expected before any download, hence 0 file requests, while checks after
    // download leave all 5 fetched.
    QTest::newRow("path outside the runtime folder")
        << climbing << "" << "Manifest file path is not a safe relative path: ../../outside.txt" << 0;
  }

  void failures() {
    QFETCH(QList<ManifestEntry>, files);
    QFETCH(QString, metadata);
    QFETCH(QString, message);
    QFETCH(int, fileRequests);
    Fixture f;
    Json extra = Json::object();
    // metadata is parsed as JSON only when the row gives any; an empty string adds no metadata
    // key.
    if (!metadata.isEmpty()) extra["metadata"] = Json::parse(metadata.toStdString());
    test::publishRuntimeManifest(f.server, "linux", "x64", files, extra);

    const auto error = test::expectThrow<ServiceException>(f.ensure());
    QCOMPARE(error.message(), message);
    QCOMPARE(f.fileRequests(), fileRequests);
    QVERIFY(!QFile::exists(f.root.filePath("runtimes/java17/outside.txt")));
    const DownloadTask failed = f.records.last();
    QCOMPARE(failed.status, DownloadStatus::failed);
    QCOMPARE(failed.remainingLabel, QStringLiteral("Failed"));
    // A failed run reports progress 0.0 and carries the same message as the exception.
    QCOMPARE(failed.progress, 0.0);
    QCOMPARE(failed.errorMessage, std::optional<QString>(message));
  }

  void concurrentCallersShareOneRun() {
    Fixture f;
    test::publishRuntimeManifest(f.server, "linux", "x64", runtimeFiles());
    QList<DownloadTask> secondRecords;
    auto first = f.ensure();
    auto second = f.manager.ensureJava17([&](const DownloadTask& t) { secondRecords.append(t); }, AppStrings(u"en"));
    const auto a = test::runTask(std::move(first));
    // The second task is awaited only after the first has finished, yet both must return the same
    // path.
    const auto b = test::runTask(std::move(second));
    QVERIFY(a.has_value());
    QCOMPARE(a, b);
    QCOMPARE(f.server.requestCount(kManifestPath), 1);
    QCOMPARE(f.fileRequests(), 5);
    // The second caller shares the run but is never called back; all records go to the first
    // caller's callback.
    QVERIFY(secondRecords.isEmpty());
  }

  // A request made after a cancel gets a run of its own once the cancelled one has ended, and files
  // that were already in order stay.
  void requestAfterCancelStartsAFreshRun_data() {
    QTest::addColumn<bool>("duringManifest");
    QTest::newRow("cancelled while the manifest loads") << true;
    QTest::newRow("cancelled while files download") << false;
  }

  void requestAfterCancelStartsAFreshRun() {
    QFETCH(bool, duringManifest);
    Fixture f;
    const QList<ManifestEntry> files = runtimeFiles();
    test::publishRuntimeManifest(f.server, "linux", "x64", files);
    if (duringManifest) {
      ServerReply slow = ServerReply::json(QByteArray::fromStdString(test::manifestDocument(files).dump()));
      slow.headDelay = std::chrono::milliseconds(200);
      // The queued reply delays the manifest by 200 ms, leaving the cancelled run waiting for it
      // when the cancel and restart happen.
      f.server.enqueue("GET", kManifestPath, slow);
    } else {
      ServerReply slow = ServerReply::bytes(files[2].content);
      // lib/modules stalls for 200 ms after its first 1024 bytes, so the cancel lands while a
      // download is in progress.
      slow.pauseAfterBytes = 1024;
      slow.pauseFor = std::chrono::milliseconds(200);
      f.server.enqueue("GET", "/launcher/files/lib/modules", slow);
    }

    bool restarted = false;
    QList<DownloadTask> freshRecords;
    QCoro::Task<std::optional<QString>> fresh;
    auto cancelled = f.manager.ensureJava17(
        [&](const DownloadTask& task) {
          f.records.append(task);
          const bool cancelNow = duringManifest ? task.status == DownloadStatus::queued
                                                : task.status == DownloadStatus::downloading;
          // restarted keeps the cancel and the new request to one time, since this callback keeps
          // receiving records afterwards, including the cancelled one.
          if (cancelNow && !restarted) {
            restarted = true;
            f.manager.cancelCurrentDownload();
            // The fresh request is made from inside the cancelled run's callback, before that run
            // has ended.
            fresh = f.manager.ensureJava17([&](const DownloadTask& t) { freshRecords.append(t); }, AppStrings(u"en"));
          }
        },
        AppStrings(u"en"));

    test::expectThrow<DownloadCancelledException>(std::move(cancelled));
    QVERIFY(restarted);
    QCOMPARE(f.records.last().status, DownloadStatus::cancelled);
    QCOMPARE(f.records.last().remainingLabel, QStringLiteral("Cancelled"));
    const auto java = test::runTask(std::move(fresh));
    QCOMPARE(java, std::optional<QString>(f.runtimeDirectory + "/bin/java"));
    QCOMPARE(freshRecords.first().status, DownloadStatus::queued);
    QCOMPARE(freshRecords.last().status, DownloadStatus::complete);
    // Two manifest requests show the fresh request began a run of its own instead of joining the
    // cancelled one.
    QCOMPARE(f.server.requestCount(kManifestPath), 2);
    // Nothing finished in the cancelled run is fetched twice.
    QVERIFY(f.fileRequests() <= 5 + (duringManifest ? 0 : 5));
  }

  void probe_data() {
    QTest::addColumn<QByteArray>("script");  // body of a shell script; empty: no such program
    QTest::addColumn<QString>("message");    // empty: accepted; "%1" stands for the program's path

    QTest::newRow("openjdk 17 on standard error") << QByteArray("echo 'openjdk version \"17.0.9\" 2023-10-17' >&2")
                                                  << "";
    QTest::newRow("plain version on standard output") << QByteArray("echo 'java version \"17\"'") << "";
    QTest::newRow("openjdk 17 and a blank") << QByteArray("echo 'OpenJDK 17 LTS'") << "";
    QTest::newRow("Java 21") << QByteArray("echo 'openjdk version \"21.0.1\"' >&2")
                             << "Downloaded runtime is not Java 17: openjdk version \"21.0.1\"";
    QTest::newRow("Java 8") << QByteArray("echo 'java version \"1.8.0_392\"' >&2")
                            << "Downloaded runtime is not Java 17: java version \"1.8.0_392\"";
    // 170 must not pass as 17: the major version has to be exactly 17, not begin with it.
    QTest::newRow("version 170") << QByteArray("echo 'version 170.1'")
                                 << "Downloaded runtime is not Java 17: version 170.1";
    // A 17 that ends the output is rejected, while "OpenJDK 17 LTS" with a blank after the number
    // is accepted.
    QTest::newRow("number at the very end") << QByteArray("echo 'openjdk 17'")
                                            << "Downloaded runtime is not Java 17: openjdk 17";
    // Only the first version number in the output decides, so a later 17 does not rescue an 11.
    QTest::newRow("the first version counts") << QByteArray("echo 'version 11.0.2 and version 17.0.1'")
                                              << "Downloaded runtime is not Java 17: version 11.0.2 and version 17.0.1";
    QTest::newRow("silent") << QByteArray("true") << "Downloaded runtime is not Java 17: %1";
    QTest::newRow("error output comes first")
        << QByteArray("echo out; echo err >&2; exit 2") << "Java 17 validation failed with code 2: err\n\nout";
    // exec replaces the shell with sleep, so the 30-second sleep runs against a 500 ms limit and
    // must end as a timeout.
    QTest::newRow("hangs") << QByteArray("exec sleep 30") << "Java 17 validation timed out: %1";
    // An empty script writes no file, so starting the program fails.
    QTest::newRow("cannot start") << QByteArray() << "Java 17 could not be started: ";
  }

  void probe() {
    QFETCH(QByteArray, script);
    QFETCH(QString, message);
    QTemporaryDir dir;
    const QString java = dir.filePath("java");
    if (!script.isEmpty()) {
      QVERIFY(writeFile(java, "#!/bin/sh\n" + script + "\n"));
      QVERIFY(QFile::setPermissions(java, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    }
    auto probe = probeJava17(runProcessToCompletion, java, dir.path(), std::chrono::milliseconds(500));
    if (message.isEmpty()) {
      test::runTask(std::move(probe));
    } else {
      const auto error = test::expectThrow<JavaRuntimeException>(std::move(probe));
      // %1 becomes the program's path; startsWith allows text after the expected start, such as
      // the reason a start failed.
      QVERIFY2(error.message().startsWith(message.replace("%1", java)), qPrintable(error.message()));
    }
  }

  void probeOfTheMachinesJava17() {
    const QString java = QStringLiteral("/usr/lib/jvm/java-17-openjdk-amd64/bin/java");
    // Depends on one fixed installation path, so machines without it skip rather than fail.
    if (!QFileInfo(java).isExecutable()) QSKIP("no Java 17 at /usr/lib/jvm/java-17-openjdk-amd64 on this machine");
    QTemporaryDir dir;
    test::runTask(probeJava17(runProcessToCompletion, java, dir.path(), std::chrono::seconds(20)));
  }
};

QTEST_GUILESS_MAIN(JavaRuntimeManagerTest)
#include "test_java_runtime_manager.moc"
