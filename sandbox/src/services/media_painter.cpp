/*
 * Draws the sandbox's placeholder pictures in memory and returns them as encoded bytes, and can
 * re-encode a PNG as AVIF. Every picture is derived only from its arguments, so the same title,
 * login or name always gives the same image. The three public painters that work from a text turn
 * it into a seed with seedOf, each with its own salt. The icon and screenshot painters share
 * paintLandscape for the scene and then draw text over it. All painters finish with png(), and
 * pngToAvif takes that PNG output when an AVIF copy is wanted.
 */
#include "services/media_painter.h"

#include <avif/avif.h>

#include <memory>

#include <QBuffer>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

#include <cmath>

namespace tessora::sandbox {

namespace {

// Encodes the image as PNG into a byte array by writing through a QBuffer that wraps it.
QByteArray png(const QImage& image) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return bytes;
}

// Takes the first character, upper-cased, of at most the first two space-separated words that
// start with a letter or digit. For example, "the lost city" gives "TL" and "  - go" gives "G". A
// text with no such word gives "T".
QString initials(const QString& text) {
  QString out;
  for (const QString& word : text.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
    if (out.size() < 2 && word[0].isLetterOrNumber()) out += word[0].toUpper();
  }
  return out.isEmpty() ? QStringLiteral("T") : out;
}

// A stable pseudo-random number from a text, for varied but repeatable pictures.
quint32 seedOf(const QString& text, int salt) {
  // Starts from a constant mixed with the salt, then for each UTF-16 unit XORs it in and
  // multiplies. The same text gets different seeds with different salts, and the arithmetic wraps
  // modulo 2^32.
  quint32 h = 2166136261u ^ quint32(salt);
  for (QChar c : text) h = (h ^ c.unicode()) * 16777619u;
  return h;
}

// Fills the whole area, so callers on an opaque image need no fill of their own. It paints, in
// order, a vertical sky gradient, a translucent sun in the complementary hue, and three hill
// layers, each drawn over the one before.
void paintLandscape(QPainter& p, const QRectF& area, int hue, quint32 seed) {
  QLinearGradient sky(area.topLeft(), area.bottomLeft());
  sky.setColorAt(0, QColor::fromHsv(hue, 120, 250));
  sky.setColorAt(1, QColor::fromHsv((hue + 30) % 360, 160, 140));
  p.fillRect(area, sky);
  p.setPen(Qt::NoPen);
  p.setBrush(QColor::fromHsv((hue + 180) % 360, 60, 255, 200));
  const double sun = area.width() * 0.08;
  // The sun's radius is 8% of the width. Its centre sits at a quarter of the height and, because
  // seed % 60 is 0 to 59, at 20% to 79% of the width from the left.
  p.drawEllipse(QPointF(area.left() + area.width() * (0.2 + (seed % 60) / 100.0), area.top() + area.height() * 0.25), sun, sun);
  for (int layer = 0; layer < 3; ++layer) {
    QPainterPath hills;
    // Layer baselines fall at 55%, 68% and 81% of the height, so the nearer layers sit lower and
    // cover the farther ones.
    const double base = area.top() + area.height() * (0.55 + 0.13 * layer);
    hills.moveTo(area.left(), area.bottom());
    const int steps = 24;
    for (int i = 0; i <= steps; ++i) {
      const double x = area.left() + area.width() * i / steps;
      // The sine's phase depends on a different 5-bit shift of the seed for each layer, so the
      // three ridges differ. Its amplitude is 6% of the height.
      const double wave = std::sin(i * 0.6 + double((seed >> (layer * 5)) % 17) + layer) * area.height() * 0.06;
      // % binds tighter than >>, so this is seed >> (i % 13). The result, 0 to 4, raises the point
      // by steps of 1.5% of the height, at most 6%.
      const double block = (((seed >> i % 13) + i * (layer + 3)) % 5) * area.height() * 0.015;  // blocky terrain
      hills.lineTo(x, base + wave - block);
    }
    hills.lineTo(area.right(), area.bottom());
    hills.closeSubpath();
    // Each nearer layer has its hue shifted by another 20 degrees, is more saturated (140, 170,
    // 200) and is darker (value 170, 130, 90).
    p.setBrush(QColor::fromHsv((hue + 90 + layer * 20) % 360, 140 + layer * 30, 170 - layer * 40));
    p.drawPath(hills);
  }
}

}  // namespace

// The size is in pixels for both sides. For example, 512 gives corners of radius 92.16 and a font
// of 174 pixels.
QByteArray paintGameIcon(const QString& title, int hue, int size) {
  QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  QPainterPath clip;
  // The rounded clip keeps the landscape inside a rounded square and leaves the corners
  // transparent.
  clip.addRoundedRect(QRectF(0, 0, size, size), size * 0.18, size * 0.18);
  p.setClipPath(clip);
  paintLandscape(p, QRectF(0, 0, size, size), hue, seedOf(title, 1));
  // Clipping is switched off before the text so that the shadowed initials are not cut by the
  // rounded corners.
  p.setClipping(false);
  QFont font;
  font.setBold(true);
  font.setPixelSize(size * 0.34);
  p.setFont(font);
  // A translucent black copy, offset by 2% of the size, is drawn first and serves as a drop shadow
  // under the white initials.
  p.setPen(QColor(0, 0, 0, 90));
  p.drawText(QRectF(size * 0.02, size * 0.02, size, size), Qt::AlignCenter, initials(title));
  p.setPen(Qt::white);
  p.drawText(QRectF(0, 0, size, size), Qt::AlignCenter, initials(title));
  p.end();
  return png(image);
}

QByteArray paintGameScreenshot(const QString& title, int hue, int index, int width, int height) {
  // The format is opaque RGB with no fill, since paintLandscape covers every pixel.
  QImage image(width, height, QImage::Format_RGB32);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  // The hue turns 25 degrees per index, so hue 340 with index 2 gives 30. Salt index + 7 gives
  // each screenshot its own scene.
  paintLandscape(p, QRectF(0, 0, width, height), (hue + index * 25) % 360, seedOf(title, index + 7));
  QFont font;
  font.setBold(true);
  // The font height is a fourteenth of the image height but never below 10 pixels. So 720 gives 51
  // and 180 gives 12.
  font.setPixelSize(std::max(10, height / 14));
  p.setFont(font);
  // The caption band takes the bottom 18% of the image. The text is inset from the left by 4% of
  // the height, 28.8 pixels at 720.
  const QRectF band(0, height * 0.82, width, height * 0.18);
  p.fillRect(band, QColor(0, 0, 0, 110));
  p.setPen(Qt::white);
  p.drawText(band.adjusted(height * 0.04, 0, 0, 0), Qt::AlignVCenter | Qt::AlignLeft,
             title + QStringLiteral("  ·  #") + QString::number(index));
  p.end();
  return png(image);
}

// Draws a circle in a hue taken from the login, with a radial gradient lit from the upper left,
// and the login's first character upper-cased on it. An empty login gives the circle without text.
QByteArray paintAvatar(const QString& login, int size) {
  QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  const int hue = int(seedOf(login, 3) % 360);
  QRadialGradient fill(QPointF(size * 0.35, size * 0.3), size * 0.8);
  fill.setColorAt(0, QColor::fromHsv(hue, 90, 255));
  fill.setColorAt(1, QColor::fromHsv(hue, 200, 160));
  p.setPen(Qt::NoPen);
  p.setBrush(fill);
  p.drawEllipse(QRectF(0, 0, size, size));
  QFont font;
  font.setBold(true);
  font.setPixelSize(size * 0.45);
  p.setFont(font);
  p.setPen(Qt::white);
  p.drawText(QRectF(0, 0, size, size), Qt::AlignCenter, login.left(1).toUpper());
  p.end();
  return png(image);
}

// Draws a rounded square in a hue taken from the name, with up to four white squares on a 5×5
// grid.
QByteArray paintCategoryIcon(const QString& name, int size) {
  QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  const int hue = int(seedOf(name, 5) % 360);
  p.setPen(Qt::NoPen);
  p.setBrush(QColor::fromHsv(hue, 150, 220));
  p.drawRoundedRect(QRectF(0, 0, size, size), size * 0.25, size * 0.25);
  p.setBrush(QColor(255, 255, 255, 220));
  // Squares sit in cells 1 or 3 on each axis. For example, at size 128 the cell is 25.6, and i = 3
  // puts a square at (76.8, 76.8).
  const double cell = size / 5.0;
  for (int i = 0; i < 4; ++i) {
    // The top-left square (i = 0) is always drawn. Each of the other three is drawn only when the
    // seed with its own salt is odd, so icons differ by pattern as well as hue.
    if ((seedOf(name, i) & 1) == 0 && i != 0) continue;
    p.drawRect(QRectF(cell * (1 + i % 2 * 2), cell * (1 + i / 2 * 2), cell, cell));
  }
  p.end();
  return png(image);
}

// Decodes the PNG, converts it to 8-bit RGBA and fills an 8-bit YUV 4:4:4 AVIF image from it
// before encoding. An undecodable input, a failed colour conversion or a failed encode each gives
// an empty array.
QByteArray pngToAvif(const QByteArray& png) {
  const QImage image = QImage::fromData(png, "PNG").convertToFormat(QImage::Format_RGBA8888);
  if (image.isNull()) return {};
  std::unique_ptr<avifImage, decltype(&avifImageDestroy)> picture(
      avifImageCreate(uint32_t(image.width()), uint32_t(image.height()), 8, AVIF_PIXEL_FORMAT_YUV444), &avifImageDestroy);
  avifRGBImage rgb;
  avifRGBImageSetDefaults(&rgb, picture.get());
  rgb.format = AVIF_RGB_FORMAT_RGBA;
  // The conversion only reads the pixels. The const_cast just fits libavif's non-const field, and
  // `image` stays alive until the conversion returns.
  rgb.pixels = const_cast<uint8_t*>(image.constBits());
  rgb.rowBytes = uint32_t(image.bytesPerLine());
  if (avifImageRGBToYUV(picture.get(), &rgb) != AVIF_RESULT_OK) return {};
  std::unique_ptr<avifEncoder, decltype(&avifEncoderDestroy)> encoder(avifEncoderCreate(), &avifEncoderDestroy);
  // The encoder runs on one thread with a quantizer range of 10 to 30, which bounds the lossy
  // quality.
  encoder->maxThreads = 1;
  encoder->speed = 8;
  encoder->minQuantizer = 10;
  encoder->maxQuantizer = 30;
  avifRWData out = AVIF_DATA_EMPTY;
  if (avifEncoderWrite(encoder.get(), picture.get(), &out) != AVIF_RESULT_OK) return {};
  // The encoded bytes are copied into the QByteArray before libavif's buffer is freed.
  QByteArray bytes(reinterpret_cast<const char*>(out.data), qsizetype(out.size));
  avifRWDataFree(&out);
  return bytes;
}

}  // namespace tessora::sandbox
