// QR codes of invitation links: the code holds the text (finder patterns where the standard puts
// them, a version that grows with the text) and is drawn crisp at every size: only black and white
// pixels, every module the same whole number of pixels.
#include "ui/friends/qr_code_view.h"

#include <QtTest/QtTest>

using namespace tessora::ui;

namespace {
bool finderAt(const QrModules& m, int left, int top) {
  for (int y = 0; y < 7; ++y) {
    for (int x = 0; x < 7; ++x) {
      const bool ring = x == 0 || y == 0 || x == 6 || y == 6;
      const bool core = x >= 2 && x <= 4 && y >= 2 && y <= 4;
      if (m.at(left + x, top + y) != (ring || core)) return false;
    }
  }
  return true;
}
}  // namespace

class QrCodeViewTest : public QObject {
  Q_OBJECT

 private slots:
  void encodesWithFinderPatterns() {
    const QrModules code = encodeQr(QStringLiteral("tessora://friends?invite=abcDEF123_-"));
    QVERIFY(code.size >= 21);
    QCOMPARE((code.size - 21) % 4, 0);
    QVERIFY(finderAt(code, 0, 0));
    QVERIFY(finderAt(code, code.size - 7, 0));
    QVERIFY(finderAt(code, 0, code.size - 7));
    const QrModules longer = encodeQr(QStringLiteral("https://tessora.example/friends/add?invite=") + QString(120, QLatin1Char('x')));
    QVERIFY(longer.size > code.size);
  }

  void crispAtAnySize_data() {
    QTest::addColumn<int>("pixels");
    QTest::newRow("small") << 97;
    QTest::newRow("dialog") << 240;
    QTest::newRow("high density") << 480;
    QTest::newRow("odd") << 333;
  }
  void crispAtAnySize() {
    QFETCH(int, pixels);
    const QrModules code = encodeQr(QStringLiteral("tessora://friends?invite=T"));
    const QImage image = renderQr(code, pixels);
    QCOMPARE(image.size(), QSize(pixels, pixels));
    for (int y = 0; y < pixels; ++y) {
      for (int x = 0; x < pixels; ++x) {
        const QRgb pixel = image.pixel(x, y);
        QVERIFY2(pixel == qRgb(0, 0, 0) || pixel == qRgb(255, 255, 255), "a grey pixel");
      }
    }
    // The top-left finder's outer ring is a whole number of pixels per module.
    const int module = pixels / (code.size + 8);
    QVERIFY(module >= 1);
    const int offset = (pixels - module * (code.size + 8)) / 2 + 4 * module;
    QCOMPARE(image.pixel(offset, offset), qRgb(0, 0, 0));
    QCOMPARE(image.pixel(offset - 1, offset - 1), qRgb(255, 255, 255));
    QCOMPARE(image.pixel(offset + 7 * module - 1, offset), qRgb(0, 0, 0));
    QCOMPARE(image.pixel(offset + 7 * module, offset), qRgb(255, 255, 255));
  }
};

QTEST_MAIN(QrCodeViewTest)
#include "test_qr_code_view.moc"
