/*
 * Implements the profile-picture steps in the order a picking flow uses them. cropTargetConfig
 * gives the target's limits, and readPictureFile loads the file within maxFileBytes.
 * decodeBoundedPicture turns the bytes into an image only after checking the declared size.
 * largestCrop gives the starting crop rectangle, and resizeAndEncodeJpeg produces the upload.
 */
#include "ui/profile/profile_images.h"

#include "l10n/app_strings.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QImageWriter>

#include <limits>

namespace tessora::ui {

QString CropTargetConfig::title(const AppStrings& strings) const {
  return target == ProfileImageTarget::avatar ? strings.changeAvatar() : strings.changeHeader();
}

QString CropTargetConfig::requirements(const AppStrings& strings) const {
  return target == ProfileImageTarget::avatar ? strings.cropAvatarRequirements() : strings.cropHeaderRequirements();
}

CropTargetConfig cropTargetConfig(ProfileImageTarget target) {
  // Avatar: square, 512x512 output, a 10 MiB limit and a circular mask. Header: 4:1, 1600x400
  // output and a 15 MiB limit.
  if (target == ProfileImageTarget::avatar) return {target, 1.0, QSize(512, 512), 10485760, true};
  return {target, 4.0, QSize(1600, 400), 15728640, false};
}

PickOutcome readPictureFile(const QString& path, const CropTargetConfig& config, const AppStrings& strings) {
  const QFileInfo info(path);
  // The size is checked from the file system before opening, so an oversized file is never read.
  // Every refusal returns the same requirements text.
  if (!info.isFile() || info.size() > config.maxFileBytes) return {std::nullopt, config.requirements(strings)};
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return {std::nullopt, config.requirements(strings)};
  // Read at most one byte more than allowed: a file that grew meanwhile is still refused.
  QByteArray bytes = file.read(config.maxFileBytes + 1);
  if (bytes.size() > config.maxFileBytes) return {std::nullopt, config.requirements(strings)};
  return {PickedPicture{info.fileName(), bytes.size(), std::move(bytes)}, QString()};
}

QImage decodeBoundedPicture(const QByteArray& bytes) {
  return decodeBoundedPicture(bytes, std::numeric_limits<int>::max(), kMaxPicturePixels);
}

QImage decodeBoundedPicture(const QByteArray& bytes, int maxSide, qint64 maxPixels) {
  QBuffer buffer;
  buffer.setData(bytes);
  buffer.open(QIODevice::ReadOnly);
  QImageReader reader(&buffer);
  reader.setAutoTransform(true);
  // Only the header is read here. The pixel product is taken in 64 bits so that two large sides
  // cannot overflow int: a declared 8000x8000 picture (exactly 64 million pixels) passes, while
  // 8001x8000 is refused.
  const QSize declared = reader.size();
  if (!declared.isValid() || declared.width() > maxSide || declared.height() > maxSide ||
      qint64(declared.width()) * declared.height() > maxPixels) {
    return {};
  }
  // Example: a picture declared as 8000x2000 is decoded at 4096x1024.
  if (std::max(declared.width(), declared.height()) > kMaxDecodedSide) {
    // At least a pixel a side: a long thin picture must not scale to nothing.
    reader.setScaledSize(declared.scaled(kMaxDecodedSide, kMaxDecodedSide, Qt::KeepAspectRatio).expandedTo(QSize(1, 1)));
  }
  QImage image = reader.read();
  return image;
}

QRectF largestCrop(const QSizeF& bounds, qreal aspectRatio) {
  // Example: bounds of 1000x600 at ratio 4 give 1000x250 at y 175; at ratio 1 the height limits
  // the crop to 600x600 at x 200.
  if (bounds.isEmpty() || aspectRatio <= 0) return {};
  qreal width = bounds.width();
  qreal height = width / aspectRatio;
  if (height > bounds.height()) {
    height = bounds.height();
    width = height * aspectRatio;
  }
  return QRectF((bounds.width() - width) / 2, (bounds.height() - height) / 2, width, height);
}

QByteArray resizeAndEncodeJpeg(const QImage& picture, const QSize& output) {
  if (picture.isNull() || output.isEmpty()) return {};
  // IgnoreAspectRatio stretches the picture to exactly the output size, so the crop is expected to
  // already have the target's ratio.
  const QImage scaled = picture.convertToFormat(QImage::Format_RGB32)
                            .scaled(output, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  QImageWriter writer(&buffer, "jpeg");
  writer.setQuality(92);
  if (!writer.write(scaled)) return {};
  return bytes;
}

}  // namespace tessora::ui
