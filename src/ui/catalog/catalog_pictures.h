#pragma once

// The built-in pictures of the catalogue and game pages (drawn, not loaded: the default game
// picture, the loading box, the category and avatar fallbacks) and the icon glyphs they use.

#include "models/catalog_records.h"
#include "ui/theme/launcher_theme.h"

#include <QColor>
#include <QImage>
#include <QPainter>
#include <QRectF>

namespace tessora::ui {

// Icon-font glyphs of these pages beyond the theme's own.
namespace catalog_glyph {
inline constexpr Glyph gamepad{0xEA28};
inline constexpr Glyph star{0xE838};
inline constexpr Glyph heart{0xE87D};
inline constexpr Glyph heartOutline{0xE87E};
inline constexpr Glyph play{0xE037};
inline constexpr Glyph calendar{0xE935};
inline constexpr Glyph category{0xE574};
inline constexpr Glyph image{0xE3F4};
inline constexpr Glyph search{0xE8B6};
inline constexpr Glyph clear{0xE14C};
inline constexpr Glyph back{0xE5C4};
inline constexpr Glyph settings{0xE8B8};
inline constexpr Glyph edit{0xE3C9};
inline constexpr Glyph radioOn{0xE837};
inline constexpr Glyph radioOff{0xE836};
inline constexpr Glyph server{0xE875};
inline constexpr Glyph smile{0xE813};
}  // namespace catalog_glyph

namespace catalog_colors {
inline constexpr QRgb kCard = 0xFFFFFF;
inline constexpr QRgb kCardBorder = 0xE3E4E8;
inline constexpr QRgb kSelected = 0xFF8A00;  // the selected category tile
inline constexpr QRgb kPlaceholder = 0xDADBE0;
inline constexpr QRgb kPublished = 0x1E9E5A;
inline constexpr QRgb kPrivate = 0xE0A000;
inline constexpr QRgb kUnpublished = 0x8D8C99;
inline constexpr QRgb kProductionBadge = 0x1E9E5A;
inline constexpr QRgb kDevBadge = 0x2F6FE4;
inline constexpr QRgb kStatusOrange = 0xF08A00;
inline constexpr QRgb kStatusRed = 0xD93A3A;
inline constexpr QRgb kStatusGrey = 0x8D8C99;
}  // namespace catalog_colors

// The colour of a game's publication badge.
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
