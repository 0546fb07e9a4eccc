/*
 * Shows friend entries as painted rows instead of one widget per row. FriendListModel holds the
 * entries and the set of busy user ids. FriendTileDelegate reads each row's entry straight from
 * that model, and draws the card, avatar, name, subtitle and either action pills or a busy arc.
 * buttonsFor computes the pills for both paint and editorEvent, so hit areas match what is drawn,
 * and clicks become actionTriggered with a copy of the entry. Button captions stay empty until
 * setStrings is called, and setWide picks between the two button sets.
 */
#include "ui/friends/friend_list_view.h"

#include "l10n/app_strings.h"
#include "ui/catalog/network_image_loader.h"
#include "ui/friends/user_avatar.h"
#include "ui/theme/launcher_theme.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace tessora::ui {

QString friendSubtitle(const LauncherFriend& entry) {
  // While playing, the subtitle is the trimmed game title, or the game id if the title is missing
  // or blank.
  if (entry.presence && entry.presence->isPlaying()) {
    const QString title = entry.presence->gameTitle.value_or(QString()).trimmed();
    return title.isEmpty() ? entry.presence->gameId : title;
  }
  return QStringLiteral("@") + entry.login;
}

// --- Model ---------------------------------------------------------------------------------------

FriendListModel::FriendListModel(QObject* parent) : QAbstractListModel(parent) {}

void FriendListModel::setEntries(QList<LauncherFriend> entries) {
  // A full reset, since the whole list is replaced and old indexes mean nothing.
  beginResetModel();
  entries_ = std::move(entries);
  endResetModel();
}

void FriendListModel::setBusyIds(QSet<QString> ids) {
  busy_ = std::move(ids);
  // Changing busy ids only signals busyRole across all rows; an empty list emits nothing, because
  // index(-1) would be invalid.
  if (!entries_.isEmpty()) emit dataChanged(index(0), index(int(entries_.size()) - 1), {busyRole});
}

// A flat list: any valid parent has no children.
int FriendListModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(entries_.size()); }

QVariant FriendListModel::data(const QModelIndex& index, int role) const {
  // Invalid or out-of-range indexes give an empty QVariant.
  if (!index.isValid() || index.row() >= entries_.size()) return {};
  const LauncherFriend& entry = entries_[index.row()];
  switch (role) {
    case Qt::DisplayRole: return entry.displayName();
    case Qt::AccessibleTextRole: return QString(entry.displayName() + QLatin1Char(' ') + friendSubtitle(entry));
    case busyRole: return busy_.contains(entry.userId);
    default: return {};
  }
}

// --- Delegate ------------------------------------------------------------------------------------

namespace {
const LauncherFriend* entryOf(const QModelIndex& index) {
  const auto* model = qobject_cast<const FriendListModel*>(index.model());
  // Indexes from any other model type, or rows past the end, give null, and paint and editorEvent
  // then do nothing.
  if (!model || index.row() >= model->entries().size()) return nullptr;
  return &model->entries()[index.row()];
}
}  // namespace

FriendTileDelegate::FriendTileDelegate(QObject* parent) : QStyledItemDelegate(parent) {}

void FriendTileDelegate::setStrings(const AppStrings& strings) {
  viewProfile_ = strings.viewProfile();
  message_ = strings.writeMessage();
  decline_ = strings.decline();
  add_ = strings.addFriend();
  remove_ = strings.removeFriend();
  accept_ = strings.accept();
  cancel_ = strings.cancelRequest();
}

QSize FriendTileDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const {
  // Every row is kRowHeight (74) tall and as wide as the option rect, which setUniformItemSizes
  // relies on.
  return {option.rect.width(), kRowHeight};
}

QList<FriendTileDelegate::Button> FriendTileDelegate::buttonsFor(const LauncherFriend& entry, const QRect& row) const {
  using R = LauncherFriendRelationship;
  QList<Button> buttons;  // in reading order
  // Wide rows always lead with View profile; narrow rows show at most two buttons and none for
  // self.
  if (wide_) {
    buttons.append({FriendTileAction::viewProfile, viewProfile_});
    if (entry.relationship == R::friends) buttons.append({FriendTileAction::message, message_});
    if (entry.relationship == R::incoming) buttons.append({FriendTileAction::decline, decline_, true});
    switch (entry.relationship) {
      // Initializers run {action, text, danger, primary}: Add is primary, Remove is danger.
      case R::none: buttons.append({FriendTileAction::relationship, add_, false, true}); break;
      case R::friends: buttons.append({FriendTileAction::relationship, remove_, true}); break;
      case R::incoming: buttons.append({FriendTileAction::relationship, accept_, false, true}); break;
      case R::outgoing: buttons.append({FriendTileAction::relationship, cancel_, true}); break;
      case R::self: break;
    }
  } else {
    switch (entry.relationship) {
      case R::outgoing: buttons.append({FriendTileAction::relationship, cancel_, true}); break;
      case R::incoming:
        buttons.append({FriendTileAction::decline, decline_, true});
        buttons.append({FriendTileAction::relationship, accept_, false, true});
        break;
      case R::friends: buttons.append({FriendTileAction::message, message_}); break;
      case R::none: buttons.append({FriendTileAction::relationship, add_, false, true}); break;
      case R::self: break;
    }
  }
  const QFontMetrics metrics(LauncherTheme::font(TextSize::small, QFont::DemiBold));
  int right = row.right() - spacing::kRegular;
  const int height = 34;
  // Buttons are placed right to left, the last ending kRegular before the row's right edge and
  // each earlier one ending kCompact left of the next. With widths 80 and 100, the second spans
  // right−kRegular−100 to right−kRegular.
  for (int i = int(buttons.size()) - 1; i >= 0; --i) {
    // Each pill is its caption's advance plus kLarge on each side.
    const int width = metrics.horizontalAdvance(buttons[i].text) + 2 * spacing::kLarge;
    buttons[i].rect = QRect(right - width, row.center().y() - height / 2, width, height);
    right -= width + spacing::kCompact;
  }
  return buttons;
}

void FriendTileDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
  const LauncherFriend* entry = entryOf(index);
  if (!entry) return;
  painter->save();
  painter->setRenderHint(QPainter::Antialiasing);
  // A 3-pixel inset at top and bottom separates the cards; editorEvent applies the same inset so
  // button rects agree.
  const QRect row = option.rect.adjusted(0, 3, 0, -3);
  QPainterPath card;
  card.addRoundedRect(QRectF(row), radius::kCard, radius::kCard);
  const bool hovered = option.state & QStyle::State_MouseOver;
  painter->fillPath(card, QColor(hovered ? palette::kSurfaceHover : palette::kSurface));

  const QRectF avatarBox(row.left() + spacing::kRegular, row.center().y() - kAvatar / 2.0, kAvatar, kAvatar);
  const std::optional<QUrl> picture = entry->avatar ? entry->avatar->bestUrl() : std::nullopt;
  paintUserAvatar(*painter, avatarBox, picture, avatarLetter(entry->login), AvatarLook{8, entry->isOnline()});

  const bool busy = index.data(FriendListModel::busyRole).toBool();
  const QList<Button> buttons = busy ? QList<Button>() : buttonsFor(*entry, row);
  const int textLeft = int(avatarBox.right()) + spacing::kRegular;
  // With no buttons, the text stops 48 pixels short of the right edge, leaving room for the busy
  // arc at right−36 to right−16.
  const int textRight = (buttons.isEmpty() ? row.right() - 48 : buttons.first().rect.left()) - spacing::kCompact;
  // max keeps the width at zero when buttons crowd past the avatar.
  const QRect textBox(textLeft, row.top(), std::max(0, textRight - textLeft), row.height());

  painter->setFont(LauncherTheme::font(TextSize::bodyLarge, QFont::DemiBold));
  painter->setPen(QColor(palette::kText));
  const QFontMetrics nameMetrics(painter->font());
  // The name sits on the row's centre line, aligned to the bottom, and the subtitle starts 2
  // pixels below it, so the two lines centre together.
  painter->drawText(QRect(textBox.left(), textBox.center().y() - nameMetrics.height(), textBox.width(), nameMetrics.height()),
                    Qt::AlignLeft | Qt::AlignBottom, nameMetrics.elidedText(entry->displayName(), Qt::ElideRight, textBox.width()));
  const bool playing = entry->presence && entry->presence->isPlaying();
  painter->setFont(LauncherTheme::font(TextSize::small, playing ? QFont::DemiBold : QFont::Normal));
  painter->setPen(QColor(playing ? palette::kSuccess : palette::kTextMuted));
  const QFontMetrics subMetrics(painter->font());
  painter->drawText(QRect(textBox.left(), textBox.center().y() + 2, textBox.width(), subMetrics.height()),
                    Qt::AlignLeft | Qt::AlignTop, subMetrics.elidedText(friendSubtitle(*entry), Qt::ElideRight, textBox.width()));

  if (busy) {
    painter->setPen(QPen(QColor(palette::kTopBar), 3, Qt::SolidLine, Qt::RoundCap));
    const QRectF spinner(row.right() - 36, row.center().y() - 10, 20, 20);
    // Angles are in sixteenths of a degree: the arc starts at the top (90°) and sweeps 270°
    // clockwise, leaving a quarter open.
    painter->drawArc(spinner, 90 * 16, -270 * 16);
  }
  painter->setFont(LauncherTheme::font(TextSize::small, QFont::DemiBold));
  for (const Button& button : buttons) {
    QPainterPath pill;
    pill.addRoundedRect(QRectF(button.rect), radius::kControl, radius::kControl);
    QColor fill = QColor(palette::kChip), text = QColor(palette::kText);
    // primary is checked first, so a button marked both primary and danger is drawn as primary.
    if (button.primary) {
      fill = QColor(palette::kTopBar);
    } else if (button.danger) {
      fill = QColor(palette::kErrorBackground);
      text = QColor(palette::kError);
    }
    painter->fillPath(pill, fill);
    painter->setPen(text);
    painter->drawText(button.rect, Qt::AlignCenter, button.text);
  }
  painter->restore();
}

bool FriendTileDelegate::editorEvent(QEvent* event, QAbstractItemModel*, const QStyleOptionViewItem& option,
                                     const QModelIndex& index) {
  // Only a left-button release acts; presses and other buttons are passed on.
  if (event->type() != QEvent::MouseButtonRelease) return false;
  const auto* mouse = static_cast<QMouseEvent*>(event);
  if (mouse->button() != Qt::LeftButton) return false;
  const LauncherFriend* entry = entryOf(index);
  if (!entry) return false;
  const LauncherFriend copy = *entry;  // the model may be replaced by what the signal starts
  // Busy rows have no buttons, so a click anywhere on them opens the entry.
  if (!index.data(FriendListModel::busyRole).toBool()) {
    for (const Button& button : buttonsFor(copy, option.rect.adjusted(0, 3, 0, -3))) {
      if (button.rect.contains(mouse->position().toPoint())) {
        emit actionTriggered(copy, button.action);
        return true;
      }
    }
  }
  // A click outside every button opens the entry itself.
  emit actionTriggered(copy, FriendTileAction::open);
  return true;
}

// --- View ----------------------------------------------------------------------------------------

FriendListView::FriendListView(QWidget* parent) : QListView(parent) {
  model_ = new FriendListModel(this);
  delegate_ = new FriendTileDelegate(this);
  setModel(model_);
  setItemDelegate(delegate_);
  setFrameShape(QFrame::NoFrame);
  setUniformItemSizes(true);
  // Mouse tracking delivers State_MouseOver, which paint uses for the hover colour.
  setMouseTracking(true);
  setSelectionMode(QAbstractItemView::NoSelection);
  setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  viewport()->setAutoFillBackground(false);
  // Rows are painted, not widgets, so each finished download from the shared loader repaints the
  // whole viewport.
  connect(&NetworkImageLoader::shared(), &NetworkImageLoader::finished, viewport(), qOverload<>(&QWidget::update));
}

}  // namespace tessora::ui
