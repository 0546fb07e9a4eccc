/*
 * Shows a list of people as rows with an optional check box, an avatar, a name, a subtitle and
 * buttons aligned to the right. Mouse and key input is reported as one signal, pressed(row,
 * action). PersonRowModel holds the rows and exposes only display, accessible and check-state
 * data. PersonRowDelegate reads the rows straight from the model and computes the button
 * rectangles the same way for painting, clicks and tool tips. PersonRowList joins the model and
 * the delegate, forwards the delegate's signal, and repaints whenever a network image finishes
 * loading.
 */
#include "ui/messenger/person_rows.h"

#include "ui/catalog/network_image_loader.h"
#include "ui/friends/user_avatar.h"
#include "ui/theme/launcher_theme.h"

#include <QHelpEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QToolTip>

namespace tessora::ui {

namespace {

constexpr int kButtonHeight = 30;
constexpr int kRoundButton = 30;
constexpr int kCheckBox = 20;

}  // namespace

// --- Model ---------------------------------------------------------------------------------------

void PersonRowModel::setRows(QList<PersonRow> rows) {
  // The rows are replaced as a whole, so views drop every index, selection and current row that
  // pointed into the old list.
  beginResetModel();
  rows_ = std::move(rows);
  endResetModel();
}

// The model is a flat list: a valid parent has no children.
int PersonRowModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(rows_.size()); }

QVariant PersonRowModel::data(const QModelIndex& index, int role) const {
  const PersonRow* row = rowAt(index.row());
  if (!row) return {};
  switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole:
      // The name and subtitle are joined for screen readers and display, for example "ann,
      // online".
      return row->subtitle.isEmpty() ? row->name : row->name + QStringLiteral(", ") + row->subtitle;
    case Qt::CheckStateRole:
      // A row whose `checked` is unset reports no check state and is painted without a box.
      if (row->checked) return *row->checked ? Qt::Checked : Qt::Unchecked;
      return {};
    default:
      return {};
  }
}

// --- Delegate ------------------------------------------------------------------------------------

QSize PersonRowDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const {
  // Every row has the same fixed height, which is what allows the view to use uniform item sizes.
  return {option.rect.width(), kRowHeight};
}

// Buttons are laid out from the last one leftwards, with a gap of kSmall between them. A button
// with text is its text width plus 2×kRegular wide and 30 high. A button without text is a 30×30
// circle. Each button is centred vertically in the row.
QList<QRect> PersonRowDelegate::buttonRects(const PersonRow& row, const QRect& rowRect) const {
  const QFontMetrics metrics(LauncherTheme::font(TextSize::small, QFont::DemiBold));
  QList<QRect> rects(row.buttons.size());
  int right = rowRect.right() - spacing::kCompact;
  for (int i = int(row.buttons.size()) - 1; i >= 0; --i) {
    const PersonRowButton& button = row.buttons[i];
    const int width = button.text.isEmpty() ? kRoundButton : metrics.horizontalAdvance(button.text) + 2 * spacing::kRegular;
    const int height = button.text.isEmpty() ? kRoundButton : kButtonHeight;
    // The + 1 is needed because QRect::right() is left + width − 1, so the button ends exactly at
    // `right`.
    rects[i] = QRect(right - width + 1, rowRect.center().y() - height / 2, width, height);
    right -= width + spacing::kSmall;
  }
  return rects;
}

void PersonRowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
  const PersonRow* row = model_.rowAt(index.row());
  if (!row) return;
  painter->save();
  painter->setRenderHint(QPainter::Antialiasing);
  // The row is inset by 2 px at the top and bottom. editorEvent and helpEvent apply the same
  // inset, so the hit areas match the painted buttons.
  const QRect box = option.rect.adjusted(0, 2, 0, -2);
  const bool hovered = option.state & QStyle::State_MouseOver;
  if (row->highlighted || hovered) {
    QPainterPath card;
    card.addRoundedRect(QRectF(box), radius::kControl, radius::kControl);
    // A highlighted row keeps its accent colour even while hovered.
    painter->fillPath(card, QColor(row->highlighted ? palette::kAccentSoft : palette::kSurfaceHover));
  }

  int left = box.left() + spacing::kCompact;
  if (row->checked) {
    const QRectF check(left, box.center().y() - kCheckBox / 2.0, kCheckBox, kCheckBox);
    QPainterPath path;
    path.addRoundedRect(check.adjusted(0.5, 0.5, -0.5, -0.5), 5, 5);
    if (*row->checked) {
      painter->fillPath(path, QColor(palette::kAccentDeep));
      painter->drawPixmap(check.toRect(), LauncherTheme::glyphPixmap(Glyph::check, kCheckBox - 4, QColor(palette::kSurface),
                                                                    painter->device()->devicePixelRatioF()));
    } else {
      painter->setPen(QPen(QColor(palette::kTextFaint), 1.5));
      painter->drawPath(path);
    }
    // The check box shifts the avatar and the text to the right.
    left += kCheckBox + spacing::kRegular;
  }
  const QRectF avatarBox(left, box.center().y() - kAvatar / 2.0, kAvatar, kAvatar);
  paintUserAvatar(*painter, avatarBox, row->picture, avatarLetter(row->letterSource), AvatarLook{});

  const QList<QRect> buttons = buttonRects(*row, box);
  const int textLeft = int(avatarBox.right()) + spacing::kRegular;
  // The text stops kCompact before the leftmost button, or before the row's edge when there are no
  // buttons. It is clamped to 0 on narrow rows.
  const int textRight = (buttons.isEmpty() ? box.right() : buttons.first().left()) - spacing::kCompact;
  const int textWidth = std::max(0, textRight - textLeft);

  painter->setFont(LauncherTheme::font(TextSize::body, QFont::DemiBold));
  painter->setPen(QColor(palette::kText));
  const QFontMetrics nameMetrics(painter->font());
  const int nameHeight = nameMetrics.height();
  // With a subtitle, the name sits just above the centre line and the subtitle starts 1 px below
  // it. Without one, the name is centred.
  const QRect nameRect = row->subtitle.isEmpty()
                             ? QRect(textLeft, box.center().y() - nameHeight / 2, textWidth, nameHeight)
                             : QRect(textLeft, box.center().y() - nameHeight, textWidth, nameHeight);
  painter->drawText(nameRect, Qt::AlignLeft | Qt::AlignVCenter, nameMetrics.elidedText(row->name, Qt::ElideRight, textWidth));
  if (!row->subtitle.isEmpty()) {
    painter->setFont(LauncherTheme::font(TextSize::caption, row->subtitleHighlighted ? QFont::DemiBold : QFont::Normal));
    painter->setPen(QColor(row->subtitleHighlighted ? palette::kSuccess : palette::kTextMuted));
    const QFontMetrics subMetrics(painter->font());
    painter->drawText(QRect(textLeft, box.center().y() + 1, textWidth, subMetrics.height()), Qt::AlignLeft | Qt::AlignTop,
                      subMetrics.elidedText(row->subtitle, Qt::ElideRight, textWidth));
  }

  painter->setFont(LauncherTheme::font(TextSize::small, QFont::DemiBold));
  for (int i = 0; i < row->buttons.size(); ++i) {
    const PersonRowButton& button = row->buttons[i];
    const QRect rect = buttons[i];
    QColor fill = QColor(palette::kChip), text = QColor(palette::kText);
    // `primary` takes precedence over `danger` when both are set.
    if (button.primary) {
      fill = QColor(palette::kTopBar);
    } else if (button.danger) {
      fill = QColor(palette::kErrorBackground);
      text = QColor(palette::kError);
    }
    QPainterPath pill;
    // A button without text is drawn as a round icon with the delete glyph, inset 5 px on each
    // side.
    if (button.text.isEmpty()) {
      pill.addEllipse(QRectF(rect));
      painter->fillPath(pill, fill);
      painter->drawPixmap(rect.adjusted(5, 5, -5, -5),
                          LauncherTheme::glyphPixmap(Glyph::deleteForever, rect.width() - 10, text,
                                                     painter->device()->devicePixelRatioF()));
    } else {
      pill.addRoundedRect(QRectF(rect), radius::kControl, radius::kControl);
      painter->fillPath(pill, fill);
      painter->setPen(text);
      painter->drawText(rect, Qt::AlignCenter, button.text);
    }
  }
  painter->restore();
}

bool PersonRowDelegate::editorEvent(QEvent* event, QAbstractItemModel*, const QStyleOptionViewItem& option,
                                    const QModelIndex& index) {
  // Only the release of the left button counts; presses, moves and other buttons go on to the
  // view's default handling.
  if (event->type() != QEvent::MouseButtonRelease) return false;
  const auto* mouse = static_cast<QMouseEvent*>(event);
  if (mouse->button() != Qt::LeftButton) return false;
  const PersonRow* row = model_.rowAt(index.row());
  if (!row) return false;
  const QList<QRect> rects = buttonRects(*row, option.rect.adjusted(0, 2, 0, -2));
  std::optional<int> action;
  for (int i = 0; i < rects.size(); ++i) {
    // If the release misses every button, `action` stays empty, meaning the row itself was
    // pressed.
    if (rects[i].contains(mouse->position().toPoint())) action = row->buttons[i].action;
  }
  // What the signal starts may replace the rows: nothing of `row` is used after it.
  emit pressed(index.row(), action);
  // The release is always consumed, even when it hit no button.
  return true;
}

bool PersonRowDelegate::helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                                  const QModelIndex& index) {
  const PersonRow* row = model_.rowAt(index.row());
  // A button's tool tip is shown only when the pointer is over a button that has one; otherwise
  // the default handling runs.
  if (row && event->type() == QEvent::ToolTip) {
    const QList<QRect> rects = buttonRects(*row, option.rect.adjusted(0, 2, 0, -2));
    for (int i = 0; i < rects.size(); ++i) {
      if (rects[i].contains(event->pos()) && !row->buttons[i].tooltip.isEmpty()) {
        QToolTip::showText(event->globalPos(), row->buttons[i].tooltip, view);
        return true;
      }
    }
  }
  return QStyledItemDelegate::helpEvent(event, view, option, index);
}

// --- View ----------------------------------------------------------------------------------------

PersonRowList::PersonRowList(QWidget* parent) : QListView(parent) {
  model_ = new PersonRowModel(this);
  delegate_ = new PersonRowDelegate(*model_, this);
  setModel(model_);
  setItemDelegate(delegate_);
  setFrameShape(QFrame::NoFrame);
  // Uniform sizes hold because sizeHint always returns kRowHeight.
  setUniformItemSizes(true);
  setMouseTracking(true);
  setSelectionMode(QAbstractItemView::SingleSelection);
  setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // The viewport is not filled, so whatever lies behind it shows through except where a row paints
  // a card.
  viewport()->setAutoFillBackground(false);
  connect(delegate_, &PersonRowDelegate::pressed, this, &PersonRowList::pressed);
  // Any finished network image repaints the whole viewport, so avatars that were still loading
  // appear without a model change.
  connect(&NetworkImageLoader::shared(), &NetworkImageLoader::finished, viewport(), qOverload<>(&QWidget::update));
}

void PersonRowList::press(int row, std::optional<int> action) {
  // A row index outside the model is ignored, so key presses on a stale current index emit
  // nothing.
  if (!model_->rowAt(row)) return;
  emit pressed(row, action);
}

void PersonRowList::keyPressEvent(QKeyEvent* event) {
  // Enter or Space on the current row does what a press on the row does.
  if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Space) &&
      currentIndex().isValid()) {
    press(currentIndex().row());
    return;
  }
  QListView::keyPressEvent(event);
}

}  // namespace tessora::ui
