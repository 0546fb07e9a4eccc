// A screenshot's side file ("<picture>.meta.json", written by the game beside each picture) and the
// picture's PNG header, as the gallery lists the screenshots folder.
//
// The first byte chooses the picture: with its low bit clear a fixed 1920 x 1080 header, with it set
// the next 24 bytes are the header. The rest is the side file. The folder also holds a second picture
// without a side file. Checked: the side file is read only up to its bound and its values are trimmed
// text of 1 to 512 characters; values read are written and read back the same; the header's sizes
// keep to their bounds; the listing holds exactly the folder's usable pictures, each under its own
// path with the game fields of its own side file only (nothing the file says names a path); every
// screenshot lands in exactly one game group.
#include "models/game_screenshot.h"
#include "services/desktop/screenshot_gallery_service.h"
#include "support/fuzz_environment.h"
#include "utils/json_document.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <array>

using namespace tessora;

namespace {

QByteArray pngHeader(quint32 width, quint32 height) {
  QByteArray header("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR", 16);
  for (const quint32 side : {width, height}) {
    for (int shift = 24; shift >= 0; shift -= 8) header.append(char((side >> shift) & 0xff));
  }
  return header;
}

void write(const QString& path, const QByteArray& bytes) {
  QFile file(path);
  if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size()) {
    fuzz::fail("cannot write into the screenshots folder");
  }
}

void checkValue(const std::optional<QString>& value) {
  if (!value) return;
  if (value->isEmpty() || value->size() > screenshot_files::kMaxValueLength) fuzz::fail("a value outside 1 to 512 characters");
  if (*value != value->trimmed()) fuzz::fail("a value that is not trimmed");
}

// A side file with these values, as a game would write it.
QByteArray sideFileOf(const ScreenshotMetadata& metadata) {
  nlohmann::ordered_json object{{"schemaVersion", 1}};
  const std::array<std::pair<const char*, const std::optional<QString>*>, 4> fields{{
      {"gameId", &metadata.gameId},
      {"gameTitle", &metadata.gameTitle},
      {"gameVersionId", &metadata.gameVersionId},
      {"gameVersionLabel", &metadata.gameVersionLabel},
  }};
  for (const auto& [key, value] : fields) {
    if (*value) object[key] = (*value)->toStdString();
  }
  return QByteArray::fromStdString(object.dump());
}

bool sameGameFields(const GameScreenshot& screenshot, const std::optional<ScreenshotMetadata>& metadata) {
  const ScreenshotMetadata expected = metadata.value_or(ScreenshotMetadata{});
  return screenshot.gameId() == expected.gameId && screenshot.gameTitle() == expected.gameTitle &&
         screenshot.gameVersionId() == expected.gameVersionId &&
         screenshot.gameVersionLabel() == expected.gameVersionLabel;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::ensureApplication();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static QTemporaryDir* root = new QTemporaryDir(QDir(QStringLiteral("/dev/shm")).exists()
                                                     ? QStringLiteral("/dev/shm/tessora-fuzz-XXXXXX")
                                                     : QDir::tempPath() + QStringLiteral("/tessora-fuzz-XXXXXX"));
  static const QString folder = [] {
    const QString path = root->filePath(QStringLiteral("screenshots"));
    if (!QDir().mkpath(path)) fuzz::fail("cannot make the screenshots folder");
    // A picture beside the folder, for a side file that tries to name it.
    write(root->filePath(QStringLiteral("outside.png")), pngHeader(64, 64));
    write(path + QStringLiteral("/plain.png"), pngHeader(640, 480));
    return path;
  }();

  const QByteArray input = fuzz::bytesOf(data, size);
  QByteArray header = pngHeader(1920, 1080);
  QByteArray side = input.mid(1);
  if (!input.isEmpty() && (input[0] & 1)) {
    header = input.mid(1, 24);
    side = input.mid(25);
  }

  const std::optional<ScreenshotMetadata> metadata = screenshot_files::metadataFrom(side);
  if (metadata) {
    if (side.size() > screenshot_files::kMaxSideFileBytes) fuzz::fail("a side file over its bound was read");
    if (*metadata == ScreenshotMetadata{}) fuzz::fail("a side file without a usable value was accepted");
    checkValue(metadata->gameId);
    checkValue(metadata->gameTitle);
    checkValue(metadata->gameVersionId);
    checkValue(metadata->gameVersionLabel);
    if (screenshot_files::metadataFrom(sideFileOf(*metadata)) != metadata) fuzz::fail("written values read back differently");
  }

  const std::optional<PngDimensions> dimensions = screenshot_files::pngDimensions(header, header.size());
  if (dimensions) {
    if (dimensions->width < 1 || dimensions->height < 1 || dimensions->width > screenshot_files::kMaxSide ||
        dimensions->height > screenshot_files::kMaxSide ||
        qint64(dimensions->width) * dimensions->height > screenshot_files::kMaxPixels) {
      fuzz::fail("picture sizes outside their bounds");
    }
  }

  const QString picturePath = folder + QStringLiteral("/shot.png");
  write(picturePath, header);
  write(picturePath + QLatin1String(screenshot_files::kSideFileSuffix), side);
  const screenshot_files::Scan scan = screenshot_files::scanFolder(folder);
  if (scan.failure) fuzz::fail("listing the folder failed");

  bool plainSeen = false;
  bool shotSeen = false;
  for (const GameScreenshot& screenshot : scan.screenshots) {
    if (screenshot.path() != folder + u'/' + screenshot.fileName()) fuzz::fail("a screenshot outside the folder");
    if (screenshot.fileName() == QLatin1String("plain.png")) {
      if (plainSeen || !sameGameFields(screenshot, std::nullopt)) fuzz::fail("another picture took the side file's values");
      plainSeen = true;
    } else if (screenshot.fileName() == QLatin1String("shot.png")) {
      if (shotSeen || !dimensions || screenshot.width() != dimensions->width ||
          screenshot.height() != dimensions->height || screenshot.sizeBytes() != header.size()) {
        fuzz::fail("the picture is listed with other sizes than its header's");
      }
      if (!sameGameFields(screenshot, metadata)) fuzz::fail("the listing read the side file differently");
      shotSeen = true;
    } else {
      fuzz::fail("the listing holds a picture that is not in the folder");
    }
  }
  if (!plainSeen || shotSeen != dimensions.has_value()) fuzz::fail("a usable picture is missing from the listing");

  qsizetype grouped = 0;
  for (const ScreenshotGameGroup& group : buildGameGroups(scan.screenshots)) {
    if (group.screenshots().isEmpty()) fuzz::fail("an empty game group");
    grouped += group.screenshots().size();
  }
  if (grouped != scan.screenshots.size()) fuzz::fail("a screenshot in no game group or in two");
  return 0;
}
