/*
 * Holds the process-wide services in a shared StateServices, the notice centre, the settings and
 * downloads controllers, and at most one UserSession at a time. Start-up reads the settings, then
 * restoreSavedCredentials loads the saved sign-in and may sign in again with its token; signIn and
 * registerAccount start a session, load the launcher data in a fixed order, then save the
 * credentials. Each coroutine keeps a copy of services_ and a QPointer to the Account, and stops
 * after any await that finds the Account gone. Ending a session withdraws the notices meant for
 * its user, and dispose silences the Account for the rest of its life.
 */
#include "state/account.h"

#include "state/account_security_controller.h"
#include "state/catalog_controller.h"
#include "state/downloads_controller.h"
#include "state/moderation_controller.h"
#include "state/messenger_controller.h"
#include "state/friends_controller.h"
#include "state/notice_centre.h"
#include "state/profile_controller.h"
#include "state/screenshot_gallery_controller.h"
#include "state/settings_controller.h"
#include "state/state_services.h"
#include "state/user_session.h"
#include "state/wallet_controller.h"

#include "services/embedded_host_bridge.h"
#include "utils/detached_task.h"
#include "services/service_endpoints.h"
#include "services/startup_diagnostics.h"
#include "utils/detached_task.h"

#include <QCoroFuture>
#include <QPromise>

#include <exception>

namespace tessora {

namespace {

// An empty address falls back to the launcher backend's address; only the registration email
// client uses it.
QUrl launcherServiceAddress(const QUrl& given) {
  if (!given.isEmpty()) return given;
  return LauncherBackendConfig::launcherBackendUri();
}

// Starts from the build's configuration and replaces only the base address, and only when one is
// given.
LauncherApi::Config gamesServiceConfig(const QUrl& given) {
  LauncherApi::Config config = LauncherApi::Config::forBuild();
  if (!given.isEmpty()) config.baseUri = given;
  return config;
}

// The web socket address is replaced whenever the optional holds a value, even an empty URL; the
// base address is replaced only when non-empty.
MessengerApi::Config messengerServiceConfig(const QUrl& base, const std::optional<QUrl>& webSocket) {
  MessengerApi::Config config = MessengerApi::Config::forBuild();
  if (!base.isEmpty()) config.baseUri = base;
  if (webSocket) config.webSocketUri = *webSocket;
  return config;
}

// Each of the two addresses is replaced on its own, only when the given one is non-empty.
UsersApi::Config usersServiceConfig(const QUrl& base, const QUrl& images) {
  UsersApi::Config config = UsersApi::Config::forBuild();
  if (!base.isEmpty()) config.baseUri = base;
  if (!images.isEmpty()) config.imageBaseUri = images;
  return config;
}

}  // namespace

// One Clock serves the auth, games, messenger and users clients and the failure diagnostics, so a
// clock passed in options must outlive every operation they start.
Account::Account(bool isPrimaryWindow, PlatformBootstrap& platform, Options options, QObject* parent)
    : QObject(parent), isPrimaryWindow_(isPrimaryWindow), platform_(platform) {
  auto dataStore = std::make_shared<LauncherDataStore>();
  // Without a vault in the options, the system's credential vault holds the secrets.
  auto vault = options.vault ? options.vault : makeSystemCredentialVault();
  Clock* clock = options.clock ? options.clock : &Clock::system();
  // The aggregate initialiser follows the field order of StateServices; the messenger clock falls
  // back to the main clock, empty payments and website addresses to their defaults.
  services_ = std::make_shared<StateServices>(StateServices{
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
      ModerationApi(gamesServiceConfig(options.gamesBaseUri).baseUri),
      MessengerApi(messengerServiceConfig(options.messengerBaseUri, options.messengerWebSocketUri), *clock),
      options.messengerClock ? options.messengerClock : clock,
      PaymentsApi(options.paymentsBaseUri.isEmpty() ? PaymentsApi::defaultBaseUri() : options.paymentsBaseUri,
                  options.paymentsLimits),
      UsersApi(usersServiceConfig(options.usersBaseUri, options.usersImageBaseUri), *clock),
      options.websiteBaseUri.isEmpty() ? TessoraWebConfig::standard() : TessoraWebConfig(options.websiteBaseUri),
  });
  // The controllers are Qt children of the Account and are deleted with it; screenshots_ stays
  // null without a screenshot source, so every use checks it.
  notices_ = new NoticeCentre(this);
  settings_ = new SettingsController(*this, this);
  downloads_ = new DownloadsController(*this, this);
  if (options.screenshotSource) screenshots_ = new ScreenshotGalleryController(std::move(options.screenshotSource), this);
  // The platform gets the same data store the services use.
  platform_.bind(dataStore);
}

Account::~Account() {
  // The session goes first: its controllers use the process-wide parts.
  session_.reset();
}

// Null without a session; the pointer goes stale once _startSession or _clearAuthenticatedState
// replaces the session.
const LauncherUser* Account::user() const { return session_ ? &session_->user() : nullptr; }

LauncherDataStore& Account::dataStore() const { return *services_->dataStore; }

const TessoraWebConfig& Account::website() const { return services_->website; }

AppStrings Account::strings() const { return settings_->strings(); }

QString Account::_technicalProblemsText() const { return settings_->_technicalProblemsText(); }

// Emits even when the value is unchanged, unlike _setCheckingSavedSession.
void Account::_setBusy(bool value) {
  isBusy_ = value;
  emit busyChanged();
}

void Account::_setCheckingSavedSession(bool value) {
  if (isCheckingSavedSession_ == value) return;
  isCheckingSavedSession_ = value;
  emit connectionStateChanged();
}

void Account::_setSavedCredentials(std::optional<SavedCredentials> credentials) {
  savedCredentials_ = std::move(credentials);
  emit savedCredentialsChanged();
}

// An existing session is ended first, with its notices and the sessionEnding signal. A session
// started after dispose is silenced at once. The QPointer lets callers see, after later awaits,
// that this session was replaced or cleared. The session is announced only later, by
// _announceSession.
QPointer<UserSession> Account::_startSession(LauncherUser user, bool showCharacterOnboarding) {
  if (session_) _clearAuthenticatedState();
  session_ = std::make_unique<UserSession>(*this, std::move(user), showCharacterOnboarding);
  if (disposed_) session_->_silence();
  return QPointer<UserSession>(session_.get());
}

// Announces each session object once; calling again for the same session emits nothing.
void Account::_announceSession() {
  if (!session_ || announcedSession_ == session_.get()) return;
  announcedSession_ = session_.get();
  emit sessionChanged();
}

// The loaded settings and the download list are forgotten even when no session was running.
void Account::_clearAuthenticatedState() {
  if (session_) {
    emit sessionEnding();
    session_.reset();
    announcedSession_ = nullptr;
    // What was said to the user who left is not for the next one.
    notices_->withdraw(NoticeDomain::catalog);
    notices_->withdraw(NoticeDomain::launch);
    notices_->withdraw(NoticeDomain::accountSecurity);
    notices_->withdraw(NoticeDomain::friends);
    notices_->withdraw(NoticeDomain::profile);
    emit sessionChanged();
  }
  settings_->_forgetLoaded();
  downloads_->_forgetList();
}

// --- Start-up ------------------------------------------------------------------------------------

QCoro::Task<void> Account::initializeLocalEnvironment() {
  // The settings are adopted before the base layout is made with their language, and the three
  // bootstraps start only after both steps succeed; a failure anywhere posts the settings notice.
  QPointer<Account> self(this);
  // The copy keeps the services alive across the awaits even if the Account is destroyed
  // meanwhile.
  auto services = services_;
  try {
    LauncherSettings loaded = co_await services->dataStore->readSettings(settings_->language());
    if (!self) co_return;
    settings_->_adopt(loaded);
    co_await services->dataStore->ensureBaseLayout(settings_->language());
    if (!self) co_return;
    downloads_->_startLauncherUpdateBootstrap();
    downloads_->_startJavaRuntimeBootstrap();
    downloads_->_startGameClientBootstrap();
  } catch (...) {
    if (!self) co_return;
    notices_->postError(NoticeDomain::settings, NoticeCode::settingsSaveFailed, strings().settingsSaveFailed());
  }
}

QCoro::Task<void> Account::restoreSavedCredentials(bool autoSignIn) {
  QPointer<Account> self(this);
  // Only an automatic sign-in with no session running shows the checking state and clears the
  // unavailable flag.
  const bool interactive = autoSignIn && !session_;
  if (interactive) {
    if (isAuthServiceUnavailable_) {
      isAuthServiceUnavailable_ = false;
      emit connectionStateChanged();
    }
    _setCheckingSavedSession(true);
  }
  // The failure is held so the checking state is reset before it is thrown again.
  std::exception_ptr failure;
  try {
    co_await _ensureCredentialsLoaded();
    if (self && autoSignIn && !self->session_) co_await _restoreSessionFromToken();
  } catch (...) {
    failure = std::current_exception();
  }
  if (self && interactive) _setCheckingSavedSession(false);
  if (failure) std::rethrow_exception(failure);
}

// Callers arriving while a read runs await its future instead of reading again; after the first
// read starts, later calls return at once.
QCoro::Task<void> Account::_ensureCredentialsLoaded() {
  if (credentialsLoad_) {
    co_await *credentialsLoad_;
    co_return;
  }
  if (_savedCredentialsLoaded) co_return;
  _savedCredentialsLoaded = true;

  QPointer<Account> self(this);
  auto services = services_;
  // The promise is shared so it is finished even when the Account is gone, which wakes every
  // waiter; the future is dropped first so no new caller waits on a finished read.
  auto promise = std::make_shared<QPromise<void>>();
  promise->start();
  credentialsLoad_ = promise->future();
  std::exception_ptr failure;
  try {
    auto record = co_await services->credentials.read();
    if (self) _setSavedCredentials(std::move(record));
  } catch (...) {
    failure = std::current_exception();
  }
  if (self) credentialsLoad_.reset();
  promise->finish();
  if (failure) std::rethrow_exception(failure);
}

// Concurrent restores join the sign-in already running; its failures never leave this method.
QCoro::Task<void> Account::_restoreSessionFromToken() {
  if (tokenSignIn_) {
    co_await *tokenSignIn_;
    co_return;
  }
  QPointer<Account> self(this);
  auto promise = std::make_shared<QPromise<void>>();
  promise->start();
  tokenSignIn_ = promise->future();
  try {
    co_await _runTokenSignIn();
  } catch (...) {
    // _runTokenSignIn handles its failures itself.
  }
  if (self) tokenSignIn_.reset();
  promise->finish();
}

QCoro::Task<void> Account::_runTokenSignIn() {
  // Runs only with saved credentials that carry a session.
  if (!savedCredentials_ || !savedCredentials_->hasSession()) co_return;
  QPointer<Account> self(this);
  auto services = services_;
  // A copy, because savedCredentials_ may change during the awaits below.
  const SavedCredentials saved = *savedCredentials_;

  _setBusy(true);
  notices_->withdraw(NoticeDomain::account, NoticeKind::error);

  std::optional<AuthException> authFailure;
  bool otherFailure = false;
  try {
    LauncherUser user = co_await services->auth.validateToken(*saved.accessToken, saved.displayName, saved.email,
                                                              saved.login, *saved.userId);
    if (!self) co_return;
    // A restored session never shows the character onboarding.
    QPointer<UserSession> session = _startSession(std::move(user), false);
    co_await _loadLauncherData(session);
    if (!self) co_return;
    // The credentials are saved again with the user the service returned, keeping the saved login
    // and password.
    if (session) co_await _saveCredentials(saved.login, saved.password, session->user());
    if (!self) co_return;
    if (isAuthServiceUnavailable_) {
      isAuthServiceUnavailable_ = false;
      emit connectionStateChanged();
    }
  } catch (const AuthException& e) {
    authFailure = e;
  } catch (...) {
    otherFailure = true;
  }
  if (!self) co_return;

  if (authFailure) {
    const auto kind = authFailure->kind();
    // A refused or invalid token is dropped from the file and from memory while the login and
    // password stay, the session ends, and the user is told the session expired.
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
      if (savedCredentials_) _setSavedCredentials(savedCredentials_->withoutSession());
      _clearAuthenticatedState();
      notices_->postError(NoticeDomain::account, NoticeCode::sessionExpired, strings().sessionExpired());
    } else if (kind == AuthFailureKind::serviceUnavailable) {
      isAuthServiceUnavailable_ = true;
      notices_->postError(NoticeDomain::account, NoticeCode::connectionUnavailable,
                          strings().connectionUnavailableMessage());
      emit connectionStateChanged();
    } else {
      notices_->postError(NoticeDomain::account, NoticeCode::message, authFailure->message());
    }
  } else if (otherFailure) {
    notices_->postError(NoticeDomain::account, NoticeCode::technicalProblems, _technicalProblemsText());
  }
  // Runs after failures too: a session started before the failure is still announced, and without
  // one nothing is emitted.
  _announceSession();
  _setBusy(false);
}

// --- Sign-in, registration, sign-out -------------------------------------------------------------

QCoro::Task<void> Account::signIn(QString login, QString password) {
  QPointer<Account> self(this);
  auto services = services_;
  _setBusy(true);
  // Withdraws every account notice, not only the errors as the token sign-in does.
  notices_->withdraw(NoticeDomain::account);

  std::optional<AuthException> authFailure;
  bool otherFailure = false;
  try {
    LauncherUser user = co_await services->auth.signIn(login, password);
    if (!self) co_return;
    QPointer<UserSession> session = _startSession(std::move(user), false);
    co_await _loadLauncherData(session);
    if (!self) co_return;
    if (session) co_await _saveCredentials(login, password, session->user());
  } catch (const AuthException& e) {
    authFailure = e;
  } catch (...) {
    otherFailure = true;
  }
  if (!self) co_return;
  // From sign-in, a wrong password also clears the stored credentials.
  co_await _finishAccountRequest(std::move(authFailure), otherFailure, true);
}

QCoro::Task<void> Account::registerAccount(QString email, QString password, QString login) {
  QPointer<Account> self(this);
  auto services = services_;
  login = login.trimmed();
  email = email.trimmed().toLower();
  _setBusy(true);
  notices_->withdraw(NoticeDomain::account);

  std::optional<AuthException> authFailure;
  bool otherFailure = false;
  try {
    LauncherUser user = co_await services->auth.registerAccount(email, settings_->language(), password, login);
    if (!self) co_return;
    // A new account starts with the character onboarding.
    QPointer<UserSession> session = _startSession(std::move(user), true);
    co_await _loadLauncherData(session);
    if (!self) co_return;
    if (session) {
      co_await _saveCredentials(login, password, session->user());
      if (!self) co_return;
      // The email goes out only once a session exists and the credentials are saved; its failures
      // end in a notice, never an exception.
      co_await _sendRegistrationEmail(email, login, password);
    }
  } catch (const AuthException& e) {
    authFailure = e;
  } catch (...) {
    otherFailure = true;
  }
  if (!self) co_return;
  // From registration a wrong password keeps the saved credentials.
  co_await _finishAccountRequest(std::move(authFailure), otherFailure, false);
}

QCoro::Task<void> Account::_finishAccountRequest(std::optional<AuthException> authFailure, bool otherFailure,
                                                 bool fromSignIn) {
  QPointer<Account> self(this);
  // Auth handling may await clearing the credentials, so the Account is checked again afterwards.
  if (authFailure) co_await _handleAuthException(*authFailure, fromSignIn);
  if (!self) co_return;
  if (otherFailure) {
    notices_->postError(NoticeDomain::account, NoticeCode::technicalProblems, _technicalProblemsText());
  }
  _announceSession();
  _setBusy(false);
}

QCoro::Task<void> Account::_handleAuthException(AuthException exception, bool fromSignIn) {
  QPointer<Account> self(this);
  auto services = services_;
  // Only a wrong password at sign-in wipes the whole saved record; clear() also drops the login
  // and password, unlike clearSession().
  if (exception.kind() == AuthFailureKind::incorrectPassword && fromSignIn) {
    co_await services->credentials.clear();
    if (!self) co_return;
    _setSavedCredentials(std::nullopt);
    notices_->postError(NoticeDomain::account, NoticeCode::incorrectPassword, strings().incorrectPassword());
  } else if (exception.kind() == AuthFailureKind::serviceUnavailable) {
    notices_->postError(NoticeDomain::account, NoticeCode::connectionUnavailable,
                        strings().connectionUnavailableMessage());
  } else {
    notices_->postError(NoticeDomain::account, NoticeCode::message, exception.message());
  }
}

// The in-memory record is set before the write so the user sees it at once; a failed write is only
// recorded in the start-up diagnostics.
QCoro::Task<void> Account::_saveCredentials(QString login, QString password, LauncherUser user) {
  auto services = services_;
  _setSavedCredentials(SavedCredentials{login.trimmed(), password, user.userId(), user.accessToken(),
                                        user.displayName(), user.email()});
  try {
    co_await services->credentials.save(login, password, user.userId(), user.accessToken(), user.displayName(),
                                        user.email());
  } catch (...) {
    StartupDiagnostics::recordError(QStringLiteral("Saved sign-in could not be written"), std::current_exception());
  }
}

// A delivered email, an account created without one, and any failure each give their own text, all
// posted as a success notice.
QCoro::Task<void> Account::_sendRegistrationEmail(QString email, QString login, QString password) {
  QPointer<Account> self(this);
  auto services = services_;
  QString message;
  try {
    const RegistrationEmailStatus status =
        co_await services->registrationEmail.sendRegistrationPassword(email, login, password);
    if (!self) co_return;
    message = status.delivery == RegistrationEmailDelivery::sent ? strings().registrationEmailSent()
                                                                 : strings().registrationCreatedSecure();
  } catch (...) {
    if (!self) co_return;
    message = strings().registrationEmailFailed();
  }
  notices_->postSuccess(NoticeDomain::account, NoticeCode::registrationEmail, message);
}

QCoro::Task<void> Account::signOut() {
  QPointer<Account> self(this);
  auto services = services_;
  _setBusy(true);
  // Pending invites are dropped before the first await, so none reaches the next user.
  clearPendingGameInvite();
  clearPendingFriendInvite();

  std::optional<LauncherUser> leaving;
  // With no session the auth service is told about no user.
  if (session_) leaving = session_->user();
  co_await services->auth.signOut(leaving);
  co_await EmbeddedHostBridge::instance().clearAuthorization();
  if (!self) co_return;

  // The session ends and the token leaves memory even when the file cannot be changed; that
  // failure is shown only after the account errors are withdrawn.
  bool fileFailed = false;
  try {
    co_await services->credentials.clearSession();
  } catch (...) {
    fileFailed = true;
    StartupDiagnostics::recordError(QStringLiteral("Saved session could not be cleared"), std::current_exception());
  }
  if (!self) co_return;
  // Keeps the login and password, dropping only the token.
  if (savedCredentials_) _setSavedCredentials(savedCredentials_->withoutSession());
  _clearAuthenticatedState();
  notices_->withdraw(NoticeDomain::account, NoticeKind::error);
  if (fileFailed) {
    notices_->postError(NoticeDomain::account, NoticeCode::technicalProblems, _technicalProblemsText());
  }
  _setBusy(false);
}

// Catalog, settings, profile, friends and email binding load one after another; after each await
// both the Account and the session are checked, since either may be gone or replaced. The
// moderation queue, messenger and wallet then run detached, and their failures do not reach this
// method.
QCoro::Task<void> Account::_loadLauncherData(QPointer<UserSession> session) {
  QPointer<Account> self(this);
  auto services = services_;
  if (!session) co_return;
  co_await session->catalog()._loadGameCatalog();
  if (!self || !session) co_return;
  co_await settings_->_loadIfNeeded();
  if (!self || !session) co_return;
  co_await session->profile()._loadUserProfile();
  if (!self || !session) co_return;
  co_await session->friends()._loadFriends(false);
  if (!self || !session) co_return;
  co_await session->security()._loadEmailBinding();
  if (!self || !session) co_return;
  startDetached(session->moderation().refreshModerationQueue(true), QStringLiteral("Moderation queue refresh"));
  // The messenger loads its dialogs and connects in the background.
  startDetached(session->messenger().initialize(), QStringLiteral("starting the messenger"));
  startDetached(session->wallet()._loadWalletBalance(), QStringLiteral("Wallet balance"));
  // The download list is fetched only when empty; _adoptListIfEmpty is used because the list may
  // have filled during the fetch.
  if (downloads_->downloads().isEmpty()) {
    QList<DownloadTask> listed = co_await services->games.fetchDownloads();
    if (!self || !session) co_return;
    downloads_->_adoptListIfEmpty(std::move(listed));
  }
  downloads_->_startJavaRuntimeBootstrap();
  downloads_->_startGameClientBootstrap();
}

// --- Game invitations and end of life ------------------------------------------------------------

QCoro::Task<void> Account::acceptGameInviteById(QString inviteId) {
  const QString id = inviteId.trimmed();
  // A blank or repeated id, or a disposed Account, changes nothing; any other id replaces the
  // pending one.
  if (id.isEmpty() || disposed_ || pendingGameInviteId_ == id) co_return;
  pendingGameInviteId_ = id;
  emit gameInviteChanged();
}

std::optional<QString> Account::takePendingGameInvite() {
  // The moved-from optional stays engaged, so it is reset explicitly; the signal fires only when
  // an invite was handed over.
  std::optional<QString> id = std::move(pendingGameInviteId_);
  pendingGameInviteId_.reset();
  if (id) emit gameInviteChanged();
  return id;
}

void Account::clearPendingGameInvite() {
  if (!pendingGameInviteId_) return;
  pendingGameInviteId_.reset();
  emit gameInviteChanged();
}

void Account::queueFriendInvite(QString token) {
  token = token.trimmed();
  // Same rules as game invites: blank, repeated or after dispose is ignored, any other token
  // replaces the queued one.
  if (token.isEmpty() || disposed_ || pendingFriendInviteToken_ == token) return;
  pendingFriendInviteToken_ = token;
  emit friendInviteChanged();
}

void Account::clearPendingFriendInvite() {
  if (!pendingFriendInviteToken_) return;
  pendingFriendInviteToken_.reset();
  emit friendInviteChanged();
}

// Running coroutines go on but emit nothing: the Account and its three controllers are blocked,
// the session is silenced, and later sessions are silenced in _startSession.
void Account::dispose() {
  disposed_ = true;
  blockSignals(true);
  notices_->blockSignals(true);
  settings_->blockSignals(true);
  downloads_->blockSignals(true);
  if (screenshots_) screenshots_->dispose();
  if (session_) session_->_silence();
}

}  // namespace tessora
