// The screen renderer writes one picture per screen, layout and language, each showing something.

#include "ui/catalog/catalog_screen_previews.h"
#include "ui/moderation/moderation_screen_previews.h"
#include "ui/preview/launcher_screen_renderer.h"
#include "ui/preview/screen_pictures.h"
#include "ui/screenshots/screenshot_screen_previews.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest/QTest>

// The slots drive the renderer and its clipped-text finder; the widget checks use offscreen
// widgets, and the render checks write into temporary folders, then check file names, picture
// sizes and the clipped-texts report.
class ScreenRendererTest : public QObject {
  Q_OBJECT

 private slots:
  // Each row gives a widget kind, its width, whether clippedTexts should report it, and an
  // optional forced height, where 0 keeps the widget's own height.
  void cutOffTextsAreFound_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("width");
    QTest::addColumn<bool>("clipped");
    QTest::addColumn<int>("height");  // 0: the widget's own
    QTest::newRow("label that fits") << "label" << 400 << false << 0;
    QTest::newRow("label too narrow") << "label" << 40 << true << 0;
    // Eight pixels is less than one text line, so a label that is wide enough still counts as cut
    // off.
    QTest::newRow("label too low for its line") << "label" << 400 << true << 8;
    QTest::newRow("wrapped label that fits") << "wrapped" << 400 << false << 0;
    // At 150 pixels the wrapped text needs more than one line, but it is given only the one-line
    // height set below.
    QTest::newRow("wrapped label too low") << "wrapped" << 150 << true << 0;
    // At 60 pixels the long compound word alone is wider than the label, so wrapping cannot save
    // it.
    QTest::newRow("wrapped label, a word too long") << "wrapped" << 60 << true << 0;
    QTest::newRow("button that fits") << "button" << 400 << false << 0;
    QTest::newRow("button too narrow") << "button" << 30 << true << 0;
    QTest::newRow("button too low for its line") << "button" << 400 << true << 6;
  }
  void cutOffTextsAreFound() {
    QFETCH(QString, kind);
    QFETCH(int, width);
    QFETCH(bool, clipped);
    QFETCH(int, height);
    QWidget root;
    root.setAttribute(Qt::WA_DontShowOnScreen);
    // One long compound word is used so that a narrow width cannot be met by breaking the text
    // between words.
    const QString text = QStringLiteral("Spielstandeinstellungen speichern");
    QWidget* widget = nullptr;
    if (kind == "button") {
      widget = new QPushButton(text, &root);
    } else {
      auto* label = new QLabel(text, &root);
      label->setWordWrap(kind == "wrapped");
      widget = label;
    }
    // The object name is what clippedTexts puts at the start of its report entry, before the
    // quoted text.
    widget->setObjectName(QStringLiteral("under_test"));
    // A wrapped label gets the height of one line.
    widget->setGeometry(0, 0, width,
                        height > 0           ? height
                        : kind == "wrapped" ? QFontMetrics(widget->font()).height() + 2
                                            : widget->sizeHint().height());
    root.resize(500, 300);
    // WA_DontShowOnScreen lets the widgets be laid out and measured without a window appearing on
    // screen.
    root.show();
    const QStringList found = tessora::ui::clippedTexts(&root);
    // A cut text gives exactly one entry and a fitting one gives none; the entry starts with the
    // object name, a space, a quote and the whole text.
    QCOMPARE(found.size(), clipped ? 1 : 0);
    if (clipped) QVERIFY(found.first().startsWith(QStringLiteral("under_test \"") + text));
  }

  // On a desktop whose interface font is larger than the layouts were drawn for, the main screens
  // grow their text and still show every text whole.
  void keyScreensFitALargerInterfaceFont_data() {
    QTest::addColumn<QString>("language");
    QTest::addColumn<qreal>("scale");
    QTest::newRow("English, a quarter larger") << QString("en") << 1.25;
    QTest::newRow("German, a quarter larger") << QString("de") << 1.25;
    QTest::newRow("German, half as large again") << QString("de") << 1.5;
  }
  void keyScreensFitALargerInterfaceFont() {
    QFETCH(QString, language);
    QFETCH(qreal, scale);
    const QFont before = QGuiApplication::font();
    // The interface font is enlarged for this render and restored right after it, before any
    // comparison, so a failing check cannot leave the larger font to later slots.
    tessora::ui::useInterfaceFontScale(scale);
    QTemporaryDir out;
    const QStringList screens{"login", "home", "catalog", "game", "profile", "friends", "messenger"};
    // Only the given language and screens are rendered here; a result of 0 means the run
    // succeeded.
    const int result = tessora::renderLauncherScreens(out.path(), {language}, screens);
    QGuiApplication::setFont(before);
    QCOMPARE(result, 0);
    // Each screen gives a wide and a narrow picture, so the seven screens give 14 PNG files.
    QCOMPARE(QDir(out.path()).entryList({"*.png"}, QDir::Files).size(), screens.size() * 2);
    QFile report(out.path() + "/clipped-texts.txt");
    QVERIFY(report.open(QIODevice::ReadOnly));
    const QByteArray clipped = report.readAll();
    // The report must exist and be empty; if not, its contents become the failure message.
    QVERIFY2(clipped.isEmpty(), clipped.constData());
  }

  void everyScreenInBothLayoutsAndLanguages() {
    QTemporaryDir out;
    const QByteArray home = qgetenv("HOME");
    // Given only the output folder, the renderer draws every screen; the HOME check after it
    // requires the variable to hold its old value again.
    QCOMPARE(tessora::renderLauncherScreens(out.path() + "/pictures"), 0);
    QCOMPARE(qgetenv("HOME"), home);  // the throw-away home is given back

    const QStringList screens{"welcome_choice", "welcome_first_time", "welcome_returning", "login", "login_checks",
                              "login_refused", "login_busy", "register", "register_checks", "register_refused",
                              "checking", "connection", "home", "home_downloads", "profile",
                              "profile_downloads", "app_settings", "game_settings", "language_picker",
                              "game_failure", "messenger", "messenger_chat", "messenger_notification",
                              "messenger_group", "messenger_edit", "messenger_new_dialog", "messenger_new_conference",
                              "top_up", "top_up_unavailable", "friends", "friends_requests", "friends_search",
                              "friend_invite", "friend_profile", "friend_invite_question", "profile_settings",
                              "crop_avatar", "crop_cover", "character", "character_unavailable"};
    QStringList expected;
    for (const QString& language : {QString("en"), QString("uk")}) {
      for (const QString& screen :
           screens + tessora::ui::catalogPreviewScreens() + tessora::ui::moderationPreviewScreens() +
               tessora::ui::screenshotPreviewScreens()) {
        expected << screen + "_wide_" + language + ".png" << screen + "_narrow_" + language + ".png";
      }
      // The notification card has one picture per language and no layout in its name.
      expected << "notification_card_" + language + ".png";
    }
    QStringList written = QDir(out.path() + "/pictures").entryList({"*.png"}, QDir::Files);
    QVERIFY(QFile::exists(out.path() + "/pictures/clipped-texts.txt"));
    // Both lists are sorted here, so the comparison does not depend on the order in which either
    // was built.
    written.sort();
    expected.sort();
    QCOMPARE(written, expected);

    for (const QString& name : written) {
      const QImage picture(out.path() + "/pictures/" + name);
      QVERIFY2(!picture.isNull(), qPrintable(name));
      // The size is chosen by name: wide pictures are 1440×810 and narrow ones 800×700; any other
      // name is the notification card, at 368×112.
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
