#include "ui/catalog/avif_picture.h"

#ifdef TESSORA_HAVE_AVIF
#include <avif/avif.h>
#endif

#include <algorithm>
#include <cmath>
#include <memory>

namespace tessora::ui {

bool looksLikeAvif(const QByteArray& bytes) {
  if (bytes.size() < 16 || bytes.mid(4, 4) != "ftyp") return false;
  // The major brand, then the compatible brands of the ftyp box.
  const quint32 boxSize = (quint32(quint8(bytes[0])) << 24) | (quint32(quint8(bytes[1])) << 16) |
                          (quint32(quint8(bytes[2])) << 8) | quint32(quint8(bytes[3]));
  const qsizetype end = qMin<qsizetype>(bytes.size(), qMax<quint32>(16, qMin<quint32>(boxSize, 256)));
  for (qsizetype at = 8; at + 4 <= end; at += 4) {
    if (at == 12) continue;  // the minor version
    const QByteArray brand = bytes.mid(at, 4);
    if (brand == "avif" || brand == "avis") return true;
  }
  return false;
}

QImage decodeAvif(const QByteArray& bytes, int decodeWidth, qint64 maxPixels) {
#ifdef TESSORA_HAVE_AVIF
  if (!looksLikeAvif(bytes)) return {};
  std::unique_ptr<avifDecoder, decltype(&avifDecoderDestroy)> decoder(avifDecoderCreate(), &avifDecoderDestroy);
  if (!decoder) return {};
  decoder->maxThreads = 1;
  decoder->imageCountLimit = 1;  // a still picture, or the first frame of a sequence
  decoder->imageSizeLimit = quint32(std::clamp<qint64>(maxPixels, 1, qint64(AVIF_DEFAULT_IMAGE_SIZE_LIMIT)));
  decoder->strictFlags = AVIF_STRICT_DISABLED;  // tolerate what other encoders write
  if (avifDecoderSetIOMemory(decoder.get(), reinterpret_cast<const uint8_t*>(bytes.constData()),
                             size_t(bytes.size())) != AVIF_RESULT_OK ||
      avifDecoderParse(decoder.get()) != AVIF_RESULT_OK) {
    return {};
  }
  const avifImage* declared = decoder->image;
  if (declared->width == 0 || declared->height == 0 ||
      qint64(declared->width) * qint64(declared->height) > maxPixels) {
    return {};
  }
  if (avifDecoderNextImage(decoder.get()) != AVIF_RESULT_OK) return {};

  QImage image(int(decoder->image->width), int(decoder->image->height), QImage::Format_RGBA8888);
  if (image.isNull()) return {};
  avifRGBImage rgb;
  avifRGBImageSetDefaults(&rgb, decoder->image);
  rgb.format = AVIF_RGB_FORMAT_RGBA;
  rgb.depth = 8;
  rgb.pixels = image.bits();
  rgb.rowBytes = uint32_t(image.bytesPerLine());
  if (avifImageYUVToRGB(decoder->image, &rgb) != AVIF_RESULT_OK) return {};
  if (decodeWidth > 0 && image.width() > decodeWidth) {
    const int height = qMax(1, int(std::lround(double(image.height()) * decodeWidth / image.width())));
    image = image.scaled(decodeWidth, height, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
  }
  return image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
#else
  Q_UNUSED(bytes);
  Q_UNUSED(decodeWidth);
  Q_UNUSED(maxPixels);
  return {};
#endif
}

}  // namespace tessora::ui
