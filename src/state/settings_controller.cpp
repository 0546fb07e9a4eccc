/*
 * Keeps the launcher's settings and language for an account and saves changes through the
 * account's services. Loaded settings come in through _loadIfNeeded or _adopt, which normalize the
 * runtime settings and make the language follow them. updateLanguage and updateSettings write to
 * the data store and then emit the change signals. Each coroutine holds a QPointer to itself and
 * stops after any await that finds the controller gone. A new install folder makes updateSettings
 * stop downloads, move the files and clear caches before saving, and every successful save
 * restarts both bootstraps.
 */
#include "state/settings_controller.h"

#include "state/catalog_controller.h"

#include "state/account.h"
#include "state/downloads_controller.h"
#include "state/game_launch_rules.h"
#include "state/launch_controller.h"
#include "state/notice_centre.h"
#include "state/state_services.h"
#include "state/user_session.h"

#include "l10n/language_codes.h"
#include "tessora/build_config.h"

#include <QPointer>

namespace tessora {

// The language starts as the system's code and serves until settings are read.
SettingsController::SettingsController(Account& account, QObject* parent)
    : QObject(parent), account_(account), language_(systemLanguageCode()) {}

QString SettingsController::_technicalProblemsText() const {
  return strings().technicalProblems() + QString::fromUtf8(build::kSupportUrl);
}

void SettingsController::_setBusy(bool value) {
  isBusy_ = value;
  emit busyChanged();
}

void SettingsController::_setLanguage(const QString& code) {
  if (language_ == code) return;
  language_ = code;
  emit languageChanged();
}

void SettingsController::_adopt(const LauncherSettings& loaded) {
  settings_ = normalizedRuntimeSettings(loaded);
  _setLanguage(settings_->languageCode());
  emit settingsChanged();
}

QCoro::Task<void> SettingsController::_loadIfNeeded() {
  if (settings_) co_return;
  QPointer<SettingsController> self(this);
  auto services = account_.services();
  LauncherSettings loaded = co_await services->dataStore->readSettings(language_);
  // Settings adopted or saved while the read was pending win, and the read result is dropped.
  if (!self || settings_) co_return;
  _adopt(loaded);
}

void SettingsController::_forgetLoaded() {
  if (!settings_) return;
  settings_.reset();
  emit settingsChanged();
}

QCoro::Task<void> SettingsController::updateLanguage(QString code) {
  QPointer<SettingsController> self(this);
  auto services = account_.services();
  code = normalizeLanguageCode(code);
  // Nothing is written when both the current language and the loaded settings already carry the
  // normalized code.
  if (code == language_ && settings_ && settings_->languageCode() == code) co_return;
  try {
    // (g++ 12 miscompiles a co_await inside a conditional expression: two plain steps.)
    std::optional<LauncherSettings> base = settings_;
    if (!base) {
      base = co_await services->dataStore->readSettings(language_);
      if (!self) co_return;
    }
    LauncherSettings updated = base->copyWith(code);
    // Memory changes before the write, so a failed write keeps the new settings and language. The
    // catch then posts a settings-save error notice.
    settings_ = updated;
    language_ = code;
    co_await services->dataStore->writeSettings(updated);
    if (!self) co_return;
    emit settingsChanged();
    emit languageChanged();
  } catch (...) {
    if (!self) co_return;
    language_ = code;
    account_.notices().postError(NoticeDomain::settings, NoticeCode::settingsSaveFailed, strings().settingsSaveFailed());
    emit languageChanged();
  }
}

QCoro::Task<bool> SettingsController::updateSettings(LauncherSettings newSettings) {
  QPointer<SettingsController> self(this);
  auto services = account_.services();
  DownloadsController& downloads = account_.downloads();
  _setBusy(true);
  // Earlier settings error notices are withdrawn, so only this attempt's outcome shows.
  account_.notices().withdraw(NoticeDomain::settings, NoticeKind::error);
  const std::optional<LauncherSettings> previous = settings_;
  std::shared_ptr<void> changing;  // while the files move
  try {
    newSettings = normalizedRuntimeSettings(newSettings);
    // Both paths are normalized before comparing, so two spellings of one folder move nothing.
    // With no previous settings, nothing is moved.
    if (previous && LauncherDataStore::normalizeInstallPath(previous->installPath()) !=
                        LauncherDataStore::normalizeInstallPath(newSettings.installPath())) {
      // The folders move: nothing may write into them or run from them meanwhile.
      // The game that runs or starts, by its title.
      QString title;
      if (UserSession* session = account_.session()) {
        const LaunchController& launch = session->launch();
        if (launch.runningGame()) {
          title = launch.runningGame()->title();
        } else if (launch.launchingGameId()) {
          const std::optional<LauncherGame> listed = session->catalog().gameWithId(*launch.launchingGameId());
          // The title is the launching title when it is not empty, else the catalogue's title,
          // else the id. For example, id "g1" with an empty title and no catalogue entry is named
          // "g1".
          title = !launch.launchingGameTitle().isEmpty() ? launch.launchingGameTitle()
                  : listed                               ? listed->title()
                                                         : *launch.launchingGameId();
        }
      }
      const QString runningGameMessage = strings().gameAlreadyRunning(title);
      // A true answer means the change is refused: busy clears and false returns without saving.
      if (downloads._refuseFileChangeWhileBusy(runningGameMessage, NoticeDomain::settings)) {
        _setBusy(false);
        co_return false;
      }
      // The token is held while the files move and is released once the caches are cleared.
      changing = downloads._changingFiles();
      co_await downloads._stopDownloadsForFileChange();
      if (!self) co_return false;
      co_await services->dataStore->migrateInstallPath(newSettings.languageCode(), newSettings.installPath(),
                                                       previous->installPath());
      if (!self) co_return false;
      downloads._clearCaches();
      changing.reset();
    }
    co_await services->dataStore->writeSettings(newSettings);
    if (!self) co_return false;
    // The games service's answer replaces the local settings, so that answer is what gets kept.
    newSettings = co_await services->games.saveSettings(newSettings);
    if (!self) co_return false;
    settings_ = newSettings;
    _setLanguage(normalizeLanguageCode(newSettings.languageCode()));
    emit settingsChanged();
    downloads._startJavaRuntimeBootstrap(true);
    downloads._startGameClientBootstrap(true);
    _setBusy(false);
    co_return true;
  } catch (...) {
    // When the controller is gone, false returns without touching busy or posting a notice.
    if (!self) co_return false;
    account_.notices().postError(NoticeDomain::settings, NoticeCode::settingsSaveFailed, strings().settingsSaveFailed());
  }
  _setBusy(false);
  co_return false;
}

}  // namespace tessora
