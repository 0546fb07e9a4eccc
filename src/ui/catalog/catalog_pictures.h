#pragma once

// The built-in pictures of the catalogue and game pages (drawn, not loaded: the default game
// picture, the loading box, the category and avatar fallbacks).

#include "models/catalog_records.h"
#include "ui/theme/launcher_theme.h"

#include <QColor>
#include <QImage>
#include <QPainter>
#include <QRectF>

namespace tessora::ui {

// The tone of a game's publication badge, and its colour.
Tone publicationTone(GamePublicationStatus status);
QColor publicationColour(GamePublicationStatus status);

// A glyph centred in `box`, `pixelSize` high.
void paintGlyph(QPainter& painter, const QRectF& box, Glyph glyph, const QColor& color, int pixelSize);
// The default game picture: a warm gradient with a gamepad.
void paintDefaultGamePicture(QPainter& painter, const QRectF& box);
// A grey box with a dimmed picture symbol: a picture on its way.
void paintLoadingBox(QPainter& painter, const QRectF& box);
// The picture filling `box`, cut to its proportions around the centre.
void paintCover(QPainter& painter, const QRectF& box, const QImage& image);
// The category fallback: a light box with a smiling face.
void paintEmojiPicture(QPainter& painter, const QRectF& box);
// The developer fallback: a round badge with the launcher's mark colours.
void paintDeveloperLogo(QPainter& painter, const QRectF& box);

}  // namespace tessora::ui
