// The "Game settings" dialog: where it starts from, the folder chooser, what Save stores (an empty
// install path keeps the stored one), when it closes, and the memory figures it shows.

#include "services/launcher_data_store.h"
#include "ui/home/shell_test_support.h"
#include "ui/settings/game_settings_dialog.h"
#include "ui/ui_test_helpers.h"
#include "ui/widgets/sheet_host.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>

using namespace tessora;
using tessora::test::byKey;
using tessora::test::press;
using tessora::test::runTask;
using tessora::test::ShellFixture;
using tessora::ui::GameSettingsDialog;

// Registering std::optional<qint64> with the meta-type system is what lets the memoryFigures data
// table carry it as a column and QFETCH read it back.
Q_DECLARE_METATYPE(std::optional<qint64>)

class GameSettingsDialogTest : public QObject {
  Q_OBJECT

 private:
  // Rebuilt in init and dropped in cleanup, so every test function and every data row starts from
  // a fresh harness with its own stored settings.
  std::unique_ptr<ShellFixture> f_;
  // Parent for the dialogs that the tests build directly; it lives as long as the test object and
  // is shown at 1024x700 before each test.
  QWidget host_;

  // Reads the fixture's settings, plan and environment when it is built, so a test that changes
  // f_->plan must do so before calling this; the dialog is returned already open.
  std::unique_ptr<GameSettingsDialog> makeDialog() {
    auto dialog = std::make_unique<GameSettingsDialog>(f_->h.settings(), f_->plan, f_->environment(), &host_);
    dialog->open();
    return dialog;
  }

 private slots:
  void init() {
    f_ = std::make_unique<ShellFixture>();
    host_.resize(1024, 700);
    host_.show();
  }
  void cleanup() { f_.reset(); }

  // The language is changed before the dialog is built, which shows that it copies the session's
  // current settings rather than anything fixed.
  void startsFromTheSessionsSettings() {
    f_->signIn();
    runTask(f_->h.settings().updateLanguage(QStringLiteral("de")));
    auto dialog = makeDialog();
    QCOMPARE(dialog->workingCopy(), *f_->h.settings().settings());
    QCOMPARE(dialog->selectedLanguage(), QString("de"));
    // The field shows the normalized form of the stored path, not the raw text.
    QCOMPARE(byKey<QLineEdit>(dialog.get(), "game_settings_install_path")->text(),
             LauncherDataStore::normalizeInstallPath(f_->h.settings().settings()->installPath()));
    // Fourteen languages, each by its own name, in the menu's order.
    auto* languages = byKey<QComboBox>(dialog.get(), "game_settings_language");
    // The combo holds 14 entries, with "uk" first and "kk" last; entry 2 is English, labelled with
    // the name AppStrings gives it.
    QCOMPARE(languages->count(), 14);
    QCOMPARE(languages->itemData(0).toString(), QString("uk"));
    QCOMPARE(languages->itemData(13).toString(), QString("kk"));
    QCOMPARE(languages->itemText(2), AppStrings().languageName("en"));
  }

  void withoutSettingsTheDefaultsAreEdited() {
    // A settings file that cannot be read: signed in, but without settings.
    QDir().mkpath(f_->h.dataRoot() + "/settings.json");
    runTask(f_->h.account->signIn(QStringLiteral("neo"), QStringLiteral("secret1")));
    QVERIFY(f_->h.account->user() && !f_->h.settings().settings());
    auto dialog = makeDialog();
    const LauncherSettings& copy = dialog->workingCopy();
    // With no settings loaded, the defaults are edited: "~/Tessora", 1024 MB, close on launch on,
    // snapshots and pre-releases off, and the session's current language.
    QCOMPARE(copy.installPath(), QString("~/Tessora"));
    QCOMPARE(copy.maxMemoryMb(), 1024);
    QVERIFY(copy.closeOnLaunch() && !copy.enableSnapshots() && !copy.allowPrerelease());
    QCOMPARE(copy.languageCode(), f_->h.settings().language());
    // The field expands "~" to the home folder, so "~/Tessora" shows as <home>/Tessora.
    QCOMPARE(byKey<QLineEdit>(dialog.get(), "game_settings_install_path")->text(), f_->h.home() + "/Tessora");
  }

  void memoryFigures_data() {
    QTest::addColumn<std::optional<qint64>>("total");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("description");
    // With a known total of 16384 MB, the description adds a "Device total" sentence; with no
    // total (next row) that sentence is left out and the rest stays the same.
    QTest::newRow("16 GiB") << std::optional<qint64>(16384) << "RAM, MB: Automatic"
                            << "The game uses 1024 MB. Minimum is 1024 MB, maximum is 4096 MB. Device total: 16384 MB.";
    QTest::newRow("unknown total") << std::optional<qint64>() << "RAM, MB: Automatic"
                                   << "The game uses 1024 MB. Minimum is 1024 MB, maximum is 4096 MB.";
  }
  void memoryFigures() {
    QFETCH(std::optional<qint64>, total);
    QFETCH(QString, title);
    QFETCH(QString, description);
    f_->signIn();
    // Set before makeDialog, because the dialog takes the plan at construction.
    f_->plan = SystemMemoryPlan::forTotalMemory(total);
    auto dialog = makeDialog();
    QCOMPARE(byKey<QLabel>(dialog.get(), "game_settings_memory_title")->text(), title);
    QCOMPARE(byKey<QLabel>(dialog.get(), "game_settings_memory_description")->text(), description);
    QCOMPARE(dialog->selectedMemoryMb(), 1024);
  }

  void folderChooser_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("chosen");
    QTest::addColumn<QString>("startFolder");
    QTest::addColumn<QString>("field");
    // The typed text is trimmed to give the chooser's start folder, and the chosen folder is
    // trimmed before it fills the field. An empty choice leaves the field as it was, and a blank
    // field gives an empty start folder.
    QTest::newRow("a folder is chosen") << "  /srv/games  " << " /data/tessora " << "/srv/games" << "/data/tessora";
    QTest::newRow("nothing is chosen") << "/srv/games" << "" << "/srv/games" << "/srv/games";
    QTest::newRow("an empty field") << "   " << "/data/tessora" << "" << "/data/tessora";
  }
  void folderChooser() {
    QFETCH(QString, typed);
    QFETCH(QString, chosen);
    QFETCH(QString, startFolder);
    QFETCH(QString, field);
    f_->signIn();
    f_->chosenFolder = chosen;
    auto dialog = makeDialog();
    byKey<QLineEdit>(dialog.get(), "game_settings_install_path")->setText(typed);
    press(dialog.get(), "game_settings_choose_folder");
    // The chooser is called exactly once, with the "choose folder" title and the start folder.
    QCOMPARE(f_->chooserCalls, (QList<QStringList>{{f_->strings().chooseFolder(), startFolder}}));
    QCOMPARE(byKey<QLineEdit>(dialog.get(), "game_settings_install_path")->text(), field);
  }

  void saveStoresTheWorkingCopy_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("keepsStoredPath");
    // "%1" is filled with the home folder, so this row expects <home>/Games after trimming.
    QTest::newRow("a typed path, trimmed") << "  %1/Games  " << false;
    QTest::newRow("an empty path keeps the stored one") << "   " << true;
  }
  void saveStoresTheWorkingCopy() {
    QFETCH(QString, typed);
    QFETCH(bool, keepsStoredPath);
    f_->signIn();
    const QString stored = f_->h.settings().settings()->installPath();
    auto dialog = makeDialog();
    byKey<QLineEdit>(dialog.get(), "game_settings_install_path")->setText(typed.arg(f_->h.home()));
    auto* languages = byKey<QComboBox>(dialog.get(), "game_settings_language");
    languages->setCurrentIndex(languages->findData(QStringLiteral("pl")));
    QCOMPARE(f_->h.settings().language(), QString("en"));  // choosing changes the working copy only

    press(dialog.get(), "game_settings_save");
    // Saving finishes asynchronously; only then does the dialog close, with Accepted.
    QTRY_VERIFY(!dialog->isVisible());
    QCOMPARE(dialog->result(), int(QDialog::Accepted));
    const LauncherSettings& saved = *f_->h.settings().settings();
    QCOMPARE(saved.languageCode(), QString("pl"));
    QCOMPARE(f_->h.settings().language(), QString("pl"));
    QCOMPARE(saved.maxMemoryMb(), 1024);
    // Both sides are normalized, so a stored "~" form and an expanded path compare equal.
    QCOMPARE(LauncherDataStore::normalizeInstallPath(saved.installPath()),
             keepsStoredPath ? LauncherDataStore::normalizeInstallPath(stored) : f_->h.home() + "/Games");
  }

  void aFailedSaveKeepsTheDialogOpen() {
    f_->signIn();
    auto dialog = makeDialog();
    // The settings file cannot be replaced: a folder stands in its place.
    const QString file = f_->h.account->dataStore().settingsFile();
    // The file is removed first so that mkpath can create a folder, with a child in it, at the
    // file's own path.
    QFile::remove(file);
    QVERIFY(QDir().mkpath(file + "/blocked"));
    press(dialog.get(), "game_settings_save");
    // Waits for the failed save to end before checking that the error text is set and the dialog
    // stays open.
    QTRY_VERIFY(!f_->h.settings().isBusy());
    QCOMPARE(f_->h.errorText(), f_->strings().settingsSaveFailed());
    QVERIFY(dialog->isVisible());
  }

  void saveIsDisabledWhileTheSettingsAreSaved() {
    f_->signIn();
    auto dialog = makeDialog();
    // The update task is held unfinished. While it is pending, Save is disabled, and running it to
    // completion enables Save again.
    auto pending = f_->h.settings().updateSettings(*f_->h.settings().settings());
    QVERIFY(!byKey<QPushButton>(dialog.get(), "game_settings_save")->isEnabled());
    runTask(std::move(pending));
    QVERIFY(byKey<QPushButton>(dialog.get(), "game_settings_save")->isEnabled());
  }

  void cancelClosesWithoutSaving() {
    f_->signIn();
    const LauncherSettings before = *f_->h.settings().settings();
    auto dialog = makeDialog();
    // A path is typed and then discarded: Cancel closes the dialog, and the stored settings
    // compare equal to the copy taken before.
    byKey<QLineEdit>(dialog.get(), "game_settings_install_path")->setText("/elsewhere");
    press(dialog.get(), "game_settings_cancel");
    QVERIFY(!dialog->isVisible());
    QCOMPARE(*f_->h.settings().settings(), before);
  }

  void theShellOpensItOnceTheMemoryIsKnown() {
    f_->signIn();
    ui::HomeShell& shell = f_->makeShell(1200);
    press(&shell, "home_nav_game_settings");
    GameSettingsDialog* dialog = nullptr;
    // The shell builds the dialog itself and it appears asynchronously, so the test polls for it.
    QTRY_VERIFY((dialog = shell.findChild<GameSettingsDialog*>()));
    QVERIFY(dialog->isVisible());
    QVERIFY(dialog->testAttribute(Qt::WA_DeleteOnClose));
    // A sheet inside the launcher window, closed by its own close control.
    QVERIFY(!dialog->isWindow());
    QCOMPARE(ui::topSheet(shell.window()), dialog);
    auto* close = byKey<QPushButton>(dialog, "game_settings_close");
    QCOMPARE(close->accessibleName(), f_->strings().close());
    // The spy is connected before the click; it records the finished signal and its result code.
    QSignalSpy finished(dialog, &QDialog::finished);
    close->click();
    QCOMPARE(finished.count(), 1);
    // The close control finishes the dialog once, with Rejected, and afterwards no sheet is left
    // on top of the window.
    QCOMPARE(finished.first().first().toInt(), int(QDialog::Rejected));
    QCOMPARE(ui::topSheet(shell.window()), nullptr);
  }
};

// QTEST_MAIN supplies main and runs each private slot, with init and cleanup around each one. The
// moc include is needed because the Q_OBJECT class is declared in this .cpp file.
QTEST_MAIN(GameSettingsDialogTest)
#include "test_game_settings_dialog.moc"
