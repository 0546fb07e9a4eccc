// Drives the download managers for bench/install_bench.sh and prints one line of figures.
//
//   tessora_install_bench runtime  <base address> <runtime folder>
//   tessora_install_bench client   <base address> <client folder>
//   tessora_install_bench download <file address> <destination>
//   tessora_install_bench verify   <folder> <manifest.json>
//
// Figures: "seconds=<total> download_seconds=<first record until verifying> peak_mib_above_idle=<n>".

#include "l10n/app_strings.h"
#include "services/desktop/game_client_manager.h"
#include "services/desktop/installed_file_check.h"
#include "services/desktop/java_runtime_manager.h"
#include "services/desktop/runtime_manifest_api.h"

#include <QCoreApplication>
#include <QCoroFuture>
#include <QElapsedTimer>
#include <QFile>
#include <QTimer>

#include <cstdio>

using namespace tessora;

namespace {

// VmRSS or VmHWM of this process in KiB.
qint64 memoryFigure(const char* name) {
  // Returns 0 when the file cannot be read or the name is missing. For a line such as "VmHWM:\t
  // 123456 kB", mid skips the name and one more character, and trimming and splitting on spaces
  // leave "123456".
  QFile status(QStringLiteral("/proc/self/status"));
  if (!status.open(QIODevice::ReadOnly)) return 0;
  for (const QByteArray& line : status.readAll().split('\n')) {
    if (line.startsWith(name)) return line.mid(qstrlen(name) + 1).trimmed().split(' ').value(0).toLongLong();
  }
  return 0;
}

struct Figures {
  double seconds = 0;
  double downloadSeconds = 0;
  // The resident size before any work starts; it is subtracted from the peak high-water mark for
  // the printed figure.
  qint64 idleKib = 0;
};

// Any failure is thrown and turned into exit code 1 in the catch. QCoreApplication::quit is
// reached on both paths, so exec in main returns.
QCoro::Task<void> run(QStringList args, int* exitCode) {
  try {
    const QString mode = args.value(1);
    Figures figures;
    figures.idleKib = memoryFigure("VmRSS:");
    QElapsedTimer clock;
    clock.start();
    qint64 firstRecordMs = -1;
    qint64 verifyingMs = -1;
    // The first callback of any status marks the first record. verifyingMs is overwritten by each
    // verifying callback, so it ends as the last one.
    auto onTask = [&](const DownloadTask& task) {
      if (firstRecordMs < 0) firstRecordMs = clock.elapsed();
      if (task.status == DownloadStatus::verifying) verifyingMs = clock.elapsed();
    };
    if (mode == QLatin1String("runtime")) {
      JavaRuntimeManager manager([dir = args.value(3)] { return dir; }, RuntimePlatform{"linux", "x64"},
                                 JavaRuntimeManager::Options{.baseUrl = QUrl(args.value(2))});
      if (!co_await manager.ensureJava17(onTask, AppStrings(u"en"))) throw std::runtime_error("no runtime");
    } else if (mode == QLatin1String("client")) {
      GameClientManager manager([dir = args.value(3)] { return dir; },
                                GameClientManager::Options{.baseUrl = QUrl(args.value(2))});
      if (!co_await manager.ensureClient(onTask, AppStrings(u"en"))) throw std::runtime_error("no client");
    } else if (mode == QLatin1String("download")) {
      const RuntimeManifestApi api(QUrl(QStringLiteral("http://127.0.0.1/")));
      // No progress callback is given, so both marks stay -1 and download_seconds is printed as 0.
      co_await api.downloadFile(QUrl(args.value(2)), args.value(3), {}, nullptr);
    } else if (mode == QLatin1String("verify")) {
      QFile file(args.value(3));
      if (!file.open(QIODevice::ReadOnly)) throw std::runtime_error("cannot read the manifest");
      const auto document = nlohmann::ordered_json::parse(file.readAll().toStdString());
      const GameClientManifest manifest = GameClientManifest::fromJson(document, QUrl(QStringLiteral("http://x/")));
      // The clock restarts after reading and parsing the manifest, so seconds covers only the file
      // checks.
      clock.restart();
      const std::vector<FileCheck> checks = co_await checkFilesInBackground(expectedFilesUnder(args.value(2), manifest.files));
      for (const FileCheck& check : checks) {
        if (!check.inOrder) throw std::runtime_error("a file is not in order");
      }
    } else {
      throw std::runtime_error("unknown mode");
    }
    figures.seconds = clock.elapsed() / 1000.0;
    // Both marks are needed; if either is missing, download_seconds stays 0.
    if (firstRecordMs >= 0 && verifyingMs >= 0) figures.downloadSeconds = (verifyingMs - firstRecordMs) / 1000.0;
    const qint64 peakKib = memoryFigure("VmHWM:");
    std::printf("seconds=%.3f download_seconds=%.3f peak_mib_above_idle=%.1f\n", figures.seconds,
                figures.downloadSeconds, (peakKib - figures.idleKib) / 1024.0);
    *exitCode = 0;
  } catch (const std::exception& error) {
    std::fprintf(stderr, "install bench: %s\n", error.what());
    *exitCode = 1;
  }
  QCoreApplication::quit();
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  int exitCode = 2;
  // The optional keeps the coroutine object alive until main returns.
  std::optional<QCoro::Task<void>> task;
  // The coroutine starts only once exec runs the event loop, which its awaits and the final quit
  // need. exitCode stays 2 if run never finishes.
  QTimer::singleShot(0, [&] { task.emplace(run(app.arguments(), &exitCode)); });
  app.exec();
  return exitCode;
}
