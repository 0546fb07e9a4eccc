// The game client manager against a manifest server on 127.0.0.1: installing, removing files the
// manifest no longer lists while sparing player data, repairing, and refusing unsafe manifests.

#include "services/desktop/game_client_manager.h"

#include "support/local_http_server.h"
#include "support/manifest_fixture.h"
#include "support/task_runner.h"

#include <QTemporaryDir>
#include <QtTest/QtTest>

Q_DECLARE_METATYPE(QList<tessora::test::ManifestEntry>)

using namespace tessora;
using tessora::test::LocalHttpServer;
using tessora::test::ManifestEntry;
using Json = nlohmann::ordered_json;

namespace {

bool writeFile(const QString& path, const QByteArray& content) {
  QDir().mkpath(QFileInfo(path).absolutePath());
  QFile file(path);
  return file.open(QIODevice::WriteOnly) && file.write(content) == content.size();
}

QByteArray readAll(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QList<ManifestEntry> clientFiles() {
  return {{"Tessora-client.jar", QByteArray(256 * 1024, 'j')},
          {"libraries/lwjgl.jar", QByteArray(90 * 1024, 'l')},
          {"natives/liblwjgl.so", QByteArray(40 * 1024, 'n')},
          {"run.sh", "#!/bin/sh\n"}};
}

struct Fixture {
  LocalHttpServer server;
  QTemporaryDir root;
  QString clientDirectory = root.filePath("clients/tessora");
  QList<DownloadTask> records;
  GameClientManager manager{[dir = clientDirectory] { return dir; },
                            GameClientManager::Options{.baseUrl = server.url("/launcher")}};

  QCoro::Task<std::optional<QString>> ensure() {
    return manager.ensureClient([this](const DownloadTask& task) { records.append(task); }, AppStrings(u"en"));
  }
  QString path(const QString& relative) const { return clientDirectory + "/" + relative; }
  QStringList fileRequests() const {
    QStringList paths;
    for (const auto& request : server.requests()) {
      if (request.path.startsWith("/launcher/files/")) paths.append(QString::fromUtf8(request.path.mid(16)));
    }
    paths.sort();
    return paths;
  }
};

}  // namespace

class GameClientManagerTest : public QObject {
  Q_OBJECT

 private slots:
  void installsAndReportsProgress() {
    Fixture f;
    test::publishGameManifest(f.server, "1.4.0", clientFiles());

    const auto jar = test::runTask(f.ensure());
    QCOMPARE(jar, std::optional<QString>(f.path("Tessora-client.jar")));
    QCOMPARE(f.manager.cachedEntryPath(), jar);
    QCOMPARE(readAll(*jar), clientFiles().first().content);
    QVERIFY(QFileInfo(f.path("run.sh")).isExecutable());

    const qint64 total = 256 * 1024 + 90 * 1024 + 40 * 1024 + 10;
    QCOMPARE(f.records.first().status, DownloadStatus::queued);
    QCOMPARE(f.records.first().remainingLabel, QStringLiteral("Waiting"));
    for (const DownloadTask& record : f.records) {
      QCOMPARE(record.id, QStringLiteral("client-tessora"));
      QCOMPARE(record.title, QStringLiteral("Tessora client"));
      QCOMPARE(record.version, QStringLiteral("1.4.0"));
      if (record.status == DownloadStatus::downloading) QCOMPARE(record.totalBytes, total);
    }
    QCOMPARE(f.records.at(f.records.size() - 2).status, DownloadStatus::verifying);
    const DownloadTask complete = f.records.last();
    QCOMPARE(complete.status, DownloadStatus::complete);
    QCOMPARE(complete.remainingLabel, QStringLiteral("Ready"));
    QCOMPARE(complete.bytesDownloaded, total);
    QCOMPARE(complete.totalBytes, total);

    // Every request verifies again from a fresh manifest; nothing in order is fetched again.
    f.records.clear();
    QCOMPARE(test::runTask(f.ensure()), jar);
    QCOMPARE(f.server.requestCount("/launcher/v1/manifest/game/1.4.0"), 2);
    QCOMPARE(f.fileRequests().size(), 4);
    QCOMPARE(f.records.size(), 3);  // queued, verifying, complete
  }

  // Files the manifest does not list are deleted unless they are player data, protected or hidden.
  void removesUnlistedFiles_data() {
    QTest::addColumn<QString>("file");
    QTest::addColumn<bool>("kept");

    QTest::newRow("old library") << "libraries/old.jar" << false;
    QTest::newRow("left-over download") << "libraries/lwjgl.jar.part" << false;
    QTest::newRow("deep stale file") << "a/b/c/stale.txt" << false;
    QTest::newRow("save") << "game/saves/world1/level.dat" << true;
    QTest::newRow("log") << "game/logs/latest.log" << true;
    QTest::newRow("settings") << "game/tessora-settings.json" << true;
    QTest::newRow("options backup") << "game/options.txt.bak" << true;
    QTest::newRow("not quite the options") << "game/options.txt.old" << false;
    QTest::newRow("saves prefix is not a folder") << "game/savesX/w" << false;
    QTest::newRow("hidden file") << "natives/.DS_Store" << true;
    QTest::newRow("under a hidden folder") << ".cache/x/y.bin" << true;
    QTest::newRow("under a protected folder") << "mods/extra.jar" << true;
    QTest::newRow("a file named like the protected folder") << "mods" << true;
    QTest::newRow("protected with backslashes") << "config/local/keys.txt" << true;
  }

  void removesUnlistedFiles() {
    QFETCH(QString, file);
    QFETCH(bool, kept);
    Fixture f;
    test::publishGameManifest(f.server, "1.4.0", clientFiles(),
                              {{"metadata", {{"protected_paths", {"mods", " config\\local "}}}}});
    QVERIFY(writeFile(f.path(file), "player data"));
    QVERIFY(test::runTask(f.ensure()).has_value());
    QCOMPARE(QFile::exists(f.path(file)), kept);
    QVERIFY(QFileInfo(QFileInfo(f.path(file)).absolutePath()).isDir());  // folders are never deleted
  }

  void linksAreNotFollowedWhenRemoving() {
    Fixture f;
    QTemporaryDir outside;
    QVERIFY(writeFile(outside.filePath("precious.txt"), "mine"));
    QVERIFY(QDir().mkpath(f.clientDirectory));
    QVERIFY(QFile::link(outside.path(), f.path("linked")));
    QVERIFY(QFile::link(outside.filePath("precious.txt"), f.path("precious-link.txt")));
    test::publishGameManifest(f.server, "1.4.0", clientFiles());
    QVERIFY(test::runTask(f.ensure()).has_value());
    QCOMPARE(readAll(outside.filePath("precious.txt")), QByteArray("mine"));
  }

  void linkedClientFolderIsRefused() {
    Fixture f;
    QTemporaryDir outside;
    QVERIFY(writeFile(outside.filePath("precious.txt"), "mine"));
    QVERIFY(QDir().mkpath(QFileInfo(f.clientDirectory).absolutePath()));
    QVERIFY(QFile::link(outside.path(), f.clientDirectory));
    test::publishGameManifest(f.server, "1.4.0", clientFiles());

    const auto error = test::expectThrow<GameClientManagerException>(f.ensure());
    QVERIFY2(error.message().startsWith("The client folder is a link to another place"), qPrintable(error.message()));
    QCOMPARE(readAll(outside.filePath("precious.txt")), QByteArray("mine"));
    QCOMPARE(QDir(outside.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList{"precious.txt"});
    // The clean-up on its own never goes through a linked root either.
    deleteUnlistedClientFiles(f.clientDirectory, {}, {});
    QCOMPARE(readAll(outside.filePath("precious.txt")), QByteArray("mine"));
  }

  void repairsDamagedFiles() {
    Fixture f;
    const QList<ManifestEntry> files = clientFiles();
    for (const ManifestEntry& file : files) QVERIFY(writeFile(f.path(file.path), file.content));
    QByteArray damaged = files[1].content;
    damaged[100] = 'X';  // same size, other digest
    QVERIFY(writeFile(f.path("libraries/lwjgl.jar"), damaged));
    QVERIFY(QFile::remove(f.path("natives/liblwjgl.so")));
    test::publishGameManifest(f.server, "1.4.0", files);

    QVERIFY(test::runTask(f.ensure()).has_value());
    QCOMPARE(f.fileRequests(), (QStringList{"libraries/lwjgl.jar", "natives/liblwjgl.so"}));
    QCOMPARE(readAll(f.path("libraries/lwjgl.jar")), files[1].content);
  }

  void failures_data() {
    QTest::addColumn<QList<ManifestEntry>>("files");
    QTest::addColumn<QString>("metadata");
    QTest::addColumn<QString>("message");  // ending in "…": the message's beginning (it names a temporary path)
    QTest::addColumn<bool>("staleFileKept");  // whether "stale.txt" survived the failed run

    QList<ManifestEntry> wrongDigest = clientFiles();
    wrongDigest[1].sha256 = test::sha256Hex("other");
    QList<ManifestEntry> climbing = clientFiles();
    climbing.append(ManifestEntry{"game/../../../escape.txt", "x"});
    QList<ManifestEntry> twice = clientFiles();
    twice.append(ManifestEntry{"LIBRARIES/LWJGL.JAR", "x"});

    QTest::newRow("file still wrong after download") << wrongDigest << "" << "Client verification failed: libraries/lwjgl.jar"
                                                     << false;
    QTest::newRow("empty file list") << QList<ManifestEntry>{} << ""
                                     << "Client entrypoint was not downloaded: Tessora-client.jar" << false;
    QTest::newRow("entry JAR not in the manifest")
        << clientFiles() << R"({"entrypoint": {"jar": "game/saves/client.jar"}})"
        << "Client entrypoint was not downloaded: game/saves/client.jar" << false;
    QTest::newRow("entry JAR outside the folder")
        << clientFiles() << R"({"entrypoint": {"jar": "../other/Tessora-client.jar"}})"
        << "Client entrypoint was not downloaded: ../other/Tessora-client.jar" << false;
    QTest::newRow("path outside the client folder")
        << climbing << "" << "Manifest file path is not a safe relative path: game/../../../escape.txt" << true;
    QTest::newRow("one file twice") << twice << "" << "Manifest lists the same file twice: LIBRARIES/LWJGL.JAR" << true;
    QList<ManifestEntry> absolute = clientFiles();
    absolute.append(ManifestEntry{"/tmp/escape.txt", "x"});
    QTest::newRow("absolute path") << absolute << "" << "Manifest file path is not a safe relative path: /tmp/escape.txt"
                                   << true;
    // A name longer than any file system allows: the download fails, nothing is written elsewhere.
    QList<ManifestEntry> longName = clientFiles();
    longName.append(ManifestEntry{"libraries/" + QString(300, QLatin1Char('n')) + ".jar", "x"});
    QTest::newRow("very long name") << longName << "" << "Could not create …" << false;
  }

  void failures() {
    QFETCH(QList<ManifestEntry>, files);
    QFETCH(QString, metadata);
    QFETCH(QString, message);
    QFETCH(bool, staleFileKept);
    Fixture f;
    QVERIFY(writeFile(f.path("stale.txt"), "old"));
    // A JAR that is on disk but not listed must never be handed to Java.
    QVERIFY(writeFile(f.path("game/saves/client.jar"), "not verified"));
    QVERIFY(writeFile(f.root.filePath("other/Tessora-client.jar"), "not verified"));
    Json extra = Json::object();
    if (!metadata.isEmpty()) extra["metadata"] = Json::parse(metadata.toStdString());
    test::publishGameManifest(f.server, "1.4.0", files, extra);

    const auto error = test::expectThrow<ServiceException>(f.ensure());
    const bool prefix = message.endsWith(QStringLiteral("…"));
    QVERIFY2(prefix ? error.message().startsWith(message.chopped(1)) : error.message() == message,
             qPrintable(error.message()));
    QCOMPARE(QFile::exists(f.path("stale.txt")), staleFileKept);
    QVERIFY(!QFile::exists(f.root.filePath("escape.txt")));
    QCOMPARE(f.records.last().status, DownloadStatus::failed);
    QCOMPARE(f.records.last().errorMessage, std::optional<QString>(error.message()));
    QCOMPARE(f.manager.cachedEntryPath(), std::nullopt);
  }

  void concurrentRequestsShareOneRun() {
    Fixture f;
    test::publishGameManifest(f.server, "1.4.0", clientFiles());
    bool secondCalled = false;
    auto background = f.ensure();
    auto launch = f.manager.ensureClient([&](const DownloadTask&) { secondCalled = true; }, AppStrings(u"en"));
    QCOMPARE(test::runTask(std::move(background)), test::runTask(std::move(launch)));
    QCOMPARE(f.server.requestCount("/launcher/v1/game/current"), 1);
    QCOMPARE(f.fileRequests().size(), 4);
    QVERIFY(!secondCalled);
  }

  void requestAfterCancelStartsAFreshRun() {
    Fixture f;
    const QList<ManifestEntry> files = clientFiles();
    test::publishGameManifest(f.server, "1.4.0", files);
    test::ServerReply slow = test::ServerReply::bytes(files[0].content);
    slow.pauseAfterBytes = 1024;
    slow.pauseFor = std::chrono::milliseconds(200);
    f.server.enqueue("GET", "/launcher/files/Tessora-client.jar", slow);

    QCoro::Task<std::optional<QString>> fresh;
    bool restarted = false;
    auto cancelled = f.manager.ensureClient(
        [&](const DownloadTask& task) {
          f.records.append(task);
          if (task.status == DownloadStatus::downloading && !restarted) {
            restarted = true;
            f.manager.cancelCurrentDownload();
            fresh = f.ensure();
          }
        },
        AppStrings(u"en"));
    test::expectThrow<DownloadCancelledException>(std::move(cancelled));
    QCOMPARE(test::runTask(std::move(fresh)), std::optional<QString>(f.path("Tessora-client.jar")));
    QCOMPARE(f.records.last().status, DownloadStatus::complete);
  }
};

QTEST_GUILESS_MAIN(GameClientManagerTest)
#include "test_game_client_manager.moc"
