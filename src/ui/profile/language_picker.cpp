/*
 * Shows the language choice as a modal sheet with one clickable row per supported language. Each
 * row has a round code badge, the language's name in the current language, and a check on the
 * current language. Choosing a row closes the sheet and, when the language differs, saves a copy
 * of the settings with the new code in a detached task.
 */
#include "ui/profile/language_picker.h"

#include "l10n/language_codes.h"
#include "utils/detached_task.h"
#include "state/settings_controller.h"
#include "ui/settings/game_settings_dialog.h"
#include "ui/theme/launcher_theme.h"
#include "ui/widgets/launcher_widgets.h"
#include "ui/widgets/sheet_host.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace tessora::ui {

namespace {

// Draws a 36×36 circle at twice the pixel density so it stays sharp on high-DPI screens. The
// current language gets the badge colour with white text; the others get the divider colour.
QPixmap badge(const QString& text, bool current) {
  constexpr int kSize = 36;
  constexpr qreal kRatio = 2.0;
  QPixmap pixmap(QSize(kSize, kSize) * kRatio);
  pixmap.setDevicePixelRatio(kRatio);
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
  painter.setPen(Qt::NoPen);
  painter.setBrush(current ? QColor(palette::kNotificationBadge) : QColor(palette::kDivider));
  painter.drawEllipse(QRectF(0, 0, kSize, kSize));
  painter.setPen(current ? Qt::white : QColor(palette::kText));
  painter.setFont(LauncherTheme::font(TextSize::caption, QFont::Bold));
  painter.drawText(QRectF(0, 0, kSize, kSize), Qt::AlignCenter, text);
  return pixmap;
}

// The outcome shows in the settings and, on failure, in an error notice.
QCoro::Task<void> saveSettings(SettingsController& controller, LauncherSettings settings) {
  // The settings are taken by value, so the coroutine frame owns them across the await.
  co_await controller.updateSettings(std::move(settings));
}

}  // namespace

// Codes show upper-cased, except "uk", which shows as "UA".
QString languageBadge(const QString& code) {
  return code == QStringLiteral("uk") ? QStringLiteral("UA") : code.toUpper();
}

LanguagePickerSheet::LanguagePickerSheet(SettingsController& settings, QWidget* parent)
    : QDialog(parent), settings_(settings) {
  setObjectName(QStringLiteral("language_picker"));
  setModal(true);
  LauncherTheme::setRole(this, role::kSheetDialog);
  const AppStrings strings = settings_.strings();
  setWindowTitle(strings.chooseLanguage());

  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 16, 0, 12);
  outer->setSpacing(8);
  auto* title = new QLabel(strings.chooseLanguage(), this);
  title->setObjectName(QStringLiteral("language_picker_title"));
  title->setFont(LauncherTheme::font(TextSize::title, QFont::Bold));
  LauncherTheme::setRole(title, role::kSheetTitle);
  auto* header = new QHBoxLayout();
  header->setContentsMargins(0, 0, spacing::kRegular, 0);
  header->addWidget(title, 1);
  header->addWidget(makeSheetCloseButton(this, strings.close(), QStringLiteral("language_picker_close")));
  outer->addLayout(header);

  auto* scroll = new QScrollArea(this);
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  auto* list = new QWidget(scroll);
  auto* rows = new QVBoxLayout(list);
  rows->setContentsMargins(10, 0, 10, 0);
  rows->setSpacing(2);
  // Read once: each call to showLanguagePicker builds a new sheet, so an open sheet does not
  // follow later changes.
  const QString current = settings_.language();
  for (const QString& code : supportedLanguageCodes()) {
    const bool isCurrent = code == current;
    auto* row = new QPushButton(list);
    row->setObjectName(QStringLiteral("language_option_") + code);
    row->setCursor(Qt::PointingHandCursor);
    row->setMinimumHeight(52);
    LauncherTheme::setRole(row, role::kListRow);
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(12, 6, 12, 6);
    line->setSpacing(14);
    auto* mark = new QLabel(row);
    mark->setPixmap(badge(languageBadge(code), isCurrent));
    // The badge, the name and the check ignore the mouse so that clicks reach the row button.
    mark->setAttribute(Qt::WA_TransparentForMouseEvents);
    line->addWidget(mark);
    auto* name = new QLabel(strings.languageName(code), row);
    name->setObjectName(QStringLiteral("language_option_name"));
    name->setFont(LauncherTheme::font(TextSize::bodyLarge, isCurrent ? QFont::Bold : QFont::Normal));
    LauncherTheme::setRole(name, role::kText);
    name->setAttribute(Qt::WA_TransparentForMouseEvents);
    line->addWidget(name, 1);
    if (isCurrent) {
      auto* check = makeGlyphLabel(Glyph::check, 22, QColor(palette::kNotificationBadge), row);
      check->setObjectName(QStringLiteral("language_option_check"));
      check->setAttribute(Qt::WA_TransparentForMouseEvents);
      line->addWidget(check);
    }
    connect(row, &QPushButton::clicked, this, [this, code] { choose(code); });
    rows->addWidget(row);
  }
  scroll->setWidget(list);
  outer->addWidget(scroll, 1);
  resize(420, 560);
}

void LanguagePickerSheet::choose(const QString& code) {
  // The sheet closes first, so it is gone even when nothing changes; picking the current language
  // saves nothing.
  accept();
  if (code == settings_.language()) return;
  // Starts from the loaded settings, or from the dialog defaults for the current language when
  // none are loaded, so the other fields are kept.
  LauncherSettings::Fields fields =
      (settings_.settings() ? *settings_.settings() : defaultDialogSettings(settings_.language())).fields();
  fields.languageCode = code;
  startDetached(saveSettings(settings_, LauncherSettings(fields)), QStringLiteral("Language"));
}

LanguagePickerSheet* showLanguagePicker(QWidget* parent, SettingsController& settings) {
  // The sheet deletes itself when closed, and presentSheet shows it. The returned pointer is only
  // valid until the sheet closes.
  auto* sheet = new LanguagePickerSheet(settings, parent);
  sheet->setAttribute(Qt::WA_DeleteOnClose);
  presentSheet(sheet);
  return sheet;
}

}  // namespace tessora::ui
