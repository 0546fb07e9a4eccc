#include "services/desktop/installed_file_check.h"

#include <QFile>
#include <QFileInfo>
#include <QtConcurrent/QtConcurrentMap>
#include <QtConcurrent/QtConcurrentRun>

#include <openssl/evp.h>

#include <memory>

namespace tessora {

namespace {

constexpr qint64 kBlockSize = 256 * 1024;

struct DigestContextDeleter {
  void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
};

}  // namespace

std::optional<QString> sha256OfFile(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered)) return std::nullopt;
  std::unique_ptr<EVP_MD_CTX, DigestContextDeleter> context(EVP_MD_CTX_new());
  if (!context || EVP_DigestInit_ex(context.get(), EVP_sha256(), nullptr) != 1) return std::nullopt;
  auto buffer = std::make_unique<char[]>(kBlockSize);
  for (;;) {
    const qint64 read = file.read(buffer.get(), kBlockSize);
    if (read < 0) return std::nullopt;
    if (read == 0) break;
    if (EVP_DigestUpdate(context.get(), buffer.get(), static_cast<size_t>(read)) != 1) return std::nullopt;
  }
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (EVP_DigestFinal_ex(context.get(), digest, &length) != 1) return std::nullopt;
  return QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(digest), static_cast<int>(length)).toHex());
}

bool isFileInOrder(const ExpectedFile& file) {
  const QFileInfo info(file.localPath);
  if (!info.isFile() || info.size() != file.size) return false;
  const std::optional<QString> digest = sha256OfFile(file.localPath);
  return digest && *digest == file.sha256;
}

std::vector<ExpectedFile> expectedFilesUnder(const QString& directory, const std::vector<RuntimeManifestFile>& files) {
  std::vector<ExpectedFile> expected;
  expected.reserve(files.size());
  for (const RuntimeManifestFile& file : files) {
    expected.push_back({directory + QLatin1Char('/') + file.relativePath, file.size, file.sha256});
  }
  return expected;
}

QFuture<std::vector<bool>> checkFilesInBackground(std::vector<ExpectedFile> files) {
  return QtConcurrent::run([files = std::move(files)]() {
    // Blocking map inside a pool thread: the pool lends the other threads to it.
    const QList<bool> results = QtConcurrent::blockingMapped<QList<bool>>(files, isFileInOrder);
    return std::vector<bool>(results.begin(), results.end());
  });
}

}  // namespace tessora
