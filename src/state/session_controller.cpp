/*
 * Core of the session controller: it builds the shared Services bundle, then runs start-up, the
 * saved-credential and token sign-in, sign-in, registration, sign-out, language and settings
 * updates, and the account-security calls. Each coroutine copies services_ and takes a QPointer to
 * itself, and after each await it returns if the controller is gone. Answers tied to a user also
 * compare signInGeneration_, which _setSignedInUser and _clearAuthenticatedState bump, and are
 * dropped when it has changed. Concurrent credential loads and token sign-ins join one in-flight
 * QFuture. State changes reach views through _notify, which emits changed() until dispose.
 */
#include "state/session_controller.h"

#include "state/session_services.h"

#include "l10n/language_codes.h"
#include "services/embedded_host_bridge.h"
#include "services/service_endpoints.h"
#include "services/startup_diagnostics.h"
#include "tessora/build_config.h"

#include <QCoroFuture>
#include <QPointer>
#include <QPromise>

#include <exception>

namespace tessora {

namespace {


// An empty address falls back to the launcher backend's configured address.
QUrl launcherServiceAddress(const QUrl& given) {
  if (!given.isEmpty()) return given;
  return LauncherBackendConfig::launcherBackendUri();
}

// Only the base address can be overridden; the rest stays the build's configuration.
LauncherApi::Config gamesServiceConfig(const QUrl& given) {
  LauncherApi::Config config = LauncherApi::Config::forBuild();
  if (!given.isEmpty()) config.baseUri = given;
  return config;
}

}  // namespace

SessionController::SessionController(bool isPrimaryWindow, PlatformBootstrap& platform, Options options,
                                     QObject* parent)
    : QObject(parent), isPrimaryWindow_(isPrimaryWindow), platform_(platform) {
  auto dataStore = std::make_shared<LauncherDataStore>();
  // A vault or clock given in the options wins over the system one.
  auto vault = options.vault ? options.vault : makeSystemCredentialVault();
  Clock* clock = options.clock ? options.clock : &Clock::system();
  // The clients sit behind a shared pointer that every coroutine copies, so an operation that
  // outlives the controller still holds live clients.
  services_ = std::make_shared<Services>(Services{
      dataStore,
      AuthApi(options.authBaseUri, options.authLimits, http::Transport(), clock),
      CredentialStore(dataStore->rootDirectory(), std::move(vault)),
      RegistrationEmailApi(launcherServiceAddress(options.launcherBaseUri), options.registrationEmailLimits),
      clock,
      LauncherApi(gamesServiceConfig(options.gamesBaseUri), *clock),
      DesktopWindowService(options.windowManager),
      GameClientFailureDiagnostics(clock),
      InFlightRuns(),
      InFlightRuns(),
  });
  // The system language applies until the saved settings are read.
  language_ = systemLanguageCode();
  platform_.bind(dataStore);
}

SessionController::~SessionController() = default;

LauncherDataStore& SessionController::dataStore() const { return *services_->dataStore; }

AppStrings SessionController::strings() const { return AppStrings(language_); }

QString SessionController::_technicalProblemsText() const {
  // The support address is appended to the localized text.
  return strings().technicalProblems() + QString::fromUtf8(build::kSupportUrl);
}

// After dispose, state may still change, but changed() is no longer emitted.
void SessionController::_notify() {
  if (!disposed_) emit changed();
}

// Unlike _setCheckingSavedSession, this always notifies, so messages set just before
// _setBusy(false) are published by that call.
void SessionController::_setBusy(bool value) {
  isBusy_ = value;
  _notify();
}

void SessionController::_setCheckingSavedSession(bool value) {
  if (isCheckingSavedSession_ == value) return;
  isCheckingSavedSession_ = value;
  _notify();
}

void SessionController::_setSignedInUser(LauncherUser user) {
  user_ = std::move(user);
  // Any answer started for the previous user now sees a different generation. Callers read the new
  // value right after this call.
  ++signInGeneration_;
}

// --- Start-up ------------------------------------------------------------------------------------

QCoro::Task<void> SessionController::initializeLocalEnvironment() {
  QPointer<SessionController> self(this);
  auto services = services_;
  try {
    LauncherSettings loaded = co_await services->dataStore->readSettings(language_);
    if (!self) co_return;
    // The language comes from the normalized settings, and the base layout is created for that
    // language.
    settings_ = _normalizedRuntimeSettings(loaded);
    language_ = settings_->languageCode();
    co_await services->dataStore->ensureBaseLayout(language_);
    if (!self) co_return;
    _notify();
    // The bootstraps start only after both reads succeed. Any failure skips them and shows the
    // settings-save error instead.
    _startLauncherUpdateBootstrap();
    _startJavaRuntimeBootstrap();
    _startGameClientBootstrap();
  } catch (...) {
    if (!self) co_return;
    errorMessage_ = strings().settingsSaveFailed();
    _notify();
  }
}

QCoro::Task<void> SessionController::restoreSavedCredentials(bool autoSignIn) {
  QPointer<SessionController> self(this);
  // Only an automatic sign-in with nobody signed in shows the checking state and clears the outage
  // flag; a plain credential load stays invisible.
  const bool interactive = autoSignIn && !user_;
  if (interactive) {
    isAuthServiceUnavailable_ = false;
    _setCheckingSavedSession(true);
  }
  std::exception_ptr failure;
  try {
    co_await _ensureCredentialsLoaded();
    if (self && autoSignIn && !self->user_) co_await _restoreSessionFromToken();
  } catch (...) {
    failure = std::current_exception();
  }
  // The checking flag is cleared before a failure is rethrown, so the view never stays stuck in
  // the checking state.
  if (self && interactive) _setCheckingSavedSession(false);
  if (failure) std::rethrow_exception(failure);
}

QCoro::Task<void> SessionController::_ensureCredentialsLoaded() {
  // A caller arriving during a read awaits the same future, then returns without reading again.
  if (credentialsLoad_) {
    co_await *credentialsLoad_;
    co_return;
  }
  if (_savedCredentialsLoaded) co_return;
  // The flag is set before the first await, so the file is read at most once per controller, even
  // when that read fails.
  _savedCredentialsLoaded = true;

  QPointer<SessionController> self(this);
  auto services = services_;
  // finish runs on every path below, including a failed read or a destroyed controller, so callers
  // that joined are never left waiting.
  auto promise = std::make_shared<QPromise<void>>();
  promise->start();
  credentialsLoad_ = promise->future();
  std::exception_ptr failure;
  try {
    auto record = co_await services->credentials.read();
    if (self) {
      savedCredentials_ = std::move(record);
      _notify();
    }
  } catch (...) {
    failure = std::current_exception();
  }
  // The future is dropped only on a live controller, whose member it is.
  if (self) credentialsLoad_.reset();
  promise->finish();
  if (failure) std::rethrow_exception(failure);
}

QCoro::Task<void> SessionController::_restoreSessionFromToken() {
  if (tokenSignIn_) {
    co_await *tokenSignIn_;
    co_return;
  }
  QPointer<SessionController> self(this);
  auto promise = std::make_shared<QPromise<void>>();
  promise->start();
  tokenSignIn_ = promise->future();
  // Failures end here, so the promise below always finishes and callers that joined never see an
  // exception from this run.
  try {
    co_await _runTokenSignIn();
  } catch (...) {
    // _runTokenSignIn handles its failures itself.
  }
  if (self) tokenSignIn_.reset();
  promise->finish();
}

QCoro::Task<void> SessionController::_runTokenSignIn() {
  // Without a saved session nothing happens. The copy below keeps the token fixed even if
  // savedCredentials_ changes during the awaits.
  if (!savedCredentials_ || !savedCredentials_->hasSession()) co_return;
  QPointer<SessionController> self(this);
  auto services = services_;
  const SavedCredentials saved = *savedCredentials_;

  _setBusy(true);
  errorMessage_.reset();

  std::optional<AuthException> authFailure;
  bool otherFailure = false;
  try {
    LauncherUser user = co_await services->auth.validateToken(*saved.accessToken, saved.displayName, saved.email,
                                                              saved.login, *saved.userId);
    if (!self) co_return;
    _setSignedInUser(std::move(user));
    // If another sign-in or a sign-out happens while data loads, the generation differs and the
    // credentials are not saved for the stale user.
    const quint64 generation = signInGeneration_;
    co_await _loadLauncherData();
    if (!self) co_return;
    if (generation == signInGeneration_) co_await _saveCredentials(saved.login, saved.password, *user_);
    if (!self) co_return;
    isAuthServiceUnavailable_ = false;
  } catch (const AuthException& e) {
    authFailure = e;
  } catch (...) {
    otherFailure = true;
  }
  if (!self) co_return;

  if (authFailure) {
    const auto kind = authFailure->kind();
    // Only an invalid or rejected session forgets the saved token. An outage keeps it for the next
    // attempt and sets isAuthServiceUnavailable_; other failures show the service's message.
    if (kind == AuthFailureKind::invalidSession || kind == AuthFailureKind::authRejected) {
      try {
        co_await services->credentials.clearSession();
      } catch (...) {
        // The session is forgotten here all the same; the token left in the file is refused again
        // at the next start.
        StartupDiagnostics::recordError(QStringLiteral("Saved session could not be cleared"),
                                        std::current_exception());
      }
      if (!self) co_return;
      // The in-memory copy follows the file and loses its session too.
      if (savedCredentials_) savedCredentials_ = savedCredentials_->withoutSession();
      _clearAuthenticatedState();
      errorMessage_ = strings().sessionExpired();
      _notify();
    } else if (kind == AuthFailureKind::serviceUnavailable) {
      isAuthServiceUnavailable_ = true;
      errorMessage_ = strings().connectionUnavailableMessage();
    } else {
      errorMessage_ = authFailure->message();
    }
  } else if (otherFailure) {
    errorMessage_ = _technicalProblemsText();
  }
  // This call also publishes the messages set in the branches above, which do not notify
  // themselves.
  _setBusy(false);
}

// --- Sign-in, registration, sign-out -------------------------------------------------------------

QCoro::Task<void> SessionController::signIn(QString login, QString password) {
  QPointer<SessionController> self(this);
  auto services = services_;
  _setBusy(true);
  errorMessage_.reset();
  successMessage_.reset();

  std::optional<AuthException> authFailure;
  bool otherFailure = false;
  try {
    LauncherUser user = co_await services->auth.signIn(login, password);
    if (!self) co_return;
    _setSignedInUser(std::move(user));
    const quint64 generation = signInGeneration_;
    co_await _loadLauncherData();
    if (!self) co_return;
    if (generation == signInGeneration_) co_await _saveCredentials(login, password, *user_);
  } catch (const AuthException& e) {
    authFailure = e;
  } catch (...) {
    otherFailure = true;
  }
  if (!self) co_return;
  // Failure handling is shared with registration. fromSignIn = true lets an incorrect password
  // clear the stored credentials.
  co_await _finishAccountRequest(std::move(authFailure), otherFailure, true);
}

QCoro::Task<void> SessionController::registerAccount(QString email, QString password, QString login) {
  QPointer<SessionController> self(this);
  auto services = services_;
  login = login.trimmed();
  email = email.trimmed().toLower();
  _setBusy(true);
  errorMessage_.reset();
  successMessage_.reset();

  std::optional<AuthException> authFailure;
  bool otherFailure = false;
  try {
    LauncherUser user = co_await services->auth.registerAccount(email, language_, password, login);
    if (!self) co_return;
    _setSignedInUser(std::move(user));
    const quint64 generation = signInGeneration_;
    // Set before loading, so the signed-in views can offer the character page.
    showCharacterOnboarding_ = true;
    co_await _loadLauncherData();
    if (!self) co_return;
    if (generation == signInGeneration_) {
      co_await _saveCredentials(login, password, *user_);
      if (!self) co_return;
      // The registration email goes out only for the account still signed in and only after its
      // credentials are saved. Its outcome lands in successMessage_.
      co_await _sendRegistrationEmail(email, login, password);
    }
  } catch (const AuthException& e) {
    authFailure = e;
  } catch (...) {
    otherFailure = true;
  }
  if (!self) co_return;
  co_await _finishAccountRequest(std::move(authFailure), otherFailure, false);
}

QCoro::Task<void> SessionController::_finishAccountRequest(std::optional<AuthException> authFailure, bool otherFailure,
                                                          bool fromSignIn) {
  QPointer<SessionController> self(this);
  if (authFailure) co_await _handleAuthException(*authFailure, fromSignIn);
  if (!self) co_return;
  if (otherFailure) errorMessage_ = _technicalProblemsText();
  _setBusy(false);
}

QCoro::Task<void> SessionController::_handleAuthException(AuthException exception, bool fromSignIn) {
  QPointer<SessionController> self(this);
  auto services = services_;
  // Only during sign-in does a wrong password wipe the stored credentials, in the file and in
  // memory. During registration the same kind shows the service's message.
  if (exception.kind() == AuthFailureKind::incorrectPassword && fromSignIn) {
    co_await services->credentials.clear();
    if (!self) co_return;
    savedCredentials_.reset();
    errorMessage_ = strings().incorrectPassword();
  } else if (exception.kind() == AuthFailureKind::serviceUnavailable) {
    errorMessage_ = strings().connectionUnavailableMessage();
  } else {
    errorMessage_ = exception.message();
  }
}

QCoro::Task<void> SessionController::_saveCredentials(QString login, QString password, LauncherUser user) {
  auto services = services_;
  // Memory is updated before the file write. A failed write is only recorded in diagnostics, and
  // the in-memory credentials stay in use.
  savedCredentials_ = SavedCredentials{login.trimmed(), password,          user.userId(),
                                       user.accessToken(), user.displayName(), user.email()};
  try {
    co_await services->credentials.save(login, password, user.userId(), user.accessToken(), user.displayName(),
                                        user.email());
  } catch (...) {
    StartupDiagnostics::recordError(QStringLiteral("Saved sign-in could not be written"), std::current_exception());
  }
}

QCoro::Task<void> SessionController::signOut() {
  QPointer<SessionController> self(this);
  auto services = services_;
  _setBusy(true);
  // Sign-out forgets any pending invitation.
  pendingGameInviteId_.reset();

  // The remote sign-out and the host-bridge cleanup run even if the controller dies meanwhile;
  // self is checked only afterwards.
  co_await services->auth.signOut(user_);
  co_await EmbeddedHostBridge::instance().clearAuthorization();
  if (!self) co_return;

  bool fileFailed = false;
  try {
    co_await services->credentials.clearSession();
  } catch (...) {
    fileFailed = true;
    StartupDiagnostics::recordError(QStringLiteral("Saved session could not be cleared"), std::current_exception());
  }
  if (!self) co_return;
  if (savedCredentials_) savedCredentials_ = savedCredentials_->withoutSession();
  _clearAuthenticatedState();
  errorMessage_.reset();
  // The user is signed out either way; only a failed file clear leaves an error message.
  if (fileFailed) errorMessage_ = _technicalProblemsText();
  _setBusy(false);
}

void SessionController::_clearAuthenticatedState() {
  user_.reset();
  // The generation bump drops any answers still in flight for the signed-out user.
  ++signInGeneration_;
  emailBinding_.reset();
  settings_.reset();
  showCharacterOnboarding_ = false;
  _clearLaunchState();
  _clearCatalogState();
}

QCoro::Task<void> SessionController::_loadLauncherData() {
  QPointer<SessionController> self(this);
  auto services = services_;
  const quint64 generation = signInGeneration_;
  if (!user_) co_return;
  co_await _loadGameCatalog(*user_);
  // Each step re-checks the generation, so a sign-out or a new sign-in during loading stops this
  // run and leaves the rest to the new state.
  if (!self || generation != signInGeneration_) co_return;
  // Settings are read only when start-up did not already load them.
  if (!settings_) {
    LauncherSettings loaded = co_await services->dataStore->readSettings(language_);
    if (!self || generation != signInGeneration_) co_return;
    settings_ = _normalizedRuntimeSettings(loaded);
    language_ = settings_->languageCode();
  }
  co_await _loadEmailBinding();
  if (!self || generation != signInGeneration_) co_return;
  // The list is fetched only when empty and assigned only if it is still empty after the await, so
  // entries added by downloads in the meantime are kept.
  if (downloads_.isEmpty()) {
    QList<DownloadTask> listed = co_await services->games.fetchDownloads();
    if (!self || generation != signInGeneration_) co_return;
    if (downloads_.isEmpty()) downloads_ = std::move(listed);
  }
  // Not forced, unlike the restart after a settings change.
  _startJavaRuntimeBootstrap();
  _startGameClientBootstrap();
}

// --- Messages, language, settings ----------------------------------------------------------------

void SessionController::clearErrorMessage() {
  // Game failure details count as an error, so both are cleared together with the log path.
  if (!errorMessage_ && !gameFailureDetails_) return;
  errorMessage_.reset();
  gameFailureDetails_.reset();
  gameFailureLogPath_.reset();
  _notify();
}

void SessionController::clearSuccessMessage() {
  if (!successMessage_) return;
  successMessage_.reset();
  _notify();
}

QCoro::Task<void> SessionController::updateLanguage(QString code) {
  QPointer<SessionController> self(this);
  auto services = services_;
  code = normalizeLanguageCode(code);
  // Returns early only when both the current language and the stored settings already use the
  // code.
  if (code == language_ && settings_ && settings_->languageCode() == code) co_return;
  try {
    // (g++ 12 miscompiles a co_await inside a conditional expression: two plain steps.)
    std::optional<LauncherSettings> base = settings_;
    if (!base) {
      base = co_await services->dataStore->readSettings(language_);
      if (!self) co_return;
    }
    // Memory changes before the write. If the write fails, the catch keeps the new language and
    // shows the settings-save error while the file still holds the old settings.
    LauncherSettings updated = base->copyWith(code);
    settings_ = updated;
    language_ = code;
    co_await services->dataStore->writeSettings(updated);
    if (!self) co_return;
    _notify();
  } catch (...) {
    if (!self) co_return;
    language_ = code;
    errorMessage_ = strings().settingsSaveFailed();
    _notify();
  }
}

QCoro::Task<void> SessionController::updateSettings(LauncherSettings newSettings) {
  QPointer<SessionController> self(this);
  auto services = services_;
  _setBusy(true);
  errorMessage_.reset();
  const std::optional<LauncherSettings> previous = settings_;
  try {
    newSettings = _normalizedRuntimeSettings(newSettings);
    // Files move only when the normalized install path differs. With no earlier settings loaded,
    // no migration runs.
    if (previous && LauncherDataStore::normalizeInstallPath(previous->installPath()) !=
                        LauncherDataStore::normalizeInstallPath(newSettings.installPath())) {
      // The folders move: nothing may write into them or run from them meanwhile.
      const QString runningGameMessage = strings().gameAlreadyRunning(runningGame_ ? runningGame_->title() : QString());
      // The refusal sets its own message; busy is cleared here before returning.
      if (_refuseFileChangeWhileBusy(runningGameMessage)) {
        _setBusy(false);
        co_return;
      }
      co_await _stopDownloadsForFileChange();
      if (!self) co_return;
      co_await services->dataStore->migrateInstallPath(newSettings.languageCode(), newSettings.installPath(),
                                                       previous->installPath());
      if (!self) co_return;
      // The caches and started flags are reset so the forced bootstraps below prepare the runtime
      // and client in the new folder.
      platform_.clearRuntimeCache();
      platform_.clearClientCache();
      javaBootstrapStarted_ = false;
      clientBootstrapStarted_ = false;
    }
    co_await services->dataStore->writeSettings(newSettings);
    if (!self) co_return;
    // The local file is written first. settings_ takes the service's answer only after both saves
    // succeed.
    newSettings = co_await services->games.saveSettings(newSettings);
    if (!self) co_return;
    settings_ = newSettings;
    language_ = normalizeLanguageCode(newSettings.languageCode());
    // force restarts the bootstraps even though they ran before.
    _startJavaRuntimeBootstrap(true);
    _startGameClientBootstrap(true);
  } catch (...) {
    if (!self) co_return;
    errorMessage_ = strings().settingsSaveFailed();
  }
  _setBusy(false);
}

// Only sets the flag; running coroutines keep working, but _notify no longer signals.
void SessionController::dispose() { disposed_ = true; }

// --- Account security ----------------------------------------------------------------------------

QCoro::Task<void> SessionController::_sendRegistrationEmail(QString email, QString login, QString password) {
  QPointer<SessionController> self(this);
  auto services = services_;
  QString message;
  try {
    const RegistrationEmailStatus status =
        co_await services->registrationEmail.sendRegistrationPassword(email, login, password);
    if (!self) co_return;
    // Any delivery other than sent gets the secure-creation text.
    message = status.delivery == RegistrationEmailDelivery::sent ? strings().registrationEmailSent()
                                                                 : strings().registrationCreatedSecure();
  } catch (...) {
    if (!self) co_return;
    message = strings().registrationEmailFailed();
  }
  // Not notified here; the caller's _setBusy(false) publishes it.
  successMessage_ = message;
}

QCoro::Task<void> SessionController::changePassword(QString newPassword, QString oldPassword) {
  if (!user_) {
    errorMessage_ = strings().sessionExpired();
    _notify();
    co_return;
  }
  QPointer<SessionController> self(this);
  auto services = services_;
  _setBusy(true);
  errorMessage_.reset();
  successMessage_.reset();
  const LauncherUser user = *user_;
  // The user and generation are captured before the await, so a different account signed in
  // meanwhile keeps its own saved password.
  const quint64 generation = signInGeneration_;
  try {
    co_await services->auth.changePassword(newPassword, oldPassword, user);
    if (!self) co_return;
    // Only the account the password was changed for has its saved password replaced.
    if (generation == signInGeneration_ && user_) {
      // The saved login is preferred; if it is missing or blank, the user's login is used.
      QString login = savedCredentials_ ? savedCredentials_->login.trimmed() : QString();
      if (login.isEmpty()) login = user_->login();
      co_await _saveCredentials(login, newPassword, *user_);
      if (!self) co_return;
    }
    successMessage_ = strings().passwordChanged();
  } catch (const AuthException& e) {
    if (!self) co_return;
    // An outage shows the technical-problems text with the support address; other auth failures
    // show the service's message.
    errorMessage_ = e.kind() == AuthFailureKind::serviceUnavailable ? _technicalProblemsText() : e.message();
  } catch (...) {
    if (!self) co_return;
    errorMessage_ = sessionErrorText(std::current_exception());
  }
  _setBusy(false);
}

QCoro::Task<void> SessionController::sendEmailBinding(QString email) {
  if (!user_) {
    errorMessage_ = strings().sessionExpired();
    _notify();
    co_return;
  }
  QPointer<SessionController> self(this);
  auto services = services_;
  _setBusy(true);
  errorMessage_.reset();
  successMessage_.reset();
  try {
    const LauncherEmailBindSendResult result = co_await services->auth.sendEmailBinding(email, *user_);
    if (!self) co_return;
    // Reloading shows the pending change in emailBinding; a reload failure is swallowed inside and
    // keeps the old binding.
    co_await _loadEmailBinding();
    if (!self) co_return;
    successMessage_ = result.requiresOldAndNewConfirmation ? strings().emailConfirmationSentForChange()
                                                           : strings().emailConfirmationSent();
  } catch (const AuthException& e) {
    if (!self) co_return;
    errorMessage_ = e.kind() == AuthFailureKind::serviceUnavailable ? _technicalProblemsText() : e.message();
  } catch (...) {
    if (!self) co_return;
    errorMessage_ = sessionErrorText(std::current_exception());
  }
  _setBusy(false);
}

QCoro::Task<void> SessionController::_loadEmailBinding() {
  if (!user_) co_return;
  QPointer<SessionController> self(this);
  auto services = services_;
  const quint64 generation = signInGeneration_;
  std::optional<LauncherEmailBinding> binding;
  try {
    binding = co_await services->auth.fetchEmailBinding(*user_);
  } catch (...) {
    co_return;  // the earlier binding stays
  }
  // The answer belongs to the user it was asked for; after a sign-out or another sign-in it is dropped.
  if (!self || generation != signInGeneration_ || !user_) co_return;
  emailBinding_ = binding;
  // A non-empty bound email replaces the user's email; only that field is changed.
  if (!binding->email.isEmpty()) user_ = user_->copyWith(std::nullopt, binding->email);
}

QCoro::Task<void> SessionController::refreshEmailBinding() {
  QPointer<SessionController> self(this);
  co_await _loadEmailBinding();
  // _loadEmailBinding never signals, so this call notifies for it.
  if (self) _notify();
}

}  // namespace tessora
