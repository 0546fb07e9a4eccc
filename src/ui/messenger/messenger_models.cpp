/*
 * Item models and painting delegates for the messenger's dialog list and open dialog.
 * DialogListModel keeps every dialog and maps the shown rows to them through an index list that
 * the search rebuilds; DialogDelegate paints each fixed-height row. MessageListModel holds the
 * dialog's whole message list but exposes only the messages from first_ onward as rows, and turns
 * a new list into row removals and insertions by matching ids at both ends. MessageDelegate
 * computes one row's geometry in layout(), which sizeHint, paint and joinButtonRect share, and
 * keeps caches of measured text, moments, row heights and wrapped layouts that the list view
 * clears through the rows* calls.
 */
#include "ui/messenger/messenger_models.h"

#include "ui/home/home_sections.h"
#include "ui/messenger/messenger_texts.h"
#include "ui/messenger/wrapped_text_layout.h"
#include "ui/theme/launcher_theme.h"

#include <QAbstractItemView>
#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>

#include <cmath>
#include <numeric>

namespace tessora::ui {

namespace {

// Pixel sizes shared by both delegates; the invitation card is a fixed 300 by 112 unless the row
// is narrower.
constexpr int kAvatar = 44;
constexpr int kSide = 14;
constexpr int kBubblePadX = 12;
constexpr int kBubblePadY = 8;
constexpr int kDateChipHeight = 30;
constexpr int kSenderHeight = 18;
constexpr int kStatusHeight = 16;
constexpr int kInviteWidth = 300;
constexpr int kInviteHeight = 112;

// fromRgb ignores the alpha of the QRgb, so every palette colour is drawn opaque.
QColor colour(QRgb rgb) { return QColor::fromRgb(rgb); }

// The height of `text` wrapped at `width`, and its widest line.
QSize wrappedSize(const QString& text, const QFont& font, int width) {
  // Lines are stacked one under another at the given width, summing their heights and keeping the
  // widest natural width, both rounded up: three lines of 18.4 pixels with the widest at 201.3
  // give 202 by 56.
  QTextLayout layout(text, font);
  QTextOption option;
  // A long word without spaces breaks inside itself instead of running past the bubble.
  option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  layout.setTextOption(option);
  layout.beginLayout();
  qreal height = 0, widest = 0;
  for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
    line.setLineWidth(width);
    line.setPosition(QPointF(0, height));
    height += line.height();
    widest = std::max(widest, line.naturalTextWidth());
  }
  layout.endLayout();
  return QSize(int(std::ceil(widest)), int(std::ceil(height)));
}

void drawWrapped(QPainter* painter, const QString& text, const QFont& font, const QRect& rect) {
  painter->setFont(font);
  painter->drawText(rect, WrappedTextLayout::kFlags, text);
}

}  // namespace

// Keeps a laid-out text per key and reuses it while text, font, device, size and direction all
// match; when there is no device or drawsLikePainter refuses the text, it is drawn the plain way.
void MessageDelegate::drawWrappedOnce(QPainter* painter, const QString& key, const QString& text, const QFont& font,
                                      const QRect& rect) const {
  QPaintDevice* device = painter->device();
  if (!device || !WrappedTextLayout::drawsLikePainter(painter, text)) {
    drawWrapped(painter, text, font, rect);
    return;
  }
  WrappedTextLayout* wrapped = wrapped_.object(key);
  if (!wrapped || !wrapped->matches(text, font, device, rect.size(), painter->layoutDirection())) {
    // The cost is the character count plus one; when QCache refuses an item larger than its whole
    // capacity it deletes it at once, so the fallback below never touches it again.
    wrapped = new WrappedTextLayout(text, font, device, rect.size(), painter->layoutDirection());
    // Not kept (larger than the whole cache): drawn the usual way.
    if (!wrapped_.insert(key, wrapped, int(text.size()) + 1)) return drawWrapped(painter, text, font, rect);
  }
  painter->setFont(font);
  wrapped->draw(painter, rect);
}

namespace {

// The letter is the first character of the trimmed title in upper case, or "?" for a blank title,
// at a size of two fifths of the circle's height: 17 for a 44-pixel avatar.
void drawLetterAvatar(QPainter* painter, const QRect& rect, const QString& title) {
  painter->setPen(Qt::NoPen);
  painter->setBrush(colour(palette::kAccentSoft));
  painter->drawEllipse(rect);
  const QString trimmed = title.trimmed();
  const QString letter = trimmed.isEmpty() ? QStringLiteral("?") : trimmed.left(1).toUpper();
  painter->setPen(colour(palette::kAccentDeep));
  painter->setFont(LauncherTheme::font(rect.height() * 2 / 5, QFont::Bold));
  painter->drawText(rect, Qt::AlignCenter, letter);
}

}  // namespace

// --- Dialogs ---------------------------------------------------------------------------------------

void DialogListModel::setDialogs(const QList<MessengerDialog>& dialogs) {
  // rows_ is rebuilt between the reset's begin and end, so views never see indexes into the old
  // list.
  beginResetModel();
  all_ = dialogs;
  refilter();
  endResetModel();
}

void DialogListModel::setActiveDialogId(qint64 dialogId) {
  // Every row is announced with activeRole only; an empty list skips the signal because index(-1)
  // would be invalid.
  if (activeDialogId_ == dialogId) return;
  activeDialogId_ = dialogId;
  if (!rows_.isEmpty()) emit dataChanged(index(0), index(int(rows_.size()) - 1), {activeRole});
}

void DialogListModel::setSearch(const QString& text) {
  // Setting the same text again causes no reset.
  if (search_ == text) return;
  beginResetModel();
  search_ = text;
  refilter();
  endResetModel();
}

// An empty or blank search shows every dialog in its order; otherwise a dialog matches when the
// lower-cased needle occurs in its title and last message joined by a space, so "ann" matches a
// dialog titled "Anna".
void DialogListModel::refilter() {
  rows_.clear();
  const QString needle = search_.trimmed().toLower();
  if (needle.isEmpty()) {
    rows_.resize(all_.size());
    std::iota(rows_.begin(), rows_.end(), 0);
    return;
  }
  for (int i = 0; i < all_.size(); ++i) {
    const MessengerDialog& d = all_[i];
    const QString haystack = d.title.toLower() + QLatin1Char(' ') + d.lastMessage.toLower();
    if (haystack.contains(needle)) rows_ << i;
  }
}

// Returns a copy of the dialog, or nothing for a row outside the filtered list.
std::optional<MessengerDialog> DialogListModel::dialogAt(int row) const {
  if (row < 0 || row >= rows_.size()) return std::nullopt;
  return all_[rows_[row]];
}

// A flat list: a valid parent has no children.
int DialogListModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(rows_.size()); }

QVariant DialogListModel::data(const QModelIndex& index, int role) const {
  const auto dialog = dialogAt(index.row());
  if (!dialog) return {};
  if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole) return dialog->title;
  if (role == activeRole) return dialog->id == activeDialogId_;
  // Gives the row, not the dialog; the dialog is read back through dialogAt.
  if (role == dialogRole) return QVariant::fromValue(index.row());
  return {};
}

// Every row has the same height, whatever its content.
QSize DialogDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const {
  return QSize(option.rect.width(), kRowHeight);
}

void DialogDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
  const auto* model = static_cast<const DialogListModel*>(index.model());
  const auto dialog = model->dialogAt(index.row());
  if (!dialog) return;
  const AppStrings strings = strings_();
  painter->save();
  painter->setRenderHint(QPainter::Antialiasing);
  const QRect row = option.rect;
  // The active dialog's fill wins over the hover fill.
  if (index.data(DialogListModel::activeRole).toBool()) {
    painter->fillRect(row, colour(palette::kAccentSoft));
  } else if (option.state & QStyle::State_MouseOver) {
    painter->fillRect(row, colour(palette::kSurfaceHover));
  }
  painter->setPen(colour(palette::kDividerSoft));
  // The divider starts where the text column starts: 14 + 44 + 12 = 70 pixels from the row's left.
  painter->drawLine(row.left() + kSide + kAvatar + 12, row.bottom(), row.right(), row.bottom());

  const QRect avatar(row.left() + kSide, row.top() + (row.height() - kAvatar) / 2, kAvatar, kAvatar);
  drawLetterAvatar(painter, avatar, dialog->title);

  const int textLeft = avatar.right() + 12;
  const int right = row.right() - kSide;
  const QFont titleFont = LauncherTheme::font(TextSize::bodyLarge, QFont::DemiBold);
  const QFont smallFont = LauncherTheme::font(TextSize::caption);
  // Without a last message time the label is empty and takes no width.
  const QString time = dialog->lastMessageAt ? messengerTimeLabel(*dialog->lastMessageAt, now_(), strings) : QString();
  const int timeWidth = QFontMetrics(smallFont).horizontalAdvance(time);

  // The title ends 8 pixels before the time: with a right edge of 386 and a 40-pixel time it ends
  // at 338.
  int titleRight = right - timeWidth - 8;
  const bool verified = dialog->isVerified || dialog->isOfficial;
  // The elided title leaves 18 pixels for the verified mark, which is drawn right after the
  // title's own text.
  const int badgeIcon = verified ? 18 : 0;
  QFontMetrics titleMetrics(titleFont);
  const QString title = titleMetrics.elidedText(dialog->title, Qt::ElideRight, titleRight - textLeft - badgeIcon);
  painter->setFont(titleFont);
  painter->setPen(colour(palette::kText));
  const QRect titleRect(textLeft, row.top() + 14, titleRight - textLeft, titleMetrics.height());
  painter->drawText(titleRect, Qt::AlignLeft | Qt::AlignVCenter, title);
  if (verified) {
    const int x = textLeft + titleMetrics.horizontalAdvance(title) + 4;
    painter->drawPixmap(x, titleRect.top() + (titleRect.height() - 16) / 2,
                        LauncherTheme::glyphPixmap(Glyph::verified, 16, colour(palette::kSeed), painter->device()->devicePixelRatioF()));
  }
  painter->setFont(smallFont);
  painter->setPen(colour(palette::kTextMuted));
  painter->drawText(QRect(right - timeWidth, titleRect.top(), timeWidth, titleRect.height()), Qt::AlignRight | Qt::AlignVCenter, time);

  const bool unread = dialog->unreadCount > 0;
  // The unread count is capped at 1000 before it becomes the badge text.
  const QString badge = badgeText(int(std::min<qint64>(dialog->unreadCount, 1000)));
  const QFont badgeFont = LauncherTheme::font(TextSize::overline, QFont::Bold);
  // The pill is at least 22 pixels wide, else the text's width plus 12; with nothing unread it
  // takes no room and the preview gets the full width.
  const int badgeWidth = unread ? std::max(22, QFontMetrics(badgeFont).horizontalAdvance(badge) + 12) : 0;
  const QFont previewFont = LauncherTheme::font(TextSize::small, unread ? QFont::DemiBold : QFont::Normal);
  // Newlines become spaces on a copy, so the preview stays on one line.
  const QString preview = QFontMetrics(previewFont).elidedText(QString(dialog->lastMessage).replace(QLatin1Char('\n'), QLatin1Char(' ')),
                                                               Qt::ElideRight, right - textLeft - badgeWidth - 8);
  painter->setFont(previewFont);
  painter->setPen(colour(unread ? palette::kTextSoft : palette::kTextMuted));
  const QRect previewRect(textLeft, titleRect.bottom() + 6, right - textLeft - badgeWidth - 8, QFontMetrics(previewFont).height());
  painter->drawText(previewRect, Qt::AlignLeft | Qt::AlignVCenter, preview);
  if (unread) {
    // The pill is 22 high, centred on the preview line; a radius of 11 makes its ends round.
    const QRect pill(right - badgeWidth, previewRect.center().y() - 11, badgeWidth, 22);
    painter->setPen(Qt::NoPen);
    painter->setBrush(colour(palette::kAccentDeep));
    painter->drawRoundedRect(pill, 11, 11);
    painter->setPen(colour(palette::kTextOnDark));
    painter->setFont(badgeFont);
    painter->drawText(pill, Qt::AlignCenter, badge);
  }
  painter->restore();
}

// --- Messages --------------------------------------------------------------------------------------

void MessageListModel::setMessages(const QList<MessengerMessage>& messages) {
  // Finds the longest run of equal ids at the start and then at the end, the end run limited to
  // what the start run left, so the two never overlap. Old [a,b,c,d] and new [a,b,x,c,d] give a
  // prefix of 2 and a suffix of 2: nothing is removed and x is inserted at 2.
  const qsizetype oldSize = messages_.size();
  const qsizetype newSize = messages.size();
  const qsizetype shorter = std::min(oldSize, newSize);
  qsizetype prefix = 0;
  while (prefix < shorter && messages_[prefix].id == messages[prefix].id) ++prefix;
  qsizetype suffix = 0;
  while (suffix < shorter - prefix && messages_[oldSize - 1 - suffix].id == messages[newSize - 1 - suffix].id) ++suffix;
  // An empty side, or no shared id at either end, resets the whole model.
  if (oldSize == 0 || newSize == 0 || (prefix == 0 && suffix == 0)) {
    // Another dialog, or another list altogether.
    startOver(messages);
    return;
  }
  // Kept messages whose content changed, by their place in the new list.
  QList<qsizetype> changed;
  // Kept messages are compared whole; their positions are recorded in the new list's numbering.
  for (qsizetype i = 0; i < prefix; ++i) {
    if (!(messages_[i] == messages[i])) changed << i;
  }
  for (qsizetype k = 0; k < suffix; ++k) {
    if (!(messages_[oldSize - 1 - k] == messages[newSize - 1 - k])) changed << newSize - 1 - k;
  }
  // Removal runs first on the old list, so insertSpan sees messages_ holding only the kept
  // messages at the place the span goes.
  removeSpan(prefix, oldSize - suffix);
  insertSpan(messages, prefix, newSize - suffix);
  // Also covers the case where nothing was inserted and insertSpan left messages_ untouched.
  messages_ = messages;  // the kept messages' new content
  // One announcement for the shown rows that changed.
  int top = -1, bottom = -1;
  // Only shown rows are announced; one signal spans the lowest to the highest changed row, so
  // changes at positions 5 and 9 with first_ at 3 announce rows 2 to 6. With no roles given, the
  // list view lays those rows out again.
  for (qsizetype position : changed) {
    if (position < first_) continue;
    const int row = int(position - first_);
    top = top < 0 ? row : std::min(top, row);
    bottom = std::max(bottom, row);
  }
  if (top >= 0) emit dataChanged(index(top), index(bottom));
}

void MessageListModel::startOver(const QList<MessengerMessage>& messages) {
  beginResetModel();
  messages_ = messages;
  // Only the newest kWindowStep messages become rows; with a shorter list first_ is 0 and all are
  // shown.
  first_ = std::max<qsizetype>(0, messages_.size() - kWindowStep);
  endResetModel();
}

// The part of the span above first_ is hidden, so it is removed silently and only moves the
// window; the rest is announced as rows counted from first_. With first_ at 10, removing [8,13)
// drops 8 and 9 silently, sets first_ to 8 and announces rows 0 to 2.
void MessageListModel::removeSpan(qsizetype from, qsizetype to) {
  if (from >= to) return;
  // Hidden older messages only move the window.
  const qsizetype hidden = std::max<qsizetype>(0, std::min(to, first_) - from);
  if (hidden > 0) {
    messages_.remove(from, hidden);
    first_ -= hidden;
    to -= hidden;
  }
  if (from >= to) return;
  beginRemoveRows(QModelIndex(), int(from - first_), int(to - first_ - 1));
  messages_.remove(from, to - from);
  endRemoveRows();
}

// Precondition: `messages` equals messages_ with the span [from,to) added. A span inside or just
// above the hidden messages only moves first_ down by its length without a row signal; with first_
// at 20, three messages inserted at 20 stay hidden and first_ becomes 23. With first_ at 0, an
// insertion at 0 becomes rows 0 to 2.
void MessageListModel::insertSpan(const QList<MessengerMessage>& messages, qsizetype from, qsizetype to) {
  if (from >= to) return;
  // Older messages above hidden ones stay hidden; above the first row of a fully shown list they
  // become rows (a page of older messages that was asked for).
  // `messages` is the list as it is now plus the span.
  const bool older = from < first_ || (from == first_ && first_ > 0 && first_ < messages_.size());
  if (older) {
    messages_ = messages;
    first_ += to - from;
    return;
  }
  // messages_ is replaced between begin and end, so views see the new rows only once they are
  // announced.
  beginInsertRows(QModelIndex(), int(from - first_), int(to - first_ - 1));
  messages_ = messages;
  endInsertRows();
}

int MessageListModel::showOlder(int count) {
  // Shows at most as many as are hidden: with first_ at 30 and a count of 50, rows 0 to 29 are
  // added and first_ becomes 0; with nothing hidden it returns 0 without a signal.
  const int shown = int(std::min<qsizetype>(count, first_));
  if (shown <= 0) return 0;
  beginInsertRows(QModelIndex(), 0, shown - 1);
  first_ -= shown;
  endInsertRows();
  return shown;
}

int MessageListModel::rowOf(const QString& messageId) const {
  // Searches shown messages from the newest down; a hidden or unknown id gives -1.
  for (qsizetype i = messages_.size() - 1; i >= first_; --i) {
    if (messages_[i].id == messageId) return int(i - first_);
  }
  return -1;
}

// Emits nothing, so rows already drawn keep their old sender names until they are drawn again.
void MessageListModel::setContext(QString ownUserId, bool isGroup, QHash<QString, QString> memberNames) {
  ownUserId_ = std::move(ownUserId);
  isGroup_ = isGroup;
  memberNames_ = std::move(memberNames);
}

// The previously and the newly swiped message are announced with appearanceRole only, so they are
// repainted without being measured again; an empty id stands for none.
void MessageListModel::setSwipe(const QString& messageId, qreal offset, qreal markOpacity) {
  const QString before = swipedId_;
  swipedId_ = messageId;
  swipeOffset_ = offset;
  swipeMarkOpacity_ = markOpacity;
  // Drawn differently, measured the same.
  for (const QString& id : {before, messageId}) {
    if (id.isEmpty()) continue;
    if (const int row = rowOf(id); row >= 0) emit dataChanged(index(row), index(row), {appearanceRole});
  }
}

void MessageListModel::setJoiningInviteId(std::optional<QString> inviteId) {
  // Nothing happens when the id is the same; otherwise each shown invitation row is repainted.
  if (joiningInviteId_ == inviteId) return;
  joiningInviteId_ = std::move(inviteId);
  // Only invitation rows draw it.
  for (int row = 0; row < rowCount(); ++row) {
    if (messageAt(row).kind == MessengerMessageKind::gameInvite) emit dataChanged(index(row), index(row), {appearanceRole});
  }
}

// The reader's own messages use the "you" text; others use the message's login, then the member
// name from the context, then the raw user id.
QString MessageListModel::senderName(const MessengerMessage& message, const AppStrings& strings) const {
  if (isOwn(message)) return strings.you();
  if (message.fromLogin) return *message.fromLogin;
  if (const auto it = memberNames_.constFind(message.fromUserId); it != memberNames_.cend()) return *it;
  return message.fromUserId;
}

// Rows are the messages from first_ to the end of the list.
int MessageListModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : int(messages_.size() - first_);
}

QVariant MessageListModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= rowCount()) return {};
  const MessengerMessage& m = messageAt(index.row());
  // A deleted message gives an empty text.
  if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole) return m.deleted ? QString() : m.text;
  if (role == messageRole) return index.row();
  return {};
}

// One row's geometry, in the coordinates of the rectangle passed to layout(); height is the whole
// row's height, margins included.
struct MessageDelegate::Layout {
  bool dateChip = false;
  bool senderLine = false;
  bool own = false;
  bool invite = false;
  bool endsRun = true;
  QRect chip;
  QRect sender;
  QRect bubble;
  QRect quote;
  QRect body;
  QRect status;
  QRect join;
  int height = 0;
  MessageTextParts parts;
};

// Strings and the clock are read through callbacks at each paint, so the current language and time
// are always used.
MessageDelegate::MessageDelegate(const MessageListModel& model, std::function<AppStrings()> strings,
                                 std::function<QDateTime()> now, QObject* parent)
    : QStyledItemDelegate(parent), model_(model), strings_(std::move(strings)), now_(std::move(now)) {}

MessageMoment MessageDelegate::momentOf(const MessengerMessage& m) const {
  auto it = moments_.find(m.id);
  // Cached per id and worked out again only when the message's createdAt differs from the stored
  // one.
  if (it == moments_.end() || it->first != m.createdAt) it = moments_.insert(m.id, {m.createdAt, MessageMoment::of(m.createdAt)});
  return it->second;
}

const MessageDelegate::MeasuredText& MessageDelegate::measure(const MessengerMessage& m, int inner) const {
  const QString source = m.deleted ? strings_().deletedMessage() : m.text;
  auto it = measured_.find(m.id);
  // The cached entry holds while width, deleted state and source text are all the same; any
  // difference measures again.
  if (it != measured_.end() && it->width == inner && it->deleted == m.deleted && it->source == source) return *it;
  MeasuredText measured;
  measured.source = source;
  measured.deleted = m.deleted;
  measured.width = inner;
  // A deleted message is measured with the deleted-message text and has no parsed quote.
  measured.parts = m.deleted ? MessageTextParts{} : MessageTextParts::parse(m.text);
  const QString body = m.deleted ? source : measured.parts.body;
  // An empty body is measured as one space, so the bubble keeps one line's height.
  measured.body = wrappedSize(body.isEmpty() ? QStringLiteral(" ") : body, LauncherTheme::font(TextSize::body), inner);
  if (measured.parts.quoteText) {
    const QFontMetrics qm(LauncherTheme::font(TextSize::caption));
    const int quoteWidth = std::max(qm.horizontalAdvance(*measured.parts.quoteText),
                                    qm.horizontalAdvance(measured.parts.quoteAuthor.value_or(QString())));
    // The quote is as wide as its longer line plus 12, at most the inner width; its height holds
    // the author line and two text lines, plus 8.
    measured.quote = QSize(std::min(inner, quoteWidth + 12), qm.height() * 3 + 8);
  }
  return *measured_.insert(m.id, std::move(measured));
}

// Walks down the row from its top, adding the chip, sender line, bubble and gap to y in that
// order.
MessageDelegate::Layout MessageDelegate::layout(const QRect& rect, const QModelIndex& index) const {
  Layout l;
  const int row = index.row();
  const MessengerMessage& m = model_.messageAt(row);
  const MessengerMessage* previous = row > 0 ? &model_.messageAt(row - 1) : nullptr;
  const MessengerMessage* next = row + 1 < model_.rowCount() ? &model_.messageAt(row + 1) : nullptr;
  l.own = model_.isOwn(m);
  l.invite = m.kind == MessengerMessageKind::gameInvite && m.gameInvite && !m.deleted;
  const MessageMoment at = momentOf(m);
  const std::optional<MessageMoment> previousAt = previous ? std::optional(momentOf(*previous)) : std::nullopt;
  // A chip is drawn above the first row and wherever the local day changes from the row above; a
  // hidden older message is not looked at, so the first shown row always has a chip.
  l.dateChip = !previousAt || previousAt->localDay != at.localDay;
  const bool startsRun = !previous || !sameMessageGroup(*previous, *previousAt, m, at);
  l.endsRun = !next || !sameMessageGroup(m, at, *next, momentOf(*next));
  // The sender's name shows only in groups, on other people's messages, at the start of a run.
  l.senderLine = model_.isGroup() && !l.own && startsRun;

  const int width = rect.width();
  // The bubble's widest size is 420 from 900 pixels of row width up, else three quarters of the
  // row but at least 120: 600 gives 450, 140 gives 120.
  const int maxBubble = width >= 900 ? 420 : std::max(120, width * 3 / 4);
  int y = rect.top() + 2;
  if (l.dateChip) {
    // The chip is 20 pixels high, 6 below the top of its 30-pixel band.
    l.chip = QRect(rect.left(), y + 6, width, kDateChipHeight - 10);
    y += kDateChipHeight;
  }
  if (l.senderLine) {
    l.sender = QRect(rect.left() + kSide + 4, y, maxBubble, kSenderHeight);
    y += kSenderHeight;
  }

  if (l.invite) {
    // The card is 300 wide or four fifths of a narrower row (320 gives 256); own cards sit at the
    // right.
    const int w = std::min(kInviteWidth, width * 4 / 5);
    const int x = l.own ? rect.right() - kSide - w : rect.left() + kSide;
    l.bubble = QRect(x, y, w, kInviteHeight);
    // The join button is 110 by 30, 12 pixels in from the card's bottom right corner.
    l.join = QRect(l.bubble.right() - 12 - 110, l.bubble.bottom() - 12 - 30, 110, 30);
  } else {
    // The text's wrap width: 420 less 2 × 12 of padding is 396.
    const int inner = maxBubble - 2 * kBubblePadX;
    const MeasuredText& measured = measure(m, inner);
    l.parts = measured.parts;
    const QSize bodySize = measured.body;
    const QSize quoteSize = measured.quote;
    const int statusWidth = 110;
    // At least 110 of content width keeps room for the status line; a 60-pixel body gives a
    // 134-pixel bubble.
    const int contentWidth = std::max({bodySize.width(), quoteSize.width(), statusWidth});
    const int bubbleWidth = std::min(maxBubble, contentWidth + 2 * kBubblePadX);
    // Padding 16, the quote and 6 if there is one, the body, 16 for the status and 2: a 40-pixel
    // body without a quote gives 74.
    const int bubbleHeight = kBubblePadY * 2 + (quoteSize.isEmpty() ? 0 : quoteSize.height() + 6) + bodySize.height() + kStatusHeight + 2;
    const int x = l.own ? rect.right() - kSide - bubbleWidth : rect.left() + kSide;
    l.bubble = QRect(x, y, bubbleWidth, bubbleHeight);
    int inY = y + kBubblePadY;
    if (!quoteSize.isEmpty()) {
      l.quote = QRect(x + kBubblePadX, inY, bubbleWidth - 2 * kBubblePadX, quoteSize.height());
      inY += quoteSize.height() + 6;
    }
    l.body = QRect(x + kBubblePadX, inY, bubbleWidth - 2 * kBubblePadX, bodySize.height());
    l.status = QRect(x + kBubblePadX, l.body.bottom() + 2, bubbleWidth - 2 * kBubblePadX, kStatusHeight);
  }
  // The next message starts 8 pixels below a run's last bubble and 2 pixels below any other; the 1
  // is there because QRect's bottom is top plus height minus 1.
  y = l.bubble.bottom() + 1 + (l.endsRun ? 8 : 2);
  l.height = y - rect.top();
  return l;
}

// Heights are cached per row for one width; a new width or row count drops the whole cache. A
// stored 0 means not measured, which works because layout always returns a positive height.
QSize MessageDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
  // Rows are as wide as the view; the rectangle the list view passes is not always that wide.
  const auto* view = qobject_cast<const QAbstractItemView*>(option.widget);
  const int given = view ? view->viewport()->width() : option.rect.width();
  // A view without a positive width yet is measured at 600 pixels.
  const int width = given > 0 ? given : 600;
  if (width != rowsWidth_ || rowHeights_.size() != model_.rowCount()) {
    rowHeights_ = QList<int>(model_.rowCount(), 0);
    rowsWidth_ = width;
  }
  int& height = rowHeights_[index.row()];
  if (height == 0) height = layout(QRect(0, 0, width, 0), index).height;
  return QSize(width, height);
}

// A row's neighbours draw a run's end or a day's chip after it: they are measured again with it.
void MessageDelegate::rowsInserted(int first, int last) {
  // An insertion past the cache's end means the cache no longer matches the rows, so everything is
  // dropped. Inserting rows 5 and 6 measures rows 4 to 7 again.
  if (first > rowHeights_.size()) return rowsReset();
  rowHeights_.insert(first, last - first + 1, 0);
  forgetRowHeights(first - 1, last + 1);
}

void MessageDelegate::rowsRemoved(int first, int last) {
  // After removing rows the row above and the row that now takes their place are measured again.
  if (last >= rowHeights_.size()) return rowsReset();
  rowHeights_.remove(first, last - first + 1);
  forgetRowHeights(first - 1, first);
}

// A changed row's neighbours may gain or lose a chip or a run's end, so they are measured again
// with it.
void MessageDelegate::rowsChanged(int first, int last) { forgetRowHeights(first - 1, last + 1); }

// Clears every cache; rowsWidth_ 0 makes the next sizeHint rebuild the height list.
void MessageDelegate::rowsReset() {
  rowHeights_.clear();
  rowsWidth_ = 0;
  // Another dialog's messages: what was measured of the last one is of no use.
  measured_.clear();
  moments_.clear();
  wrapped_.clear();
}

void MessageDelegate::forgetRowHeights(int first, int last) {
  // Clamped to the cache, so first - 1 at row 0 or last + 1 past the end is skipped.
  for (int row = std::max(0, first); row <= last && row < rowHeights_.size(); ++row) rowHeights_[row] = 0;
}

// Uses option.rect like paint, so the returned rectangle is where the button is drawn; there is
// none for the reader's own card, an expired invitation or the one being joined.
std::optional<QRect> MessageDelegate::joinButtonRect(const QStyleOptionViewItem& option, const QModelIndex& index) const {
  const Layout l = layout(option.rect, index);
  const MessengerMessage& m = model_.messageAt(index.row());
  if (!l.invite || l.own || m.gameInvite->isExpired(now_())) return std::nullopt;
  if (model_.joiningInviteId() == m.gameInvite->inviteId) return std::nullopt;
  return l.join;
}

// Layout is computed again for this rectangle; the chip is drawn first, then the swipe shift, the
// sender line and either the card or the bubble.
void MessageDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
  const Layout l = layout(option.rect, index);
  const MessengerMessage& m = model_.messageAt(index.row());
  const AppStrings strings = strings_();
  const qreal dpr = painter->device()->devicePixelRatioF();
  painter->save();
  painter->setRenderHint(QPainter::Antialiasing);

  if (l.dateChip) {
    const QString day = messengerDayLabel(m.createdAt, now_(), strings);
    const QFont font = LauncherTheme::font(TextSize::caption, QFont::DemiBold);
    const int w = QFontMetrics(font).horizontalAdvance(day) + 24;
    // The chip is as wide as its text plus 24, centred, with ends rounded by half its height.
    const QRect chip(l.chip.center().x() - w / 2, l.chip.top(), w, l.chip.height());
    painter->setPen(Qt::NoPen);
    painter->setBrush(colour(palette::kChip));
    painter->drawRoundedRect(chip, chip.height() / 2.0, chip.height() / 2.0);
    painter->setPen(colour(palette::kTextMuted));
    painter->setFont(font);
    painter->drawText(chip, Qt::AlignCenter, day);
  }
  // Dragged sideways: the reply mark fades in at the left and the message follows the pointer.
  if (!model_.swipedId().isEmpty() && m.id == model_.swipedId()) {
    // The reply mark is drawn before the shift, so it stays at the left while the sender line and
    // bubble move by the swipe offset; the chip, already drawn, does not move.
    if (model_.swipeMarkOpacity() > 0) {
      painter->save();
      painter->setOpacity(model_.swipeMarkOpacity());
      const QRectF mark(option.rect.left() + 6, l.bubble.center().y() - 14, 28, 28);
      painter->setPen(Qt::NoPen);
      painter->setBrush(colour(palette::kAccentSoft));
      painter->drawEllipse(mark);
      painter->drawPixmap(mark.adjusted(5, 5, -5, -5).toRect(),
                          LauncherTheme::glyphPixmap(Glyph::reply, 18, colour(palette::kAccentDeep), dpr));
      painter->restore();
    }
    painter->translate(model_.swipeOffset(), 0);
  }
  if (l.senderLine) {
    painter->setPen(colour(palette::kAccentDeep));
    painter->setFont(LauncherTheme::font(TextSize::caption, QFont::DemiBold));
    painter->drawText(l.sender, Qt::AlignLeft | Qt::AlignVCenter, model_.senderName(m, strings));
  }

  if (l.invite) {
    const MessengerGameInvite& invite = *m.gameInvite;
    painter->setPen(colour(palette::kBorder));
    painter->setBrush(colour(l.own ? palette::kSuccessBackground : palette::kSurface));
    painter->drawRoundedRect(l.bubble, radius::kTile, radius::kTile);
    const QRect icon(l.bubble.left() + 12, l.bubble.top() + 12, 56, 56);
    painter->setPen(Qt::NoPen);
    painter->setBrush(colour(palette::kAccentTint));
    painter->drawRoundedRect(icon, radius::kControl, radius::kControl);
    painter->drawPixmap(icon.center().x() - 14, icon.center().y() - 14,
                        LauncherTheme::glyphPixmap(Glyph::gamepad, 28, colour(palette::kAccentDeep), dpr));
    const int tx = icon.right() + 12;
    const int tw = l.bubble.right() - 12 - tx;
    painter->setPen(colour(palette::kTextMuted));
    painter->setFont(LauncherTheme::font(TextSize::caption, QFont::DemiBold));
    painter->drawText(QRect(tx, icon.top(), tw, 16), Qt::AlignLeft | Qt::AlignVCenter, strings.gameInvite());
    painter->setPen(colour(palette::kText));
    const QFont titleFont = LauncherTheme::font(TextSize::bodyLarge, QFont::Bold);
    painter->setFont(titleFont);
    painter->drawText(QRect(tx, icon.top() + 18, tw, 40), Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap,
                      QFontMetrics(titleFont).elidedText(invite.gameTitle, Qt::ElideRight, tw * 2));
    painter->setPen(colour(palette::kTextMuted));
    painter->setFont(LauncherTheme::font(TextSize::caption));
    // "Name plus the invitation text in lower case", elided to the space left of the join area.
    const QString line = model_.senderName(m, strings) + QLatin1Char(' ') + strings.inviteToGame().toLower();
    painter->drawText(QRect(l.bubble.left() + 12, l.join.top(), l.join.left() - l.bubble.left() - 20, l.join.height()),
                      Qt::AlignLeft | Qt::AlignVCenter, QFontMetrics(painter->font()).elidedText(line, Qt::ElideRight, l.join.left() - l.bubble.left() - 20));
    // A failed send shows its error first, then an expired invitation; only someone else's live
    // invitation gets the button, so the reader's own live card leaves that area empty.
    if (m.failed) {
      painter->setPen(colour(palette::kError));
      painter->drawText(l.join, Qt::AlignRight | Qt::AlignVCenter, strings.failedToSend());
    } else if (invite.isExpired(now_())) {
      painter->setPen(colour(palette::kTextFaint));
      painter->drawText(l.join, Qt::AlignRight | Qt::AlignVCenter, strings.inviteExpired());
    } else if (!l.own) {
      const bool joining = model_.joiningInviteId() == invite.inviteId;
      painter->setPen(Qt::NoPen);
      painter->setBrush(colour(joining ? palette::kDisabled : palette::kTopBar));
      painter->drawRoundedRect(l.join, radius::kControl, radius::kControl);
      if (joining) {
        painter->setPen(QPen(colour(palette::kSurface), 2.5, Qt::SolidLine, Qt::RoundCap));
        painter->setBrush(Qt::NoBrush);
        // A spinner arc of 270 degrees clockwise from twelve o'clock; Qt counts angles in
        // sixteenths of a degree, negative spans going clockwise.
        painter->drawArc(QRectF(l.join.center().x() - 8, l.join.center().y() - 8, 16, 16), 90 * 16, -270 * 16);
      } else {
        painter->setPen(colour(palette::kText));
        painter->setFont(LauncherTheme::font(TextSize::small, QFont::DemiBold));
        painter->drawText(l.join, Qt::AlignCenter, strings.joinGame());
      }
    }
    // The painter state is restored before the early return, as at the end of paint.
    painter->restore();
    return;
  }

  // The bubble, with a sharp bottom corner on the sender's side where a run ends.
  const qreal r = 16, sharp = l.endsRun ? 4 : 16;
  const QRectF b = QRectF(l.bubble).adjusted(0.5, 0.5, -0.5, -0.5);
  QPainterPath path;
  const qreal bl = l.own ? r : sharp, br = l.own ? sharp : r;
  // The arcs run clockwise from the top right corner; each arcTo joins the previous point with a
  // straight edge.
  path.moveTo(b.left() + r, b.top());
  path.arcTo(QRectF(b.right() - 2 * r, b.top(), 2 * r, 2 * r), 90, -90);
  path.arcTo(QRectF(b.right() - 2 * br, b.bottom() - 2 * br, 2 * br, 2 * br), 0, -90);
  path.arcTo(QRectF(b.left(), b.bottom() - 2 * bl, 2 * bl, 2 * bl), 270, -90);
  path.arcTo(QRectF(b.left(), b.top(), 2 * r, 2 * r), 180, -90);
  path.closeSubpath();
  painter->setPen(QPen(colour(l.own ? palette::kAccentSoft : palette::kBorder), 1));
  painter->setBrush(colour(l.own ? palette::kAccentSoft : palette::kSurface));
  painter->drawPath(path);

  // A tinted box with a 3-pixel accent bar, the author line (a fixed name when the quote has none)
  // and two lines of quote text, cached under the message id plus "/quote" so it does not collide
  // with the body's entry.
  if (!l.quote.isNull()) {
    painter->setPen(Qt::NoPen);
    painter->setBrush(colour(l.own ? palette::kAccentTint : palette::kSurfaceSunken));
    painter->drawRoundedRect(l.quote, 8, 8);
    painter->fillRect(QRect(l.quote.left(), l.quote.top() + 4, 3, l.quote.height() - 8), colour(palette::kAccentDeep));
    const QFont author = LauncherTheme::font(TextSize::caption, QFont::DemiBold);
    painter->setPen(colour(palette::kAccentDeep));
    painter->setFont(author);
    const QRect inner = l.quote.adjusted(10, 4, -6, -4);
    const int lh = QFontMetrics(author).height();
    painter->drawText(QRect(inner.left(), inner.top(), inner.width(), lh), Qt::AlignLeft | Qt::AlignVCenter,
                      l.parts.quoteAuthor.value_or(QStringLiteral("Tessora")));
    painter->setPen(colour(palette::kTextMuted));
    drawWrappedOnce(painter, m.id + QLatin1String("/quote"), *l.parts.quoteText, LauncherTheme::font(TextSize::caption),
                    QRect(inner.left(), inner.top() + lh, inner.width(), lh * 2));
  }

  painter->setPen(colour(m.deleted ? palette::kTextMuted : palette::kText));
  QFont bodyFont = LauncherTheme::font(TextSize::body);
  bodyFont.setItalic(m.deleted);
  // The body's wrapped layout is cached under the message id alone.
  drawWrappedOnce(painter, m.id, m.deleted ? strings.deletedMessage() : l.parts.body, bodyFont, l.body);

  QString status;
  // Pending wins over failed, and failed over edited.
  if (m.pending) status = strings.pending();
  else if (m.failed) status = strings.failedToSend();
  else if (m.edited) status = strings.edited();
  const QString clock = messengerClockLabel(m.createdAt, strings);
  const QFont statusFont = LauncherTheme::font(TextSize::overline);
  painter->setFont(statusFont);
  const QFontMetrics sm(statusFont);
  // Drawn right to left: for the reader's sent messages a 14-pixel tick (one check while pending,
  // two once sent, none when failed), 4 pixels, the clock, 6 pixels, then the status word. A right
  // edge of 300 puts the tick at 286 and the clock's right edge at 282.
  int x = l.status.right();
  if (l.own && !m.failed) {
    const QPixmap check = LauncherTheme::glyphPixmap(m.pending ? Glyph::check : Glyph::doneAll, 14, colour(palette::kTextMuted), dpr);
    x -= 14;
    painter->drawPixmap(x, l.status.top() + 1, check);
    x -= 4;
  }
  painter->setPen(colour(palette::kTextMuted));
  const int cw = sm.horizontalAdvance(clock);
  painter->drawText(QRect(x - cw, l.status.top(), cw, l.status.height()), Qt::AlignRight | Qt::AlignVCenter, clock);
  x -= cw + 6;
  if (!status.isEmpty()) {
    painter->setPen(colour(m.failed ? palette::kError : palette::kTextMuted));
    const int sw = sm.horizontalAdvance(status);
    painter->drawText(QRect(x - sw, l.status.top(), sw, l.status.height()), Qt::AlignRight | Qt::AlignVCenter, status);
  }
  painter->restore();
}

}  // namespace tessora::ui
