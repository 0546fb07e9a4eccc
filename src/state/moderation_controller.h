#pragma once

// The moderation desk of the signed-in user: whether they may moderate (the service's verdict once
// it gave one, else the claim of their user record), the queue of versions awaiting review, one
// review's full data, and launching a submitted version in review mode through the game launch.
//
// Queue refreshes may overlap: each takes the next generation, and only the latest writes its
// answer, and only while the same user with the same token is signed in. Sign-out destroys the
// controller, which drops every answer still on its way.

#include "models/moderation_records.h"
#include "state/game_launch_rules.h"
#include "utils/service_exception.h"

#include <QList>
#include <QObject>
#include <QString>

#include <QCoroTask>

#include <optional>

namespace tessora {

class Account;
class UserSession;

// A moderation request refused before or by the service; the message is in the user's language.
class ModerationRequestError : public ServiceException {
 public:
  using ServiceException::ServiceException;
};

// The words for a moderation failure.
QString moderationFailureMessage(const AppStrings& strings, const ModerationApiException& failure);

class ModerationController : public QObject {
  Q_OBJECT

 public:
  ModerationController(UserSession& session, QObject* parent = nullptr);

  const QList<ModerationReview>& moderationQueue() const { return moderationQueue_; }
  bool isLoadingModerationQueue() const { return isLoadingModerationQueue_; }
  // The service's last verdict on the right to moderate; absent until it gave one.
  const std::optional<bool>& moderationAllowed() const { return moderationAllowed_; }
  // What the moderation page shows about the last failed refresh.
  const std::optional<QString>& moderationError() const { return moderationError_; }
  // The number of pending reviews shown in navigation.
  qint64 moderationPendingCount() const { return moderationPendingCount_; }
  quint64 moderationGeneration() const { return moderationGeneration_; }
  // The service's verdict when known, else the user's own moderation claim.
  bool canModerate() const;

  // Reloads the queue; `silent` keeps the last error shown while it runs.
  QCoro::Task<void> refreshModerationQueue(bool silent = false);
  // The full review. Throws ModerationRequestError with the text to show.
  QCoro::Task<ModerationReview> fetchModerationReview(ModerationReview review);
  // Starts the submitted version in review mode. Refusals and failures become error notices; the
  // answer is a world-generation request when a world type must be chosen first.
  QCoro::Task<std::optional<LauncherWorldGenerationRequest>> launchModerationReview(
      ModerationReview review, std::optional<QString> worldType = std::nullopt,
      std::optional<QString> requestId = std::nullopt);

 signals:
  // The queue or the pending count was replaced.
  void queueChanged();
  void loadingChanged();
  // canModerate() may have changed.
  void accessChanged();
  void errorChanged();

 private:
  Account& account() const;
  void _setQueue(QList<ModerationReview> queue, qint64 pendingCount);
  void _setAllowed(bool allowed);
  void _setError(std::optional<QString> error);
  void _setLoading(bool loading);
  void _postError(const QString& text);

  UserSession& session_;
  QList<ModerationReview> moderationQueue_;
  bool isLoadingModerationQueue_ = false;
  std::optional<bool> moderationAllowed_;
  std::optional<QString> moderationError_;
  qint64 moderationPendingCount_ = 0;
  quint64 moderationGeneration_ = 0;
};

}  // namespace tessora
