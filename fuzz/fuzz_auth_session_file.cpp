// auth_session.json as the saved sign-in reads it. A read may move a password left in the file into the
// vault and rewrite the file; a second read must then give the same record.
#include "services/credential_store.h"
#include "support/fuzz_environment.h"
#include "support/memory_credential_vault.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

using namespace tessora;

namespace {
QString dataRoot() {
  // On a memory file system when there is one: every input is written and read.
  static QTemporaryDir* folder = new QTemporaryDir(QDir(QStringLiteral("/dev/shm")).exists()
                                                       ? QStringLiteral("/dev/shm/tessora-fuzz-XXXXXX")
                                                       : QDir::tempPath() + QStringLiteral("/tessora-fuzz-XXXXXX"));
  return folder->path();
}
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::ensureApplication();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto vault = std::make_shared<test::MemoryCredentialVault>();
  CredentialStore store(dataRoot(), vault, QString());
  {
    QFile file(store.filePath());
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) fuzz::fail("cannot write the session file");
    file.write(reinterpret_cast<const char*>(data), static_cast<qint64>(size));
  }
  const auto first = fuzz::run<>(store.read());
  const auto second = fuzz::run<>(store.read());
  if (!first || !second || *first != *second) fuzz::fail("a second read of the saved sign-in gave another record");
  return 0;
}
