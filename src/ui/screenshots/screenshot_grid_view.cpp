#include "ui/screenshots/screenshot_grid_view.h"

#include "ui/screenshots/screenshot_image_loader.h"
#include "ui/screenshots/screenshot_tiles.h"
#include "ui/theme/launcher_theme.h"

#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QToolTip>

#include <cmath>

namespace tessora::ui {

namespace {

constexpr int kCardPadding = 8;
constexpr int kTextArea = 48;  // the game and the caption under the picture

}  // namespace

ScreenshotGridView::ScreenshotGridView(ScreenshotImageLoader* loader, QWidget* parent)
    : QWidget(parent), loader_(loader ? loader : &ScreenshotImageLoader::shared()) {
  setObjectName(QStringLiteral("screenshot_grid"));
  setMouseTracking(true);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  // Repaint what shows a picture that just arrived.
  connect(loader_, &ScreenshotImageLoader::finished, this, [this] { update(); });
  relayout();
}

void ScreenshotGridView::setScreenshots(QList<GameScreenshot> screenshots, const AppStrings& strings) {
  screenshots_ = std::move(screenshots);
  strings_ = strings;
  hovered_ = -1;
  pressed_ = -1;
  relayout();
}

int ScreenshotGridView::columnsFor(int width) {
  return qMax(1, int(std::ceil(qreal(qMax(1, width)) / (kMaxTileWidth + kSpacing))));
}

QSize ScreenshotGridView::cardSize(int width) const {
  const int columns = columnsFor(width);
  const int cardWidth = qMax(1, (width - kSpacing * (columns - 1)) / columns);
  return {cardWidth, int(std::floor(cardWidth / kAspectRatio))};
}

int ScreenshotGridView::heightFor(int width) const {
  if (screenshots_.isEmpty()) return 0;
  const int columns = columnsFor(width);
  const int rows = int((screenshots_.size() + columns - 1) / columns);
  return rows * cardSize(width).height() + (rows - 1) * kSpacing;
}

QRect ScreenshotGridView::cardRect(int index) const {
  const int columns = columnsFor(width());
  const QSize size = cardSize(width());
  return {(index % columns) * (size.width() + kSpacing), (index / columns) * (size.height() + kSpacing), size.width(),
          size.height()};
}

QRectF ScreenshotGridView::pictureRect(const QRect& card) const {
  return QRectF(card).adjusted(kCardPadding, kCardPadding, -kCardPadding, -kTextArea);
}

int ScreenshotGridView::indexAt(const QPoint& point) const {
  if (screenshots_.isEmpty() || point.x() < 0 || point.y() < 0) return -1;
  const QSize size = cardSize(width());
  const int column = point.x() / (size.width() + kSpacing);
  const int row = point.y() / (size.height() + kSpacing);
  if (column >= columnsFor(width())) return -1;
  const int index = row * columnsFor(width()) + column;
  if (index >= screenshots_.size() || !cardRect(index).contains(point)) return -1;
  return index;
}

void ScreenshotGridView::relayout() {
  const int height = heightFor(width());
  if (this->height() != height || minimumHeight() != height) setFixedHeight(height);
  update();
}

void ScreenshotGridView::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  relayout();
}

void ScreenshotGridView::paintEvent(QPaintEvent* event) {
  if (screenshots_.isEmpty()) return;
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const QSize size = cardSize(width());
  const int columns = columnsFor(width());
  const int line = size.height() + kSpacing;
  const int firstRow = qMax(0, event->rect().top() / line);
  const int lastRow = event->rect().bottom() / line;
  const qreal ratio = devicePixelRatioF();
  const int decodeWidth =
      ScreenshotImageLoader::decodeWidthFor(size.width() - 2 * kCardPadding, ratio, kMaxDecodeWidth);
  const QFont titleFont = LauncherTheme::font(TextSize::body, QFont::DemiBold);
  const QFont captionFont = LauncherTheme::font(TextSize::caption);

  for (int row = firstRow; row <= lastRow; ++row) {
    for (int column = 0; column < columns; ++column) {
      const int index = row * columns + column;
      if (index >= screenshots_.size()) return;
      const GameScreenshot& screenshot = screenshots_.at(index);
      const QRectF card = QRectF(cardRect(index)).adjusted(0.5, 0.5, -0.5, -0.5);
      QPainterPath outline;
      outline.addRoundedRect(card, radius::kCard, radius::kCard);
      painter.fillPath(outline, QColor(palette::kSurface));
      painter.setPen(QPen(index == hovered_ ? QColor(palette::kAccentSelected) : QColor(palette::kBorder), 1));
      painter.drawPath(outline);

      const QRectF picture = pictureRect(cardRect(index));
      painter.save();
      QPainterPath clip;
      clip.addRoundedRect(picture, radius::kCard - 4, radius::kCard - 4);
      painter.setClipPath(clip);
      paintScreenshotPicture(painter, picture, loader_->request(screenshot, decodeWidth));
      painter.restore();

      const qreal textLeft = picture.left() + 2;
      const qreal textWidth = picture.width() - 4;
      painter.setFont(titleFont);
      painter.setPen(QColor(palette::kText));
      const int titleHeight = painter.fontMetrics().height();
      const QRectF titleBox(textLeft, picture.bottom() + 6, textWidth, titleHeight);
      painter.drawText(titleBox, Qt::AlignLeft | Qt::AlignVCenter,
                       painter.fontMetrics().elidedText(screenshotGameName(strings_, screenshot), Qt::ElideRight,
                                                        int(textWidth)));
      painter.setFont(captionFont);
      painter.setPen(QColor(palette::kTextMuted));
      const QRectF captionBox(textLeft, titleBox.bottom() + 1, textWidth, painter.fontMetrics().height());
      painter.drawText(captionBox, Qt::AlignLeft | Qt::AlignVCenter,
                       painter.fontMetrics().elidedText(screenshotCaption(screenshot), Qt::ElideRight, int(textWidth)));
    }
  }
}

bool ScreenshotGridView::event(QEvent* event) {
  if (event->type() == QEvent::ToolTip) {
    auto* help = static_cast<QHelpEvent*>(event);
    const int index = indexAt(help->pos());
    if (index >= 0) {
      QToolTip::showText(help->globalPos(), screenshots_.at(index).fileName(), this, cardRect(index));
    } else {
      QToolTip::hideText();
      event->ignore();
    }
    return true;
  }
  return QWidget::event(event);
}

void ScreenshotGridView::mouseMoveEvent(QMouseEvent* event) {
  const int index = indexAt(event->position().toPoint());
  if (index != hovered_) {
    if (hovered_ >= 0) update(cardRect(hovered_));
    hovered_ = index;
    if (index >= 0) update(cardRect(index));
    setCursor(index >= 0 ? Qt::PointingHandCursor : Qt::ArrowCursor);
  }
  QWidget::mouseMoveEvent(event);
}

void ScreenshotGridView::mousePressEvent(QMouseEvent* event) {
  pressed_ = event->button() == Qt::LeftButton ? indexAt(event->position().toPoint()) : -1;
  if (pressed_ >= 0) {
    event->accept();
  } else {
    QWidget::mousePressEvent(event);
  }
}

void ScreenshotGridView::mouseReleaseEvent(QMouseEvent* event) {
  const int index = indexAt(event->position().toPoint());
  const int pressed = pressed_;
  pressed_ = -1;
  if (event->button() == Qt::LeftButton && index >= 0 && index == pressed) {
    emit activated(index);
    return;
  }
  QWidget::mouseReleaseEvent(event);
}

void ScreenshotGridView::leaveEvent(QEvent* event) {
  if (hovered_ >= 0) update(cardRect(hovered_));
  hovered_ = -1;
  QWidget::leaveEvent(event);
}

}  // namespace tessora::ui
