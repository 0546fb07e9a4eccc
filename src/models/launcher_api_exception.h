#pragma once

// Failures of the games service client.

#include "utils/service_exception.h"

#include <QString>
#include <QStringList>

#include <utility>

namespace tessora {

// What went wrong with a games service request. The refusals the callers put into words of their own
// have a code each; the message then holds the service's code word ("ALL_GAME_SERVERS_BUSY", ...).
enum class LauncherApiError {
  failed,                         // anything not listed below
  unavailable,                    // no answer: time-out, socket, TLS or protocol failure
  httpStatus,                     // a status outside 200 to 299
  invalidAnswer,                  // not UTF-8, not JSON, not an object, too large or too deeply nested
  rejected,                       // the service refused; the message is its own text or the fallback
  authProblem,                    // refused with the error 0: "Auth problem, relogin please."
  gameNotFound,                   // refused with the error 1: "Can not find this game."
  allGameServersBusy,             // ALL_GAME_SERVERS_BUSY
  gameCoreVersionUnsupported,     // GAME_CORE_VERSION_UNSUPPORTED
  gameServerCrashed,              // GAME_SERVER_CRASHED
  moderationAccessDenied,         // MODERATION_ACCESS_DENIED
  moderationReviewUnavailable,    // MODERATION_REVIEW_UNAVAILABLE
  moderationSnapshotUnavailable,  // MODERATION_SNAPSHOT_UNAVAILABLE
  noGameDetails,                  // the detail answer named no game
  invalidGameInvite,              // the invite answer lacked its game or server
  versionIdMissing,               // a chosen version without an id
  connectTimedOut,                // the game server was not ready within the connect wait limit
  worldTypeRequired,              // LauncherWorldTypeRequiredException
};

// Any failure of a games service request: its message is the service's own text, one of the
// upper-case codes the callers turn into localized texts, or the underlying transport failure.
class LauncherApiException : public CodedServiceException<LauncherApiError> {
 public:
  explicit LauncherApiException(QString message, LauncherApiError code = LauncherApiError::failed)
      : CodedServiceException(std::move(message), code) {}
};

// Connect answered that the player must choose a world type before the first launch.
class LauncherWorldTypeRequiredException : public CodedServiceException<LauncherApiError> {
 public:
  // An empty list of world types becomes ["default"].
  LauncherWorldTypeRequiredException(QString requestId, QStringList allowedWorldTypes)
      : CodedServiceException(QStringLiteral("A world type must be selected before first launch."),
                              LauncherApiError::worldTypeRequired),
        requestId_(std::move(requestId)),
        allowedWorldTypes_(allowedWorldTypes.isEmpty() ? QStringList{QStringLiteral("default")}
                                                       : std::move(allowedWorldTypes)) {}

  const QString& requestId() const noexcept { return requestId_; }
  const QStringList& allowedWorldTypes() const noexcept { return allowedWorldTypes_; }

 private:
  QString requestId_;
  QStringList allowedWorldTypes_;
};

}  // namespace tessora
