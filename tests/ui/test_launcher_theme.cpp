// The theme: the launcher carries the fonts it draws with (so a machine without them shows the same
// icons and text), its one style sheet styles widgets by role, and a role or state set later restyles
// a widget that is already shown. This program runs with no system fonts at all.
#include "ui/theme/launcher_theme.h"

#include <QApplication>
#include <QFile>
#include <QFontDatabase>
#include <QFontInfo>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>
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

  // The desktop's interface font (the application font) sets the text scale: the usual defaults and
  // smaller fonts keep the designed sizes, larger ones grow the type scale and the lengths holding
  // text, up to twice the design. A themed window already shown takes the new sizes.
  void typeScaleFollowsTheApplicationFont_data() {
    QTest::addColumn<qreal>("points");
    QTest::addColumn<qreal>("scale");
    QTest::newRow("a small default (9 pt)") << 9.0 << 1.0;
    QTest::newRow("the designed size (11 pt)") << 11.0 << 1.0;
    QTest::newRow("a quarter larger") << 13.75 << 1.25;
    QTest::newRow("half as large again") << 16.5 << 1.5;
    QTest::newRow("beyond twice the design") << 30.0 << 2.0;
  }
  void typeScaleFollowsTheApplicationFont() {
    QFETCH(qreal, points);
    QFETCH(qreal, scale);
    const QFont before = QGuiApplication::font();
    QWidget root;
    LauncherTheme::applyTo(&root);
    auto* button = new QPushButton(QStringLiteral("Play"), &root);
    LauncherTheme::setRole(button, role::kFilled);
    auto* column = new QVBoxLayout(&root);
    column->addWidget(button);
    root.show();

    QFont desktop = before;
    desktop.setPointSizeF(points);  // the offscreen screen has 96 dpi
    QGuiApplication::setFont(desktop);
    QCOMPARE(LauncherTheme::textScale(), scale);
    QCOMPARE(LauncherTheme::pixelSize(TextSize::body), qRound(14 * scale));
    QCOMPARE(LauncherTheme::font(TextSize::display).pixelSize(), qRound(28 * scale));
    QCOMPARE(LauncherTheme::textSpace(metrics::kButtonMinHeight), qRound(metrics::kButtonMinHeight * scale));
    // The shown window followed: its text and its buttons' least height.
    QTRY_COMPARE(root.font().pixelSize(), qRound(14 * scale));
    QCOMPARE(button->font().pixelSize(), qRound(15 * scale));
    QCOMPARE(button->minimumSizeHint().height(), qRound(metrics::kButtonMinHeight * scale));

    QGuiApplication::setFont(before);
    QCOMPARE(LauncherTheme::textScale(), 1.0);
    QTRY_COMPARE(button->font().pixelSize(), 15);
  }

  // Texts draw in a weight the bundled Roboto has: a weight between two of its weights would be a
  // synthetic bold of the lighter one.
  void textsUseABundledWeight_data() {
    QTest::addColumn<QString>("roleName");
    for (const char* name : {role::kFilled, role::kOutlined, role::kLink, role::kSignOut, role::kPanelButton,
                             role::kSectionLabel, role::kNavItem}) {
      QTest::newRow(name) << QString::fromLatin1(name);
    }
    QTest::newRow("semi-bold by code") << QString();
  }
  void textsUseABundledWeight() {
    QFETCH(QString, roleName);
    LauncherTheme::loadBundledFonts();
    const QList<int> bundled{QFont::Normal, QFont::Medium, QFont::Bold, QFont::Black};
    if (roleName.isEmpty()) {
      QVERIFY(bundled.contains(LauncherTheme::font(TextSize::body, QFont::DemiBold).weight()));
      return;
    }
    QWidget root;
    LauncherTheme::applyTo(&root);
    QWidget* widget = roleName == QLatin1String(role::kSectionLabel) ? static_cast<QWidget*>(new QLabel(QStringLiteral("Memory"), &root))
                                                                    : new QPushButton(QStringLiteral("Save"), &root);
    LauncherTheme::setRole(widget, roleName.toLatin1().constData());
    root.show();
    QVERIFY2(bundled.contains(widget->font().weight()), qPrintable(QString::number(widget->font().weight())));
    QVERIFY(bundled.contains(QFontInfo(widget->font()).weight()));
  }

  // Every text under a themed root is set in the launcher's fonts, also on a page built on its own
  // and put into the window later (the style sheet's sizes and weights once dropped their families).
  void lateAddedPagesKeepTheLaunchersFonts() {
    QWidget root;
    LauncherTheme::applyTo(&root);
    auto* column = new QVBoxLayout(&root);
    auto* pages = new QStackedWidget(&root);
    column->addWidget(pages);
    pages->addWidget(new QWidget());
    root.show();

    auto* page = new QWidget();
    auto* rows = new QVBoxLayout(page);
    auto* button = new QPushButton(QStringLiteral("Show profile"), page);
    LauncherTheme::setRole(button, role::kOutlined);
    auto* plain = new QLabel(QStringLiteral("Manage your launcher profile"), page);
    rows->addWidget(button);
    rows->addWidget(plain);
    pages->addWidget(page);
    pages->setCurrentWidget(page);
    QCoreApplication::sendPostedEvents();
    for (QWidget* widget : {page, static_cast<QWidget*>(button), static_cast<QWidget*>(plain)}) {
      QCOMPARE(widget->font().families(), LauncherTheme::fontFamilies());
    }
    QCOMPARE(button->font().weight(), QFont::Bold);
  }

  // A button showing only an icon is a square as high as the other buttons, whatever least width
  // its role gives text buttons.
  void iconOnlyButtonsAreSquare_data() {
    QTest::addColumn<QString>("roleName");
    QTest::newRow("filled") << QString::fromLatin1(role::kFilled);
    QTest::newRow("outlined") << QString::fromLatin1(role::kOutlined);
  }
  void iconOnlyButtonsAreSquare() {
    QFETCH(QString, roleName);
    QWidget root;
    LauncherTheme::applyTo(&root);
    auto* row = new QHBoxLayout(&root);
    auto* text = new QPushButton(QStringLiteral("Invite a friend"), &root);
    LauncherTheme::setRole(text, roleName.toLatin1().constData());
    auto* button = new QPushButton(&root);
    button->setIcon(LauncherTheme::glyphIcon(Glyph::refresh, 20, Qt::black));
    LauncherTheme::setRole(button, roleName.toLatin1().constData());
    LauncherTheme::setStyleProperty(button, "iconOnly", true);
    row->addWidget(text, 0, Qt::AlignVCenter);
    row->addWidget(button, 0, Qt::AlignVCenter);
    row->addStretch(1);
    root.resize(600, 200);
    root.show();
    QVERIFY(text->width() >= metrics::kButtonMinWidth);
    QCOMPARE(button->height(), text->height());
    QCOMPARE(button->width(), button->height());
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
