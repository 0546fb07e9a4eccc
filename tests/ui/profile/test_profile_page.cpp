// The profile section and the narrow "App settings" page: who is signed in, the rows of each
// layout, sign-out, the language picker, and the legal and support addresses.

#include "services/tessora_web_config.h"
#include "tessora/build_config.h"
#include "ui/home/floating_notice.h"
#include "ui/home/player_names.h"
#include "ui/home/shell_test_support.h"
#include "ui/profile/app_settings_page.h"
#include "ui/profile/language_picker.h"
#include "ui/widgets/sheet_host.h"
#include "ui/profile/profile_page.h"
#include "ui/profile/profile_rows.h"
#include "ui/widgets/auth_widgets.h"
#include "ui/ui_test_helpers.h"

#include <QLabel>
#include <QPushButton>
#include <QUrlQuery>

using namespace tessora;
using tessora::test::byKey;
using tessora::test::press;
using tessora::test::runTask;
using tessora::test::ShellFixture;
using tessora::ui::AppSettingsPage;
using tessora::ui::HomeSection;
using tessora::ui::ProfilePage;

// A fresh fixture is created per test, so each test signs in and builds its own shell.
class ProfilePageTest : public QObject {
  Q_OBJECT

 private:
  std::unique_ptr<ShellFixture> f_;

  // This signs in, builds the shell at the given width and opens the settings section; the result
  // is null if the current page is not a ProfilePage.
  ProfilePage* openProfile(int width) {
    f_->signIn();
    ui::HomeShell& shell = f_->makeShell(width);
    shell.openSection(HomeSection::settings);
    return qobject_cast<ProfilePage*>(shell.currentPage());
  }

  // At 800 pixels the narrow layout shows the App settings row, and pressing it pushes
  // AppSettingsPage onto the shell's routes.
  AppSettingsPage* openAppSettings() {
    ProfilePage* page = openProfile(800);
    press(page, "profile_app_settings");
    return qobject_cast<AppSettingsPage*>(f_->shell->routes()->currentPage());
  }

 private slots:
  void init() { f_ = std::make_unique<ShellFixture>(); }
  void cleanup() { f_.reset(); }

  // A width of 1200 gives the wide layout and 800 the narrow one.
  void rowsOfEachLayout_data() {
    QTest::addColumn<int>("width");
    QTest::addColumn<bool>("wide");
    QTest::newRow("wide") << 1200 << true;
    QTest::newRow("narrow") << 800 << false;
  }
  void rowsOfEachLayout() {
    QFETCH(int, width);
    QFETCH(bool, wide);
    ProfilePage* page = openProfile(width);
    QVERIFY(page);
    QCOMPARE(page->isWide(), wide);
    // In the wide layout the header, language, game settings and downloads block are shown; in the
    // narrow layout they are hidden and the App settings row appears instead. Log out is shown in
    // both.
    QCOMPARE(byKey(page, "page_header")->isVisible(), wide);
    QCOMPARE(byKey(page, "profile_language")->isVisible(), wide);
    QCOMPARE(byKey(page, "profile_game_settings")->isVisible(), wide);
    QCOMPARE(byKey(page, "downloads_settings_block")->isVisible(), wide);
    QCOMPARE(byKey(page, "profile_app_settings")->isVisible(), !wide);
    QVERIFY(byKey(page, "profile_log_out")->isVisible());
    if (wide) QCOMPARE(byKey<QLabel>(page, "page_header_subtitle")->text(), f_->strings().profileSubtitle());

    // The layout follows the window.
    f_->shell->resize(wide ? 800 : 1200, 720);
    // This is checked straight after resize, with no event processing in between.
    QCOMPARE(page->isWide(), !wide);
    QCOMPARE(byKey(page, "downloads_settings_block")->isVisible(), !wide);
  }

  // The login is shown with an @ prefix, and the user id row ends in the id given by the fixture's
  // sign-in.
  void showsWhoIsSignedIn() {
    ProfilePage* page = openProfile(1200);
    QCOMPARE(byKey<QLabel>(page, "profile_display_name")->text(), f_->h.account->user()->displayName());
    QCOMPARE(byKey<QLabel>(page, "profile_login")->text(), QString("@neo"));
    // Names come from the service: never read as rich text.
    QCOMPARE(byKey<QLabel>(page, "profile_display_name")->textFormat(), Qt::PlainText);
    QCOMPARE(byKey<QLabel>(page, "profile_login")->textFormat(), Qt::PlainText);
    QVERIFY(byKey<QLabel>(page, "profile_user_id")->text().endsWith(": 42"));
  }

  // No sign-in happens here, so the names are the fallbacks: a default display name whose first
  // letter is the initial, "player" as the login, and "-" as the id.
  void namesWithoutAUser() {
    const ui::PlayerNames names = ui::playerNamesOf(f_->h.account->user());
    QCOMPARE(names.displayName, QString("Tessora Player"));
    QCOMPARE(names.login, QString("player"));
    QCOMPARE(names.userId, QString("-"));
    QCOMPARE(names.initial(), QString("T"));
  }

  // Both rows, Language included, are expected to open the dialog named game_settings_dialog.
  void settingsRowsOpenTheDialog_data() {
    QTest::addColumn<QString>("row");
    QTest::newRow("Language") << "profile_language";
    QTest::newRow("Game settings") << "profile_game_settings";
  }
  void settingsRowsOpenTheDialog() {
    QFETCH(QString, row);
    ProfilePage* page = openProfile(1200);
    // The language row's subtitle shows the current language's name, English here.
    QCOMPARE(byKey<ui::ProfileRow>(page, "profile_language")->subtitle(), f_->strings().languageName("en"));
    press(page, row);
    QTRY_VERIFY(f_->shell->findChild<QDialog*>("game_settings_dialog"));
  }

  void logOutSignsOut() {
    ProfilePage* page = openProfile(800);
    press(page, "profile_log_out");
    // Signing out finishes asynchronously, so the check polls.
    QTRY_VERIFY(!f_->h.account->user());
  }

  // App settings is pushed as a second route and the back button pops it. handleSystemBack()
  // returns true when it has closed the pushed page, leaving the settings section current.
  void appSettingsOpensAsANewPageAndGoesBack() {
    AppSettingsPage* page = openAppSettings();
    QVERIFY(page);
    QCOMPARE(f_->shell->routes()->depth(), 2);
    QCOMPARE(byKey<ui::ProfileRow>(page, "app_settings_language")->subtitle(), f_->strings().languageName("en"));
    press(page, "app_settings_back");
    QCOMPARE(f_->shell->routes()->depth(), 1);

    // The system back closes it too.
    press(qobject_cast<QWidget*>(f_->shell->currentPage()), "profile_app_settings");
    QCOMPARE(f_->shell->routes()->depth(), 2);
    QVERIFY(f_->shell->handleSystemBack());
    QCOMPARE(f_->shell->routes()->depth(), 1);
    QCOMPARE(f_->shell->section(), HomeSection::settings);
  }

  // Each row opens the legal address for its page name in the current language. Parental controls
  // add the children fragment to the privacy page, and purchase rules add the payments fragment to
  // the terms page.
  void legalAndSupportAddresses_data() {
    QTest::addColumn<QString>("row");
    QTest::addColumn<QString>("page");
    QTest::addColumn<QString>("fragment");
    QTest::newRow("terms of use") << "app_settings_terms" << "terms" << "";
    QTest::newRow("privacy policy") << "app_settings_privacy" << "privacy" << "";
    QTest::newRow("parental controls") << "app_settings_parental_control" << "privacy" << "children";
    QTest::newRow("purchase rules") << "app_settings_purchase_rules" << "terms" << "payments";
    QTest::newRow("license agreement") << "app_settings_license" << "eula" << "";
    QTest::newRow("cookie policy") << "app_settings_cookies" << "cookie-policy" << "";
    QTest::newRow("support center") << "app_settings_support_center" << "support" << "";
  }
  void legalAndSupportAddresses() {
    QFETCH(QString, row);
    QFETCH(QString, page);
    QFETCH(QString, fragment);
    AppSettingsPage* settings = openAppSettings();
    // The language changes after the page was built, so the address has to be taken at press time.
    // The site path then holds ua for the uk language code.
    runTask(f_->h.settings().updateLanguage(QStringLiteral("uk")));
    press(settings, row);
    // opened records each address the shell was asked to open, and one press must add exactly one.
    QCOMPARE(f_->opened.size(), 1);
    QUrl expected = TessoraWebConfig::standard().legalUri(QStringLiteral("uk"), page);
    if (!fragment.isEmpty()) expected.setFragment(fragment);
    QCOMPARE(f_->opened[0], expected);
    QVERIFY(f_->opened[0].path().contains("/ua/"));  // the site's pages in the session's language
  }

  // The email row's subtitle is the support address, and pressing it opens a mailto URL with that
  // address as its path and a subject query item.
  void emailSupportWritesANewMail() {
    AppSettingsPage* settings = openAppSettings();
    QCOMPARE(byKey<ui::ProfileRow>(settings, "app_settings_email_support")->subtitle(),
             QString::fromUtf8(build::kSupportEmail));
    press(settings, "app_settings_email_support");
    QCOMPARE(f_->opened.size(), 1);
    const QUrl mail = f_->opened[0];
    QCOMPARE(mail.scheme(), QString("mailto"));
    QCOMPARE(mail.path(), QString::fromUtf8(build::kSupportEmail));
    QCOMPARE(QUrlQuery(mail).queryItemValue("subject"), QString("Tessora Launcher"));
  }

  void anAddressThatCannotBeOpenedIsShown() {
    // When opening fails, the page shows the address as a notice and stays the current route.
    f_->openSucceeds = false;
    AppSettingsPage* settings = openAppSettings();
    press(settings, "app_settings_terms");
    QVERIFY(settings->notice());
    QCOMPARE(settings->notice()->text(), settings->addressOf("app_settings_terms").toString());
    QCOMPARE(f_->shell->routes()->currentPage(), settings);
  }

  // Picking another language must change the saved settings file, while picking the current one
  // leaves its bytes unchanged.
  void languagePicker_data() {
    QTest::addColumn<QString>("code");
    QTest::addColumn<bool>("saves");
    QTest::newRow("another language") << "uk" << true;
    QTest::newRow("the current language") << "en" << false;
  }
  void languagePicker() {
    QFETCH(QString, code);
    QFETCH(bool, saves);
    AppSettingsPage* settings = openAppSettings();
    press(settings, "app_settings_language");
    // A sheet inside the launcher window, not a window of its own.
    auto* sheet = settings->window()->findChild<ui::LanguagePickerSheet*>("language_picker");
    QVERIFY(sheet && sheet->isVisible());
    QVERIFY(!sheet->isWindow());
    QCOMPARE(ui::topSheet(settings->window()), sheet);
    QCOMPARE(byKey<QPushButton>(sheet, "language_picker_close")->accessibleName(), f_->strings().close());
    QCOMPARE(byKey<QLabel>(sheet, "language_picker_title")->text(), f_->strings().chooseLanguage());
    QVERIFY(byKey(byKey(sheet, "language_option_en"), "language_option_check"));
    QVERIFY(!byKey(byKey(sheet, "language_option_uk"), "language_option_check"));
    // This takes a snapshot of the file before the choice; it is empty if the file does not exist
    // yet.
    const QByteArray before = [&] {
      QFile file(f_->h.account->dataStore().settingsFile());
      return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }();

    press(sheet, "language_option_" + code);
    // The sheet hides at once, while the save finishes later, which is why the next line polls
    // until the settings are no longer busy.
    QVERIFY(!sheet->isVisible());
    QTRY_VERIFY(!f_->h.settings().isBusy());
    QCOMPARE(f_->h.settings().language(), code);
    QCOMPARE(f_->h.settings().settings()->languageCode(), code);
    QFile file(f_->h.account->dataStore().settingsFile());
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll() != before, saves);
    // After the switch, the subtitle names the language in that language's own strings.
    if (saves) QCOMPARE(byKey<ui::ProfileRow>(settings, "app_settings_language")->subtitle(), AppStrings(u"uk").languageName("uk"));
  }

  void languageBadges() {
    // The uk code shows as UA, while kk shows as its own code in capitals.
    QCOMPARE(ui::languageBadge("uk"), QString("UA"));
    QCOMPARE(ui::languageBadge("kk"), QString("KK"));
  }
};

QTEST_MAIN(ProfilePageTest)
#include "test_profile_page.moc"
