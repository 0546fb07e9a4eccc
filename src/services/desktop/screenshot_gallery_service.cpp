/*
 * Lists the PNG screenshots of one folder with their size, dimensions and optional game details,
 * reading every candidate without following links. Each picture's header is checked by
 * pngDimensions before it is listed. A side file named after the picture plus kSideFileSuffix may
 * add metadata through metadataFrom. Unix builds open files relative to one folder descriptor with
 * openat; other builds rely on QFileInfo checks. scanFolder turns exceptions into a Scan failure
 * and sorts the result, and loadScreenshots runs it on a thread-pool thread and rethrows any
 * failure to the awaiting caller.
 */
#include "services/desktop/screenshot_gallery_service.h"

#include "services/launcher_data_store.h"
#include "utils/json_document.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTimeZone>
#include <QtConcurrent/QtConcurrentRun>

#include <QCoroFuture>

#include <algorithm>
#include <new>

#ifdef Q_OS_UNIX
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#endif

namespace tessora {

namespace screenshot_files {

namespace {

constexpr unsigned char kPngSignature[8] = {137, 80, 78, 71, 13, 10, 26, 10};
constexpr char kIhdr[4] = {'I', 'H', 'D', 'R'};

// Reads four bytes from offset at, most significant first: bytes 00 00 07 80 give 1920.
quint32 bigEndian32(QByteArrayView bytes, qsizetype at) {
  const auto byte = [&](qsizetype i) { return quint32(static_cast<unsigned char>(bytes[at + i])); };
  return (byte(0) << 24) | (byte(1) << 16) | (byte(2) << 8) | byte(3);
}

// Only a string counts; numbers and other types give nothing, as do blank or overlong texts after
// trimming.
std::optional<QString> usableText(const nlohmann::ordered_json& object, const char* key) {
  const auto found = object.find(key);
  if (found == object.end() || !found->is_string()) return std::nullopt;
  const QString text = QString::fromStdString(found->get<std::string>()).trimmed();
  if (text.isEmpty() || text.size() > kMaxValueLength) return std::nullopt;
  return text;
}

// One directory entry read for the listing: what the file system says about it and, for a
// picture, its header and side file.
struct Entry {
  QString name;
  QDateTime modifiedAt;
  qint64 size = 0;
  // Filled only when the size is within the picture limits; otherwise empty, so pngDimensions
  // refuses the entry.
  QByteArray header;
  std::optional<QByteArray> sideFile;  // set when the side file is a regular file of a usable size
};

// The side file is parsed here, so an unusable one leaves the game fields unset without dropping
// the picture.
GameScreenshot recordOf(const QString& directory, const Entry& entry, PngDimensions dimensions) {
  const std::optional<ScreenshotMetadata> metadata =
      entry.sideFile ? metadataFrom(*entry.sideFile) : std::optional<ScreenshotMetadata>();
  GameScreenshot::Fields fields;
  fields.path = directory + u'/' + entry.name;
  fields.fileName = entry.name;
  fields.modifiedAt = entry.modifiedAt;
  fields.sizeBytes = entry.size;
  fields.width = dimensions.width;
  fields.height = dimensions.height;
  if (metadata) {
    fields.gameId = metadata->gameId;
    fields.gameTitle = metadata->gameTitle;
    fields.gameVersionId = metadata->gameVersionId;
    fields.gameVersionLabel = metadata->gameVersionLabel;
  }
  return GameScreenshot(std::move(fields));
}

QString withoutTrailingSlash(QString directory) {
  while (directory.size() > 1 && directory.endsWith(u'/')) directory.chop(1);
  return directory;
}

#ifdef Q_OS_UNIX

// A regular file in the open folder, never through a link and never blocking on a pipe. -1 when the
// name is anything else or cannot be opened.
int openRegularFile(int folder, const QByteArray& name, struct stat* status) {
  // O_NOFOLLOW fails on a link, O_NONBLOCK keeps a FIFO from blocking the open, and the fstat
  // check refuses anything but a regular file, all on the one opened descriptor.
  const int file = ::openat(folder, name.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (file < 0) return -1;
  if (::fstat(file, status) != 0 || !S_ISREG(status->st_mode)) {
    ::close(file);
    return -1;
  }
  return file;
}

// Up to `limit` bytes from the start of an open file.
QByteArray readStart(int file, qint64 limit) {
  // Reads by offset until limit bytes, end of file or an error; the result is truncated to what
  // was read, so a short file gives a short array.
  QByteArray bytes(limit, Qt::Uninitialized);
  qint64 total = 0;
  while (total < limit) {
    const ssize_t got = ::pread(file, bytes.data() + total, size_t(limit - total), off_t(total));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    total += got;
  }
  bytes.truncate(total);
  return bytes;
}

QDateTime modificationTime(const struct stat& status) {
#if defined(Q_OS_DARWIN)
  const auto& time = status.st_mtimespec;
#else
  const auto& time = status.st_mtim;
#endif
  // Nanoseconds are cut to whole milliseconds, in UTC.
  return QDateTime::fromMSecsSinceEpoch(qint64(time.tv_sec) * 1000 + time.tv_nsec / 1000000, Qt::UTC);
}

std::optional<Entry> readEntry(int folder, const QByteArray& encodedName) {
  struct stat status {};
  const int file = openRegularFile(folder, encodedName, &status);
  if (file < 0) return std::nullopt;
  Entry entry;
  entry.name = QFile::decodeName(encodedName);
  entry.modifiedAt = modificationTime(status);
  entry.size = qint64(status.st_size);
  if (entry.size >= kMinPictureBytes && entry.size <= kMaxPictureBytes) entry.header = readStart(file, kMinPictureBytes);
  ::close(file);
  if (!pngDimensions(entry.header, entry.size)) return std::nullopt;

  struct stat sideStatus {};
  // The side file is opened under the same rules, relative to the same folder.
  const int side = openRegularFile(folder, encodedName + kSideFileSuffix, &sideStatus);
  if (side >= 0) {
    // A zero-length or oversized side file is ignored rather than read.
    if (sideStatus.st_size >= 1 && sideStatus.st_size <= kMaxSideFileBytes) {
      // One byte past the limit tells a file that grew since it was looked at.
      QByteArray content = readStart(side, kMaxSideFileBytes + 1);
      if (!content.isEmpty() && content.size() <= kMaxSideFileBytes) entry.sideFile = std::move(content);
    }
    ::close(side);
  }
  return entry;
}

Scan listFolder(const QString& directory) {
  Scan scan;
  const QByteArray encoded = QFile::encodeName(directory);
  // The folder itself may be a link; what it points to is the folder.
  const int folder = ::open(encoded.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folder < 0) {
    if (errno == ENOENT || errno == ENOTDIR) return scan;  // no folder (or a file in its place): nothing yet
    scan.failure = ScreenshotGalleryException(
        QStringLiteral("Cannot read the screenshots folder %1: %2").arg(directory, QString::fromLocal8Bit(std::strerror(errno))),
        ScreenshotGalleryError::folderUnreadable);
    return scan;
  }
  // fdopendir takes over the descriptor it is given and closedir closes it, so the listing uses a
  // duplicate and folder stays open for openat.
  const int listing = ::dup(folder);
  DIR* entries = listing >= 0 ? ::fdopendir(listing) : nullptr;
  if (!entries) {
    if (listing >= 0) ::close(listing);
    scan.failure = ScreenshotGalleryException(QStringLiteral("Cannot list the screenshots folder %1").arg(directory),
                                              ScreenshotGalleryError::folderUnreadable);
    ::close(folder);
    return scan;
  }
  QList<QByteArray> names;
  // readdir returns null both at the end and on error, so errno is cleared first and read
  // afterwards.
  errno = 0;
  while (const dirent* item = ::readdir(entries)) {
    const QByteArray name(item->d_name);
    if (name == "." || name == "..") continue;
    // DT_UNKNOWN entries are kept because some file systems report no type; readEntry's fstat
    // decides for them.
    if (item->d_type != DT_UNKNOWN && item->d_type != DT_REG) continue;  // links, folders, pipes
    if (hasPngExtension(QFile::decodeName(name))) names.append(name);
  }
  // Saved before closedir, which may change errno.
  const int listError = errno;
  ::closedir(entries);
  if (listError != 0) {
    ::close(folder);
    scan.failure = ScreenshotGalleryException(
        QStringLiteral("Cannot list the screenshots folder %1: %2").arg(directory, QString::fromLocal8Bit(std::strerror(listError))),
        ScreenshotGalleryError::folderUnreadable);
    return scan;
  }
  // Names are collected first and read after the listing is closed.
  for (const QByteArray& name : std::as_const(names)) {
    // A file that is not a usable picture, or that went away meanwhile, is left out.
    const std::optional<Entry> entry = readEntry(folder, name);
    // readEntry already checked the header, so dereferencing the recomputed dimensions is valid.
    if (entry) scan.screenshots.append(recordOf(directory, *entry, *pngDimensions(entry->header, entry->size)));
  }
  ::close(folder);
  return scan;
}

#else

// Refuses links, non-files and sizes outside minBytes to maxBytes, then reads at most limit bytes;
// a file that cannot be opened gives nothing.
std::optional<QByteArray> readRegularFile(const QFileInfo& info, qint64 minBytes, qint64 maxBytes, qint64 limit) {
  if (info.isSymLink() || !info.isFile() || info.size() < minBytes || info.size() > maxBytes) return std::nullopt;
  QFile file(info.filePath());
  if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
  return file.read(limit);
}

Scan listFolder(const QString& directory) {
  Scan scan;
  const QFileInfo folderInfo(directory);
  // A missing folder, or a file in its place, is an empty listing without failure.
  if (!folderInfo.exists() || !folderInfo.isDir()) return scan;
  QDir folder(directory);
  if (!folder.isReadable()) {
    scan.failure = ScreenshotGalleryException(QStringLiteral("Cannot read the screenshots folder %1").arg(directory),
                                              ScreenshotGalleryError::folderUnreadable);
    return scan;
  }
  // Hidden files are included and links excluded; no sort is done here, since scanFolder sorts.
  const QFileInfoList infos = folder.entryInfoList(QDir::Files | QDir::Hidden | QDir::NoSymLinks, QDir::NoSort);
  for (const QFileInfo& info : infos) {
    if (!hasPngExtension(info.fileName())) continue;
    Entry entry;
    entry.name = info.fileName();
    entry.modifiedAt = info.lastModified(Qt::UTC);
    entry.size = info.size();
    const auto header = readRegularFile(info, kMinPictureBytes, kMaxPictureBytes, kMinPictureBytes);
    if (!header) continue;
    entry.header = *header;
    const auto dimensions = pngDimensions(entry.header, entry.size);
    if (!dimensions) continue;
    entry.sideFile = readRegularFile(QFileInfo(info.filePath() + QLatin1String(kSideFileSuffix)), 1,
                                     kMaxSideFileBytes, kMaxSideFileBytes);
    scan.screenshots.append(recordOf(directory, entry, *dimensions));
  }
  return scan;
}

#endif

}  // namespace

std::optional<PngDimensions> pngDimensions(QByteArrayView header, qint64 fileSize) {
  // The size limits are checked before any header byte is looked at.
  if (fileSize < kMinPictureBytes || fileSize > kMaxPictureBytes || header.size() < kMinPictureBytes) return std::nullopt;
  // The signature must open the header and the chunk type must sit at offset 12, with the width at
  // 16 and the height at 20.
  if (!std::equal(std::begin(kPngSignature), std::end(kPngSignature),
                  reinterpret_cast<const unsigned char*>(header.data())) ||
      !std::equal(std::begin(kIhdr), std::end(kIhdr), header.data() + 12)) {
    return std::nullopt;
  }
  const quint32 width = bigEndian32(header, 16);
  const quint32 height = bigEndian32(header, 20);
  if (width == 0 || height == 0 || width > quint32(kMaxSide) || height > quint32(kMaxSide)) return std::nullopt;
  // The product is taken in 64 bits so it cannot overflow: 1920 by 1080 gives 2,073,600, which is
  // compared with kMaxPixels.
  if (qint64(width) * qint64(height) > kMaxPixels) return std::nullopt;
  return PngDimensions{int(width), int(height)};
}

std::optional<ScreenshotMetadata> metadataFrom(QByteArrayView content) {
  if (content.isEmpty() || content.size() > kMaxSideFileBytes) return std::nullopt;
  const auto object = json::objectOrNothing(content, {kMaxSideFileBytes, json::kMaxNestingDepth});
  if (!object) return std::nullopt;
  const auto schema = object->find("schemaVersion");
  // schemaVersion must be the integer 1; 1.0 is a float in nlohmann::json and is refused.
  if (schema == object->end() || !schema->is_number_integer() || *schema != 1) return std::nullopt;
  ScreenshotMetadata metadata{usableText(*object, "gameId"), usableText(*object, "gameTitle"),
                              usableText(*object, "gameVersionId"), usableText(*object, "gameVersionLabel")};
  // A file with none of the four fields is treated as having no metadata.
  if (metadata == ScreenshotMetadata{}) return std::nullopt;
  return metadata;
}

bool hasPngExtension(const QString& fileName) {
  const qsizetype dot = fileName.lastIndexOf(u'.');
  // A leading dot (".png") or a trailing dot is refused; the test is case-insensitive, so "A.PNG"
  // passes and "x.png.bak" does not.
  if (dot <= 0 || dot == fileName.size() - 1) return false;
  return QStringView(fileName).mid(dot + 1).compare(QLatin1String("png"), Qt::CaseInsensitive) == 0;
}

// Applies the listing's rules to one picture about to be read: no link, a regular file, within the
// size limit. On Unix the QFile takes over the descriptor with AutoCloseHandle; on failure the
// descriptor is closed here.
bool openPicture(const QString& path, QFile& file) {
#ifdef Q_OS_UNIX
  const int descriptor =
      ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (descriptor < 0) return false;
  struct stat status {};
  if (::fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode) || status.st_size > kMaxPictureBytes ||
      !file.open(descriptor, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
    ::close(descriptor);
    return false;
  }
  return true;
#else
  const QFileInfo info(path);
  if (info.isSymLink() || !info.isFile() || info.size() > kMaxPictureBytes) return false;
  file.setFileName(path);
  return file.open(QIODevice::ReadOnly);
#endif
}

Scan scanFolder(const QString& directory) {
  Scan scan;
  try {
    // Trailing slashes are removed so the joined paths in the records have single separators.
    scan = listFolder(withoutTrailingSlash(directory));
  } catch (const std::bad_alloc&) {
    scan = {};
    scan.failure = ScreenshotGalleryException(QStringLiteral("Not enough memory to list the screenshots"),
                                              ScreenshotGalleryError::unexpected);
  } catch (const std::exception& error) {
    scan = {};
    scan.failure = ScreenshotGalleryException(QString::fromUtf8(error.what()), ScreenshotGalleryError::unexpected);
  }
  // Only a successful scan is sorted, with compareListingOrder.
  if (!scan.failure) std::sort(scan.screenshots.begin(), scan.screenshots.end(), compareListingOrder);
  return scan;
}

}  // namespace screenshot_files

ScreenshotGalleryService::ScreenshotGalleryService(QString directory) : directory_(std::move(directory)) {}

QString ScreenshotGalleryService::defaultScreenshotsDirectory() {
  return LauncherDataStore::defaultRootDirectory() + QStringLiteral("/screenshots");
}

QCoro::Task<QList<GameScreenshot>> ScreenshotGalleryService::loadScreenshots() {
  // Named, not a temporary inside the co_await: g++ 12 destroys a capturing temporary there twice.
  QFuture<screenshot_files::Scan> listing = QtConcurrent::run(&screenshot_files::scanFolder, directory_);
  screenshot_files::Scan scan = co_await listing;
  // The failure is thrown on the awaiting side, outside the pool thread.
  if (scan.failure) throw *scan.failure;
  co_return scan.screenshots;
}

}  // namespace tessora
