#pragma once

// The launcher's look in one place: colours, fonts, icon glyphs, the sizes every screen shares, the
// style sheet for fields and buttons, and the pictures (logo and background art) from ui.qrc.
//
// A screen never picks a colour or a font size of its own where one is named here.

#include <QColor>
#include <QFont>
#include <QIcon>
#include <QPixmap>
#include <QString>
#include <QStringList>

class QWidget;

namespace tessora::ui {

namespace palette {
inline constexpr QRgb kSeed = 0x374BFF;            // the light scheme's seed (links, focus)
inline constexpr QRgb kPageBackground = 0xF1F2F2;  // pages and the light window frame
inline constexpr QRgb kFrameDark = 0x241543;       // the window frame while nobody is signed in
inline constexpr QRgb kTopBar = 0xF9AF00;          // the orange top bars
inline constexpr QRgb kAccentDeep = 0xFF7A00;      // the far end of the main button's gradient
inline constexpr QRgb kText = 0x1C1B22;
inline constexpr QRgb kTextMuted = 0x5F5E6B;
inline constexpr QRgb kFieldText = 0x1C1B22;
inline constexpr QRgb kFieldHint = 0x8D8C99;
inline constexpr QRgb kError = 0xD93A3A;           // field errors and the error banner
inline constexpr QRgb kErrorBackground = 0xFDECEC;
inline constexpr QRgb kInfo = 0x6B4EE6;
inline constexpr QRgb kInfoBackground = 0xEFEAFE;
inline constexpr QRgb kSuccess = 0x1E9E5A;
inline constexpr QRgb kSuccessBackground = 0xE6F6EC;
inline constexpr QRgb kNotificationCard = 0x20242C;
inline constexpr QRgb kNotificationBadge = 0xFFA500;
}  // namespace palette

namespace metrics {
inline constexpr int kTopBarHeight = 64;
inline constexpr int kTopBarTitlePixels = 18;
inline constexpr int kFieldRadius = 14;
inline constexpr int kFieldHeight = 52;
inline constexpr int kButtonMinWidth = 120;
inline constexpr int kButtonMinHeight = 48;
inline constexpr int kMainActionHeight = 60;
inline constexpr int kTitleBarHeight = 40;
inline constexpr int kThemeChangeMs = 200;
}  // namespace metrics

// Icons of the Material Design icon font (installed with the system's fonts); an icon whose font
// is missing draws nothing.
enum class Glyph : char16_t {
  login = 0xEA77,
  logout = 0xE9BA,
  personAdd = 0xE7FE,
  refresh = 0xE5D5,
  warning = 0xE002,
  errorOutline = 0xE001,
  infoOutline = 0xE88F,
  checkCircle = 0xE86C,
  message = 0xE0C9,
  language = 0xE894,
  minimize = 0xE931,
  maximize = 0xE3C6,
  restore = 0xE3E0,
  close = 0xE5CD,
  // The main screen's navigation, settings and download panels.
  home = 0xE88A,
  apps = 0xE5C3,
  settings = 0xE8B8,
  person = 0xE7FD,
  download = 0xE2C4,
  gamepad = 0xEA28,
  folder = 0xE2C7,
  chevronRight = 0xE5CC,
  arrowBack = 0xE5C4,
  check = 0xE5CA,
  memory = 0xE322,
  gavel = 0xE90E,
  help = 0xE887,
  mail = 0xE158,
  lock = 0xE897,
  people = 0xE7FB,
  tune = 0xE429,
};

class LauncherTheme {
 public:
  // "Montserrat", then "Roboto", then "ProximaNova"; the system's font covers what none of them has.
  static QStringList fontFamilies();
  // The launcher's font at a size in pixels.
  static QFont font(int pixelSize, QFont::Weight weight = QFont::Normal);

  // The style sheet, palette and font of the launcher's pages; set once on a root widget, inherited
  // by everything inside it.
  static void applyTo(QWidget* root);

  static bool hasIconFont();
  static QPixmap glyphPixmap(Glyph glyph, int pixelSize, const QColor& color, qreal devicePixelRatio = 1.0);
  static QIcon glyphIcon(Glyph glyph, int pixelSize, const QColor& color);

  // The logo: the mark and the word "TESSORA", `width` pixels wide; `onDark` draws the word white.
  static QPixmap logo(int width, bool onDark, qreal devicePixelRatio = 1.0);
  // The background art for a window of the given width: the wide picture from 920 pixels on.
  static QString backgroundArtPath(int windowWidth);
  static constexpr int kWideBackgroundFrom = 920;

  // The dark glass of the cards over the background art, and its edge.
  static QColor glassFill() { return QColor(22, 14, 50, 170); }
  static QColor glassEdge() { return QColor(255, 255, 255, 46); }

  // Animations run unless switched off (the screen renderer takes its pictures without them).
  static bool animationsEnabled();
  static void setAnimationsEnabled(bool enabled);
};

}  // namespace tessora::ui
