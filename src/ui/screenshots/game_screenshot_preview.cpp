/*
 * Builds the block of a game's own screenshots on its page: a card frame with a heading row (a
 * title and a link-styled button that calls the openGallery callback) above a scroll area holding
 * a ScreenshotStripView. The strip paints one fixed-size tile per screenshot in a single row. On
 * each paint it asks the given or shared ScreenshotImageLoader for each visible tile's picture,
 * and it repaints whenever the loader reports a finished load. A left press and release on the
 * same tile emits activated(index), which the preview turns into a viewer dialog; openViewer
 * deletes any viewer it opened before showing a new one, and the destructor deletes the last.
 */
#include "ui/screenshots/game_screenshot_preview.h"

#include "ui/screenshots/screenshot_image_loader.h"
#include "ui/screenshots/screenshot_tiles.h"
#include "ui/screenshots/screenshot_viewer_dialog.h"
#include "ui/theme/launcher_theme.h"

#include <QHBoxLayout>
#include <QHelpEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

namespace tessora::ui {

// --- The strip ------------------------------------------------------------------------------------

ScreenshotStripView::ScreenshotStripView(ScreenshotImageLoader* loader, QWidget* parent)
    : QWidget(parent), loader_(loader) {
  setObjectName(QStringLiteral("game_local_screenshots_strip"));
  // The height is pinned to kTileHeight (240 * 9 / 16 = 135), so the strip can only grow sideways;
  // setScreenshots sets the width.
  setFixedHeight(kTileHeight);
  // Repaints the whole strip so that tiles painted before their picture was ready ask the loader
  // again.
  connect(loader_, &ScreenshotImageLoader::finished, this, [this] { update(); });
}

void ScreenshotStripView::setScreenshots(QList<GameScreenshot> screenshots) {
  screenshots_ = std::move(screenshots);
  const int count = int(screenshots_.size());
  // Three screenshots give 3 * 240 + 2 * 10 = 740 pixels. An empty list is special-cased to 0,
  // because the formula would give -10.
  setFixedWidth(count == 0 ? 0 : count * kTileWidth + (count - 1) * kSpacing);
  update();
}

QRect ScreenshotStripView::tileRect(int index) const {
  // Tiles sit at a stride of 250 pixels: tile 2 spans x 500 to 739.
  return {index * (kTileWidth + kSpacing), 0, kTileWidth, kTileHeight};
}

int ScreenshotStripView::indexAt(const QPoint& point) const {
  if (point.x() < 0 || point.y() < 0 || point.y() >= kTileHeight) return -1;
  // Dividing by the stride picks a candidate tile, and the contains check below rejects the
  // 10-pixel gaps: x = 245 gives index 0, but that point lies past tile 0's right edge at 239.
  const int index = point.x() / (kTileWidth + kSpacing);
  if (index >= screenshots_.size() || !tileRect(index).contains(point)) return -1;
  return index;
}

void ScreenshotStripView::paintEvent(QPaintEvent* event) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const int decodeWidth = ScreenshotImageLoader::decodeWidthFor(kTileWidth, devicePixelRatioF(), kMaxDecodeWidth);
  // Only tiles that overlap the dirty rectangle are painted. With no screenshots, last is -1 and
  // the loop does not run.
  const int first = qMax(0, event->rect().left() / (kTileWidth + kSpacing));
  const int last = qMin(int(screenshots_.size()) - 1, event->rect().right() / (kTileWidth + kSpacing));
  for (int index = first; index <= last; ++index) {
    const GameScreenshot& screenshot = screenshots_.at(index);
    const QRectF tile = tileRect(index);
    // The rounded clip, font and pen set for one tile are undone by restore, so they never reach
    // the next tile.
    painter.save();
    QPainterPath clip;
    clip.addRoundedRect(tile, radius::kControl, radius::kControl);
    painter.setClipPath(clip);
    // The picture comes from the loader on every paint, at a decode width derived from the tile
    // width, the pixel ratio and the kMaxDecodeWidth cap.
    paintScreenshotPicture(painter, tile, loader_->request(screenshot, decodeWidth));
    if (const auto label = normalizedValue(screenshot.gameVersionLabel())) {
      painter.setFont(LauncherTheme::font(TextSize::caption, QFont::DemiBold));
      // The label is elided to the tile width minus 28. The pill is the text width plus 14 wide
      // and 22 high, placed 8 in from the left and 30 up from the bottom, which leaves an 8-pixel
      // margin below it on a 135-high tile.
      const QString text = painter.fontMetrics().elidedText(*label, Qt::ElideRight, int(tile.width()) - 28);
      const qreal width = painter.fontMetrics().horizontalAdvance(text) + 14;
      const QRectF pill(tile.left() + 8, tile.bottom() - 30, width, 22);
      QPainterPath pillPath;
      pillPath.addRoundedRect(pill, 11, 11);
      painter.fillPath(pillPath, QColor(0, 0, 0, 150));
      painter.setPen(QColor(palette::kTextOnDark));
      painter.drawText(pill, Qt::AlignCenter, text);
    }
    painter.restore();
  }
}

bool ScreenshotStripView::event(QEvent* event) {
  // Every tooltip request is handled here and reported as consumed. Off a tile, index -1 and an
  // empty rectangle are passed on.
  if (event->type() == QEvent::ToolTip) {
    auto* help = static_cast<QHelpEvent*>(event);
    const int index = indexAt(help->pos());
    showScreenshotToolTip(this, help, screenshots_, index, index >= 0 ? tileRect(index) : QRect());
    return true;
  }
  return QWidget::event(event);
}

void ScreenshotStripView::mousePressEvent(QMouseEvent* event) {
  // Records which tile a left press landed on. Other buttons, and presses in a gap or past the
  // end, store -1 and go to the base class.
  pressed_ = event->button() == Qt::LeftButton ? indexAt(event->position().toPoint()) : -1;
  if (pressed_ < 0) QWidget::mousePressEvent(event);
}

void ScreenshotStripView::mouseReleaseEvent(QMouseEvent* event) {
  const int index = indexAt(event->position().toPoint());
  const int pressed = pressed_;
  // The press is cleared before the check, so a stale press can never pair with a later release.
  pressed_ = -1;
  // Activation needs the left button pressed and released on the same tile; dragging to another
  // tile cancels it.
  if (event->button() == Qt::LeftButton && index >= 0 && index == pressed) {
    emit activated(index);
    return;
  }
  QWidget::mouseReleaseEvent(event);
}

// --- The block ------------------------------------------------------------------------------------

GameScreenshotPreview::GameScreenshotPreview(QList<GameScreenshot> screenshots, const AppStrings& strings,
                                             std::function<void()> openGallery,
                                             std::function<bool(const QUrl&)> openUrl, ScreenshotImageLoader* loader,
                                             QWidget* parent)
    : QFrame(parent), strings_(strings), openUrl_(std::move(openUrl)) {
  setObjectName(QStringLiteral("game_local_screenshots"));
  LauncherTheme::setRole(this, role::kCard);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(18, 16, 18, 18);
  column->setSpacing(12);

  auto* heading = new QHBoxLayout();
  auto* title = new QLabel(strings_.screenshotsFromThisGame(), this);
  title->setObjectName(QStringLiteral("game_local_screenshots_title"));
  title->setFont(LauncherTheme::font(TextSize::title, QFont::Bold));
  LauncherTheme::setRole(title, role::kPlainText);
  auto* open = new QPushButton(strings_.openScreenshotGallery(), this);
  open->setObjectName(QStringLiteral("game_open_screenshot_gallery"));
  LauncherTheme::setRole(open, role::kLink);
  open->setIcon(LauncherTheme::glyphIcon(Glyph::photoLibrary, 18, QColor(palette::kSeed)));
  open->setCursor(Qt::PointingHandCursor);
  connect(open, &QPushButton::clicked, this, [openGallery = std::move(openGallery)] {
    if (openGallery) openGallery();
  });
  heading->addWidget(title, 1);
  heading->addWidget(open);
  column->addLayout(heading);

  // The strip is created without a parent; setWidget gives the scroll area ownership of it.
  strip_ = new ScreenshotStripView(loader ? loader : &ScreenshotImageLoader::shared());
  strip_->setScreenshots(std::move(screenshots));
  auto* scroll = new QScrollArea(this);
  scroll->setObjectName(QStringLiteral("game_local_screenshots_scroll"));
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  scroll->setWidget(strip_);
  // The scroll area is sized to the tile height plus the horizontal scroll bar's hinted height
  // plus 4, so the bar, when it appears, does not cover the tiles.
  scroll->setFixedHeight(ScreenshotStripView::kTileHeight + scroll->horizontalScrollBar()->sizeHint().height() + 4);
  column->addWidget(scroll);
  connect(strip_, &ScreenshotStripView::activated, this, &GameScreenshotPreview::openViewer);
}

GameScreenshotPreview::~GameScreenshotPreview() {
  // viewer_ is a QPointer, so it reads null once the dialog has been destroyed elsewhere; only a
  // live dialog is deleted.
  if (viewer_) delete viewer_.data();
}

void GameScreenshotPreview::openViewer(int index) {
  if (viewer_) delete viewer_.data();
  // The viewer receives the strip's current list and the clicked index.
  viewer_ = showScreenshotViewer(this, strip_->screenshots(), index, strings_, openUrl_);
}

ScreenshotViewerDialog* GameScreenshotPreview::viewer() const { return viewer_.data(); }

}  // namespace tessora::ui
