// Profile pictures: the file size limits of each target, decoding with a bound on the declared
// pixels (a tiny file declaring 30,000 x 30,000 pixels is refused before decoding), the largest
// crop of the fixed ratio, and the uploaded JPEG: exactly the target's size whatever the picture.
#include "l10n/app_strings.h"
#include "ui/profile/crop_dialog.h"
#include "ui/profile/profile_images.h"

#include <QBuffer>
#include <QImageReader>
#include <QTemporaryDir>
#include <QtTest/QtTest>


using namespace tessora;
using namespace tessora::ui;

namespace {

// This is a bitwise reflected CRC-32 with an all-ones start and a final inversion, the check PNG
// chunks carry. The expression 0u - (crc & 1u) is all ones when the low bit is set, so the
// polynomial is XORed in only then, without a branch.
quint32 crc32Of(const char* data, int size) {
  quint32 crc = 0xFFFFFFFFu;
  for (int i = 0; i < size; ++i) {
    crc ^= quint8(data[i]);
    for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}

// The image is encoded into an in-memory byte array through a QBuffer; the result of save() is not
// checked.
QByteArray png(const QImage& image) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return bytes;
}

// A valid PNG whose header declares width x height (its data is a 1x1 picture's).
QByteArray pngDeclaring(quint32 width, quint32 height) {
  QImage one(1, 1, QImage::Format_RGB32);
  one.fill(Qt::red);
  QByteArray bytes = png(one);
  // The IHDR chunk starts at 8: length (4), "IHDR" (4), width (4), height (4), ...; its CRC after 13 bytes.
  const auto put = [&bytes](int at, quint32 value) {
    // The value is written big-endian, with byte i taking bits 24 - 8i and up. For example, 30000
    // = 0x7530 becomes the bytes 00 00 75 30.
    for (int i = 0; i < 4; ++i) bytes[at + i] = char((value >> (24 - 8 * i)) & 0xFF);
  };
  // The width and height occupy IHDR data bytes 16..19 and 20..23.
  put(16, width);
  put(20, height);
  // The CRC covers the chunk type and its 13 data bytes, which is 4 + 13 = 17 bytes from offset
  // 12. It is stored right after them, at 12 + 17 = 29, so the chunk stays consistent with the new
  // header.
  const quint32 crc = crc32Of(bytes.constData() + 12, 17);
  put(29, crc);
  return bytes;
}

// The file is written inside dir, and the returned path is valid only while dir exists.
QString writeFile(const QTemporaryDir& dir, const QString& name, const QByteArray& bytes) {
  const QString path = dir.filePath(name);
  QFile file(path);
  file.open(QIODevice::WriteOnly);
  file.write(bytes);
  return path;
}

}  // namespace

class ProfileImagesTest : public QObject {
  Q_OBJECT

  AppStrings strings_ = AppStrings(u"en");

 private slots:
  // The avatar limit is 10 MiB (10 x 1024 x 1024 = 10485760 bytes) and the header target's limit
  // is 15 MiB (15728640 bytes). Each limit is accepted exactly, and one byte more is refused.
  void fileSizeLimits_data() {
    QTest::addColumn<int>("target");
    QTest::addColumn<qint64>("size");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("avatar at the limit") << int(ProfileImageTarget::avatar) << qint64(10485760) << true;
    QTest::newRow("avatar one byte over") << int(ProfileImageTarget::avatar) << qint64(10485761) << false;
    QTest::newRow("cover at its limit") << int(ProfileImageTarget::header) << qint64(15728640) << true;
    QTest::newRow("cover one byte over") << int(ProfileImageTarget::header) << qint64(15728641) << false;
  }
  void fileSizeLimits() {
    QFETCH(int, target);
    QFETCH(qint64, size);
    QFETCH(bool, accepted);
    QTemporaryDir dir;
    // The content is only 'x' bytes, not a picture, so acceptance here rests on the byte count
    // alone.
    const QString path = writeFile(dir, QStringLiteral("picture.jpg"), QByteArray(size, 'x'));
    const CropTargetConfig config = cropTargetConfig(ProfileImageTarget(target));
    const PickOutcome outcome = readPictureFile(path, config, strings_);
    QCOMPARE(outcome.picture.has_value(), accepted);
    if (accepted) {
      QCOMPARE(outcome.picture->size, size);
    } else {
      // A refused file reports the target's requirements text as its error.
      QCOMPARE(outcome.error, config.requirements(strings_));
    }
  }

  // Fewer than 200 bytes declare 30000 x 30000, which is 900 million pixels. QImageReader reads
  // that size from the header alone, while decodeBoundedPicture must return a null image.
  void oversizedDeclarationIsRefusedUndecoded() {
    const QByteArray bomb = pngDeclaring(30000, 30000);
    QVERIFY(bomb.size() < 200);
    QBuffer buffer;
    buffer.setData(bomb);
    QCOMPARE(QImageReader(&buffer).size(), QSize(30000, 30000));
    QVERIFY(decodeBoundedPicture(bomb).isNull());
  }

  // A 5000x1000 picture is scaled so that its longer side becomes kMaxDecodedSide while keeping
  // the 5:1 ratio; bytes that are not a picture give a null image.
  void largePicturesAreDecodedScaled() {
    QImage wide(5000, 1000, QImage::Format_RGB32);
    wide.fill(Qt::blue);
    const QImage decoded = decodeBoundedPicture(png(wide));
    QCOMPARE(decoded.size(), QSize(kMaxDecodedSide, kMaxDecodedSide / 5));
    QVERIFY(decodeBoundedPicture("not a picture").isNull());
  }

  // The ratio is width over height, and the crop is centered. For 800x600 at 1.0 the crop is
  // 600x600 at x = (800 - 600) / 2 = 100. For 600x800 at 4.0 it is 600x150 at y = (800 - 150) / 2
  // = 325. For 4000x500 at 4.0 it is 2000x500 at x = 1000.
  void largestCropKeepsTheRatio_data() {
    QTest::addColumn<QSizeF>("bounds");
    QTest::addColumn<qreal>("ratio");
    QTest::addColumn<QRectF>("expected");
    QTest::newRow("square in landscape") << QSizeF(800, 600) << 1.0 << QRectF(100, 0, 600, 600);
    QTest::newRow("4:1 in portrait") << QSizeF(600, 800) << 4.0 << QRectF(0, 325, 600, 150);
    QTest::newRow("4:1 in very wide") << QSizeF(4000, 500) << 4.0 << QRectF(1000, 0, 2000, 500);
  }
  void largestCropKeepsTheRatio() {
    QFETCH(QSizeF, bounds);
    QFETCH(qreal, ratio);
    QFETCH(QRectF, expected);
    QCOMPARE(largestCrop(bounds, ratio), expected);
  }

  // The sources are smaller than, wider than and of a different shape from their targets.
  void uploadedPictureHasTheTargetSize_data() {
    QTest::addColumn<int>("target");
    QTest::addColumn<QSize>("source");
    QTest::newRow("small avatar") << int(ProfileImageTarget::avatar) << QSize(40, 70);
    QTest::newRow("wide avatar") << int(ProfileImageTarget::avatar) << QSize(3000, 900);
    QTest::newRow("square cover") << int(ProfileImageTarget::header) << QSize(800, 800);
  }
  void uploadedPictureHasTheTargetSize() {
    QFETCH(int, target);
    QFETCH(QSize, source);
    QImage picture(source, QImage::Format_ARGB32);
    // The half-transparent fill gives the source an alpha channel, which JPEG cannot store, so the
    // encoder must still produce a JPEG from it.
    picture.fill(QColor(200, 100, 50, 128));
    const CropTargetConfig config = cropTargetConfig(ProfileImageTarget(target));
    const QByteArray jpeg = resizeAndEncodeJpeg(picture, config.output);
    // A JPEG stream begins with the start-of-image marker bytes FF D8.
    QVERIFY(jpeg.startsWith("\xff\xd8"));
    QImage decoded;
    QVERIFY(decoded.loadFromData(jpeg, "JPEG"));
    QCOMPARE(decoded.size(), config.output);
  }

  // A 4:1 crop on a 1000x1000 picture starts at 1000x250 centered at y = 375. Zooming by 0.5 gives
  // 500x125, and a large move up-left is held at 0,0. The first undo reverts the move, the second
  // reverts the zoom, and two redos reapply both.
  void cropAreaStaysInsideAndRemembers() {
    CropArea area(4.0, false);
    QImage picture(1000, 1000, QImage::Format_RGB32);
    picture.fill(Qt::white);
    area.setPicture(picture);
    QCOMPARE(area.crop(), QRectF(0, 375, 1000, 250));
    QVERIFY(!area.canUndo());
    area.zoomCrop(0.5);
    QCOMPARE(area.crop().size(), QSizeF(500, 125));
    area.moveCrop(QPointF(-900, -900));
    QCOMPARE(area.crop().topLeft(), QPointF(0, 0));  // held inside the picture
    area.undo();
    QCOMPARE(area.crop().size(), QSizeF(500, 125));
    QVERIFY(area.canRedo());
    area.undo();
    QCOMPARE(area.crop(), QRectF(0, 375, 1000, 250));
    area.redo();
    area.redo();
    QCOMPARE(area.crop().topLeft(), QPointF(0, 0));
    QCOMPARE(area.croppedPicture().size(), QSize(500, 125));
  }
};

QTEST_MAIN(ProfileImagesTest)
#include "test_profile_images.moc"
