#pragma once

// A text wrapped into a rectangle, laid out once and drawn again from that layout: the same pixels
// as QPainter::drawText(rect, kFlags, text) without laying the text out on every paint.

#include <QFont>
#include <QSize>
#include <QString>
#include <QTextLayout>

#include <memory>

class QPainter;
class QPaintDevice;

namespace tessora::ui {

class WrappedTextLayout {
 public:
  static constexpr int kFlags = Qt::TextWrapAnywhere | Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignTop;

  // False where drawText gives the text or the painter a meaning of its own (mnemonics, length
  // variants, a right-to-left painter): such texts are drawn by drawText.
  static bool drawsLikePainter(const QPainter* painter, const QString& text);

  // Lays `text` out in `font` for `device` in a rectangle of `size`, in the text direction the
  // painter drawing it has.
  WrappedTextLayout(const QString& text, const QFont& font, const QPaintDevice* device, QSize size,
                    Qt::LayoutDirection direction);
  // Whether this is the layout of that text, font, device resolution, size and direction.
  bool matches(const QString& text, const QFont& font, const QPaintDevice* device, QSize size,
               Qt::LayoutDirection direction) const;
  // Draws it in the painter's pen at `rect` (of the size it was laid out for).
  void draw(QPainter* painter, const QRect& rect) const;

 private:
  QString source_;
  QFont font_;
  int dpiX_ = 0;
  int dpiY_ = 0;
  QSize size_;
  Qt::LayoutDirection direction_;
  std::unique_ptr<QTextLayout> layout_;  // none for an empty text
  bool clip_ = false;                    // the text overflows the rectangle
};

}  // namespace tessora::ui
