#pragma once

// The pictures of the profile: what each target (avatar, cover) asks for, reading a picked file
// within its size limit, decoding it with a bound on its pixels, cropping, and the JPEG that is
// uploaded (exactly the target's size, quality 92).

#include "services/user_records.h"

#include <QByteArray>
#include <QImage>
#include <QRect>
#include <QSize>
#include <QString>

#include <optional>

namespace tessora {
class AppStrings;
}

namespace tessora::ui {

struct CropTargetConfig {
  ProfileImageTarget target = ProfileImageTarget::avatar;
  qreal aspectRatio = 1.0;     // width / height of the crop
  QSize output;                // the uploaded picture's size
  qint64 maxFileBytes = 0;     // larger files are refused before they are read
  bool circular = false;       // the crop area's mask
  QString title(const AppStrings& strings) const;
  QString requirements(const AppStrings& strings) const;
};

CropTargetConfig cropTargetConfig(ProfileImageTarget target);

// Pictures declaring more pixels than this are refused before decoding.
inline constexpr qint64 kMaxPicturePixels = 64LL * 1000 * 1000;
// The longest side a picture is decoded at for cropping; larger pictures are decoded scaled down.
inline constexpr int kMaxDecodedSide = 4096;

struct PickedPicture {
  QString fileName;
  qint64 size = 0;
  QByteArray bytes;
};

// Reads the file when it is not larger than the target allows; otherwise (and when it cannot be
// read) the error text: the target's requirements.
struct PickOutcome {
  std::optional<PickedPicture> picture;
  QString error;
};
PickOutcome readPictureFile(const QString& path, const CropTargetConfig& config, const AppStrings& strings);

// The picture in the bytes: the header is read first, a picture declaring more than
// kMaxPicturePixels is refused, a large one is decoded scaled to kMaxDecodedSide. Null when refused
// or not a picture.
QImage decodeBoundedPicture(const QByteArray& bytes);
// The same with other bounds: refused when a side declares more than `maxSide` pixels or the
// picture more than `maxPixels`.
QImage decodeBoundedPicture(const QByteArray& bytes, int maxSide, qint64 maxPixels);

// The largest rectangle of the aspect ratio inside `bounds`, centred.
QRectF largestCrop(const QSizeF& bounds, qreal aspectRatio);

// Scales the picture to exactly `output` (smooth) and encodes it as JPEG of quality 92; empty when
// the picture is null.
QByteArray resizeAndEncodeJpeg(const QImage& picture, const QSize& output);

}  // namespace tessora::ui
