#pragma once

// The language picker sheet: the fourteen languages, each with a round badge of its code and its own
// name, the current one marked. Choosing a language closes the sheet and, when it differs from the
// current one, saves the settings with it; the whole interface then changes language.

#include <QDialog>

namespace tessora {
class SettingsController;
}

namespace tessora::ui {

// The badge text of a language code: the code in upper case, "UA" for "uk".
QString languageBadge(const QString& code);

class LanguagePickerSheet : public QDialog {
  Q_OBJECT

 public:
  explicit LanguagePickerSheet(SettingsController& settings, QWidget* parent = nullptr);

  void choose(const QString& code);

 private:
  SettingsController& settings_;
};

// Opens the sheet over `parent`'s window; it deletes itself when closed.
LanguagePickerSheet* showLanguagePicker(QWidget* parent, SettingsController& settings);

}  // namespace tessora::ui
