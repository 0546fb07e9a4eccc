// The screen renderer writes one picture per screen, layout and language, each showing something.

#include "ui/catalog/catalog_screen_previews.h"
#include "ui/preview/launcher_screen_renderer.h"
#include "ui/screenshots/screenshot_screen_previews.h"

#include <QDir>
#include <QImage>
#include <QTemporaryDir>
#include <QtTest/QTest>

class ScreenRendererTest : public QObject {
  Q_OBJECT

 private slots:
  void everyScreenInBothLayoutsAndLanguages() {
    QTemporaryDir out;
    const QByteArray home = qgetenv("HOME");
    QCOMPARE(tessora::renderLauncherScreens(out.path() + "/pictures"), 0);
    QCOMPARE(qgetenv("HOME"), home);  // the throw-away home is given back

    const QStringList screens{"welcome_choice", "welcome_first_time", "welcome_returning", "login", "login_checks",
                              "login_refused", "login_busy", "register", "register_checks", "register_refused",
                              "checking", "connection", "home", "home_downloads", "profile",
                              "profile_downloads", "app_settings", "game_settings", "language_picker",
                              "game_failure"};
    QStringList expected;
    for (const QString& language : {QString("en"), QString("uk")}) {
      for (const QString& screen :
           screens + tessora::ui::catalogPreviewScreens() + tessora::ui::screenshotPreviewScreens()) {
        expected << screen + "_wide_" + language + ".png" << screen + "_narrow_" + language + ".png";
      }
      expected << "notification_card_" + language + ".png";
    }
    QStringList written = QDir(out.path() + "/pictures").entryList(QDir::Files);
    written.sort();
    expected.sort();
    QCOMPARE(written, expected);

    for (const QString& name : written) {
      const QImage picture(out.path() + "/pictures/" + name);
      QVERIFY2(!picture.isNull(), qPrintable(name));
      const QSize size = name.contains("_wide_")     ? QSize(1440, 810)
                         : name.contains("_narrow_") ? QSize(800, 700)
                                                     : QSize(368, 112);
      QCOMPARE(picture.size(), size);
    }
    // The languages differ where the texts are.
    QVERIFY(QImage(out.path() + "/pictures/login_wide_en.png") != QImage(out.path() + "/pictures/login_wide_uk.png"));
  }
};

QTEST_MAIN(ScreenRendererTest)
#include "test_screen_renderer.moc"
