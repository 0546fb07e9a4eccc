// The background picture: drawn at once by default; drawn on a worker thread for the launcher window,
// which shows the dark frame colour until the picture is there and keeps only the newest size's picture.

#include "ui/theme/launcher_theme.h"
#include "ui/widgets/launcher_widgets.h"

#include <QPixmapCache>
#include <QtTest/QSignalSpy>
#include <QtTest/QTest>

using tessora::ui::BackgroundArt;

namespace {

QImage picture(QWidget& widget) { return widget.grab().toImage().convertToFormat(QImage::Format_RGB32); }

QColor frameColour() { return QColor(tessora::ui::palette::kFrameDark); }

}  // namespace

class BackgroundArtTest : public QObject {
  Q_OBJECT

 private slots:
  void cleanup() {
    BackgroundArt::setDrawInBackground(false);
    QPixmapCache::clear();
  }

  void backgroundDrawingShowsTheFrameColourThenTheSamePicture() {
    QImage atOnce;
    {
      BackgroundArt art(0.3);
      art.resize(640, 360);
      atOnce = picture(art);
      QVERIFY(!art.isDrawing());
    }
    QVERIFY(atOnce.pixelColor(320, 180) != frameColour());
    QPixmapCache::clear();

    BackgroundArt::setDrawInBackground(true);
    BackgroundArt art(0.3);
    QSignalSpy ready(&art, &BackgroundArt::artReady);
    art.resize(640, 360);
    QCOMPARE(picture(art).pixelColor(320, 180), frameColour());
    QVERIFY(art.isDrawing());
    QVERIFY(ready.wait(30000));
    QVERIFY(!art.isDrawing());
    QCOMPARE(picture(art), atOnce);
  }

  void aPictureForAnOlderSizeIsDropped() {
    BackgroundArt::setDrawInBackground(true);
    BackgroundArt art(0.5);
    QSignalSpy ready(&art, &BackgroundArt::artReady);
    art.resize(500, 300);
    picture(art);
    art.resize(700, 400);
    picture(art);
    QVERIFY(ready.wait(30000));
    QCOMPARE(ready.count(), 1);
    QCOMPARE(picture(art).size(), QSize(700, 400));
    QVERIFY(picture(art).pixelColor(350, 200) != frameColour());
    // The dropped size is drawn again when it comes back; a size drawn before comes from the cache.
    art.resize(500, 300);
    picture(art);
    QVERIFY(art.isDrawing());
    QVERIFY(ready.wait(30000));
    art.resize(700, 400);
    picture(art);
    QVERIFY(!art.isDrawing());
    QVERIFY(picture(art).pixelColor(350, 200) != frameColour());
  }
};

QTEST_MAIN(BackgroundArtTest)
#include "test_background_art.moc"
