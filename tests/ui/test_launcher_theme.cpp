// The theme: the launcher carries the fonts it draws with (so a machine without them shows the same
// icons and text), its one style sheet styles widgets by role, and a role or state set later restyles
// a widget that is already shown. This program runs with no system fonts at all.
#include "ui/theme/launcher_theme.h"

#include <QApplication>
#include <QFile>
#include <QFontDatabase>
#include <QFontInfo>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QVBoxLayout>
#include <QtTest/QtTest>

using namespace tessora::ui;

namespace {

bool hasInk(const QPixmap& pixmap) {
  const QImage image = pixmap.toImage().convertToFormat(QImage::Format_ARGB32);
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      if (qAlpha(image.pixel(x, y)) > 0) return true;
    }
  }
  return false;
}

}  // namespace

class LauncherThemeTest : public QObject {
  Q_OBJECT

 private slots:
  void noSystemFontsHere() {
    // The premise of this program: fontconfig knows no fonts but the ones the launcher brings.
    QVERIFY2(!QFontDatabase::families().contains(QStringLiteral("Material Icons")),
             qPrintable(QFontDatabase::families().join(QLatin1String(", "))));
  }

  void iconsDrawFromTheBundledFont() {
    QVERIFY(LauncherTheme::hasIconFont());
    QVERIFY(hasInk(LauncherTheme::glyphPixmap(Glyph::close, 24, Qt::black)));
    QVERIFY(hasInk(LauncherTheme::glyphPixmap(Glyph::arrowBack, 18, Qt::black, 2.0)));
  }

  void textUsesTheBundledRoboto() {
    LauncherTheme::loadBundledFonts();
    for (const QFont::Weight weight : {QFont::Normal, QFont::Medium, QFont::Bold, QFont::Black}) {
      const QFontInfo info(LauncherTheme::font(TextSize::body, weight));
      QCOMPARE(info.family(), QStringLiteral("Roboto"));
    }
  }

  void licencesTravelWithTheFonts() {
    for (const char* name : {"Roboto.copyright", "MaterialIcons.copyright", "LICENSE-Apache-2.0"}) {
      QFile file(QStringLiteral(":/tessora/fonts/") + QLatin1String(name));
      QVERIFY2(file.open(QIODevice::ReadOnly), name);
      QVERIFY2(file.readAll().contains("Apache"), name);
    }
  }

  void rolesAreStyledByTheOneSheet() {
    QWidget root;
    LauncherTheme::applyTo(&root);
    QVERIFY(!root.styleSheet().isEmpty());
    QVERIFY2(!root.styleSheet().contains(QLatin1Char('@')), "every placeholder of the sheet is filled in");
    auto* column = new QVBoxLayout(&root);
    auto* muted = new QLabel(QStringLiteral("muted"), &root);
    LauncherTheme::setRole(muted, role::kTextMuted);
    auto* status = new QLabel(QStringLiteral("status"), &root);
    LauncherTheme::setRole(status, role::kToneText);
    LauncherTheme::setTone(status, Tone::success);
    column->addWidget(muted);
    column->addWidget(status);
    root.show();
    QCOMPARE(muted->palette().color(QPalette::WindowText), QColor(palette::kTextMuted));
    QCOMPARE(status->palette().color(QPalette::WindowText), QColor(palette::kSuccess));

    // Shown already: a new tone or role restyles it.
    LauncherTheme::setTone(status, Tone::danger);
    QCOMPARE(status->palette().color(QPalette::WindowText), QColor(palette::kError));
    LauncherTheme::setRole(muted, role::kTextDanger);
    QCOMPARE(muted->palette().color(QPalette::WindowText), QColor(palette::kError));
  }

  void toneColours_data() {
    QTest::addColumn<Tone>("tone");
    QTest::addColumn<QRgb>("colour");
    QTest::newRow("neutral") << Tone::neutral << palette::kFieldHint;
    QTest::newRow("success") << Tone::success << palette::kSuccess;
    QTest::newRow("caution") << Tone::caution << palette::kCaution;
    QTest::newRow("warning") << Tone::warning << palette::kWarning;
    QTest::newRow("danger") << Tone::danger << palette::kError;
    QTest::newRow("info") << Tone::info << palette::kInfo;
    QTest::newRow("development") << Tone::development << palette::kDevelopment;
    QTest::newRow("active") << Tone::active << palette::kAccentDeep;
  }
  void toneColours() {
    QFETCH(Tone, tone);
    QFETCH(QRgb, colour);
    QCOMPARE(LauncherTheme::toneColour(tone), QColor(colour));
  }
};

int main(int argc, char** argv) {
  // A fontconfig set-up without a single font folder: a machine with no fonts installed.
  QTemporaryDir folder;
  const QString config = folder.filePath(QStringLiteral("fonts.conf"));
  QFile file(config);
  if (!file.open(QIODevice::WriteOnly)) return 1;
  file.write("<?xml version=\"1.0\"?>\n<!DOCTYPE fontconfig SYSTEM \"fonts.dtd\">\n<fontconfig>\n"
             "<cachedir>" + QFile::encodeName(folder.filePath(QStringLiteral("cache"))) + "</cachedir>\n</fontconfig>\n");
  file.close();
  qputenv("FONTCONFIG_FILE", QFile::encodeName(config));
  QApplication application(argc, argv);
  LauncherThemeTest test;
  return QTest::qExec(&test, argc, argv);
}

#include "test_launcher_theme.moc"
