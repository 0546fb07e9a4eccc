#pragma once

// The one state object of a launcher process. It owns the service clients, the data store and the
// platform services, holds who is signed in and what was loaded for that user, and exposes every
// user action as an asynchronous operation. Screens read its state and call its operations; every
// visible change ends with one `changed()` signal, after which listeners re-read the state.
//
// This file is the core: start-up, sign-in, registration, the saved session, sign-out, messages,
// busy state, language and settings, and the account-security operations. The other domains add
// their state and operations in session_controller_<domain>.cpp.
//
// `register` is a C++ keyword; the registration operation is `registerAccount`.

#include "l10n/app_strings.h"
#include "services/auth_api.h"
#include "services/credential_store.h"
#include "services/launcher_api.h"
#include "services/launcher_data_store.h"
#include "services/launcher_user.h"
#include "services/platform_bootstrap.h"
#include "services/registration_email_api.h"
#include "state/game_launch_rules.h"
#include "state/session_state_exception.h"

#include <QFuture>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QUrl>

#include <QCoroTask>

#include <memory>
#include <optional>

namespace tessora {

class Clock;
class GameProcess;
class LauncherApi;
class WindowManager;

// Where the session's clients go and what holds the password; the defaults are the build's
// service addresses and the system's credential vault.
struct SessionOptions {
  QUrl authBaseUri = AuthApi::defaultBaseUri();
  http::TimeLimits authLimits = http::TimeLimits::uniform(AuthApi::kStepLimit);
  QUrl launcherBaseUri;  // empty: the launcher service address (LauncherBackendConfig)
  http::TimeLimits registrationEmailLimits = http::TimeLimits::uniform(RegistrationEmailApi::kStepLimit);
  std::shared_ptr<CredentialVault> vault;  // none: the system's credential vault
  // Game launch
  QUrl gamesBaseUri;                             // empty: the games service address
  Clock* clock = nullptr;                        // the system clock when null; must outlive the session
  std::shared_ptr<WindowManager> windowManager;  // none: window calls do nothing
};

// How a launch was asked for besides the game: the chosen version and world type, the allocation
// to continue, a moderator's review, or the server of an accepted game invitation.
struct GameLaunchRequest {
  std::optional<LauncherGameVersion> version;
  std::optional<QString> worldType;
  std::optional<QString> requestId;
  bool moderationReview = false;
  std::optional<QString> preferredServerId;
  std::optional<qint64> preferredInstance;
  std::optional<QString> preferredRequestId;
};


class SessionController : public QObject {
  Q_OBJECT

 public:
  using Options = SessionOptions;

  // The platform services must outlive the controller.
  SessionController(bool isPrimaryWindow, PlatformBootstrap& platform, Options options = Options(),
                    QObject* parent = nullptr);
  ~SessionController() override;

  SessionController(const SessionController&) = delete;
  SessionController& operator=(const SessionController&) = delete;

  // --- State -----------------------------------------------------------------------------------
  bool isPrimaryWindow() const { return isPrimaryWindow_; }
  const std::optional<LauncherUser>& user() const { return user_; }
  const std::optional<LauncherSettings>& settings() const { return settings_; }
  const QString& language() const { return language_; }
  const std::optional<SavedCredentials>& savedCredentials() const { return savedCredentials_; }
  bool isCheckingSavedSession() const { return isCheckingSavedSession_; }
  bool isAuthServiceUnavailable() const { return isAuthServiceUnavailable_; }
  bool isBusy() const { return isBusy_; }
  const std::optional<QString>& errorMessage() const { return errorMessage_; }
  const std::optional<QString>& successMessage() const { return successMessage_; }
  bool showCharacterOnboarding() const { return showCharacterOnboarding_; }
  const std::optional<QString>& pendingGameInviteId() const { return pendingGameInviteId_; }
  const std::optional<LauncherEmailBinding>& emailBinding() const { return emailBinding_; }
  bool isDisposed() const { return disposed_; }

  // The string table for the current language, made anew on every call.
  AppStrings strings() const;

  LauncherDataStore& dataStore() const;
  PlatformBootstrap& platform() const { return platform_; }

  // --- Start-up and sign-in ------------------------------------------------------------------
  // Loads the settings and starts the background preparation.
  QCoro::Task<void> initializeLocalEnvironment();
  // Loads the saved credentials once and, with autoSignIn, signs in by the saved token. A call while
  // a token sign-in runs joins it. Throws only on unexpected failures of those two steps.
  QCoro::Task<void> restoreSavedCredentials(bool autoSignIn = false);
  QCoro::Task<void> signIn(QString login, QString password);
  QCoro::Task<void> registerAccount(QString email, QString password, QString login);
  // Always ends signed out with busy cleared; a saved-file failure becomes the error message.
  QCoro::Task<void> signOut();

  // --- Messages, language, settings ------------------------------------------------------------
  void clearErrorMessage();
  void clearSuccessMessage();
  QCoro::Task<void> updateLanguage(QString code);
  QCoro::Task<void> updateSettings(LauncherSettings newSettings);
  // End of life: no more notifications; long-running operations stop at their next step.
  void dispose();

  // --- Account security ----------------------------------------------------------------------
  QCoro::Task<void> changePassword(QString newPassword, QString oldPassword);
  QCoro::Task<void> sendEmailBinding(QString email);
  QCoro::Task<void> refreshEmailBinding();

  // --- Game launch (session_controller_launch.cpp) --------------------------------------------
  const QList<DownloadTask>& downloads() const { return downloads_; }
  const std::optional<QString>& launchingGameId() const { return launchingGameId_; }
  quint64 launchSerial() const { return launchSerial_; }
  const std::shared_ptr<GameProcess>& runningProcess() const { return runningProcess_; }
  const std::optional<LauncherGame>& runningGame() const { return runningGame_; }
  const std::optional<LauncherGameServer>& runningServer() const { return runningServer_; }
  std::optional<qint64> runningProcessId() const { return runningProcessId_; }
  const std::optional<QString>& gameFailureDetails() const { return gameFailureDetails_; }
  const std::optional<QString>& gameFailureLogPath() const { return gameFailureLogPath_; }
  bool javaBootstrapStarted() const { return javaBootstrapStarted_; }
  bool clientBootstrapStarted() const { return clientBootstrapStarted_; }
  bool launcherUpdateBootstrapStarted() const { return launcherUpdateBootstrapStarted_; }
  bool launcherUpdateRequired() const { return launcherUpdateRequired_; }
  bool isLaunchingGame(const QString& gameId) const;
  bool canCancelDownload(const DownloadTask& task) const;
  bool canInviteCurrentGame() const;

  // Play: a world-generation request when the player must choose a world type first, else nothing
  // (the outcome is in the messages, the running game or the failure report).
  QCoro::Task<std::optional<LauncherWorldGenerationRequest>> launchGame(
      LauncherGame game, std::optional<LauncherGameVersion> version = std::nullopt,
      std::optional<QString> requestId = std::nullopt, std::optional<QString> worldType = std::nullopt);
  QCoro::Task<std::optional<LauncherWorldGenerationRequest>> _launchGame(LauncherGame game,
                                                                         GameLaunchRequest request = {});
  void cancelDownload(const QString& id);
  QCoro::Task<void> reinstallDownloadedFiles();

  // --- Game invitations ------------------------------------------------------------------------
  // An invite id that came from outside (the command line, a link handed to the running launcher).
  // Trimmed; a blank id is ignored. The id is kept as `pendingGameInviteId` (replacing an older one)
  // until the game launch path accepts it; sign-out forgets it.
  QCoro::Task<void> acceptGameInviteById(QString inviteId);

 signals:
  void changed();

  // --- Catalogue (session_controller_catalog.cpp) -------------------------------------------------
  // The signed-in user's view of the catalogue. Lists are replaced whole, never edited in place.
 public:
  // The catalogue's games with the user's own games merged in.
  const QList<LauncherGame>& games() const { return games_; }
  // The catalogue's new games as received.
  const QList<LauncherGame>& allNewGames() const { return allNewGames_; }
  // The user's favourite games, most recently added first.
  const QList<LauncherGame>& favoriteGames() const { return favoriteGames_; }
  const QList<LauncherGameCategory>& categories() const { return categories_; }
  const QSet<QString>& favoriteGameIds() const { return favoriteGameIds_; }
  bool isRefreshingGames() const { return isRefreshingGames_; }
  quint64 gamesRefreshGeneration() const { return gamesRefreshGeneration_; }
  // launchingGameId (Game launch) also marks a version-picker load.

  QList<LauncherGame> discoverableGames() const;  // published and not private
  QList<LauncherGame> newGames() const;           // the new games that are discoverable
  QList<LauncherGame> myGames() const;            // created by the user or with a role in them
  bool isFavoriteGame(const QString& gameId) const { return favoriteGameIds_.contains(gameId); }
  bool isGameOwner(const LauncherGame& game) const;
  bool canEditGameInfo(const LauncherGame& game) const;
  bool canSelectGameVersion(const LauncherGame& game) const;
  QUrl creatorGameEditUri(const LauncherGame& game) const;
  QUrl creatorGameVersionsUri(const LauncherGame& game) const;

  // Re-reads the catalogue; `silent` keeps a failure from becoming the error message. Once the
  // service has answered for this user, a failed refresh keeps what was loaded.
  QCoro::Task<void> refreshGames(bool silent);
  // The game with its details; the given game when anything fails.
  QCoro::Task<LauncherGame> fetchGameDetail(LauncherGame game);
  QCoro::Task<void> refreshFavoriteState(LauncherGame game);
  // Optimistic: the lists change at once and are set back when the service refuses.
  QCoro::Task<void> toggleFavorite(LauncherGame game);
  // Signed out: SessionStateException "Session expired. Sign in again.".
  QCoro::Task<QList<LauncherGameVersion>> fetchGameVersions(LauncherGame game);
  QCoro::Task<std::optional<QString>> fetchLatestGameCoreVersion();
  // Nothing while another launch or picker load runs, or when the user changed meanwhile.
  QCoro::Task<std::optional<GameVersionPickerData>> loadGameVersionPicker(LauncherGame game);

 private:
  QCoro::Task<void> _loadGameCatalog(LauncherUser user);
  void _setFavoriteState(const LauncherGame& game, bool isFavorite, bool updateCounter = true);
  void _clearCatalogState();
  std::optional<QString> _signedInUserId() const;

  QList<LauncherGame> games_;
  QList<LauncherGame> allNewGames_;
  QList<LauncherGame> favoriteGames_;
  QList<LauncherGameCategory> categories_;
  QSet<QString> favoriteGameIds_;
  bool isRefreshingGames_ = false;
  quint64 gamesRefreshGeneration_ = 0;
  // The sign-in whose catalogue came from the games service (not the demo one); a failed refresh
  // within that sign-in keeps it.
  std::optional<quint64> serviceCatalogSignIn_;
  // --- end of Catalogue ---------------------------------------------------------------------------

 private:
  // Collaborators live in a shared object that every running operation holds, so an operation that
  // outlives the controller never touches freed clients.
  struct Services;

  QCoro::Task<void> _ensureCredentialsLoaded();
  QCoro::Task<void> _restoreSessionFromToken();
  QCoro::Task<void> _runTokenSignIn();
  QCoro::Task<void> _loadLauncherData();
  void _clearAuthenticatedState();
  // The end of a sign-in or registration: the failure's message, then no longer busy.
  QCoro::Task<void> _finishAccountRequest(std::optional<AuthException> authFailure, bool otherFailure, bool fromSignIn);
  QCoro::Task<void> _handleAuthException(AuthException exception, bool fromSignIn);
  QCoro::Task<void> _saveCredentials(QString login, QString password, LauncherUser user);
  QCoro::Task<void> _sendRegistrationEmail(QString email, QString login, QString password);
  QCoro::Task<void> _loadEmailBinding();
  void _setBusy(bool value);
  void _setCheckingSavedSession(bool value);
  void _setSignedInUser(LauncherUser user);
  QString _technicalProblemsText() const;
  void _notify();

  // Game launch
  void _startJavaRuntimeBootstrap(bool force = false);
  void _startGameClientBootstrap(bool force = false);
  void _startLauncherUpdateBootstrap();
  bool _isLauncherUpdateActive() const;
  LauncherSettings _normalizedRuntimeSettings(const LauncherSettings& settings) const;
  void _upsertDownload(const DownloadTask& task);
  PlatformBootstrap::TaskCallback _downloadProgress();
  // Byte progress of a download already under way: the views hear of it at most every
  // kProgressNotifyMs rather than with every received chunk.
  void _notifyProgressSoon();
  static constexpr int kProgressNotifyMs = 100;
  QCoro::Task<std::optional<LauncherWorldGenerationRequest>> _runLaunch(LauncherGame game, GameLaunchRequest request,
                                                                        quint64 serial, quint64 generation);
  bool _isCurrentLaunch(quint64 serial, quint64 generation) const;
  void _trackRunningGame(std::shared_ptr<GameProcess> process, LauncherGame game,
                         std::optional<LauncherGameServer> server, QString logPath);
  QCoro::Task<void> _waitForGameExit(std::shared_ptr<GameProcess> process, quint64 serial, QString logPath);
  QCoro::Task<void> _setGameProcessFailure(std::optional<int> exitCode, QString logPath, QString capturedOutput,
                                           std::optional<quint64> expectedSerial);
  // Refuses (with the message set) while a game runs or a launcher update is active.
  bool _refuseFileChangeWhileBusy(const QString& runningGameMessage);
  // Cancels the runtime and client downloads and waits until every run of them has ended.
  QCoro::Task<void> _stopDownloadsForFileChange();
  void _clearLaunchState();

  const bool isPrimaryWindow_;
  PlatformBootstrap& platform_;
  std::shared_ptr<Services> services_;

  std::optional<LauncherUser> user_;
  std::optional<LauncherSettings> settings_;
  QString language_;
  std::optional<SavedCredentials> savedCredentials_;
  bool _savedCredentialsLoaded = false;
  bool isCheckingSavedSession_ = false;
  bool isAuthServiceUnavailable_ = false;
  bool isBusy_ = false;
  std::optional<QString> errorMessage_;
  std::optional<QString> successMessage_;
  bool showCharacterOnboarding_ = false;
  std::optional<QString> pendingGameInviteId_;
  std::optional<LauncherEmailBinding> emailBinding_;
  bool disposed_ = false;
  bool progressNotifyPending_ = false;

  // Changes whenever a user signs in or the signed-in user is forgotten; an answer that arrives
  // under another value belongs to someone else and is dropped.
  quint64 signInGeneration_ = 0;
  // The runs in flight that later callers join instead of starting their own.
  std::optional<QFuture<void>> credentialsLoad_;
  std::optional<QFuture<void>> tokenSignIn_;

  // Game launch
  QList<DownloadTask> downloads_;
  std::optional<QString> launchingGameId_;
  quint64 launchSerial_ = 0;
  std::shared_ptr<GameProcess> runningProcess_;
  std::optional<LauncherGame> runningGame_;
  std::optional<LauncherGameServer> runningServer_;
  std::optional<qint64> runningProcessId_;
  std::optional<QString> gameFailureDetails_;
  std::optional<QString> gameFailureLogPath_;
  bool javaBootstrapStarted_ = false;
  bool clientBootstrapStarted_ = false;
  bool launcherUpdateBootstrapStarted_ = false;
  bool launcherUpdateRequired_ = false;
};

}  // namespace tessora
