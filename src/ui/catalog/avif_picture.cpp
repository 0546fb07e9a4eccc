#include "ui/catalog/avif_picture.h"

#ifdef TESSORA_HAVE_AVIF
#include <avif/avif.h>
#endif
#ifdef TESSORA_AVIF_SONAME
#include <dlfcn.h>
#endif

#include <algorithm>
#include <cmath>
#include <memory>

namespace tessora::ui {

namespace {

#ifdef TESSORA_HAVE_AVIF
// The decoder's functions. Where the build names libavif's shared object, the library is opened when the
// first AVIF picture arrives: it brings its codec libraries (about thirty shared objects) that the launcher
// should not load and relocate at every start, before any picture is shown. Else they are linked.
struct AvifFunctions {
  decltype(&avifDecoderCreate) decoderCreate = nullptr;
  decltype(&avifDecoderDestroy) decoderDestroy = nullptr;
  decltype(&avifDecoderSetIOMemory) decoderSetIOMemory = nullptr;
  decltype(&avifDecoderParse) decoderParse = nullptr;
  decltype(&avifDecoderNextImage) decoderNextImage = nullptr;
  decltype(&avifRGBImageSetDefaults) rgbImageSetDefaults = nullptr;
  decltype(&avifImageYUVToRGB) imageYUVToRGB = nullptr;
};

#ifdef TESSORA_AVIF_SONAME
template <typename Function>
bool resolve(void* library, const char* name, Function& function) {
  function = reinterpret_cast<Function>(dlsym(library, name));
  return function != nullptr;
}
#endif

// Null when the library cannot be opened (the pictures then show their fallback). Safe on any thread.
const AvifFunctions* avif() {
  static const AvifFunctions* const functions = []() -> const AvifFunctions* {
    static AvifFunctions found;
#ifdef TESSORA_AVIF_SONAME
    void* library = dlopen(TESSORA_AVIF_SONAME, RTLD_NOW | RTLD_LOCAL);
    if (!library) return nullptr;
    const bool complete = resolve(library, "avifDecoderCreate", found.decoderCreate) &&
                          resolve(library, "avifDecoderDestroy", found.decoderDestroy) &&
                          resolve(library, "avifDecoderSetIOMemory", found.decoderSetIOMemory) &&
                          resolve(library, "avifDecoderParse", found.decoderParse) &&
                          resolve(library, "avifDecoderNextImage", found.decoderNextImage) &&
                          resolve(library, "avifRGBImageSetDefaults", found.rgbImageSetDefaults) &&
                          resolve(library, "avifImageYUVToRGB", found.imageYUVToRGB);
    return complete ? &found : nullptr;  // the library stays loaded: pictures keep coming
#else
    found = {&avifDecoderCreate,       &avifDecoderDestroy,     &avifDecoderSetIOMemory, &avifDecoderParse,
             &avifDecoderNextImage,    &avifRGBImageSetDefaults, &avifImageYUVToRGB};
    return &found;
#endif
  }();
  return functions;
}
#endif

}  // namespace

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
  const AvifFunctions* const library = avif();
  if (!library) return {};
  std::unique_ptr<avifDecoder, decltype(&avifDecoderDestroy)> decoder(library->decoderCreate(), library->decoderDestroy);
  if (!decoder) return {};
  decoder->maxThreads = 1;
  decoder->imageCountLimit = 1;  // a still picture, or the first frame of a sequence
  decoder->imageSizeLimit = quint32(std::clamp<qint64>(maxPixels, 1, qint64(AVIF_DEFAULT_IMAGE_SIZE_LIMIT)));
  decoder->strictFlags = AVIF_STRICT_DISABLED;  // tolerate what other encoders write
  if (library->decoderSetIOMemory(decoder.get(), reinterpret_cast<const uint8_t*>(bytes.constData()),
                                  size_t(bytes.size())) != AVIF_RESULT_OK ||
      library->decoderParse(decoder.get()) != AVIF_RESULT_OK) {
    return {};
  }
  const avifImage* declared = decoder->image;
  if (declared->width == 0 || declared->height == 0 ||
      qint64(declared->width) * qint64(declared->height) > maxPixels) {
    return {};
  }
  if (library->decoderNextImage(decoder.get()) != AVIF_RESULT_OK) return {};

  QImage image(int(decoder->image->width), int(decoder->image->height), QImage::Format_RGBA8888);
  if (image.isNull()) return {};
  avifRGBImage rgb;
  library->rgbImageSetDefaults(&rgb, decoder->image);
  rgb.format = AVIF_RGB_FORMAT_RGBA;
  rgb.depth = 8;
  rgb.pixels = image.bits();
  rgb.rowBytes = uint32_t(image.bytesPerLine());
  if (library->imageYUVToRGB(decoder->image, &rgb) != AVIF_RESULT_OK) return {};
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
