// The notification file a notification process is started with: read, deleted whatever it held, and
// turned into the window's title, text and dialog.
#include "services/launch_arguments.h"
#include "support/fuzz_environment.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

using namespace tessora;

// The first call creates the run's one QCoreApplication; a later input finds it already made.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::ensureApplication();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Made once and never deleted, so every input reuses one folder for the whole run: under
  // /dev/shm when that exists, otherwise under the system temp folder.
  static QTemporaryDir* folder = new QTemporaryDir(QDir(QStringLiteral("/dev/shm")).exists()
                                                       ? QStringLiteral("/dev/shm/tessora-fuzz-XXXXXX")
                                                       : QDir::tempPath() + QStringLiteral("/tessora-fuzz-XXXXXX"));
  const QString path = folder->filePath(QStringLiteral("notification.json"));
  {
    // The inner block closes the file before it is read, so every fuzzed byte is written by then.
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) fuzz::fail("cannot write the notification file");
    file.write(reinterpret_cast<const char*>(data), static_cast<qint64>(size));
  }
  // The path has a space before it and a newline after it, as an argument may arrive; with no
  // allowed exception types, any throw ends the run.
  const auto file = fuzz::run<>(readNotificationFile(QStringLiteral(" ") + path + QStringLiteral("\n")));
  if (!file) fuzz::fail("reading the notification file failed");
  // The file must be gone whatever it held, even when its bytes were not readable.
  if (QFile::exists(path)) fuzz::fail("the notification file was not deleted");
  // The size's parity picks the optional argument: size 5 passes 7, size 4 passes nothing, so
  // inputs cover both cases.
  const NotificationContent content = notificationContent(*file, size % 2 ? std::optional<qint64>(7) : std::nullopt);
  // Only a null title fails here; an empty but non-null title passes.
  if (content.title.isNull()) fuzz::fail("a notification without a title");
  return 0;
}
