/*
 * Tests the pure launch-side rules: how download records are merged, which download states count
 * as an active launcher update or can be cancelled, how cancelled and failed records are built,
 * which server a game launches on, how runtime settings are normalized, and how allocation
 * failures become user text. Local helpers build a download record with fixed mid-transfer values,
 * servers with optional hosts, and a single game "g1" around a server list. All expected texts
 * come from one English strings object, so the tests pin which string is chosen, not its wording.
 * The last test checks InFlightRuns, whose whenIdle waits for every entered ticket to be released.
 */
#include "state/game_launch_rules.h"
#include "state/in_flight_runs.h"

#include "services/launcher_data_store.h"
#include "support/task_runner.h"

#include <QtTest/QTest>

using namespace tessora;

// Registers the error enum with the meta-type system so it can be a QTest data column in
// allocationFailures_data.
Q_DECLARE_METATYPE(tessora::LauncherApiError)

namespace {

// Progress, labels and byte counts are fixed at mid-transfer values so tests can see which fields
// a transformation resets and which it keeps; an empty title falls back to the id.
DownloadTask task(const QString& id, DownloadStatus status, const QString& title = QString()) {
  DownloadTask t;
  t.id = id;
  t.title = title.isEmpty() ? id : title;
  t.status = status;
  t.progress = 0.5;
  t.speedLabel = QStringLiteral("2.0 MB/s");
  t.remainingLabel = QStringLiteral("12s");
  t.bytesDownloaded = 50;
  t.totalBytes = 100;
  return t;
}

// Joins id and title so a test sees both which record survived and which version of it.
QStringList ids(const QList<DownloadTask>& list) {
  QStringList out;
  for (const DownloadTask& t : list) out << t.id + u':' + t.title;
  return out;
}

// The host is optional so rows can tell a missing host (nullopt) from a blank one.
LauncherGameServer server(const QString& id, std::optional<QString> host) {
  LauncherGameServer::Fields fields;
  fields.id = id;
  fields.host = std::move(host);
  return LauncherGameServer(fields);
}

LauncherGame gameWith(QList<LauncherGameServer> servers) {
  LauncherGame::Fields fields;
  fields.id = QStringLiteral("g1");
  fields.title = QStringLiteral("Game");
  fields.servers = std::move(servers);
  return LauncherGame(fields);
}

const AppStrings kEnglish(u"en");

}  // namespace

class GameLaunchRulesTest : public QObject {
  Q_OBJECT

 private slots:
  // A new id goes to the front, so "client-tessora" added second comes first; an existing id is
  // replaced where it stands, so the java record stays second with title "c".
  void upsertKeepsOneRecordPerIdNewestFirst() {
    QList<DownloadTask> list;
    list = upsertDownload(list, task("runtime-java17", DownloadStatus::downloading, "a"));
    list = upsertDownload(list, task("client-tessora", DownloadStatus::queued, "b"));
    QCOMPARE(ids(list), (QStringList{"client-tessora:b", "runtime-java17:a"}));
    const QList<DownloadTask> before = list;
    list = upsertDownload(list, task("runtime-java17", DownloadStatus::complete, "c"));
    QCOMPARE(ids(list), (QStringList{"client-tessora:b", "runtime-java17:c"}));
    QCOMPARE(list[1].status, DownloadStatus::complete);
    // A new list: the old one is never changed in place.
    QCOMPARE(ids(before), (QStringList{"client-tessora:b", "runtime-java17:a"}));
  }

  // Only the launcher-update record in queued, downloading or verifying makes the list active;
  // cancelling is allowed only for other records that are queued or downloading.
  void launcherUpdateActivity_data() {
    QTest::addColumn<QString>("id");
    QTest::addColumn<DownloadStatus>("status");
    QTest::addColumn<bool>("active");
    QTest::addColumn<bool>("cancellable");
    QTest::newRow("update queued") << "launcher-update" << DownloadStatus::queued << true << false;
    QTest::newRow("update downloading") << "launcher-update" << DownloadStatus::downloading << true << false;
    QTest::newRow("update verifying") << "launcher-update" << DownloadStatus::verifying << true << false;
    QTest::newRow("update failed") << "launcher-update" << DownloadStatus::failed << false << false;
    QTest::newRow("update complete") << "launcher-update" << DownloadStatus::complete << false << false;
    QTest::newRow("java queued") << "runtime-java17" << DownloadStatus::queued << false << true;
    QTest::newRow("java downloading") << "runtime-java17" << DownloadStatus::downloading << false << true;
    QTest::newRow("java verifying") << "runtime-java17" << DownloadStatus::verifying << false << false;
    QTest::newRow("client downloading") << "client-tessora" << DownloadStatus::downloading << false << true;
    QTest::newRow("client failed") << "client-tessora" << DownloadStatus::failed << false << false;
    QTest::newRow("client cancelled") << "client-tessora" << DownloadStatus::cancelled << false << false;
  }
  void launcherUpdateActivity() {
    QFETCH(QString, id);
    QFETCH(DownloadStatus, status);
    QFETCH(bool, active);
    QFETCH(bool, cancellable);
    const DownloadTask t = task(id, status);
    // A downloading client record is always in the list, showing that other running downloads
    // never make the launcher update count as active.
    QCOMPARE(isLauncherUpdateActive({task("client-tessora", DownloadStatus::downloading), t}), active);
    QCOMPARE(canCancelDownload(t), cancellable);
  }

  void cancelledAndFailedRecords() {
    DownloadTask running = task("runtime-java17", DownloadStatus::downloading);
    running.errorMessage = QStringLiteral("old");
    // Cancelling zeroes progress and speed, sets the "Cancelled" label and clears the old error,
    // but keeps bytesDownloaded at 50.
    const DownloadTask cancelled = cancelledDownload(running, kEnglish);
    QCOMPARE(cancelled.status, DownloadStatus::cancelled);
    QCOMPARE(cancelled.progress, 0.0);
    QCOMPARE(cancelled.speedLabel, QStringLiteral("0 MB/s"));
    QCOMPARE(cancelled.remainingLabel, QStringLiteral("Cancelled"));
    QCOMPARE(cancelled.errorMessage, std::nullopt);
    QCOMPARE(cancelled.bytesDownloaded, running.bytesDownloaded);

    // A failed launcher update is built from scratch: fixed id, the strings' title, empty version,
    // byte counts summing to 0 and the given message as its error.
    const DownloadTask failed = failedLauncherUpdate(QStringLiteral("HTTP 500"), kEnglish);
    QCOMPARE(failed.id, QStringLiteral("launcher-update"));
    QCOMPARE(failed.title, kEnglish.launcherUpdateTitle());
    QCOMPARE(failed.version, QString());
    QCOMPARE(failed.status, DownloadStatus::failed);
    QCOMPARE(failed.speedLabel, QStringLiteral("0 MB/s"));
    QCOMPARE(failed.remainingLabel, QStringLiteral("Failed"));
    QCOMPARE(failed.bytesDownloaded + failed.totalBytes, 0);
    QCOMPARE(failed.errorMessage, QStringLiteral("HTTP 500"));
  }

  // The first server with a non-blank host wins, so "a" (no host) and "b" (spaces) are skipped for
  // "c"; with no usable host the first server is chosen, and an empty list gives none.
  void fallbackServer_data() {
    QTest::addColumn<QList<LauncherGameServer>>("servers");
    QTest::addColumn<QString>("chosen");  // empty: none
    QTest::newRow("no servers") << QList<LauncherGameServer>{} << "";
    QTest::newRow("first with a host")
        << QList<LauncherGameServer>{server("a", std::nullopt), server("b", QStringLiteral("  ")),
                                     server("c", QStringLiteral("10.0.0.3")), server("d", QStringLiteral("h"))}
        << "c";
    QTest::newRow("no host anywhere: the first")
        << QList<LauncherGameServer>{server("a", std::nullopt), server("b", QStringLiteral(" "))} << "a";
  }
  void fallbackServer() {
    QFETCH(QList<LauncherGameServer>, servers);
    QFETCH(QString, chosen);
    const std::optional<LauncherGameServer> picked = launchServerFor(gameWith(servers));
    QCOMPARE(picked ? picked->id() : QString(), chosen);
  }

  void normalizedSettings_data() {
    QTest::addColumn<QString>("installPath");
    QTest::addColumn<QString>("javaPath");  // empty: none
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("expectedJava");
    QTest::addColumn<QString>("expectedLanguage");
    // Java paths under java8 or java11 are dropped with either slash style, java17 is kept, and
    // the language is lowercased with its region cut ("ru-RU" to "ru"), while the unknown "xx"
    // becomes "en".
    QTest::newRow("java 8 dropped") << "/games/x/" << "/data/runtimes/java8/bin/java" << "UK" << "" << "uk";
    QTest::newRow("java 11 with backslashes dropped")
        << "/games/x" << "C:\\Tessora\\runtimes\\java11\\bin\\java.exe" << "en" << "" << "en";
    QTest::newRow("java 17 kept") << "/games/x" << "/data/runtimes/java17/bin/java" << "ru-RU" << "/data/runtimes/java17/bin/java"
                                  << "ru";
    QTest::newRow("no java") << "/games/./x" << "" << "xx" << "" << "en";
  }
  void normalizedSettings() {
    QFETCH(QString, installPath);
    QFETCH(QString, javaPath);
    QFETCH(QString, language);
    QFETCH(QString, expectedJava);
    QFETCH(QString, expectedLanguage);
    LauncherSettings::Fields fields;
    fields.installPath = installPath;
    fields.maxMemoryMb = 3072;
    fields.languageCode = language;
    if (!javaPath.isEmpty()) fields.javaExecutablePath = javaPath;
    const LauncherSettings normalized = normalizedRuntimeSettings(LauncherSettings(fields));
    // Checking against both the data store's normalizer and a literal ties the two together:
    // "/games/x/" and "/games/./x" both end as "/games/x".
    QCOMPARE(normalized.installPath(), LauncherDataStore::normalizeInstallPath(installPath));
    QCOMPARE(normalized.installPath(), QStringLiteral("/games/x"));
    QCOMPARE(normalized.javaExecutablePath().value_or(QString()), expectedJava);
    // Every row expects the 3072 MB given in the fields to come back as 1024.
    QCOMPARE(normalized.maxMemoryMb(), 1024);
    QCOMPARE(normalized.languageCode(), expectedLanguage);
  }

  // Codes map to fixed texts; moderation codes map only when the moderation flag is set, otherwise
  // the service message is shown as it is.
  void allocationFailures_data() {
    QTest::addColumn<LauncherApiError>("code");
    QTest::addColumn<QString>("message");
    QTest::addColumn<bool>("moderation");
    QTest::addColumn<QString>("expected");
    QTest::newRow("busy") << LauncherApiError::allGameServersBusy << "ALL_GAME_SERVERS_BUSY" << false
                          << kEnglish.allGameServersBusy();
    QTest::newRow("core unsupported") << LauncherApiError::gameCoreVersionUnsupported << "GAME_CORE_VERSION_UNSUPPORTED"
                                      << false << kEnglish.gameCoreVersionUnsupported();
    QTest::newRow("crashed, review") << LauncherApiError::gameServerCrashed << "GAME_SERVER_CRASHED" << true
                                     << kEnglish.gameServerCrashed();
    QTest::newRow("other text as it is") << LauncherApiError::connectTimedOut
                                         << "Timed out while the game server was loading the map." << false
                                         << "Timed out while the game server was loading the map.";
    QTest::newRow("review access code is only read in a review")
        << LauncherApiError::moderationAccessDenied << "MODERATION_ACCESS_DENIED" << false << "MODERATION_ACCESS_DENIED";
    QTest::newRow("review access denied") << LauncherApiError::moderationAccessDenied << "MODERATION_ACCESS_DENIED"
                                          << true << kEnglish.moderationAccessDenied();
    QTest::newRow("review unavailable") << LauncherApiError::moderationReviewUnavailable
                                        << "MODERATION_REVIEW_UNAVAILABLE" << true
                                        << kEnglish.moderationReviewUnavailable();
    QTest::newRow("review snapshot") << LauncherApiError::moderationSnapshotUnavailable
                                     << "MODERATION_SNAPSHOT_UNAVAILABLE" << true
                                     << kEnglish.moderationSnapshotUnavailable();
    QTest::newRow("review, other text") << LauncherApiError::rejected << "nope" << true << "nope";
    // The code decides, never the wording: a service text that happens to spell a code word stays text.
    QTest::newRow("a service text spelling a code word") << LauncherApiError::rejected << "ALL_GAME_SERVERS_BUSY"
                                                         << false << "ALL_GAME_SERVERS_BUSY";
  }
  void allocationFailures() {
    QFETCH(LauncherApiError, code);
    QFETCH(QString, message);
    QFETCH(bool, moderation);
    QFETCH(QString, expected);
    QCOMPARE(allocationFailureMessage(kEnglish, LauncherApiException(message, code), moderation), expected);
  }

  void inFlightRunsWaitForTheLastRun() {
    InFlightRuns runs;
    bool idle = false;
    // The lambda takes the runs object by value; the waits below still finish when the original
    // tickets are released, so copies share one count.
    auto waitIdle = [](InFlightRuns runs, bool* idle) -> QCoro::Task<void> {
      co_await runs.whenIdle();
      *idle = true;
    };
    test::runTask(waitIdle(runs, &idle));
    QVERIFY(idle);  // nothing going: at once

    idle = false;
    InFlightRuns::Ticket first = runs.enter();
    InFlightRuns::Ticket second = runs.enter();
    auto waiting = waitIdle(runs, &idle);
    first.reset();
    // Lets the waiter run, so the false that follows shows it is still waiting on the second
    // ticket, not merely unscheduled.
    QCoreApplication::processEvents();
    QVERIFY(!idle);
    second.reset();
    test::runTask(std::move(waiting));
    QVERIFY(idle);
  }
};

QTEST_GUILESS_MAIN(GameLaunchRulesTest)
#include "test_game_launch_rules.moc"
