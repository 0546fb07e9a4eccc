/*
 * Builds and runs the modal game settings dialog. showGameSettingsDialog starts a detached
 * coroutine that first awaits the environment's memory plan, then creates the dialog only if the
 * parent and the controller still exist, and presents it as a sheet. The constructor copies the
 * controller's settings, or the defaults, into workingCopy_ and builds a header, a scrolling form
 * and the button row; the form holds the language picker, the path field with its folder button,
 * and a read-only memory tile. Save gathers settingsToSave() and hands it to a second detached
 * coroutine, which awaits updateSettings and accepts the dialog only on success. The Save button
 * follows the controller's busy state through busyChanged.
 */
#include "ui/settings/game_settings_dialog.h"

#include "l10n/language_codes.h"
#include "utils/detached_task.h"
#include "services/launcher_data_store.h"
#include "state/settings_controller.h"
#include "ui/theme/launcher_theme.h"
#include "ui/widgets/launcher_widgets.h"
#include "ui/widgets/sheet_host.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace tessora::ui {

namespace {

// Labels are parented at once, so the layout that later receives them does not have to take
// ownership.
QLabel* sectionLabel(const QString& text, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  LauncherTheme::setRole(label, role::kSectionLabel);
  return label;
}

// Saves, then closes the dialog when the save left no error and the dialog is still there.
QCoro::Task<void> saveAndClose(QPointer<GameSettingsDialog> dialog, QPointer<SettingsController> controller,
                               LauncherSettings settings) {
  const bool saved = co_await controller->updateSettings(std::move(settings));
  // The await can outlast the dialog or the controller, for example when the user closes the sheet
  // during the save; the QPointers are null by then, so nothing is touched.
  if (!dialog || !controller) co_return;
  // A failed save leaves the dialog open with the user's edits, so the user can change them and
  // save again.
  if (saved) dialog->accept();
}

// The environment is taken by value, so the coroutine keeps its own copy across the suspension;
// the caller's reference may be gone by the time the plan arrives.
QCoro::Task<void> openWhenPlanned(QPointer<QWidget> parent, QPointer<SettingsController> settings,
                                  HomeEnvironment environment) {
  const SystemMemoryPlan plan = co_await environment.memoryPlan();
  if (!parent || !settings) co_return;
  // The dialog gets the plan that was just awaited, so the memory tile has its figures from the
  // first paint.
  auto* dialog = new GameSettingsDialog(*settings, plan, environment, parent);
  // Nothing else keeps the pointer, so closing the sheet is the only thing that frees the dialog.
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  presentSheet(dialog);
}

}  // namespace

// The path is passed unnormalized; the constructor normalizes it only for display in the path
// field.
LauncherSettings defaultDialogSettings(const QString& languageCode) {
  return LauncherSettings::defaults(QStringLiteral("~/Tessora"), languageCode);
}

GameSettingsDialog::GameSettingsDialog(SettingsController& settings, SystemMemoryPlan plan, HomeEnvironment environment,
                                       QWidget* parent)
    : QDialog(parent),
      settings_(settings),
      plan_(plan),
      environment_(std::move(environment)),
      workingCopy_(settings.settings() ? *settings.settings() : defaultDialogSettings(settings.language())),
      selectedMemoryMb_(plan.clamp(LauncherSettings::kDefaultMaxMemoryMb)) {
  setObjectName(QStringLiteral("game_settings_dialog"));
  setModal(true);
  LauncherTheme::setRole(this, role::kPageDialog);
  setMaximumWidth(kMaxWidth);
  resize(kMaxWidth, 520);
  // The strings are read once, so the dialog's texts stay in the language that was current when it
  // opened, even if another language is picked in the combo box.
  const AppStrings strings = settings_.strings();
  setWindowTitle(strings.gameSettings());

  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->setSpacing(0);

  // Header: icon, title, close.
  auto* header = new QWidget(this);
  auto* headerRow = new QHBoxLayout(header);
  headerRow->setContentsMargins(24, 20, 16, 8);
  headerRow->setSpacing(12);
  headerRow->addWidget(makeGlyphLabel(Glyph::settings, 26, QColor(palette::kTopBar), header));
  title_ = new QLabel(strings.gameSettings(), header);
  title_->setObjectName(QStringLiteral("game_settings_title"));
  title_->setFont(LauncherTheme::font(TextSize::headline, QFont::Bold));
  LauncherTheme::setRole(title_, role::kText);
  headerRow->addWidget(title_, 1);
  headerRow->addWidget(makeSheetCloseButton(this, strings.close(), QStringLiteral("game_settings_close")));
  outer->addWidget(header);

  // The content scrolls.
  auto* scroll = new QScrollArea(this);
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  auto* content = new QWidget(scroll);
  auto* column = new QVBoxLayout(content);
  column->setContentsMargins(24, 8, 24, 8);
  column->setSpacing(8);

  column->addWidget(sectionLabel(strings.language(), content));
  language_ = new QComboBox(content);
  language_->setObjectName(QStringLiteral("game_settings_language"));
  LauncherTheme::setRole(language_, role::kFieldPicker);
  // The display text is the localized language name, and the item data is the code, which
  // selectedLanguage returns.
  for (const QString& code : supportedLanguageCodes()) language_->addItem(strings.languageName(code), code);
  const int current = language_->findData(normalizeLanguageCode(workingCopy_.languageCode()));
  // A saved code that is not among the supported ones falls back to the controller's language. If
  // that is missing too, findData gives -1, which leaves the combo box with no selection and makes
  // selectedLanguage return an empty string.
  language_->setCurrentIndex(current >= 0 ? current : language_->findData(settings_.language()));
  column->addWidget(language_);
  column->addSpacing(10);

  column->addWidget(sectionLabel(strings.installPath(), content));
  auto* pathRow = new QHBoxLayout();
  pathRow->setSpacing(8);
  installPath_ = new QLineEdit(LauncherDataStore::normalizeInstallPath(workingCopy_.installPath()), content);
  installPath_->setObjectName(QStringLiteral("game_settings_install_path"));
  // This dynamic property is what the theme's QLineEdit[tessoraField="true"] rule matches; without
  // it the field gets none of the field styling.
  installPath_->setProperty("tessoraField", true);
  pathRow->addWidget(installPath_, 1);
  folderButton_ = new QPushButton(content);
  folderButton_->setObjectName(QStringLiteral("game_settings_choose_folder"));
  folderButton_->setToolTip(strings.chooseFolder());
  folderButton_->setIcon(LauncherTheme::glyphIcon(Glyph::folder, 22, QColor(palette::kText)));
  folderButton_->setIconSize(QSize(22, 22));
  folderButton_->setFixedSize(52, 52);
  folderButton_->setCursor(Qt::PointingHandCursor);
  LauncherTheme::setRole(folderButton_, role::kFolderButton);
  connect(folderButton_, &QPushButton::clicked, this, &GameSettingsDialog::chooseFolder);
  pathRow->addWidget(folderButton_);
  column->addLayout(pathRow);
  column->addSpacing(10);

  // The automatic memory tile: no control, only the figures.
  auto* memory = new RoundedCard(QColor(palette::kSurface), QColor(Qt::transparent), radius::kCard, content);
  memory->setObjectName(QStringLiteral("game_settings_memory"));
  auto* memoryRow = new QHBoxLayout(memory);
  memoryRow->setContentsMargins(16, 14, 16, 14);
  memoryRow->setSpacing(12);
  memoryRow->addWidget(makeGlyphLabel(Glyph::memory, 24, QColor(palette::kInfo), memory), 0, Qt::AlignTop);
  auto* memoryTexts = new QVBoxLayout();
  memoryTexts->setSpacing(4);
  auto* memoryTitle = new QLabel(strings.maxMemory() + QStringLiteral(": ") + strings.automaticMemory(), memory);
  memoryTitle->setObjectName(QStringLiteral("game_settings_memory_title"));
  memoryTitle->setFont(LauncherTheme::font(TextSize::bodyLarge, QFont::Bold));
  LauncherTheme::setRole(memoryTitle, role::kText);
  // The text shows the chosen megabytes together with the plan's maximum and its total.
  auto* memoryText = new QLabel(strings.memoryAutoDescription(selectedMemoryMb_, plan_.maximumMb, plan_.totalMb), memory);
  memoryText->setObjectName(QStringLiteral("game_settings_memory_description"));
  memoryText->setWordWrap(true);
  memoryText->setFont(LauncherTheme::font(TextSize::small));
  LauncherTheme::setRole(memoryText, role::kTextMuted);
  memoryTexts->addWidget(memoryTitle);
  memoryTexts->addWidget(memoryText);
  memoryRow->addLayout(memoryTexts, 1);
  column->addWidget(memory);
  // The stretch keeps the sections packed at the top when the scroll area is taller than its
  // content.
  column->addStretch(1);
  scroll->setWidget(content);
  outer->addWidget(scroll, 1);

  // Buttons.
  auto* buttons = new QHBoxLayout();
  buttons->setContentsMargins(24, 8, 24, 20);
  buttons->setSpacing(10);
  buttons->addStretch(1);
  cancel_ = new QPushButton(strings.cancel(), this);
  cancel_->setObjectName(QStringLiteral("game_settings_cancel"));
  LauncherTheme::setRole(cancel_, role::kOutlined);
  // Cancel rejects the dialog without saving; the working copy is simply dropped.
  connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
  save_ = new QPushButton(strings.save(), this);
  save_->setObjectName(QStringLiteral("game_settings_save"));
  LauncherTheme::setRole(save_, role::kFilled);
  // Because Save is the default button, Enter anywhere in the form triggers a save.
  save_->setDefault(true);
  connect(save_, &QPushButton::clicked, this, &GameSettingsDialog::save);
  buttons->addWidget(cancel_);
  buttons->addWidget(save_);
  outer->addLayout(buttons);

  // Save stays disabled during any controller operation, including the save it started itself, so
  // a second click cannot start a second save.
  connect(&settings_, &SettingsController::busyChanged, this, &GameSettingsDialog::refresh);
  refresh();
}

QString GameSettingsDialog::selectedLanguage() const { return language_->currentData().toString(); }

LauncherSettings GameSettingsDialog::settingsToSave() const {
  LauncherSettings::Fields fields = workingCopy_.fields();
  // Whitespace is trimmed, so "  " counts as empty and keeps the working copy's path. Any other
  // text is stored as typed, without normalization.
  const QString typed = installPath_->text().trimmed();
  fields.installPath = typed.isEmpty() ? workingCopy_.installPath() : typed;
  fields.languageCode = selectedLanguage();
  fields.maxMemoryMb = selectedMemoryMb_;
  return LauncherSettings(fields);
}

void GameSettingsDialog::chooseFolder() {
  // When the environment provides no chooser, the folder button does nothing.
  if (!environment_.chooseFolder) return;
  const AppStrings strings = settings_.strings();
  const QString start = installPath_->text().trimmed();
  // The chooser opens at the typed path. An empty result, such as from a cancelled chooser, leaves
  // the field as it was.
  const QString chosen = environment_.chooseFolder(this, strings.chooseFolder(), start).trimmed();
  if (!chosen.isEmpty()) installPath_->setText(chosen);
}

void GameSettingsDialog::save() {
  // This guard covers clicks that arrive before refresh has disabled the button.
  if (settings_.isBusy()) return;
  // The QPointers let the coroutine notice when the dialog or the controller has been destroyed
  // while it waited on the save.
  startDetached(saveAndClose(QPointer<GameSettingsDialog>(this), QPointer<SettingsController>(&settings_), settingsToSave()),
                QStringLiteral("Game settings"));
}

void GameSettingsDialog::refresh() {
  // Save is the only control that follows the busy state; Cancel and the edits stay available
  // during a save.
  save_->setEnabled(!settings_.isBusy());
}

void showGameSettingsDialog(QWidget* parent, SettingsController& settings, const HomeEnvironment& environment) {
  // The environment is copied into the coroutine, because the plan is awaited before the dialog is
  // built and the caller's reference may not live that long.
  startDetached(openWhenPlanned(QPointer<QWidget>(parent), QPointer<SettingsController>(&settings), environment),
                QStringLiteral("Game settings dialog"));
}

}  // namespace tessora::ui
