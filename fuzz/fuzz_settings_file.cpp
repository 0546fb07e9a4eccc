// settings.json as the launcher reads it: the JSON step for its own files, then the settings reader and
// the language code's normalisation. Whatever is read must be written and read back to the same
// settings (the file the launcher writes is the one it reads next time). The folders an install path
// names are not touched here: the fuzzer must not create them on this machine.
#include "l10n/language_codes.h"
#include "services/launcher_data_store.h"
#include "services/launcher_settings.h"
#include "support/fuzz_environment.h"
#include "utils/json_document.h"

using namespace tessora;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::ensureApplication();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const QString root = QStringLiteral("/home/anna/Tessora");
  const std::optional<nlohmann::ordered_json> stored = json::objectOrNothing(fuzz::bytesOf(data, size));
  if (!stored) return 0;
  const LauncherSettings read = LauncherSettings::fromJson(*stored, root, QStringLiteral("en"));
  const LauncherSettings settings = read.copyWith(normalizeLanguageCode(read.languageCode()));
  (void)LauncherDataStore::normalizeInstallPath(settings.installPath());

  const std::optional<nlohmann::ordered_json> written = json::objectOrNothing(settings.toFileText());
  if (!written) fuzz::fail("the settings file the launcher writes does not read as an object");
  const LauncherSettings again = LauncherSettings::fromJson(*written, root, QStringLiteral("en"));
  if (!(again == settings)) fuzz::fail("settings written and read back differ");
  return 0;
}
