/*
 * Lays a text out once, for one font, device resolution, rectangle size and direction, so draw can
 * repaint it without a new layout. The constructor does all the layout work and records whether
 * the result overflows the rectangle, which draw uses to decide on clipping. A caller keeping an
 * instance asks matches whether it still fits the current arguments. drawsLikePainter tells
 * whether this path may stand in for drawText at all.
 */
#include "ui/messenger/wrapped_text_layout.h"

#include <QFontMetricsF>
#include <QPaintDevice>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace tessora::ui {

bool WrappedTextLayout::drawsLikePainter(const QPainter* painter, const QString& text) {
  return painter->layoutDirection() != Qt::RightToLeft && !text.contains(QLatin1Char('&')) && !text.contains(QChar(0x9c));
}

// As drawText does: carriage returns and tabs become spaces and line feeds line breaks; lines wrap
// anywhere, sit on whole pixels a leading apart, stop once past the rectangle's height, and the text
// is clipped to the rectangle when it overflows it.
WrappedTextLayout::WrappedTextLayout(const QString& text, const QFont& font, const QPaintDevice* device, QSize size,
                                     Qt::LayoutDirection direction)
    : source_(text), font_(font), dpiX_(device->logicalDpiX()), dpiY_(device->logicalDpiY()), size_(size), direction_(direction) {
  // An empty text leaves layout_ null, so draw does nothing for it.
  if (text.isEmpty()) return;
  QString shown = text;
  for (QChar& c : shown) {
    if (c == QLatin1Char('\r') || c == QLatin1Char('\t')) c = QLatin1Char(' ');
    else if (c == QLatin1Char('\n')) c = QChar::LineSeparator;
  }
  // QTextLayout's constructor takes a non-const paint device, so the const is cast away here.
  layout_ = std::make_unique<QTextLayout>(shown, font, const_cast<QPaintDevice*>(device));
  QTextOption option;
  option.setTextDirection(direction);
  option.setAlignment(Qt::AlignLeft);
  option.setWrapMode(QTextOption::WrapAnywhere);
  layout_->setTextOption(option);
  layout_->setCacheEnabled(true);
  const qreal leading = QFontMetricsF(font, device).leading();
  // Starting at minus the leading puts the first line at ceil(0) = 0. Each later line starts one
  // leading below the previous line's bottom, rounded up to a whole pixel. With leading 1 and
  // ascent plus descent of 15.5, lines go at 0 and at ceil(16.5) = 17.
  qreal height = -leading, width = 0;
  layout_->beginLayout();
  for (QTextLine line = layout_->createLine(); line.isValid(); line = layout_->createLine()) {
    // A negative rectangle width is treated as 0.
    line.setLineWidth(std::max(0, size.width()));
    height = std::ceil(height + leading);
    line.setPosition(QPointF(0, height));
    height += line.ascent() + line.descent();
    width = std::max(width, line.naturalTextWidth());
    // The line that reaches the height is still laid out and kept, so the last line may spill
    // over; no later lines are created.
    if (height >= size.height()) break;
  }
  layout_->endLayout();
  // Clipping is needed only when the widest line or the total height goes beyond the rectangle.
  clip_ = !QRectF(QPointF(0, 0), QSizeF(size)).contains(QRectF(0, 0, width, height));
}

bool WrappedTextLayout::matches(const QString& text, const QFont& font, const QPaintDevice* device, QSize size,
                                Qt::LayoutDirection direction) const {
  // The device is compared by its logical DPI, not by identity, so another device with the same
  // resolution reuses the layout.
  return size_ == size && direction_ == direction && dpiX_ == device->logicalDpiX() && dpiY_ == device->logicalDpiY() && source_ == text && font_ == font;
}

void WrappedTextLayout::draw(QPainter* painter, const QRect& rect) const {
  if (!layout_) return;
  if (clip_) {
    painter->save();
    painter->setClipRect(QRectF(rect), Qt::IntersectClip);
  }
  // Lines were positioned from 0,0, so each is drawn offset by the rectangle's top left.
  for (int i = 0; i < layout_->lineCount(); ++i) layout_->lineAt(i).draw(painter, QPointF(rect.topLeft()));
  if (clip_) painter->restore();
}

}  // namespace tessora::ui
