#pragma once

// The "Game settings" dialog: language, install path (typed or chosen with the folder chooser) and
// the automatic game memory. It edits a working copy of the session's settings, or of the defaults
// when the session has none, and saves it through the session; it closes when the save leaves no
// error.

#include "services/desktop/system_memory_service.h"
#include "services/launcher_settings.h"
#include "ui/home/home_environment.h"

#include <QDialog>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace tessora {
class SettingsController;
}

namespace tessora::ui {

class GameSettingsDialog : public QDialog {
  Q_OBJECT

 public:
  static constexpr int kMaxWidth = 560;

  GameSettingsDialog(SettingsController& settings, SystemMemoryPlan plan, HomeEnvironment environment,
                     QWidget* parent = nullptr);

  // The settings the dialog started from: the current ones, or the defaults.
  const LauncherSettings& workingCopy() const { return workingCopy_; }
  QString selectedLanguage() const;
  int selectedMemoryMb() const { return selectedMemoryMb_; }
  // What Save would store now.
  LauncherSettings settingsToSave() const;

  void chooseFolder();
  void save();

 private:
  void refresh();

  SettingsController& settings_;
  SystemMemoryPlan plan_;
  HomeEnvironment environment_;
  LauncherSettings workingCopy_;
  int selectedMemoryMb_;

  QLabel* title_;
  QComboBox* language_;
  QLineEdit* installPath_;
  QPushButton* folderButton_;
  QPushButton* save_;
  QPushButton* cancel_;
};

// The defaults the dialog starts from when no settings are loaded: install path "~/Tessora",
// 1024 MB, close on launch, no snapshots, no pre-releases and the current language.
LauncherSettings defaultDialogSettings(const QString& languageCode);

// Builds the memory plan first, then opens the dialog as a sheet over `parent`'s window (nothing opens when `parent` is
// gone by then). The dialog deletes itself when closed.
void showGameSettingsDialog(QWidget* parent, SettingsController& settings, const HomeEnvironment& environment);

}  // namespace tessora::ui
