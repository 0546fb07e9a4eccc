/*
 * Paints the catalogue's game cards and lays them out as a grid inside a widget whose height it
 * sets itself from the row count. GameGridView works out the column count and card size from its
 * width, fixes its height to fit every row, and on each paint asks GameCardDelegate to draw only
 * the cards in the exposed lines. The delegate asks the NetworkImageLoader for each picture, and
 * any finished load repaints the whole grid. Hover is followed by mouse tracking, and a left press
 * and release on the same card emits gameActivated with that game's id. With no rows, the grid
 * shows a busy circle or an empty-state box instead.
 */
#include "ui/catalog/game_grid_view.h"

#include "models/catalog_records.h"
#include "ui/catalog/catalog_pictures.h"
#include "ui/catalog/game_list_model.h"
#include "ui/catalog/network_picture.h"
#include "ui/widgets/launcher_widgets.h"

#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <cmath>

namespace tessora::ui {

namespace {

constexpr int kCardRadius = radius::kCard;
constexpr int kCardPadding = 8;
// Heights the grid takes with no rows: the empty-state box, or the band holding the busy circle
// while loading; heightFor returns them and relayout places the box and circle in them.
constexpr int kEmptyBoxHeight = 150;
constexpr int kLoadingHeight = 90;

// A counter: glyph then number, from `left`; returns where the next one may start.
qreal paintCounter(QPainter& painter, qreal left, qreal top, qreal height, Glyph glyph, const QColor& glyphColor,
                   qint64 value) {
  const int glyphSize = 15;
  // The glyph gets a 15 px wide box, the number starts 4 px after it, and the next counter starts
  // 12 px after the number.
  paintGlyph(painter, QRectF(left, top, glyphSize, height), glyph, glyphColor, glyphSize);
  const QString text = QString::number(value);
  painter.setPen(QColor(palette::kTextMuted));
  const QRectF textBox(left + glyphSize + 4, top, painter.fontMetrics().horizontalAdvance(text) + 2, height);
  painter.drawText(textBox, Qt::AlignVCenter | Qt::AlignLeft, text);
  // Example: left 10 and a number 20 px wide give a text box from 29 to 51, so the next counter
  // starts at 63.
  return textBox.right() + 12;
}

}  // namespace

GameCardDelegate::GameCardDelegate(NetworkImageLoader* loader, QObject* parent)
    : QStyledItemDelegate(parent), loader_(loader) {}

void GameCardDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
  // The half-pixel inset puts the 1 px outline stroke on pixel centres, so antialiasing does not
  // blur it across two pixels.
  const QRectF card = QRectF(option.rect).adjusted(0.5, 0.5, -0.5, -0.5);
  const bool hovered = option.state.testFlag(QStyle::State_MouseOver);
  const bool focused = option.state.testFlag(QStyle::State_HasFocus);
  // The paint event reuses one painter for every card, so this save and the restore at the end
  // keep this card's font, pen and clip from carrying over to the next one.
  painter->save();
  painter->setRenderHint(QPainter::Antialiasing);

  QPainterPath outline;
  outline.addRoundedRect(card, kCardRadius, kCardRadius);
  painter->fillPath(outline, QColor(palette::kSurface));
  painter->setPen(QPen(hovered ? QColor(palette::kAccentSelected) : QColor(palette::kBorder), 1));
  painter->drawPath(outline);
  if (focused) {
    // The keyboard's card: a ring in the focus colour just inside the edge.
    QPainterPath ring;
    // Inset by 1 px with a radius 1 px smaller, so the ring follows the outline's curve just
    // inside it.
    ring.addRoundedRect(card.adjusted(1, 1, -1, -1), kCardRadius - 1, kCardRadius - 1);
    painter->setPen(QPen(QColor(palette::kSeed), PaintedItemView::kFocusRingWidth));
    painter->drawPath(ring);
  }

  // The square picture.
  const qreal side = card.width() - 2 * kCardPadding;
  // The picture is a square as wide as the card less the padding on both sides; a 150 px card gets
  // a 134 px picture, and the title and counters use the height below it.
  const QRectF picture(card.left() + kCardPadding, card.top() + kCardPadding, side, side);
  painter->save();
  QPainterPath clip;
  clip.addRoundedRect(picture, kCardRadius - 4, kCardRadius - 4);
  // The clip gives the picture corners 4 px tighter than the card's, and the inner restore removes
  // it before the pill and the text are drawn.
  painter->setClipPath(clip);
  const QString address = index.data(GameListModel::PictureRole).toString();
  const qreal ratio = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
  // An empty address makes no request, and the default Result is drawn with the game fallback;
  // otherwise the decode width comes from the picture's side and the device's pixel ratio, which
  // is 1.0 when the painter has no device.
  const NetworkImageLoader::Result result =
      address.isEmpty() ? NetworkImageLoader::Result{}
                        : loader_->request(address, NetworkImageLoader::decodeWidthFor(side, ratio));
  paintPictureResult(*painter, picture, result, NetworkPicture::Fallback::game);
  painter->restore();

  // The publication pill in the picture's top-left corner.
  if (showPublication_) {
    const auto status = GamePublicationStatus(index.data(GameListModel::PublicationRole).toInt());
    // The label is looked up by the status's integer value; a value with no label gives an empty
    // string, and then no pill is drawn.
    const QString label = publicationLabels_.value(int(status));
    if (!label.isEmpty()) {
      painter->setFont(LauncherTheme::font(TextSize::overline, QFont::DemiBold));
      const qreal width = painter->fontMetrics().horizontalAdvance(label) + 16;
      // The pill is the text width plus 16 px, capped so it keeps a 6 px margin on both sides of
      // the picture; its 22 px height and 11 px radius round the ends fully, and the text is
      // elided to 8 px less than the pill.
      const QRectF pill(picture.left() + 6, picture.top() + 6, qMin(width, picture.width() - 12), 22);
      QPainterPath pillPath;
      pillPath.addRoundedRect(pill, 11, 11);
      painter->fillPath(pillPath, publicationColour(status));
      painter->setPen(Qt::white);
      painter->drawText(pill, Qt::AlignCenter, painter->fontMetrics().elidedText(label, Qt::ElideRight, int(pill.width() - 8)));
    }
  }

  // Title on one line, then the counters.
  const qreal textLeft = card.left() + kCardPadding + 2;
  // The text sits 2 px inside the padding on each side.
  const qreal textWidth = card.width() - 2 * kCardPadding - 4;
  qreal y = picture.bottom() + 6;
  painter->setFont(LauncherTheme::font(TextSize::body, QFont::DemiBold));
  painter->setPen(QColor(palette::kText));
  const int titleHeight = painter->fontMetrics().height();
  const QString title = painter->fontMetrics().elidedText(index.data(GameListModel::TitleRole).toString(),
                                                          Qt::ElideRight, int(textWidth));
  painter->drawText(QRectF(textLeft, y, textWidth, titleHeight), Qt::AlignLeft | Qt::AlignVCenter, title);
  y += titleHeight + 2;
  painter->setFont(LauncherTheme::font(TextSize::caption));
  const qreal counterHeight = qMax<qreal>(18, painter->fontMetrics().height());
  // The counters are drawn only when their line fits within 2 px of the card's bottom, so a short
  // card shows just the title.
  if (y + counterHeight <= card.bottom() + 2) {
    // The favourites counter starts where paintCounter reports the online counter ended.
    qreal x = paintCounter(*painter, textLeft, y, counterHeight, Glyph::gamepad, QColor(palette::kSeed),
                           index.data(GameListModel::OnlinePlayersRole).toLongLong());
    paintCounter(*painter, x, y, counterHeight, Glyph::star, QColor(palette::kTopBar),
                 index.data(GameListModel::FavoritesRole).toLongLong());
  }
  painter->restore();
}

// loader_ is declared before delegate_, so it is already set, from the argument or the shared
// loader, when the delegate is built with it.
GameGridView::GameGridView(QWidget* parent, NetworkImageLoader* loader)
    : PaintedItemView(parent),
      loader_(loader ? loader : &NetworkImageLoader::shared()),
      delegate_(loader_, this),
      emptyBox_(new RoundedCard(QColor(palette::kSurface), QColor(palette::kBorder), radius::kTile, this)),
      emptyTitle_(new QLabel(emptyBox_)),
      emptyHint_(new QLabel(emptyBox_)),
      busy_(new BusyIndicator(QColor(palette::kTopBar), 32, this)) {
  setMouseTracking(true);
  // The paint event draws only cards, so the widget's background has to be painted behind them.
  setAttribute(Qt::WA_OpaquePaintEvent, false);
  // The height is fixed by relayout from the row count, so the layout may not stretch it.
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);

  auto* column = new QVBoxLayout(emptyBox_);
  column->setContentsMargins(20, 20, 20, 20);
  column->addStretch();
  emptyTitle_->setObjectName(QStringLiteral("game_grid_empty_title"));
  emptyTitle_->setFont(LauncherTheme::font(TextSize::subtitle, QFont::DemiBold));
  emptyTitle_->setAlignment(Qt::AlignCenter);
  emptyTitle_->setWordWrap(true);
  emptyHint_->setObjectName(QStringLiteral("game_grid_empty_hint"));
  emptyHint_->setFont(LauncherTheme::font(TextSize::small));
  LauncherTheme::setRole(emptyHint_, role::kTextMuted);
  emptyHint_->setAlignment(Qt::AlignCenter);
  emptyHint_->setWordWrap(true);
  column->addWidget(emptyTitle_);
  column->addWidget(emptyHint_);
  column->addStretch();
  emptyBox_->hide();
  busy_->setObjectName(QStringLiteral("game_grid_loading"));
  busy_->hide();

  // A finished picture may belong to any visible card, so the whole grid is repainted.
  connect(loader_, &NetworkImageLoader::finished, this, [this] { update(); });
  // Sizes the grid for the empty state before any model is set.
  relayout();
}

void GameGridView::setModel(QAbstractItemModel* model) {
  if (model_ == model) return;
  // Drops every connection from the old model to this grid, so its resets no longer relayout it.
  if (model_) disconnect(model_, nullptr, this, nullptr);
  model_ = model;
  if (model_) {
    const auto changed = [this] {
      // After a reset, move, insert or remove, a stored row number may point at another game, so
      // hover and press are cleared.
      hoveredRow_ = -1;
      pressedRow_ = -1;
      relayout();
      itemsChanged();
    };
    connect(model_, &QAbstractItemModel::modelReset, this, changed);
    connect(model_, &QAbstractItemModel::layoutChanged, this, changed);
    connect(model_, &QAbstractItemModel::rowsInserted, this, changed);
    connect(model_, &QAbstractItemModel::rowsRemoved, this, changed);
    // Changed values do not change the geometry, so a repaint is enough.
    connect(model_, &QAbstractItemModel::dataChanged, this, [this] { update(); });
  }
  // Also runs for a null model, which leaves the grid in its empty or loading state.
  relayout();
  itemsChanged();
}

void GameGridView::setWideLayout(bool wide) {
  if (wide_ == wide) return;
  wide_ = wide;
  relayout();
}

void GameGridView::setShowPublication(bool show, const QStringList& labels) {
  delegate_.setShowPublication(show);
  delegate_.setPublicationLabels(labels);
  update();
}

void GameGridView::setLoading(bool loading) {
  if (loading_ == loading) return;
  loading_ = loading;
  relayout();
}

void GameGridView::setEmptyTexts(const QString& title, const QString& hint) {
  emptyTitle_->setText(title);
  emptyHint_->setText(hint);
  // With no hint, only the title stays between the stretches and is centred alone.
  emptyHint_->setVisible(!hint.isEmpty());
}

int GameGridView::columnsFor(int width, bool wide) {
  // Example: 800 px wide gives 800 / 190 = 4 columns; 300 px wide gives 1, raised to the minimum
  // of 3; a negative width counts as 0.
  const int perCard = wide ? 190 : 150;
  const int columns = qMax(0, width) / perCard;
  return qBound(wide ? 3 : 2, columns, 6);
}

int GameGridView::rowCount() const { return model_ ? model_->rowCount() : 0; }

QSize GameGridView::cardSize(int width) const {
  const int columns = columnsFor(width, wide_);
  // Example: 800 px wide with 4 columns gives (800 − 30) / 4 = 192 px cards, and the height is
  // floor(192 / 0.78) = 246 px.
  const int cardWidth = qMax(1, (width - kSpacing * (columns - 1)) / columns);
  const int cardHeight = int(std::floor(cardWidth / (wide_ ? 0.78 : 0.72)));
  return {cardWidth, cardHeight};
}

int GameGridView::heightFor(int width) const {
  const int count = rowCount();
  if (count == 0) return loading_ ? kLoadingHeight : kEmptyBoxHeight;
  const int columns = columnsFor(width, wide_);
  // Rounds up: 9 games in 4 columns need 3 rows, so 3 × 246 + 2 × 10 = 758 px.
  const int rows = (count + columns - 1) / columns;
  return rows * cardSize(width).height() + (rows - 1) * kSpacing;
}

QRect GameGridView::cardRect(int row) const {
  const int columns = columnCount();
  const QSize size = cardSize(width());
  const int line = row / columns;
  const int column = row % columns;
  // Each card starts one card-plus-spacing step per column to the right and per line down.
  return {column * (size.width() + kSpacing), line * (size.height() + kSpacing), size.width(), size.height()};
}

int GameGridView::rowAt(const QPoint& point) const {
  const int count = rowCount();
  if (count == 0 || point.x() < 0 || point.y() < 0) return -1;
  const QSize size = cardSize(width());
  // A point in the spacing still maps to a column and line here; the cardRect check below rejects
  // it. With 192 px cards, x = 195 maps to column 0 but lies outside its card.
  const int column = point.x() / (size.width() + kSpacing);
  const int line = point.y() / (size.height() + kSpacing);
  // Integer division can leave pixels at the right edge that map past the last column.
  if (column >= columnCount()) return -1;
  const int row = line * columnCount() + column;
  if (row >= count || !cardRect(row).contains(point)) return -1;
  return row;
}

bool GameGridView::showsLoading() const { return rowCount() == 0 && loading_; }
bool GameGridView::showsEmptyState() const { return rowCount() == 0 && !loading_; }
QString GameGridView::emptyTitle() const { return emptyTitle_->text(); }
QString GameGridView::emptyHint() const { return emptyHint_->text(); }

void GameGridView::relayout() {
  const int height = heightFor(width());
  // The fixed height is set only when the current or minimum height differs.
  if (this->height() != height || minimumHeight() != height) setFixedHeight(height);
  emptyBox_->setVisible(showsEmptyState());
  busy_->setVisible(showsLoading());
  // The box and circle are placed even when hidden, so they are already in place when shown.
  emptyBox_->setGeometry(0, 0, width(), kEmptyBoxHeight);
  const QSize busySize = busy_->sizeHint();
  // The circle is centred across the width and inside the loading band's height.
  busy_->setGeometry((width() - busySize.width()) / 2, (kLoadingHeight - busySize.height()) / 2, busySize.width(),
                     busySize.height());
  update();
}

void GameGridView::resizeEvent(QResizeEvent* event) {
  PaintedItemView::resizeEvent(event);
  // A new width can change the column count, the card size and so the height.
  relayout();
}

void GameGridView::paintEvent(QPaintEvent* event) {
  const int count = rowCount();
  // With no rows, the busy circle or empty box is a child widget, so there is nothing to paint
  // here.
  if (count == 0) return;
  QPainter painter(this);
  const QSize size = cardSize(width());
  const int columns = columnCount();
  const int lineHeight = size.height() + kSpacing;
  const int firstLine = qMax(0, event->rect().top() / lineHeight);
  const int lastLine = event->rect().bottom() / lineHeight;
  QStyleOptionViewItem option;
  option.initFrom(this);
  for (int line = firstLine; line <= lastLine; ++line) {
    for (int column = 0; column < columns; ++column) {
      const int row = line * columns + column;
      // The first row past the end also ends the outer loop, because every later line is past it
      // too.
      if (row >= count) return;
      option.rect = cardRect(row);
      // The option is reused, so its state is reset for each card before hover and focus are
      // added.
      option.state = QStyle::State_Enabled;
      if (row == hoveredRow_) option.state |= QStyle::State_MouseOver;
      if (showsFocusRing(row)) option.state |= QStyle::State_HasFocus;
      delegate_.paint(&painter, option, model_->index(row, 0));
    }
  }
}

void GameGridView::mouseMoveEvent(QMouseEvent* event) {
  const int row = rowAt(event->position().toPoint());
  // Only the cards that lost and gained hover are repainted.
  if (row != hoveredRow_) {
    if (hoveredRow_ >= 0) update(cardRect(hoveredRow_));
    hoveredRow_ = row;
    if (row >= 0) update(cardRect(row));
    setCursor(row >= 0 ? Qt::PointingHandCursor : Qt::ArrowCursor);
  }
  QWidget::mouseMoveEvent(event);
}

void GameGridView::mousePressEvent(QMouseEvent* event) {
  // Only a left press over a card is remembered; any other press clears the stored row.
  pressedRow_ = event->button() == Qt::LeftButton ? rowAt(event->position().toPoint()) : -1;
  if (pressedRow_ >= 0) {
    event->accept();
  } else {
    // Presses outside a card go to the base handler rather than being accepted here.
    QWidget::mousePressEvent(event);
  }
}

void GameGridView::mouseReleaseEvent(QMouseEvent* event) {
  const int row = rowAt(event->position().toPoint());
  const int pressed = pressedRow_;
  pressedRow_ = -1;
  // The card opens only when the left button is released over the card it pressed; dragging off
  // the card cancels.
  if (event->button() == Qt::LeftButton && row >= 0 && row == pressed && model_) {
    setCurrentItem(row);
    activateItem(row);
    return;
  }
  QWidget::mouseReleaseEvent(event);
}

QString GameGridView::itemName(int item) const {
  return model_ ? model_->index(item, 0).data(GameListModel::TitleRole).toString() : QString();
}

QString GameGridView::itemDescription(int item) const {
  if (!model_) return {};
  const QModelIndex index = model_->index(item, 0);
  QStringList parts;
  // Reads the delegate's private publication settings through its friend access, so a card reads
  // the same label its pill shows.
  if (delegate_.showPublication_) {
    const QString label = delegate_.publicationLabels_.value(index.data(GameListModel::PublicationRole).toInt());
    if (!label.isEmpty()) parts << label;
  }
  parts << strings_.onlinePlayersCount(index.data(GameListModel::OnlinePlayersRole).toLongLong());
  parts << strings_.favorites() + QStringLiteral(": ") + QString::number(index.data(GameListModel::FavoritesRole).toLongLong());
  // Joins the pill label (if any), the online count and the favourites count, separated by commas.
  return parts.join(QStringLiteral(", "));
}

void GameGridView::activateItem(int item) {
  // Out-of-range items and a missing model emit nothing.
  if (model_ && item >= 0 && item < rowCount()) emit gameActivated(model_->index(item, 0).data(GameListModel::IdRole).toString());
}

void GameGridView::leaveEvent(QEvent* event) {
  // Clears hover so the card does not keep its hover outline after the pointer leaves.
  if (hoveredRow_ >= 0) update(cardRect(hoveredRow_));
  hoveredRow_ = -1;
  QWidget::leaveEvent(event);
}

}  // namespace tessora::ui
