/*
 * Decides whether installed files match their manifest entries by size and SHA-256, and records a
 * stat stamp for each good file. The first check hashes every file; the recheck trusts a file
 * whose stamp is unchanged since then and hashes the rest. Both spread the work over Qt's global
 * pool from a coordinator thread in a separate pool. Callers get a future whose results keep the
 * input order.
 */
#include "services/desktop/installed_file_check.h"

#include <QFile>
#include <QFileInfo>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentMap>
#include <QtConcurrent/QtConcurrentRun>

#include <openssl/evp.h>

#if defined(Q_OS_UNIX)
#include <sys/stat.h>
#endif

#include <memory>
#include <numeric>

namespace tessora {

namespace {

// Block size, 256 KiB, read per step while hashing.
constexpr qint64 kBlockSize = 256 * 1024;

struct DigestContextDeleter {
  void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
};

}  // namespace

std::optional<QString> sha256OfFile(const QString& path) {
  QFile file(path);
  // Any open, read or digest failure gives nullopt, which checkFile treats as not in order.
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
  // Lowercase hex of the digest. checkFile compares it verbatim, so the expected value must use
  // the same form.
  return QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(digest), static_cast<int>(length)).toHex());
}

std::optional<FileStamp> fileStamp(const QString& path) {
#if defined(Q_OS_UNIX)
  struct stat info {};
  // A missing file, or anything other than a regular file, gives no stamp.
  if (::stat(QFile::encodeName(path).constData(), &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
  FileStamp stamp;
  stamp.size = info.st_size;
#if defined(Q_OS_MACOS)
  // Seconds and nanoseconds are combined into one count: 2 s and 5 ns give 2000000005.
  stamp.modifiedNs = qint64(info.st_mtimespec.tv_sec) * 1000000000 + info.st_mtimespec.tv_nsec;
  stamp.changedNs = qint64(info.st_ctimespec.tv_sec) * 1000000000 + info.st_ctimespec.tv_nsec;
#else
  stamp.modifiedNs = qint64(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec;
  stamp.changedNs = qint64(info.st_ctim.tv_sec) * 1000000000 + info.st_ctim.tv_nsec;
#endif
  stamp.inode = info.st_ino;
  stamp.device = info.st_dev;
  return stamp;
#else
  const QFileInfo info(path);
  if (!info.isFile()) return std::nullopt;
  FileStamp stamp;
  stamp.size = info.size();
  // Times here have only millisecond precision, and inode and device are left unset, so stamps
  // compare on size and times alone.
  stamp.modifiedNs = info.lastModified().toMSecsSinceEpoch() * 1000000;
  stamp.changedNs = info.metadataChangeTime().toMSecsSinceEpoch() * 1000000;
  return stamp;
#endif
}

FileCheck checkFile(const ExpectedFile& file) {
  const std::optional<FileStamp> before = fileStamp(file.localPath);
  // A size mismatch rejects the file without reading it.
  if (!before || before->size != file.size) return {};
  const std::optional<QString> digest = sha256OfFile(file.localPath);
  if (!digest || *digest != file.sha256) return {};
  // Changed while it was read: not trusted.
  if (fileStamp(file.localPath) != before) return {};
  // The stamp from before the read is kept, so the recheck can reuse this result.
  return {true, before};
}

bool isFileInOrder(const ExpectedFile& file) { return checkFile(file).inOrder; }

std::vector<ExpectedFile> expectedFilesUnder(const QString& directory, const std::vector<RuntimeManifestFile>& files) {
  std::vector<ExpectedFile> expected;
  expected.reserve(files.size());
  for (const RuntimeManifestFile& file : files) {
    expected.push_back({directory + QLatin1Char('/') + file.relativePath, file.size, file.sha256});
  }
  return expected;
}

// The threads that hand a check out to the global pool and wait for it. Qt 6.4's blocking map only
// waits (it does not work along), so a waiting thread taken from the global pool would be missing
// there: with two checks at once on a two-core machine no thread would be left to do the work.
QThreadPool& checkCoordinators() {
  // Created once on first use and never deleted; eight coordinators allow eight checks to run at
  // once.
  static QThreadPool* pool = [] {
    auto* p = new QThreadPool();
    p->setMaxThreadCount(8);
    return p;
  }();
  return *pool;
}

QFuture<std::vector<FileCheck>> checkFilesInBackground(std::vector<ExpectedFile> files) {
  return QtConcurrent::run(&checkCoordinators(), [files = std::move(files)]() {
    // blockingMapped keeps input order, so results[i] belongs to files[i].
    const QList<FileCheck> results = QtConcurrent::blockingMapped<QList<FileCheck>>(files, checkFile);
    return std::vector<FileCheck>(results.begin(), results.end());
  });
}

QFuture<std::vector<bool>> recheckFilesInBackground(std::vector<ExpectedFile> files,
                                                     std::vector<std::optional<FileStamp>> earlier) {
  return QtConcurrent::run(&checkCoordinators(), [files = std::move(files), earlier = std::move(earlier)]() {
    // Indexes are mapped instead of files, so each call can pair files[i] with earlier[i].
    std::vector<int> indexes(files.size());
    std::iota(indexes.begin(), indexes.end(), 0);
    const QList<bool> results = QtConcurrent::blockingMapped<QList<bool>>(indexes, [&](int i) {
      const auto index = static_cast<std::size_t>(i);
      // A file is reused only when a stamp exists at that index and still matches. An earlier list
      // that is shorter or holds empty stamps means those files are hashed in full.
      if (index < earlier.size() && earlier[index] && fileStamp(files[index].localPath) == earlier[index]) return true;
      return isFileInOrder(files[index]);
    });
    return std::vector<bool>(results.begin(), results.end());
  });
}

}  // namespace tessora
