/*
 * Lays out and paints one group's screenshots as a grid of equal cards, each with its picture
 * above the game name and a caption, and sizes its own height from its width. The column count is
 * the width divided by kMaxTileWidth plus the spacing, rounded up, and every card keeps
 * kAspectRatio. Drawn cards are kept as pixmaps in one process-wide QCache shared by all grids,
 * keyed by a per-grid id and the card index and costed in KiB. A card is redrawn when the loader's
 * state for its picture changes. A new card size, pixel ratio or screenshot list drops all of this
 * grid's cards. The hover outline, tooltips and left-click activation work on top of the cached
 * pixmaps.
 */
#include "ui/screenshots/screenshot_grid_view.h"

#include "ui/screenshots/screenshot_image_loader.h"
#include "ui/screenshots/screenshot_tiles.h"
#include "ui/theme/launcher_theme.h"

#include <QCache>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>

#include <cmath>

namespace tessora::ui {

namespace {

constexpr int kCardPadding = 8;
constexpr int kTextArea = 48;  // the game and the caption under the picture

struct CardKey {
  // A per-instance id from nextGridId, so equal indexes in different grids never share a cache
  // entry.
  quint64 grid;
  int index;
  bool operator==(const CardKey&) const = default;
};

size_t qHash(const CardKey& key, size_t seed = 0) { return qHashMulti(seed, key.grid, key.index); }

struct DrawnCard {
  // The loader state the card was drawn with; cardPicture compares it with the current state to
  // decide whether the pixmap is still valid.
  ScreenshotImageLoader::State state;
  QPixmap card;
};

// The drawn cards of every grid, least recently shown dropped first: 32 MiB, some eight screens of cards.
constexpr qsizetype kDrawnCardsKiB = 32 * 1024;

QCache<CardKey, DrawnCard>& drawnCards() {
  // A function-local static, created on first use and shared by every grid in the process.
  static QCache<CardKey, DrawnCard> cache(kDrawnCardsKiB);
  return cache;
}

// A 300 x 200 pixmap costs 300 * 200 * 4 / 1024 = 234 KiB; anything smaller than 1 KiB still costs
// 1.
qsizetype kibOf(const QPixmap& pixmap) { return qMax<qsizetype>(1, qsizetype(pixmap.width()) * pixmap.height() * 4 / 1024); }

quint64 nextGridId() {
  static quint64 next = 0;
  // Pre-increment makes the first id 1, and each later grid gets a new one.
  return ++next;
}

QPixmap emptyPicture(const QSize& size, qreal ratio) {
  // The pixmap is allocated in device pixels, and the ratio lets painting use logical coordinates.
  QPixmap pixmap(size * ratio);
  pixmap.setDevicePixelRatio(ratio);
  pixmap.fill(Qt::transparent);
  return pixmap;
}

QPainterPath cardOutline(const QSize& size) {
  QPainterPath outline;
  // The half-pixel inset puts a 1-pixel stroke on pixel centres inside the edge, so it is not
  // clipped.
  outline.addRoundedRect(QRectF(QPointF(), QSizeF(size)).adjusted(0.5, 0.5, -0.5, -0.5), radius::kCard, radius::kCard);
  return outline;
}

}  // namespace

ScreenshotGridView::ScreenshotGridView(ScreenshotImageLoader* loader, QWidget* parent)
    : QWidget(parent), loader_(loader ? loader : &ScreenshotImageLoader::shared()), grid_(nextGridId()) {
  setObjectName(QStringLiteral("screenshot_grid"));
  // Tracking delivers mouse moves with no button held, which the hover outline needs.
  setMouseTracking(true);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  // Repaint what shows a picture that just arrived.
  connect(loader_, &ScreenshotImageLoader::finished, this, [this] { update(); });
  // With no screenshots yet, this pins the height to 0.
  relayout();
}

ScreenshotGridView::~ScreenshotGridView() { forgetDrawnCards(); }

void ScreenshotGridView::forgetDrawnCards() {
  QCache<CardKey, DrawnCard>& cache = drawnCards();
  // The shared cache is scanned in full, and only this grid's entries are removed. titles_ is
  // cleared as well, since its texts were elided for the old width.
  for (const CardKey& key : cache.keys()) {
    if (key.grid == grid_) cache.remove(key);
  }
  titles_.clear();
}

void ScreenshotGridView::setScreenshots(QList<GameScreenshot> screenshots, const AppStrings& strings) {
  screenshots_ = std::move(screenshots);
  strings_ = strings;
  // Hover and press indexes refer to the old list, so they are reset.
  hovered_ = -1;
  pressed_ = -1;
  forgetDrawnCards();
  relayout();
}

int ScreenshotGridView::columnsFor(int width) {
  // The width is clamped to 1, so a zero width still gives one column. Rounding up adds a column
  // as soon as the width exceeds a whole multiple of kMaxTileWidth plus the spacing.
  return qMax(1, int(std::ceil(qreal(qMax(1, width)) / (kMaxTileWidth + kSpacing))));
}

QSize ScreenshotGridView::cardSize(int width) const {
  const int columns = columnsFor(width);
  // The width left after the gaps is split evenly. Integer division drops the remainder, which
  // stays as unused space at the right.
  const int cardWidth = qMax(1, (width - kSpacing * (columns - 1)) / columns);
  return {cardWidth, int(std::floor(cardWidth / kAspectRatio))};
}

int ScreenshotGridView::heightFor(int width) const {
  if (screenshots_.isEmpty()) return 0;
  const int columns = columnsFor(width);
  // Rounded-up division: 7 screenshots in 3 columns need 3 rows.
  const int rows = int((screenshots_.size() + columns - 1) / columns);
  // There is a gap between rows but none after the last one.
  return rows * cardSize(width).height() + (rows - 1) * kSpacing;
}

QRect ScreenshotGridView::cardRect(int index) const {
  const int columns = columnsFor(width());
  const QSize size = cardSize(width());
  // Cards fill row by row: with 3 columns, index 7 is row 2, column 1.
  return {(index % columns) * (size.width() + kSpacing), (index / columns) * (size.height() + kSpacing), size.width(),
          size.height()};
}

QRectF ScreenshotGridView::pictureRect(const QRect& card) const {
  // The picture area is the card minus 8 on the top and sides and minus 48 at the bottom for the
  // two text lines.
  return QRectF(card).adjusted(kCardPadding, kCardPadding, -kCardPadding, -kTextArea);
}

int ScreenshotGridView::indexAt(const QPoint& point) const {
  if (screenshots_.isEmpty() || point.x() < 0 || point.y() < 0) return -1;
  const QSize size = cardSize(width());
  const int column = point.x() / (size.width() + kSpacing);
  const int row = point.y() / (size.height() + kSpacing);
  // Points in the leftover strip at the right edge fall past the last column and are rejected.
  if (column >= columnsFor(width())) return -1;
  const int index = row * columnsFor(width()) + column;
  // This rejects indexes past the end and points in the gaps between cards.
  if (index >= screenshots_.size() || !cardRect(index).contains(point)) return -1;
  return index;
}

void ScreenshotGridView::relayout() {
  const int height = heightFor(width());
  // setFixedHeight pins both the minimum and the maximum, so the enclosing layout gives the grid
  // exactly its content height. The call is skipped when the height is already pinned to that
  // value.
  if (this->height() != height || minimumHeight() != height) setFixedHeight(height);
  update();
}

void ScreenshotGridView::resizeEvent(QResizeEvent* event) {
  // A new width can change the column count and the card size, so the height is recomputed after
  // each resize.
  QWidget::resizeEvent(event);
  relayout();
}

void ScreenshotGridView::paintEvent(QPaintEvent* event) {
  if (screenshots_.isEmpty()) return;
  const QSize size = cardSize(width());
  const qreal ratio = devicePixelRatioF();
  // The templates and cached cards depend on the card size and pixel ratio. When either changes,
  // this grid's cards are dropped, and the blank frame and the loading card are drawn again.
  if (size != drawnSize_ || ratio != drawnRatio_) {
    forgetDrawnCards();
    drawnSize_ = size;
    drawnRatio_ = ratio;
    blankCard_ = emptyPicture(size, ratio);
    QPainter frame(&blankCard_);
    frame.setRenderHint(QPainter::Antialiasing);
    const QPainterPath outline = cardOutline(size);
    frame.fillPath(outline, QColor(palette::kSurface));
    frame.setPen(QPen(QColor(palette::kBorder), 1));
    frame.drawPath(outline);
    frame.end();
    // The loading template is the blank frame plus the loading-state picture, clipped to the
    // picture area with a radius 4 smaller than the card's.
    loadingCard_ = blankCard_.copy();
    loadingCard_.setDevicePixelRatio(ratio);
    QPainter loading(&loadingCard_);
    loading.setRenderHint(QPainter::Antialiasing);
    const QRectF picture = pictureRect(QRect(QPoint(), size));
    QPainterPath clip;
    clip.addRoundedRect(picture, radius::kCard - 4, radius::kCard - 4);
    loading.setClipPath(clip);
    paintScreenshotPicture(loading, picture, {ScreenshotImageLoader::State::loading, {}});
  }
  QPainter painter(this);
  const int columns = columnsFor(width());
  const int line = size.height() + kSpacing;
  // The row stride is the card height plus the spacing; only rows that meet the dirty rectangle
  // are painted.
  const int firstRow = qMax(0, event->rect().top() / line);
  // lastRow may pass the final row; the index check below stops there.
  const int lastRow = event->rect().bottom() / line;
  const int decodeWidth =
      ScreenshotImageLoader::decodeWidthFor(size.width() - 2 * kCardPadding, ratio, kMaxDecodeWidth);
  for (int row = firstRow; row <= lastRow; ++row) {
    for (int column = 0; column < columns; ++column) {
      const int index = row * columns + column;
      if (index >= screenshots_.size()) break;
      painter.drawPixmap(cardRect(index).topLeft(), cardPicture(index, decodeWidth));
    }
  }
  // The hover outline is painted over the cached pixmap, so hovering never invalidates cached
  // cards.
  if (hovered_ >= 0 && hovered_ < screenshots_.size() && event->rect().intersects(cardRect(hovered_))) {
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(cardRect(hovered_).topLeft());
    painter.setPen(QPen(QColor(palette::kAccentSelected), 1));
    painter.drawPath(cardOutline(size));
  }
}

QPixmap ScreenshotGridView::cardPicture(int index, int decodeWidth) {
  // The loader is asked on every paint, even for cached cards, because its current state decides
  // whether the cached pixmap can be reused.
  const ScreenshotImageLoader::Result result = loader_->request(screenshots_.at(index), decodeWidth);
  const CardKey key{grid_, index};
  QPixmap card;
  if (const DrawnCard* drawn = drawnCards().object(key)) {
    // The state is unchanged, so the cached pixmap is returned as it is.
    if (drawn->state == result.state) return drawn->card;
    // The picture arrived (or failed) for a card drawn while it was decoded: only its box changes.
    card = drawn->card.copy();
  } else {
    // A new card starts from the template for its state and gets its texts drawn once. Later state
    // changes reuse those texts.
    card = (result.state == ScreenshotImageLoader::State::loading ? loadingCard_ : blankCard_).copy();
    card.setDevicePixelRatio(drawnRatio_);
    QPainter painter(&card);
    drawCardTexts(painter, index);
  }
  card.setDevicePixelRatio(drawnRatio_);
  // A loading card keeps the template's placeholder; any other state paints the loader's result
  // into the rounded picture area.
  if (result.state != ScreenshotImageLoader::State::loading) {
    QPainter painter(&card);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF picture = pictureRect(QRect(QPoint(), drawnSize_));
    QPainterPath clip;
    clip.addRoundedRect(picture, radius::kCard - 4, radius::kCard - 4);
    painter.setClipPath(clip);
    paintScreenshotPicture(painter, picture, result);
  }
  // Inserting replaces this key's old entry. The cache owns the DrawnCard and drops the least
  // recently used cards once 32768 KiB is exceeded.
  drawnCards().insert(key, new DrawnCard{result.state, card}, kibOf(card));
  return card;
}

void ScreenshotGridView::drawCardTexts(QPainter& painter, int index) {
  const GameScreenshot& screenshot = screenshots_.at(index);
  const QRectF picture = pictureRect(QRect(QPoint(), drawnSize_));
  const qreal textLeft = picture.left() + 2;
  const qreal textWidth = picture.width() - 4;

  const QFont titleFont = LauncherTheme::font(TextSize::body, QFont::DemiBold);
  const QFontMetrics titleMetrics(titleFont, painter.device());
  const QString title = screenshotGameName(strings_, screenshot);
  // Elided, prepared static texts are reused per game name; since all cards in a grid share one
  // width, the elision holds until forgetDrawnCards clears it.
  auto found = titles_.find(title);
  if (found == titles_.end()) {
    QStaticText text(titleMetrics.elidedText(title, Qt::ElideRight, int(textWidth)));
    text.setTextFormat(Qt::PlainText);
    text.prepare(painter.transform(), titleFont);
    found = titles_.insert(title, text);
  }
  const qreal titleTop = picture.bottom() + 6;
  painter.setFont(titleFont);
  painter.setPen(QColor(palette::kText));
  // The static text is centred vertically within the title font's line height.
  painter.drawStaticText(QPointF(textLeft, titleTop + (titleMetrics.height() - found->size().height()) / 2),
                         *found);

  // The caption is laid out once: elided only when it does not fit.
  const QFont captionFont = LauncherTheme::font(TextSize::caption);
  const QFontMetricsF captionMetrics(captionFont, painter.device());
  QTextLayout caption(screenshotCaption(screenshot), captionFont, painter.device());
  caption.beginLayout();
  QTextLine line = caption.createLine();
  // A huge line width lays the caption out on a single line, so its natural width can be measured.
  line.setLineWidth(1e6);
  caption.endLayout();
  const QPointF captionAt(textLeft, titleTop + titleMetrics.height() + 1 +
                                        (captionMetrics.height() - line.height()) / 2);
  painter.setPen(QColor(palette::kTextMuted));
  // A caption that fits is drawn from the layout already made; a longer one is elided to the text
  // width and drawn as plain text.
  if (line.naturalTextWidth() <= textWidth) {
    caption.draw(&painter, captionAt);
  } else {
    painter.setFont(captionFont);
    painter.drawText(QRectF(captionAt, QSizeF(textWidth, line.height())), Qt::AlignLeft | Qt::AlignVCenter,
                     captionMetrics.elidedText(caption.text(), Qt::ElideRight, textWidth));
  }
}

bool ScreenshotGridView::event(QEvent* event) {
  if (event->type() == QEvent::ToolTip) {
    auto* help = static_cast<QHelpEvent*>(event);
    const int index = indexAt(help->pos());
    // This mirrors the strip: every tooltip request is consumed, and off a card an index of -1 and
    // an empty rectangle are passed on.
    showScreenshotToolTip(this, help, screenshots_, index, index >= 0 ? cardRect(index) : QRect());
    return true;
  }
  return QWidget::event(event);
}

void ScreenshotGridView::mouseMoveEvent(QMouseEvent* event) {
  const int index = indexAt(event->position().toPoint());
  if (index != hovered_) {
    // Only the old and new hovered cards are repainted, not the whole grid.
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
    // Accepting the press keeps it from reaching the parent widgets.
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
  // The outline is cleared when the pointer leaves, since no move event follows to clear it.
  if (hovered_ >= 0) update(cardRect(hovered_));
  hovered_ = -1;
  QWidget::leaveEvent(event);
}

}  // namespace tessora::ui
