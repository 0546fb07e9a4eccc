// Draws the launcher's SVG mark into a square PNG of the given size, for the desktop icon theme.
//
//   tessora_render_icon <input.svg> <size> <output.png>

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>

#include <cstdio>

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  if (argc != 4) {
    std::fprintf(stderr, "usage: tessora_render_icon <input.svg> <size> <output.png>\n");
    return 2;
  }
  bool ok = false;
  const int size = QByteArray(argv[2]).toInt(&ok);
  QSvgRenderer renderer(QString::fromLocal8Bit(argv[1]));
  if (!ok || size <= 0 || size > 4096 || !renderer.isValid()) {
    std::fprintf(stderr, "cannot draw %s at %s\n", argv[1], argv[2]);
    return 1;
  }
  QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing);
  renderer.render(&painter, QRectF(0, 0, size, size));
  painter.end();
  return image.save(QString::fromLocal8Bit(argv[3]), "PNG") ? 0 : 1;
}
