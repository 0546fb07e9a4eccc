/*
 * Text and painting helpers shared by the screenshot views. Names fall back from a normalized
 * title to a normalized id and then to the unknown-game string; the caption puts the version label
 * before the local timestamp. The picture box paints according to the loader's state: the picture,
 * a loading box, or a broken symbol.
 */
#include "ui/screenshots/screenshot_tiles.h"

#include <QToolTip>

#include "ui/catalog/catalog_pictures.h"
#include "ui/theme/launcher_theme.h"

namespace tessora::ui {

QString screenshotGameName(const AppStrings& strings, const GameScreenshot& screenshot) {
  if (const auto title = normalizedValue(screenshot.gameTitle())) return *title;
  if (const auto id = normalizedValue(screenshot.gameId())) return *id;
  return strings.screenshotUnknownGame();
}

QString screenshotGroupName(const AppStrings& strings, const ScreenshotGameGroup& group) {
  if (const auto title = normalizedValue(group.gameTitle())) return *title;
  if (const auto id = normalizedValue(group.gameId())) return *id;
  return strings.screenshotUnknownGame();
}

QString formatScreenshotTimestamp(const QDateTime& time) {
  // Converted to local time first, whatever time zone the stored time carries.
  return time.toLocalTime().toString(QStringLiteral("dd.MM.yyyy  HH:mm"));
}

QString screenshotCaption(const GameScreenshot& screenshot) {
  const QString stamp = formatScreenshotTimestamp(screenshot.modifiedAt());
  if (const auto label = normalizedValue(screenshot.gameVersionLabel())) return *label + QStringLiteral(" • ") + stamp;
  return stamp;
}

void paintBrokenPicture(QPainter& painter, const QRectF& box, bool onDark) {
  painter.save();
  if (!onDark) painter.fillRect(box, QColor(palette::kSurfaceSunken));
  // The symbol is 28% of the shorter side, clamped to 16–64: a 200 × 112 box gives 31, a 40-pixel
  // box gives 16, and a 300-pixel box gives 64.
  const int size = qBound(16, int(qMin(box.width(), box.height()) * 0.28), 64);
  paintGlyph(painter, box, Glyph::brokenImage, onDark ? QColor(palette::kTextOnDarkMuted) : QColor(palette::kTextFaint),
             size);
  painter.restore();
}

void paintScreenshotPicture(QPainter& painter, const QRectF& box, const ScreenshotImageLoader::Result& result,
                            bool cover) {
  switch (result.state) {
    case ScreenshotImageLoader::State::ready:
      if (cover) {
        paintCover(painter, box, result.image);
      } else {
        // Fit instead of cover: a 1280 × 720 picture in a 300 × 300 box becomes 300 × 168.75,
        // centred with about 66 pixels above and below.
        const QSizeF fitted = QSizeF(result.image.size()).scaled(box.size(), Qt::KeepAspectRatio);
        const QRectF target(box.center().x() - fitted.width() / 2, box.center().y() - fitted.height() / 2,
                            fitted.width(), fitted.height());
        painter.save();
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(target, result.image);
        painter.restore();
      }
      return;
    case ScreenshotImageLoader::State::loading:
      paintLoadingBox(painter, box);
      return;
    // Failed pictures always get the light background here; only `paintBrokenPicture` callers can
    // ask for the dark one.
    case ScreenshotImageLoader::State::failed:
      paintBrokenPicture(painter, box, false);
      return;
  }
}

void showScreenshotToolTip(QWidget* view, QHelpEvent* help, const QList<GameScreenshot>& screenshots, int index,
                           const QRect& area) {
  if (index >= 0 && index < screenshots.size()) {
    QToolTip::showText(help->globalPos(), screenshots.at(index).fileName(), view, area);
  } else {
    QToolTip::hideText();
    // Ignoring the event leaves the tool tip to other handlers.
    help->ignore();
  }
}

}  // namespace tessora::ui
