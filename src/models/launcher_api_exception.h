#pragma once

// Failures of the games service client.

#include "services/service_exception.h"

#include <QString>
#include <QStringList>

#include <utility>

namespace tessora {

// Any failure of a games service request: its message is the service's own text, one of the
// upper-case codes the callers turn into localized texts, or the underlying transport failure.
class LauncherApiException : public ServiceException {
 public:
  using ServiceException::ServiceException;
};

// Connect answered that the player must choose a world type before the first launch.
class LauncherWorldTypeRequiredException : public ServiceException {
 public:
  // An empty list of world types becomes ["default"].
  LauncherWorldTypeRequiredException(QString requestId, QStringList allowedWorldTypes)
      : ServiceException(QStringLiteral("A world type must be selected before first launch.")),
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
