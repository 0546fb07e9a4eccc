#pragma once

// Play for the signed-in user: from the first check to a running, tracked game; the watch on that
// game until it exits; the failure report. A launch belongs to the session that pressed Play: after
// every wait it goes on only while its controller exists and it is still the current launch; a
// sign-out destroys the controller, which ends the launch without a word. A game that was started is
// never stopped by the launcher: the watch holds the process object, which leaves the child running
// when it goes.

#include "models/catalog_records.h"
#include "services/launcher_user.h"
#include "state/game_launch_rules.h"
#include "state/notice_centre.h"

#include <QObject>
#include <QString>

#include <QCoroTask>

#include <memory>
#include <optional>

namespace tessora {

class Account;
class GameProcess;
class UserSession;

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

class LaunchController : public QObject {
  Q_OBJECT

 public:
  LaunchController(UserSession& session, QObject* parent = nullptr);
  ~LaunchController() override;

  // The game being launched or whose version picker is loading.
  const std::optional<QString>& launchingGameId() const { return launchingGameId_; }
  // The title of the game being started by Play (empty while none is, or before its title is known).
  const QString& launchingGameTitle() const { return launchingGameTitle_; }
  bool isLaunchingGame(const QString& gameId) const;
  quint64 launchSerial() const { return launchSerial_; }
  const std::shared_ptr<GameProcess>& runningProcess() const { return runningProcess_; }
  const std::optional<LauncherGame>& runningGame() const { return runningGame_; }
  const std::optional<LauncherGameServer>& runningServer() const { return runningServer_; }
  std::optional<qint64> runningProcessId() const { return runningProcessId_; }
  // The last failure report, until its notice is dismissed or the next launch starts.
  const std::optional<QString>& gameFailureDetails() const { return gameFailureDetails_; }
  const std::optional<QString>& gameFailureLogPath() const { return gameFailureLogPath_; }
  bool canInviteCurrentGame() const;

  // Play: a world-generation request when the player must choose a world type first, else nothing
  // (the outcome is in the notices, the running game or the failure report).
  QCoro::Task<std::optional<LauncherWorldGenerationRequest>> launchGame(
      LauncherGame game, std::optional<LauncherGameVersion> version = std::nullopt,
      std::optional<QString> requestId = std::nullopt, std::optional<QString> worldType = std::nullopt);
  QCoro::Task<std::optional<LauncherWorldGenerationRequest>> _launchGame(LauncherGame game,
                                                                         GameLaunchRequest request = {});

  // --- For the catalogue's version picker ---------------------------------------------------------
  void _setLaunchingGameId(std::optional<QString> gameId);

 signals:
  void launchingGameChanged();
  void runningGameChanged();
  void failureReportChanged();

 private:
  Account& account() const;
  QCoro::Task<std::optional<LauncherWorldGenerationRequest>> _runLaunch(LauncherGame game, GameLaunchRequest request,
                                                                        quint64 serial);
  bool _isCurrentLaunch(quint64 serial) const;
  void _postLaunchError(NoticeCode code, const QString& text);
  void _trackRunningGame(std::shared_ptr<GameProcess> process, LauncherGame game,
                         std::optional<LauncherGameServer> server, QString logPath);
  void _clearRunningGame();
  QCoro::Task<void> _waitForGameExit(std::shared_ptr<GameProcess> process, quint64 serial, QString logPath);
  QCoro::Task<void> _setGameProcessFailure(std::optional<int> exitCode, QString logPath, QString capturedOutput,
                                           std::optional<quint64> expectedSerial);
  void _clearFailureReport();

  UserSession& session_;
  std::optional<QString> launchingGameId_;
  QString launchingGameTitle_;
  quint64 launchSerial_ = 0;
  std::shared_ptr<GameProcess> runningProcess_;
  std::optional<LauncherGame> runningGame_;
  std::optional<LauncherGameServer> runningServer_;
  std::optional<qint64> runningProcessId_;
  std::optional<QString> gameFailureDetails_;
  std::optional<QString> gameFailureLogPath_;
  quint64 failureNoticeId_ = 0;
};

}  // namespace tessora
