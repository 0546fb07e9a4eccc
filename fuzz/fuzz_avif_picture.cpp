// AVIF pictures as the picture loader decodes them (the file's bytes as downloaded): any bytes give a
// picture or a null image without a crash, within the loader's pixel bound; a picture is at most the
// asked width wide. (libavif and its AV1 decoder are the system's, not instrumented: the run covers the
// launcher's side of the decoding, with the libraries' reads and writes into its buffers unchecked.)
#include "support/fuzz_environment.h"
#include "ui/catalog/avif_picture.h"
#include "ui/catalog/network_image_loader.h"

#include <QImage>

using namespace tessora;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::ensureApplication();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const qint64 kMaxPixels = ui::NetworkImageLimits{}.maxPixels;
  const QByteArray bytes = fuzz::bytesOf(data, size);
  const bool avif = ui::looksLikeAvif(bytes);
  // Odd sizes are decoded at their own width, even ones for a box 24 pixels wide.
  const int width = size % 2 ? 0 : 24;
  const QImage image = ui::decodeAvif(bytes, width, kMaxPixels);
  if (image.isNull()) return 0;
  if (!avif) fuzz::fail("a picture from bytes that do not look like AVIF");
  if (qint64(image.width()) * image.height() > kMaxPixels) fuzz::fail("a picture over the pixel bound");
  if (width > 0 && image.width() > width) fuzz::fail("a picture wider than asked");
  return 0;
}
