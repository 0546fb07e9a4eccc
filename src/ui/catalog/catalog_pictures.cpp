#include "ui/catalog/catalog_pictures.h"

#include <QLinearGradient>
#include <QPainterPath>

namespace tessora::ui {

void paintGlyph(QPainter& painter, const QRectF& box, Glyph glyph, const QColor& color, int pixelSize) {
  const qreal ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
  const QPixmap pixmap = LauncherTheme::glyphPixmap(glyph, pixelSize, color, ratio);
  const QPointF corner(box.center().x() - pixelSize / 2.0, box.center().y() - pixelSize / 2.0);
  painter.drawPixmap(corner, pixmap);
}

void paintDefaultGamePicture(QPainter& painter, const QRectF& box) {
  painter.save();
  QLinearGradient gradient(box.topLeft(), box.bottomRight());
  gradient.setColorAt(0, QColor(palette::kTopBar));
  gradient.setColorAt(1, QColor(palette::kAccentDeep));
  painter.fillRect(box, gradient);
  const int size = qMax(8, int(qMin(box.width(), box.height()) * 0.42));
  paintGlyph(painter, box, catalog_glyph::gamepad, QColor(255, 255, 255, 230), size);
  painter.restore();
}

void paintLoadingBox(QPainter& painter, const QRectF& box) {
  painter.save();
  painter.fillRect(box, QColor(catalog_colors::kPlaceholder));
  const int size = qMax(8, int(qMin(box.width(), box.height()) * 0.3));
  paintGlyph(painter, box, catalog_glyph::image, QColor(255, 255, 255, 150), size);
  painter.restore();
}

void paintCover(QPainter& painter, const QRectF& box, const QImage& image) {
  if (image.isNull() || box.isEmpty()) return;
  const qreal scale = qMax(box.width() / image.width(), box.height() / image.height());
  const QSizeF shown(box.width() / scale, box.height() / scale);
  const QRectF source((image.width() - shown.width()) / 2, (image.height() - shown.height()) / 2, shown.width(),
                      shown.height());
  painter.save();
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  painter.drawImage(box, image, source);
  painter.restore();
}

void paintEmojiPicture(QPainter& painter, const QRectF& box) {
  painter.save();
  painter.fillRect(box, QColor(0xFFF3DC));
  const int size = qMax(8, int(qMin(box.width(), box.height()) * 0.6));
  paintGlyph(painter, box, catalog_glyph::smile, QColor(palette::kTopBar), size);
  painter.restore();
}

void paintDeveloperLogo(QPainter& painter, const QRectF& box) {
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(Qt::NoPen);
  painter.setBrush(QColor(palette::kFrameDark));
  painter.drawEllipse(box);
  const QPixmap logo = LauncherTheme::logo(int(box.width() * 2.4), true, painter.device()->devicePixelRatioF());
  // The mark is the left, square part of the logo.
  const qreal side = box.height() * 0.6;
  const QRectF target(box.center().x() - side / 2, box.center().y() - side / 2, side, side);
  const qreal markSide = logo.height() / logo.devicePixelRatioF();
  painter.drawPixmap(target, logo, QRectF(0, 0, markSide * logo.devicePixelRatioF(), logo.height()));
  painter.restore();
}

}  // namespace tessora::ui
