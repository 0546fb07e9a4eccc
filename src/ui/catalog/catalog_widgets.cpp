/*
 * Builds the widgets that the catalogue and game pages share and decides which layout a window
 * uses. isWideWindow compares the top-level window with kWideLayoutFrom, and
 * buildScrollingPageFrame returns raw pointers to the scroll area, content column and header, all
 * parented under the page, for the page to fill. ShortMessage watches its parent's resizes to stay
 * centred at the bottom and hides itself on a single-shot timer. CategoryTileGrid paints every
 * tile itself on PaintedItemView: the width and the wide flag fix the columns and the fixed
 * height, the shared loader's finished signal triggers repaints as pictures arrive, and a left
 * press and release on one tile emits tileActivated.
 */
#include "ui/catalog/catalog_widgets.h"

#include "ui/catalog/catalog_pictures.h"
#include "ui/catalog/network_picture.h"
#include "ui/widgets/launcher_widgets.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace tessora::ui {

bool isWideWindow(const QWidget* widget) {
  // A null widget, or one with no window, counts as wide; otherwise a window 900 px wide or more
  // is wide and 899 is narrow.
  const QWidget* top = widget ? widget->window() : nullptr;
  return !top || top->width() >= kWideLayoutFrom;
}

RefreshButton::RefreshButton(const QString& tooltip, QWidget* parent)
    : QWidget(parent), button_(new QToolButton(this)), busy_(new BusyIndicator(QColor(palette::kTopBar), 20, this)) {
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  button_->setIcon(LauncherTheme::glyphIcon(Glyph::refresh, 22, QColor(palette::kText)));
  button_->setIconSize(QSize(22, 22));
  button_->setFixedSize(40, 40);
  button_->setToolTip(tooltip);
  button_->setAutoRaise(true);
  button_->setCursor(Qt::PointingHandCursor);
  row->addWidget(button_);
  // Reparented onto the tool button so the indicator sits over it, centred in its 40×40 box.
  busy_->setParent(button_);
  busy_->move((40 - busy_->sizeHint().width()) / 2, (40 - busy_->sizeHint().height()) / 2);
  busy_->hide();
  connect(button_, &QToolButton::clicked, this, &RefreshButton::clicked);
}

void RefreshButton::setRefreshing(bool refreshing) {
  // Repeating the current state does nothing, so the icon is not rebuilt.
  if (refreshing == refreshing_) return;
  refreshing_ = refreshing;
  button_->setEnabled(!refreshing);
  // While refreshing, the icon is cleared so only the progress circle shows; it is restored when
  // the refresh ends.
  button_->setIcon(refreshing ? QIcon() : LauncherTheme::glyphIcon(Glyph::refresh, 22, QColor(palette::kText)));
  busy_->setVisible(refreshing);
}

ScrollingPageFrame buildScrollingPageFrame(QWidget* page, const QString& key) {
  ScrollingPageFrame frame{};
  auto* outer = new QVBoxLayout(page);
  outer->setContentsMargins(0, 0, 0, 0);
  frame.scroll = new QScrollArea(page);
  frame.scroll->setWidgetResizable(true);
  frame.scroll->setFrameShape(QFrame::NoFrame);
  frame.scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  outer->addWidget(frame.scroll);

  frame.content = new QWidget(frame.scroll);
  frame.column = new QVBoxLayout(frame.content);
  frame.column->setContentsMargins(28, 24, 28, 28);
  frame.column->setSpacing(14);

  // The header row has no parent of its own; addLayout below makes the column its owner.
  auto* headerRow = new QHBoxLayout();
  frame.titleBlock = new QWidget(frame.content);
  auto* titles = new QVBoxLayout(frame.titleBlock);
  titles->setContentsMargins(0, 0, 0, 0);
  titles->setSpacing(4);
  frame.title = new QLabel(frame.titleBlock);
  frame.title->setObjectName(key + QStringLiteral("_title"));
  frame.title->setFont(LauncherTheme::font(TextSize::displaySmall, QFont::Bold));
  frame.subtitle = makeMutedLabel(QString(), TextSize::body, frame.titleBlock);
  titles->addWidget(frame.title);
  titles->addWidget(frame.subtitle);
  // The title block takes the spare width, so the refresh button stays at the right edge, aligned
  // to the top.
  headerRow->addWidget(frame.titleBlock, 1);
  headerRow->addStretch();
  frame.refresh = new RefreshButton(QString(), frame.content);
  frame.refresh->setObjectName(key + QStringLiteral("_refresh_button"));
  headerRow->addWidget(frame.refresh, 0, Qt::AlignTop);
  frame.column->addLayout(headerRow);
  return frame;
}

QLabel* makeSectionTitle(const QString& text, const QString& key, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  label->setTextFormat(Qt::PlainText);  // may show a category name from the service
  label->setObjectName(key);
  label->setFont(LauncherTheme::font(TextSize::title, QFont::Bold));
  return label;
}

QLabel* makeMutedLabel(const QString& text, TextSize size, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  label->setTextFormat(Qt::PlainText);  // may show a version description from the service
  label->setFont(LauncherTheme::font(size));
  QPalette colours = label->palette();
  colours.setColor(QPalette::WindowText, QColor(palette::kTextMuted));
  label->setPalette(colours);
  LauncherTheme::setRole(label, role::kTextMuted);
  label->setWordWrap(true);
  return label;
}

// --- Short message ----------------------------------------------------------------------------------

ShortMessage::ShortMessage(QWidget* parent) : QLabel(parent), timer_(new QTimer(this)) {
  setObjectName(QStringLiteral("short_message"));
  setWordWrap(true);
  setAlignment(Qt::AlignCenter);
  setFont(LauncherTheme::font(TextSize::body, QFont::Medium));
  LauncherTheme::setRole(this, role::kToast);
  setTextInteractionFlags(Qt::TextSelectableByMouse);
  timer_->setSingleShot(true);
  // The timer is single-shot; each showText restarts it, so a new message is shown for the full
  // interval again.
  timer_->setInterval(kShownMs);
  connect(timer_, &QTimer::timeout, this, &QWidget::hide);
  // Watching the parent lets the message be placed again when the parent is resized.
  if (parent) parent->installEventFilter(this);
  hide();
}

void ShortMessage::showText(const QString& text) {
  setText(text);
  place();
  show();
  // Raised above its siblings so the page content does not cover it.
  raise();
  timer_->start();
}

bool ShortMessage::eventFilter(QObject* watched, QEvent* event) {
  // Re-placed only while visible; showText places it before showing anyway.
  if (watched == parentWidget() && event->type() == QEvent::Resize && isVisible()) place();
  return QLabel::eventFilter(watched, event);
}

void ShortMessage::place() {
  QWidget* host = parentWidget();
  if (!host) return;
  // At most 560 px wide with 16 px free on each side: an 800 px parent gives 560 at x 120, a 400
  // px parent gives 368 at x 16.
  const int width = qMin(560, host->width() - 32);
  // The label wraps words, so its height comes from heightForWidth, with sizeHint as the fallback
  // when that returns nothing.
  const int height = heightForWidth(width) > 0 ? heightForWidth(width) : sizeHint().height();
  // The bottom edge sits 24 px above the parent's bottom.
  setGeometry((host->width() - width) / 2, host->height() - height - 24, width, height);
}

// --- Category tiles ---------------------------------------------------------------------------------

CategoryTileGrid::CategoryTileGrid(QWidget* parent, NetworkImageLoader* loader)
    : PaintedItemView(parent), loader_(loader ? loader : &NetworkImageLoader::shared()) {
  // Mouse tracking delivers moves without a pressed button, which the hover highlight needs.
  setMouseTracking(true);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  // Each finished picture repaints the grid, so tiles that showed a placeholder pick up their
  // loaded picture.
  connect(loader_, &NetworkImageLoader::finished, this, [this] { update(); });
  relayout();
}

void CategoryTileGrid::setTiles(QList<CategoryTile> tiles) {
  tiles_ = std::move(tiles);
  // Old hover and press indices may not exist in the new list, so both are cleared.
  hovered_ = -1;
  pressed_ = -1;
  relayout();
  itemsChanged();
}

void CategoryTileGrid::activateItem(int item) {
  // Indices outside the tile list are ignored.
  if (item >= 0 && item < tiles_.size()) emit tileActivated(item);
}

void CategoryTileGrid::setWideLayout(bool wide) {
  if (wide_ == wide) return;
  wide_ = wide;
  relayout();
}

int CategoryTileGrid::columnsFor(int width, bool wide) {
  // Width 1000 wide gives 5 columns; 500 narrow gives 3; 200 narrow gives 1, raised to the minimum
  // of 2. A negative width counts as 0.
  const int columns = qMax(0, width) / (wide ? 190 : 145);
  return wide ? qBound(3, columns, 6) : qBound(2, columns, 3);
}

int CategoryTileGrid::heightFor(int width) const {
  // With no tiles the grid takes no height.
  if (tiles_.isEmpty()) return 0;
  const int columns = columnsFor(width, wide_);
  // Rounds up: 7 tiles in 3 columns give 3 rows, so the height is 3 × 74 + 2 × 10 = 242.
  const int rows = (int(tiles_.size()) + columns - 1) / columns;
  return rows * kTileHeight + (rows - 1) * kSpacing;
}

QRect CategoryTileGrid::tileRect(int position) const {
  const int columns = columnsFor(width(), wide_);
  // Width 600 in 3 columns gives tiles (600 − 20) / 3 = 193 wide; position 4 then sits at (203,
  // 84). The width is never less than 1.
  const int tileWidth = qMax(1, (width() - kSpacing * (columns - 1)) / columns);
  return {(position % columns) * (tileWidth + kSpacing), (position / columns) * (kTileHeight + kSpacing), tileWidth,
          kTileHeight};
}

int CategoryTileGrid::tileAt(const QPoint& point) const {
  // A linear search over every tile; -1 when the point falls between tiles or below them.
  for (int i = 0; i < tiles_.size(); ++i) {
    if (tileRect(i).contains(point)) return i;
  }
  return -1;
}

void CategoryTileGrid::relayout() {
  // The height is fixed from the current width, so a resize that changes the column count also
  // changes the grid's height.
  setFixedHeight(heightFor(width()));
  update();
}

void CategoryTileGrid::resizeEvent(QResizeEvent* event) {
  PaintedItemView::resizeEvent(event);
  relayout();
}

void CategoryTileGrid::paintEvent(QPaintEvent* event) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  for (int i = 0; i < tiles_.size(); ++i) {
    const QRect tileBox = tileRect(i);
    // Tiles outside the area being repainted are skipped.
    if (!tileBox.intersects(event->rect())) continue;
    const CategoryTile& tile = tiles_[i];
    // The half-pixel inset keeps the 1 px outline on whole pixels.
    const QRectF box = QRectF(tileBox).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath outline;
    outline.addRoundedRect(box, radius::kCard, radius::kCard);
    painter.fillPath(outline, tile.selected ? QColor(palette::kAccentSelected) : QColor(palette::kSurface));
    // A selected tile has no outline; an unselected one shows the accent outline while hovered.
    if (!tile.selected) {
      painter.setPen(QPen(i == hovered_ ? QColor(palette::kAccentSelected) : QColor(palette::kBorder), 1));
      painter.drawPath(outline);
    }
    if (showsFocusRing(i)) {
      // The keyboard's tile: a ring in the focus colour around it.
      QPainterPath ring;
      ring.addRoundedRect(box.adjusted(1, 1, -1, -1), radius::kCard - 1, radius::kCard - 1);
      painter.setPen(QPen(QColor(palette::kSeed), kFocusRingWidth));
      painter.drawPath(ring);
    }

    const QRectF icon(box.left() + 12, box.center().y() - 20, 40, 40);
    painter.save();
    QPainterPath iconClip;
    iconClip.addRoundedRect(icon, radius::kChip, radius::kChip);
    painter.setClipPath(iconClip);
    // The "All games" tile and tiles without a picture draw a glyph or the emoji picture; only
    // tiles with a picture address ask the loader.
    if (tile.allGames || !tile.pictureAddress) {
      if (tile.selected) {
        painter.fillRect(icon, QColor(255, 255, 255, 50));
        paintGlyph(painter, icon, Glyph::category, Qt::white, 24);
      } else if (tile.allGames) {
        painter.fillRect(icon, QColor(palette::kAccentTint));
        paintGlyph(painter, icon, Glyph::category, QColor(palette::kAccentSelected), 24);
      } else {
        paintEmojiPicture(painter, icon);
      }
    } else {
      const qreal ratio = devicePixelRatioF();
      // The picture is requested at a decode width for 40 logical px at this ratio, with the emoji
      // picture as the fallback.
      paintPictureResult(painter, icon, loader_->request(*tile.pictureAddress, NetworkImageLoader::decodeWidthFor(40, ratio)),
                         NetworkPicture::Fallback::emoji);
    }
    // Restoring drops the rounded clip before the text is drawn.
    painter.restore();

    const QColor text = tile.selected ? QColor(Qt::white) : QColor(palette::kText);
    const qreal textLeft = icon.right() + 10;
    const qreal textWidth = box.right() - 10 - textLeft;
    painter.setFont(LauncherTheme::font(TextSize::small, QFont::DemiBold));
    painter.setPen(text);
    // Both line heights are measured first because the name box height depends on the count line.
    const int line = painter.fontMetrics().height();
    const QString count = QString::number(tile.count);
    painter.setFont(LauncherTheme::font(TextSize::caption));
    const int countLine = painter.fontMetrics().height();
    painter.setFont(LauncherTheme::font(TextSize::small, QFont::DemiBold));
    // The name on at most two lines, the count under it.
    const QRectF nameBox(textLeft, box.top() + 8, textWidth, qMin<qreal>(2 * line, box.height() - 16 - countLine));
    QString name = tile.label;
    const QRect needed = painter.fontMetrics().boundingRect(nameBox.toRect(), Qt::TextWordWrap, name);
    // A name that would need more height is elided to about two lines of width less 20 px, so the
    // wrapped text fits.
    if (needed.height() > nameBox.height()) {
      name = painter.fontMetrics().elidedText(name, Qt::ElideRight, int(textWidth * 2 - 20));
    }
    const QRect used = painter.fontMetrics().boundingRect(nameBox.toRect(), Qt::TextWordWrap, name);
    const qreal block = qMin<qreal>(used.height(), nameBox.height()) + countLine;
    // The name and count are centred as one block: the name's used height, capped at the box, plus
    // the count line.
    const qreal top = box.center().y() - block / 2;
    painter.drawText(QRectF(textLeft, top, textWidth, nameBox.height()), Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignTop,
                     name);
    painter.setFont(LauncherTheme::font(TextSize::caption));
    painter.setPen(tile.selected ? QColor(255, 255, 255, 220) : QColor(palette::kTextMuted));
    painter.drawText(QRectF(textLeft, top + qMin<qreal>(used.height(), nameBox.height()), textWidth, countLine),
                     Qt::AlignLeft | Qt::AlignVCenter, count);
  }
}

void CategoryTileGrid::mouseMoveEvent(QMouseEvent* event) {
  // The cursor and highlight change only when the hovered tile changes, so plain moves inside one
  // tile do not repaint.
  const int tile = tileAt(event->position().toPoint());
  if (tile != hovered_) {
    hovered_ = tile;
    setCursor(tile >= 0 ? Qt::PointingHandCursor : Qt::ArrowCursor);
    update();
  }
  QWidget::mouseMoveEvent(event);
}

void CategoryTileGrid::mousePressEvent(QMouseEvent* event) {
  // Only a left press on a tile is recorded and accepted; other presses go to the base widget.
  pressed_ = event->button() == Qt::LeftButton ? tileAt(event->position().toPoint()) : -1;
  if (pressed_ >= 0) {
    event->accept();
  } else {
    QWidget::mousePressEvent(event);
  }
}

void CategoryTileGrid::mouseReleaseEvent(QMouseEvent* event) {
  const int tile = tileAt(event->position().toPoint());
  const int pressed = pressed_;
  // The recorded press is cleared on every release, so a later release cannot activate the tile.
  pressed_ = -1;
  // Activates only when the left button is released on the tile it was pressed on; dragging off
  // the tile cancels.
  if (event->button() == Qt::LeftButton && tile >= 0 && tile == pressed) {
    // The clicked tile becomes the current item before activation, so the keyboard continues from
    // it.
    setCurrentItem(tile);
    activateItem(tile);
    return;
  }
  QWidget::mouseReleaseEvent(event);
}

void CategoryTileGrid::leaveEvent(QEvent* event) {
  // Leaving the widget clears the hover highlight.
  hovered_ = -1;
  update();
  QWidget::leaveEvent(event);
}

}  // namespace tessora::ui
