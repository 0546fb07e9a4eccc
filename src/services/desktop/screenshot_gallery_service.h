#pragma once

// The player's screenshots as the game client leaves them: PNG files directly in the launcher's
// screenshots folder, each with an optional side file "<picture file name>.meta.json" that says
// which game and version it came from.
//
// Everything in the folder is outside input. Only the first 24 bytes of a picture (its PNG header)
// and side files of at most 16 KiB are read; pictures are never decoded here. Entries that are
// symbolic links, special files or sub-folders are passed over, and a side file's name is always
// made from the picture's own name, so nothing in the folder makes the launcher read outside it.
// The folder itself may be a link (a player who keeps screenshots on another disk); it is listed
// where it points. The listing runs on a worker thread; the result comes back on the caller's.

#include "models/game_screenshot.h"
#include "utils/service_exception.h"

#include <QByteArrayView>
#include <QFile>
#include <QList>
#include <QString>

#include <QCoroTask>

#include <optional>

namespace tessora {

enum class ScreenshotGalleryError {
  folderUnreadable,  // the folder exists but cannot be listed
  unexpected,        // anything else that ended the listing
};

class ScreenshotGalleryException : public CodedServiceException<ScreenshotGalleryError> {
 public:
  using CodedServiceException::CodedServiceException;
};

// Where the gallery reads its screenshots from.
class ScreenshotGalleryDataSource {
 public:
  virtual ~ScreenshotGalleryDataSource() = default;
  // The screenshots, newest first; throws ScreenshotGalleryException when the listing fails as a
  // whole (single unreadable or malformed files are left out instead).
  virtual QCoro::Task<QList<GameScreenshot>> loadScreenshots() = 0;
};

// Width and height from a PNG header.
struct PngDimensions {
  int width = 0;
  int height = 0;
  bool operator==(const PngDimensions&) const = default;
};

// The game fields of a side file; each absent unless it is text of 1 to 512 characters after trimming.
struct ScreenshotMetadata {
  std::optional<QString> gameId;
  std::optional<QString> gameTitle;
  std::optional<QString> gameVersionId;
  std::optional<QString> gameVersionLabel;
  bool operator==(const ScreenshotMetadata&) const = default;
};

namespace screenshot_files {

inline constexpr qint64 kMinPictureBytes = 24;
inline constexpr qint64 kMaxPictureBytes = 134217728;  // 128 MiB
inline constexpr int kMaxSide = 16384;
inline constexpr qint64 kMaxPixels = 7680LL * 4320LL;  // 8K
inline constexpr qint64 kMaxSideFileBytes = 16384;
inline constexpr int kMaxValueLength = 512;
inline constexpr char kSideFileSuffix[] = ".meta.json";

// The dimensions in the first 24 bytes of a file of `fileSize` bytes: the PNG signature, an IHDR
// chunk, both sides from 1 to 16384 and at most 7680 x 4320 pixels in all; none otherwise.
std::optional<PngDimensions> pngDimensions(QByteArrayView header, qint64 fileSize);

// A side file's content: a JSON object whose "schemaVersion" is the integer 1. None for anything
// else, and when none of the four values is usable.
std::optional<ScreenshotMetadata> metadataFrom(QByteArrayView content);

// Whether a file name has the extension "png" in any case ("a.PNG" yes; ".png", "a.png." no).
bool hasPngExtension(const QString& fileName);

// Opens a listed picture for reading, but only while it is still a regular file and not a link
// (it may have been swapped since the listing). False when it is gone or anything else.
bool openPicture(const QString& path, QFile& file);

struct Scan {
  QList<GameScreenshot> screenshots;  // in listing order
  std::optional<ScreenshotGalleryException> failure;
};

// Lists the folder (not its sub-folders) synchronously; any thread. An absent folder is empty.
Scan scanFolder(const QString& directory);

}  // namespace screenshot_files

class ScreenshotGalleryService : public ScreenshotGalleryDataSource {
 public:
  explicit ScreenshotGalleryService(QString directory);

  // "screenshots" in the default data root: the folder the game is told to save into.
  static QString defaultScreenshotsDirectory();

  const QString& directory() const { return directory_; }
  QCoro::Task<QList<GameScreenshot>> loadScreenshots() override;

 private:
  const QString directory_;
};

}  // namespace tessora
