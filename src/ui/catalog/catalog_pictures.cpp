/*
 * Draws the catalogue's built-in pictures with QPainter and maps a game's publication status to a
 * badge tone and colour. paintGlyph centres a themed glyph pixmap in a box, and the loading box,
 * the emoji picture and the default game picture are built on it. The default game picture and the
 * developer badge are drawn once per device-pixel size into a QPixmap kept in QPixmapCache, under
 * a key holding width, height and ratio, and later paints of that size only blit the cached
 * pixmap. paintCover crops an image around its centre so that it fills a box.
 */
#include "ui/catalog/catalog_pictures.h"

#include <QHash>
#include <QLinearGradient>
#include <QPainterPath>
#include <QPixmapCache>

namespace tessora::ui {

// Published maps to success and private to caution; unpublished, and any value the switch does not
// list, falls through to neutral.
Tone publicationTone(GamePublicationStatus status) {
  switch (status) {
    case GamePublicationStatus::published: return Tone::success;
    case GamePublicationStatus::isPrivate: return Tone::caution;
    case GamePublicationStatus::unpublished: break;
  }
  return Tone::neutral;
}

QColor publicationColour(GamePublicationStatus status) { return LauncherTheme::toneColour(publicationTone(status)); }

void paintGlyph(QPainter& painter, const QRectF& box, Glyph glyph, const QColor& color, int pixelSize) {
  // Uses the target device's pixel ratio so the glyph pixmap is rendered at full density; with no
  // device the ratio is 1.0.
  const qreal ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
  const QPixmap pixmap = LauncherTheme::glyphPixmap(glyph, pixelSize, color, ratio);
  // Offsets half of pixelSize from the box centre: a centre of (50, 30) with size 24 gives a
  // corner of (38, 18).
  const QPointF corner(box.center().x() - pixelSize / 2.0, box.center().y() - pixelSize / 2.0);
  painter.drawPixmap(corner, pixmap);
}

void paintDefaultGamePicture(QPainter& painter, const QRectF& box) {
  const qreal ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
  // The pixmap and its cache key are in device pixels: a 100×60 box at ratio 2 gives 200×120.
  const QSize pixels = (box.size() * ratio).toSize();
  // A box with zero width or height draws nothing and caches nothing.
  if (pixels.isEmpty()) return;
  const QString key = QStringLiteral("tessora-default-game-%1x%2-%3").arg(pixels.width()).arg(pixels.height()).arg(ratio);
  QPixmap picture;
  if (!QPixmapCache::find(key, &picture)) {
    picture = QPixmap(pixels);
    // With the ratio set, the canvas paints in the box's logical coordinates while the pixmap
    // holds device pixels.
    picture.setDevicePixelRatio(ratio);
    QPainter canvas(&picture);
    const QRectF area(QPointF(0, 0), box.size());
    QLinearGradient gradient(area.topLeft(), area.bottomRight());
    gradient.setColorAt(0, QColor(palette::kTopBar));
    gradient.setColorAt(1, QColor(palette::kAccentDeep));
    canvas.fillRect(area, gradient);
    // The gamepad takes 42% of the shorter side, at least 8 px: a 100×60 box gives 25.
    const int size = qMax(8, int(qMin(area.width(), area.height()) * 0.42));
    paintGlyph(canvas, area, Glyph::gamepad, QColor(255, 255, 255, 230), size);
    // The painter is ended before the pixmap is cached, so the cached copy holds the finished
    // drawing.
    canvas.end();
    QPixmapCache::insert(key, picture);
  }
  painter.drawPixmap(box.topLeft(), picture);
}

void paintLoadingBox(QPainter& painter, const QRectF& box) {
  painter.save();
  painter.fillRect(box, QColor(palette::kPlaceholder));
  // The symbol takes 30% of the shorter side, at least 8 px.
  const int size = qMax(8, int(qMin(box.width(), box.height()) * 0.3));
  paintGlyph(painter, box, Glyph::image, QColor(255, 255, 255, 150), size);
  painter.restore();
}

void paintCover(QPainter& painter, const QRectF& box, const QImage& image) {
  // A null image or an empty box returns before the divisions by the image size below.
  if (image.isNull() || box.isEmpty()) return;
  // Takes the larger ratio so the image covers both sides: a 200×100 box with a 400×400 image
  // gives scale 0.5, shown 400×200 and source (0, 100, 400, 200), cutting top and bottom equally.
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
  painter.fillRect(box, QColor(palette::kAccentTint));
  // The face takes 60% of the shorter side, at least 8 px.
  const int size = qMax(8, int(qMin(box.width(), box.height()) * 0.6));
  paintGlyph(painter, box, Glyph::smile, QColor(palette::kTopBar), size);
  painter.restore();
}

void paintDeveloperLogo(QPainter& painter, const QRectF& box) {
  const qreal ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
  const QSize pixels = (box.size() * ratio).toSize();
  if (pixels.isEmpty()) return;
  // Drawn once per size: the logo is rendered from its SVG and its word fitted, too much for a paint.
  const QString key = QStringLiteral("tessora-developer-logo-%1x%2-%3").arg(pixels.width()).arg(pixels.height()).arg(ratio);
  QPixmap picture;
  if (!QPixmapCache::find(key, &picture)) {
    picture = QPixmap(pixels);
    picture.setDevicePixelRatio(ratio);
    // The transparent fill keeps the corners outside the circle see-through.
    picture.fill(Qt::transparent);
    QPainter canvas(&picture);
    canvas.setRenderHint(QPainter::Antialiasing);
    canvas.setPen(Qt::NoPen);
    canvas.setBrush(QColor(palette::kFrameDark));
    const QRectF area(QPointF(0, 0), box.size());
    canvas.drawEllipse(area);
    const QPixmap logo = LauncherTheme::logo(int(box.width() * 2.4), true, ratio);
    // The mark is the left, square part of the logo.
    const qreal side = box.height() * 0.6;
    // A centred square, 60% of the box height, receives the mark.
    const QRectF target(area.center().x() - side / 2, area.center().y() - side / 2, side, side);
    // The mark's side equals the logo's logical height; the source square is that side times the
    // ratio wide, taken from the logo's left edge.
    const qreal markSide = logo.height() / logo.devicePixelRatioF();
    canvas.drawPixmap(target, logo, QRectF(0, 0, markSide * logo.devicePixelRatioF(), logo.height()));
    canvas.end();
    QPixmapCache::insert(key, picture);
  }
  painter.drawPixmap(box.topLeft(), picture);
}

}  // namespace tessora::ui
