// A message text laid out once for painting: drawn from the kept layout it gives the same pixels as
// QPainter::drawText with the same flags, wherever the rectangle is, and the layout is only reused
// for the same text, font and size.
#include "ui/messenger/wrapped_text_layout.h"

#include <QImage>
#include <QPainter>
#include <QtTest/QtTest>

using tessora::ui::WrappedTextLayout;

namespace {

// Every image pair starts from the same white premultiplied ARGB32 canvas, so any pixel that
// differs comes from the text drawing alone. The 360x220 size holds every rectangle in the data,
// including after the later move by 7,11; the widest case is 10 + 300 + 7 = 317, which is under
// 360.
QImage blank() {
  QImage image(360, 220, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::white);
  return image;
}

// The size is set in pixels rather than points, so the glyph size does not depend on the image's
// dots per inch. The italic variant gives matches() a font that differs in one property only.
QFont bodyFont(bool italic = false) {
  QFont font = QGuiApplication::font();
  font.setPixelSize(15);
  font.setItalic(italic);
  return font;
}

}  // namespace

class WrappedTextLayoutTest : public QObject {
  Q_OBJECT
 private slots:
  void drawsWhatDrawTextDraws_data();
  void drawsWhatDrawTextDraws();
  void isReusedOnlyForTheSameTextFontAndSize();
};

// Each row is drawn both through drawText and through the kept layout. The rows cover wrapping at
// spaces, a 120-character word in a 150-pixel width, newline, carriage return and tab handling,
// text running past the rectangle's bottom, mixed scripts with emoji, right-to-left text, and a
// null string.
void WrappedTextLayoutTest::drawsWhatDrawTextDraws_data() {
  QTest::addColumn<QString>("text");
  QTest::addColumn<QRect>("rect");
  QTest::addColumn<bool>("italic");
  const QString words = QStringLiteral("A few words that wrap at the end of the line, and then some more of them to fill a third");
  QTest::newRow("one line") << QStringLiteral("Hello there") << QRect(10, 10, 300, 20) << false;
  QTest::newRow("wrapped words") << words << QRect(12, 30, 180, 120) << false;
  QTest::newRow("one long word") << QStringLiteral("x").repeated(120) << QRect(5, 5, 150, 160) << false;
  QTest::newRow("line breaks, returns, tabs") << QStringLiteral("first\nsecond\r\n\tthird\n\nfifth") << QRect(20, 8, 200, 160) << false;
  // The rectangle is 30 pixels tall, but this text needs several lines of 15-pixel text at 180
  // wide, so the comparison covers what is cut off at the bottom.
  QTest::newRow("overflowing its rectangle: clipped") << words << QRect(30, 40, 180, 30) << false;
  QTest::newRow("wider than the rectangle on one line") << QStringLiteral("unbreakable?no:spaces") << QRect(3, 3, 40, 60) << false;
  QTest::newRow("italic note") << QStringLiteral("This message was deleted") << QRect(14, 20, 230, 24) << true;
  QTest::newRow("other scripts and emoji") << QStringLiteral("Привет, 世界 🎮 — ok") << QRect(9, 9, 120, 100) << false;
  QTest::newRow("right-to-left text") << QStringLiteral("שלום לכולם, נתראה במשחק הערב") << QRect(10, 10, 140, 100) << false;
  QTest::newRow("empty") << QString() << QRect(10, 10, 100, 20) << false;
}

// Each pair of canvases gets the same pen and antialiasing. The layout is sized from rect.size()
// only and receives the position at draw time, so any offset mistake shows as a pixel difference.
void WrappedTextLayoutTest::drawsWhatDrawTextDraws() {
  QFETCH(QString, text);
  QFETCH(QRect, rect);
  QFETCH(bool, italic);
  const QFont font = bodyFont(italic);

  QImage expected = blank();
  {
    QPainter painter(&expected);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QColor(0x20, 0x30, 0x40));
    painter.setFont(font);
    painter.drawText(rect, WrappedTextLayout::kFlags, text);
  }
  QImage drawn = blank();
  {
    QPainter painter(&drawn);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QColor(0x20, 0x30, 0x40));
    // Every data row must be one that the layout claims to draw like the painter. The other test
    // shows texts and painter states for which this answers false.
    QVERIFY(WrappedTextLayout::drawsLikePainter(&painter, text));
    // The layout takes the painter's device and layout direction, which are the same inputs
    // matches() compares. The font is set on the painter afterwards, before draw().
    const WrappedTextLayout layout(text, font, painter.device(), rect.size(), painter.layoutDirection());
    painter.setFont(font);
    layout.draw(&painter, rect);
  }
  // Comparing two QImage values checks their size, their format and every pixel.
  QCOMPARE(drawn, expected);

  // Laid out once, drawn elsewhere: the same text moved.
  const QRect moved = rect.translated(7, 11);
  // This second pair has no antialiasing hint and uses the default pen on both sides. The only
  // difference is that the layout is sized for rect but drawn at moved, a rectangle of the same
  // size placed 7 right and 11 down.
  QImage expectedMoved = blank();
  QImage drawnMoved = blank();
  {
    QPainter painter(&expectedMoved);
    painter.setFont(font);
    painter.drawText(moved, WrappedTextLayout::kFlags, text);
  }
  {
    QPainter painter(&drawnMoved);
    const WrappedTextLayout layout(text, font, painter.device(), rect.size(), painter.layoutDirection());
    painter.setFont(font);
    layout.draw(&painter, moved);
  }
  QCOMPARE(drawnMoved, expectedMoved);
}

// The layout must match only the exact inputs it was built from. Each later check changes exactly
// one of them: one extra character, italic, one pixel wider, 20 pixels taller, Auto direction, or
// a device with twice the density.
void WrappedTextLayoutTest::isReusedOnlyForTheSameTextFontAndSize() {
  QImage image = blank();
  const QString text = QStringLiteral("Meet at the lobby");
  const auto ltr = Qt::LeftToRight;
  const WrappedTextLayout layout(text, bodyFont(), &image, QSize(200, 40), ltr);
  QVERIFY(layout.matches(text, bodyFont(), &image, QSize(200, 40), ltr));
  QVERIFY(!layout.matches(text + QLatin1Char('!'), bodyFont(), &image, QSize(200, 40), ltr));
  QVERIFY(!layout.matches(text, bodyFont(true), &image, QSize(200, 40), ltr));
  QVERIFY(!layout.matches(text, bodyFont(), &image, QSize(201, 40), ltr));
  QVERIFY(!layout.matches(text, bodyFont(), &image, QSize(200, 60), ltr));
  QVERIFY(!layout.matches(text, bodyFont(), &image, QSize(200, 40), Qt::LayoutDirectionAuto));
  // A 10x10 image is enough here, because the layout size is passed separately; only its dots per
  // meter, doubled on both axes, differ from image.
  QImage denser(10, 10, QImage::Format_ARGB32_Premultiplied);
  denser.setDotsPerMeterX(image.dotsPerMeterX() * 2);
  denser.setDotsPerMeterY(image.dotsPerMeterY() * 2);
  QVERIFY(!layout.matches(text, bodyFont(), &denser, QSize(200, 40), ltr));

  // Texts drawText treats in its own way are left to it.
  QPainter painter(&image);
  // The '&' makes drawsLikePainter answer false even with a left-to-right painter. The next check
  // shows that a right-to-left painter alone also makes plain text answer false.
  QVERIFY(!WrappedTextLayout::drawsLikePainter(&painter, QStringLiteral("Tom & Jerry")));
  painter.setLayoutDirection(Qt::RightToLeft);
  QVERIFY(!WrappedTextLayout::drawsLikePainter(&painter, text));
}

QTEST_MAIN(WrappedTextLayoutTest)
#include "test_wrapped_text_layout.moc"
