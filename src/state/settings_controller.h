#pragma once

// The launcher's settings and language. They belong to the machine, not to a user: the language
// stays across sign-outs; the settings are read again at the next sign-in.

#include "l10n/app_strings.h"
#include "services/launcher_settings.h"

#include <QObject>
#include <QString>

#include <QCoroTask>

#include <optional>

namespace tessora {

class Account;

class SettingsController : public QObject {
  Q_OBJECT

 public:
  SettingsController(Account& account, QObject* parent = nullptr);

  const std::optional<LauncherSettings>& settings() const { return settings_; }
  const QString& language() const { return language_; }
  // The string table for the current language, made anew on every call.
  AppStrings strings() const { return AppStrings(language_); }
  // A settings change is being saved.
  bool isBusy() const { return isBusy_; }

  QCoro::Task<void> updateLanguage(QString code);
  // Saves the settings; a new install folder moves the downloaded files there first (refused while a
  // game runs or the launcher updates itself). True when they were saved; else an error notice says why.
  QCoro::Task<bool> updateSettings(LauncherSettings newSettings);

  // --- For the account ---------------------------------------------------------------------------
  void _adopt(const LauncherSettings& loaded);
  // Reads the settings when none are loaded yet.
  QCoro::Task<void> _loadIfNeeded();
  void _forgetLoaded();
  QString _technicalProblemsText() const;

 signals:
  void settingsChanged();
  void languageChanged();
  void busyChanged();

 private:
  void _setBusy(bool value);
  void _setLanguage(const QString& code);

  Account& account_;
  std::optional<LauncherSettings> settings_;
  QString language_;
  bool isBusy_ = false;
};

}  // namespace tessora
