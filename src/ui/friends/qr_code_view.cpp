/*
 * Turns text into QR modules with libqrencode and paints them as black squares on white. encodeQr
 * copies the library's grid into a QrModules. renderQr scales that grid to a whole number of
 * pixels per module inside the quiet zone. QrCodeView encodes again on each setText and renders a
 * fresh image at device resolution on every paint.
 */
#include "ui/friends/qr_code_view.h"

#include <QPainter>

#include <qrencode.h>

#include <cmath>

namespace tessora::ui {

namespace {
constexpr int kQuietZone = 4;
}

QrModules encodeQr(const QString& text) {
  const QByteArray utf8 = text.toUtf8();
  QRcode* code = QRcode_encodeData(int(utf8.size()), reinterpret_cast<const unsigned char*>(utf8.constData()), 0, QR_ECLEVEL_M);
  QrModules modules;
  // If encoding fails, returns modules of size 0, which renderQr draws as a blank white square.
  if (!code) return modules;
  modules.size = code->width;
  modules.dark.resize(code->width * code->width);
  // Only the lowest bit of each library byte marks a dark module; the other bits are ignored.
  for (int i = 0; i < code->width * code->width; ++i) modules.dark[i] = (code->data[i] & 1) != 0;
  QRcode_free(code);
  return modules;
}

QImage renderQr(const QrModules& modules, int pixels) {
  QImage image(std::max(1, pixels), std::max(1, pixels), QImage::Format_RGB32);
  image.fill(Qt::white);
  if (modules.isEmpty()) return image;
  const int total = modules.size + 2 * kQuietZone;
  // Whole pixels per module: the code stays sharp; what is left over becomes margin.
  const int module = std::max(1, pixels / total);
  // Size 25 gives total 33; at 240 pixels, module = 7 and 231 pixels are used, so offset = 4 + 28
  // = 32.
  const int offset = (pixels - module * total) / 2 + kQuietZone * module;
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing, false);
  for (int y = 0; y < modules.size; ++y) {
    for (int x = 0; x < modules.size; ++x) {
      if (modules.at(x, y)) painter.fillRect(offset + x * module, offset + y * module, module, module, Qt::black);
    }
  }
  return image;
}

QrCodeView::QrCodeView(QWidget* parent) : QWidget(parent) {
  setMinimumSize(120, 120);
  setAccessibleName(QString());
}

void QrCodeView::setText(const QString& text) {
  text_ = text;
  modules_ = encodeQr(text);
  update();
}

void QrCodeView::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  const qreal ratio = devicePixelRatioF();
  const int side = std::min(width(), height());
  // The side is converted to device pixels and rounded down, so each module falls on whole
  // physical pixels.
  const int devicePixels = int(std::floor(side * ratio));
  QImage image = renderQr(modules_, devicePixels);
  image.setDevicePixelRatio(ratio);
  const QPointF origin((width() - side) / 2.0, (height() - side) / 2.0);
  painter.drawImage(origin, image);
}

}  // namespace tessora::ui
