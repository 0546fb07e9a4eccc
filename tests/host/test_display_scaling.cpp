// The launcher at a display scaling of 125, 150 and 200 %: the program draws its main screens
// (sign-in, catalogue, game page, messenger, friends) with QT_SCALE_FACTOR set, as a scaled desktop
// starts it. Every picture has the window's size in device pixels, shows something, and no text on
// it is cut short.

#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QtTest/QTest>

namespace {

// More than one colour in the picture's middle band: the screen drew its content, not only a fill.
bool showsContent(const QImage& picture) {
  const QImage image = picture.convertToFormat(QImage::Format_RGB32);
  const QRgb first = image.pixel(image.width() / 2, image.height() / 2);
  for (int y = image.height() / 4; y < image.height() * 3 / 4; y += 7) {
    for (int x = 0; x < image.width(); x += 7) {
      if (image.pixel(x, y) != first) return true;
    }
  }
  return false;
}

}  // namespace

class DisplayScalingTest : public QObject {
  Q_OBJECT

 private slots:
  void mainScreensAtScaling_data() {
    QTest::addColumn<QString>("factor");
    QTest::addColumn<qreal>("ratio");
    QTest::newRow("125 %") << QString("1.25") << 1.25;
    QTest::newRow("150 %") << QString("1.5") << 1.5;
    QTest::newRow("200 %") << QString("2") << 2.0;
  }
  void mainScreensAtScaling() {
    QFETCH(QString, factor);
    QFETCH(qreal, ratio);
    QTemporaryDir out;
    QProcess program;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("QT_QPA_PLATFORM", "offscreen");
    environment.insert("QT_SCALE_FACTOR", factor);
    environment.insert("HOME", out.path());
    program.setProcessEnvironment(environment);
    program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    const QStringList screens{"login", "catalog", "game", "messenger", "friends"};
    program.start(TESSORA_LAUNCHER_BIN, {"--render-screens", out.path() + "/pictures", "--render-languages=en",
                                         "--render-only=" + screens.join(',')});
    QVERIFY(program.waitForFinished(120000));
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QCOMPARE(program.exitCode(), 0);

    for (const QString& screen : screens) {
      for (const auto& [layout, size] : {std::pair{QString("wide"), QSize(1440, 810)}, std::pair{QString("narrow"), QSize(800, 700)}}) {
        const QString name = screen + "_" + layout + "_en.png";
        const QImage picture(out.path() + "/pictures/" + name);
        QVERIFY2(!picture.isNull(), qPrintable(name));
        QCOMPARE(picture.size(), (QSizeF(size) * ratio).toSize());
        QVERIFY2(showsContent(picture), qPrintable(name));
      }
    }
    QFile report(out.path() + "/pictures/clipped-texts.txt");
    QVERIFY(report.open(QIODevice::ReadOnly));
    const QByteArray clipped = report.readAll();
    QVERIFY2(clipped.isEmpty(), clipped.constData());
  }
};

QTEST_MAIN(DisplayScalingTest)
#include "test_display_scaling.moc"
