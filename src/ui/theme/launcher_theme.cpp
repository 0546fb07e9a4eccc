#include "ui/theme/launcher_theme.h"

#include <QFontDatabase>
#include <QFontMetrics>
#include <QPainter>
#include <QPalette>
#include <QPixmapCache>
#include <QSvgRenderer>
#include <QWidget>

// Q_INIT_RESOURCE must be used outside any namespace; calling it also keeps the linker from dropping
// the pictures out of the static library.
static void initUiResources() { Q_INIT_RESOURCE(ui); }

namespace tessora::ui {

namespace {

bool animationsOn = true;

const QString kIconFamily = QStringLiteral("Material Icons");

QString rgb(QRgb value) { return QColor(value).name(); }

QString styleSheetText() {
  // Fields: white, filled, rounded, no visible border. Buttons: filled or outlined, at least 120 × 48.
  return QStringLiteral(
             "QLineEdit[tessoraField=\"true\"] {"
             "  background: #FFFFFF; color: %1; border: none; border-radius: %2px;"
             "  padding: 0 16px; min-height: %3px; font-size: 15px;"
             "  selection-background-color: %4; }"
             "QLineEdit[tessoraField=\"true\"][invalid=\"true\"] { border: 1px solid %5; }"
             "QLabel[tessoraRole=\"fieldError\"] { color: %5; font-size: 12px; padding-left: 14px; }"
             "QLabel[tessoraRole=\"fieldError\"][onDark=\"true\"] { color: #FFA8A8; }"
             "QPushButton[tessoraRole=\"filled\"] {"
             "  background: %6; color: #FFFFFF; border: none; border-radius: 12px;"
             "  min-width: %7px; min-height: %8px; padding: 0 20px; font-size: 15px; font-weight: 600; }"
             "QPushButton[tessoraRole=\"filled\"]:hover { background: #FFBD26; }"
             "QPushButton[tessoraRole=\"filled\"]:pressed { background: #E09E00; }"
             "QPushButton[tessoraRole=\"filled\"]:disabled { background: #C9C8CF; color: #F5F5F7; }"
             "QPushButton[tessoraRole=\"outlined\"] {"
             "  background: transparent; color: %1; border: 1.5px solid %1; border-radius: 12px;"
             "  min-width: %7px; min-height: %8px; padding: 0 20px; font-size: 15px; font-weight: 600; }"
             "QPushButton[tessoraRole=\"outlined\"]:hover { background: rgba(0,0,0,0.05); }"
             "QPushButton[tessoraRole=\"outlined\"][onDark=\"true\"] { color: #FFFFFF; border-color: rgba(255,255,255,0.75); }"
             "QPushButton[tessoraRole=\"outlined\"][onDark=\"true\"]:hover { background: rgba(255,255,255,0.10); }"
             "QPushButton[tessoraRole=\"link\"] {"
             "  background: transparent; border: none; color: %4; font-weight: 600; padding: 0 2px; }"
             "QPushButton[tessoraRole=\"link\"][onDark=\"true\"] { color: #FFC233; }"
             "QPushButton[tessoraRole=\"link\"]:hover { text-decoration: underline; }"
             "QPushButton[tessoraRole=\"link\"]:disabled { color: #A9A8B3; }"
             "QComboBox[tessoraRole=\"picker\"] {"
             "  background: rgba(255,255,255,0.14); color: #FFFFFF; border: 1px solid rgba(255,255,255,0.35);"
             "  border-radius: 10px; padding: 4px 12px; min-height: 28px; font-size: 14px; }"
             "QComboBox[tessoraRole=\"picker\"] QAbstractItemView {"
             "  background: #FFFFFF; color: %1; selection-background-color: %9; selection-color: %1; }"
             "QScrollArea { background: transparent; border: none; }"
             "QScrollArea > QWidget > QWidget { background: transparent; }")
      .arg(rgb(palette::kFieldText))
      .arg(metrics::kFieldRadius)
      .arg(metrics::kFieldHeight)
      .arg(rgb(palette::kSeed))
      .arg(rgb(palette::kError))
      .arg(rgb(palette::kTopBar))
      .arg(metrics::kButtonMinWidth)
      .arg(metrics::kButtonMinHeight)
      .arg(QColor(palette::kTopBar).lighter(160).name());
}

}  // namespace

QStringList LauncherTheme::fontFamilies() {
  return {QStringLiteral("Montserrat"), QStringLiteral("Roboto"), QStringLiteral("ProximaNova")};
}

QFont LauncherTheme::font(int pixelSize, QFont::Weight weight) {
  QFont result;
  result.setFamilies(fontFamilies());
  result.setPixelSize(pixelSize);
  result.setWeight(weight);
  return result;
}

void LauncherTheme::applyTo(QWidget* root) {
  initUiResources();
  root->setFont(font(14));
  QPalette colours = root->palette();
  colours.setColor(QPalette::Window, QColor(palette::kPageBackground));
  colours.setColor(QPalette::WindowText, QColor(palette::kText));
  colours.setColor(QPalette::Base, Qt::white);
  colours.setColor(QPalette::Text, QColor(palette::kText));
  colours.setColor(QPalette::PlaceholderText, QColor(palette::kFieldHint));
  colours.setColor(QPalette::Highlight, QColor(palette::kSeed));
  colours.setColor(QPalette::Link, QColor(palette::kSeed));
  root->setPalette(colours);
  root->setStyleSheet(styleSheetText());
}

bool LauncherTheme::hasIconFont() {
  static const bool present = QFontDatabase::families().contains(kIconFamily);
  return present;
}

QPixmap LauncherTheme::glyphPixmap(Glyph glyph, int pixelSize, const QColor& color, qreal devicePixelRatio) {
  // Drawn once per glyph, size, colour and ratio: lists and grids paint the same few glyphs often.
  const QString key = QStringLiteral("tessora-glyph-%1-%2-%3-%4")
                          .arg(int(glyph))
                          .arg(pixelSize)
                          .arg(color.rgba())
                          .arg(devicePixelRatio);
  QPixmap pixmap;
  if (QPixmapCache::find(key, &pixmap)) return pixmap;
  pixmap = QPixmap(QSize(pixelSize, pixelSize) * devicePixelRatio);
  pixmap.setDevicePixelRatio(devicePixelRatio);
  pixmap.fill(Qt::transparent);
  if (!hasIconFont()) return pixmap;
  QPainter painter(&pixmap);
  painter.setRenderHint(QPainter::TextAntialiasing);
  QFont iconFont(kIconFamily);
  iconFont.setPixelSize(pixelSize);
  painter.setFont(iconFont);
  painter.setPen(color);
  painter.drawText(QRect(0, 0, pixelSize, pixelSize), Qt::AlignCenter, QString(QChar(char16_t(glyph))));
  painter.end();
  QPixmapCache::insert(key, pixmap);
  return pixmap;
}

QIcon LauncherTheme::glyphIcon(Glyph glyph, int pixelSize, const QColor& color) {
  QIcon icon;
  icon.addPixmap(glyphPixmap(glyph, pixelSize, color, 1.0));
  icon.addPixmap(glyphPixmap(glyph, pixelSize, color, 2.0));
  return icon;
}

QPixmap LauncherTheme::logo(int width, bool onDark, qreal devicePixelRatio) {
  // Drawn once per size and look: every screen with a logo asks for it when it is built.
  const QString key = QStringLiteral("tessora-logo-%1-%2-%3").arg(width).arg(onDark).arg(devicePixelRatio);
  QPixmap pixmap;
  if (QPixmapCache::find(key, &pixmap)) return pixmap;
  initUiResources();
  // Proportions: the mark is as high as the whole logo, the word fills the rest of the width.
  const int height = qMax(1, width * 11 / 36);
  pixmap = QPixmap(QSize(width, height) * devicePixelRatio);
  pixmap.setDevicePixelRatio(devicePixelRatio);
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing | QPainter::SmoothPixmapTransform);
  QSvgRenderer mark(QStringLiteral(":/tessora/ui/images/logo_mark.svg"));
  mark.render(&painter, QRectF(0, 0, height, height));

  QFont word = font(1, QFont::Black);
  word.setLetterSpacing(QFont::PercentageSpacing, 104);
  const QRectF wordArea(height * 1.08, 0, width - height * 1.08, height);
  // The largest size at which "TESSORA" fits the space left of the mark. The width grows in step
  // with the size, so one measurement gives the size; the loop only corrects rounding (each size
  // tried loads a font of its own, which is slow before the first frame).
  const QString text = QStringLiteral("TESSORA");
  const int largest = qMax(6, int(height * 0.62));
  word.setPixelSize(largest);
  const int widthAtLargest = QFontMetrics(word).horizontalAdvance(text);
  int size = widthAtLargest <= wordArea.width()
                 ? largest
                 : qBound(6, int(largest * wordArea.width() / qMax(1, widthAtLargest)), largest);
  const auto fits = [&](int pixels) {
    word.setPixelSize(pixels);
    return QFontMetrics(word).horizontalAdvance(text) <= wordArea.width();
  };
  while (size < largest && fits(size + 1)) ++size;
  while (size > 6 && !fits(size)) --size;
  word.setPixelSize(size);
  painter.setFont(word);
  painter.setPen(onDark ? QColor(Qt::white) : QColor(palette::kText));
  painter.drawText(wordArea, Qt::AlignLeft | Qt::AlignVCenter, text);
  painter.end();
  QPixmapCache::insert(key, pixmap);
  return pixmap;
}

QString LauncherTheme::backgroundArtPath(int windowWidth) {
  initUiResources();
  return windowWidth >= kWideBackgroundFrom ? QStringLiteral(":/tessora/ui/images/bg_auth.svg")
                                            : QStringLiteral(":/tessora/ui/images/bg_auth_small.svg");
}

bool LauncherTheme::animationsEnabled() { return animationsOn; }

void LauncherTheme::setAnimationsEnabled(bool enabled) { animationsOn = enabled; }

}  // namespace tessora::ui
