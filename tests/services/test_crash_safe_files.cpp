// The settings and the saved sign-in survive the process being killed at any moment: a writer
// process rewrites both files again and again and is killed (SIGKILL) after a random number of
// writes, in the middle of whatever it was doing; each time, both files are there, whole and
// readable, holding one of the versions that were written. TESSORA_CRASH_ROUNDS sets the number of
// kills (scripts/crash_safety.sh runs 1,000).

#include "services/credential_store.h"
#include "services/launcher_data_store.h"
#include "services/launcher_settings.h"
#include "support/memory_credential_vault.h"
#include "support/task_runner.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QtTest/QTest>

#include <nlohmann/json.hpp>

#include <cstdio>

using tessora::CredentialStore;
using tessora::LauncherDataStore;
using tessora::LauncherSettings;
using tessora::test::runTask;

namespace {

constexpr int kVersions = 7;  // the writer cycles through this many contents of each file

// The writer: rewrites settings.json and auth_session.json in turn until it is killed, printing one
// line after each completed write.
int runWriter(const QString& root) {
  LauncherDataStore store(root);
  CredentialStore credentials(root, std::make_shared<tessora::test::MemoryCredentialVault>(), root + "/none.json");
  for (quint64 round = 0;; ++round) {
    const int version = int(round % kVersions);
    LauncherSettings::Fields fields;
    fields.installPath = root;
    fields.languageCode = QStringLiteral("en");
    fields.maxMemoryMb = 1024 + version;  // which version this is
    // Contents of different lengths, so that a torn write would show.
    fields.javaExecutablePath = QStringLiteral("/opt/java-") + QString(version * 37, QLatin1Char('j'));
    runTask(store.writeSettings(LauncherSettings(fields)));
    std::printf("settings %d\n", version);
    std::fflush(stdout);
    runTask(credentials.save(QStringLiteral("player%1").arg(version), QString(), QStringLiteral("id-%1").arg(version),
                             QStringLiteral("token-") + QString(version * 53, QLatin1Char('t')),
                             QStringLiteral("Player %1").arg(version), std::nullopt));
    std::printf("session %d\n", version);
    std::fflush(stdout);
  }
}

std::optional<nlohmann::ordered_json> readJson(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
  const QByteArray bytes = file.readAll();
  auto parsed = nlohmann::ordered_json::parse(bytes.constBegin(), bytes.constEnd(), nullptr, false);
  if (parsed.is_discarded() || !parsed.is_object()) return std::nullopt;
  return parsed;
}

}  // namespace

class CrashSafeFilesTest : public QObject {
  Q_OBJECT

 private slots:
  void filesSurviveKills() {
    const int rounds = qEnvironmentVariableIsSet("TESSORA_CRASH_ROUNDS")
                           ? qEnvironmentVariableIntValue("TESSORA_CRASH_ROUNDS")
                           : 200;
    QTemporaryDir dir;
    const QString root = dir.filePath(QStringLiteral("data"));
    QVERIFY(QDir().mkpath(root));
    int killedMidWrite = 0;
    for (int round = 0; round < rounds; ++round) {
      QProcess writer;
      writer.setProgram(QCoreApplication::applicationFilePath());
      writer.setArguments({QStringLiteral("--writer"), root});
      writer.start();
      QVERIFY2(writer.waitForStarted(), qPrintable(writer.errorString()));
      // Both files written once (the first round) and then a random number of further writes.
      const int writes = (round == 0 ? 2 : 0) + int(QRandomGenerator::global()->bounded(6));
      int seen = 0;
      while (seen < writes) {
        if (!writer.canReadLine() && !writer.waitForReadyRead(30000)) break;
        while (writer.canReadLine() && seen < writes) {
          writer.readLine();
          ++seen;
        }
      }
      QCOMPARE(seen, writes);
      writer.kill();  // SIGKILL: no clean-up of any kind
      QVERIFY(writer.waitForFinished(30000));
      if (writer.exitStatus() == QProcess::CrashExit) ++killedMidWrite;

      const auto settings = readJson(root + QStringLiteral("/settings.json"));
      QVERIFY2(settings, qPrintable(QStringLiteral("settings.json is missing or torn after kill %1").arg(round)));
      const int version = settings->value("maxMemoryMb", 0) - 1024;
      QVERIFY2(version >= 0 && version < kVersions, qPrintable(QString::fromStdString(settings->dump())));
      QCOMPARE(QString::fromStdString(settings->value("javaExecutablePath", std::string())),
               QStringLiteral("/opt/java-") + QString(version * 37, QLatin1Char('j')));

      const auto session = readJson(root + QStringLiteral("/auth_session.json"));
      QVERIFY2(session, qPrintable(QStringLiteral("auth_session.json is missing or torn after kill %1").arg(round)));
      CredentialStore credentials(root, std::make_shared<tessora::test::MemoryCredentialVault>(), root + "/none.json");
      const auto saved = runTask(credentials.read());
      QVERIFY(saved);
      QVERIFY(saved->login.startsWith(QStringLiteral("player")));
    }
    QCOMPARE(killedMidWrite, rounds);
  }
};

int main(int argc, char** argv) {
  if (argc == 3 && qstrcmp(argv[1], "--writer") == 0) {
    QCoreApplication app(argc, argv);
    return runWriter(QString::fromLocal8Bit(argv[2]));
  }
  QCoreApplication app(argc, argv);
  CrashSafeFilesTest test;
  return QTest::qExec(&test, argc, argv);
}

#include "test_crash_safe_files.moc"
