/*
 * Carries out the moderation desk's operations through the account's moderation service. Queue
 * refreshes write through the `_set` helpers, which emit a signal only when a value really
 * changes; review fetches and launches check `canModerate()` first. A refresh takes the next
 * generation number. After its await it drops its answer if the controller is gone, the account
 * was disposed, a newer refresh started, or the signed-in user or token changed. Review fetches
 * throw `ModerationRequestError` with text in the user's language. Launches turn every refusal or
 * failure into an error notice and hand an accepted review to the launch controller in review
 * mode.
 */
#include "state/moderation_controller.h"

#include "state/account.h"
#include "state/launch_controller.h"
#include "state/notice_centre.h"
#include "state/state_services.h"
#include "state/user_session.h"

#include <QPointer>

#include <algorithm>
#include <exception>
#include <utility>

namespace tessora {

// Failures that have their own words get them; `notFound`, `service`, `invalidResponse` and any
// value not listed fall through to the general load-failed text.
QString moderationFailureMessage(const AppStrings& strings, const ModerationApiException& failure) {
  switch (failure.failure()) {
    case ModerationApiFailure::accessDenied: return strings.moderationAccessDenied();
    case ModerationApiFailure::reviewUnavailable: return strings.moderationReviewUnavailable();
    case ModerationApiFailure::snapshotUnavailable: return strings.moderationSnapshotUnavailable();
    case ModerationApiFailure::notFound:
    case ModerationApiFailure::service:
    case ModerationApiFailure::invalidResponse: break;
  }
  return strings.moderationLoadFailed();
}

ModerationController::ModerationController(UserSession& session, QObject* parent)
    : QObject(parent), session_(session) {
  // A new user record (a confirmed e-mail) may carry other rights.
  connect(&session_, &UserSession::userChanged, this, [this] {
    // `canModerate()` follows the user record's claim only while the service has given no verdict,
    // so only then can a new user record change it and need the signal.
    if (!moderationAllowed_) emit accessChanged();
  });
}

Account& ModerationController::account() const { return session_.account(); }

bool ModerationController::canModerate() const {
  // Once any refresh has stored the service's verdict, it overrides the user's claim, even when
  // the two disagree.
  if (moderationAllowed_) return *moderationAllowed_;
  return session_.user().hasModerationClaim();
}

void ModerationController::_setQueue(QList<ModerationReview> queue, qint64 pendingCount) {
  // Comparing first means a refresh that brings the same queue and count emits no `queueChanged`.
  if (moderationQueue_ == queue && moderationPendingCount_ == pendingCount) return;
  moderationQueue_ = std::move(queue);
  moderationPendingCount_ = pendingCount;
  emit queueChanged();
}

void ModerationController::_setAllowed(bool allowed) {
  // This compares `canModerate()` before and after rather than the stored values. Replacing an
  // absent verdict with one equal to the user's claim changes nothing visible, so nothing is
  // emitted.
  const bool could = canModerate();
  moderationAllowed_ = allowed;
  if (could != canModerate()) emit accessChanged();
}

void ModerationController::_setError(std::optional<QString> error) {
  if (moderationError_ == error) return;
  moderationError_ = std::move(error);
  emit errorChanged();
}

void ModerationController::_setLoading(bool loading) {
  if (isLoadingModerationQueue_ == loading) return;
  isLoadingModerationQueue_ = loading;
  emit loadingChanged();
}

void ModerationController::_postError(const QString& text) {
  account().notices().postError(NoticeDomain::moderation, NoticeCode::message, text);
}

// --- The queue -----------------------------------------------------------------------------------

QCoro::Task<void> ModerationController::refreshModerationQueue(bool silent) {
  if (account().isDisposed()) co_return;
  QPointer<ModerationController> self(this);
  auto services = account().services();
  // The user is copied before the await, so the answer can be checked against the sign-in that
  // asked for it.
  const LauncherUser user = session_.user();
  // An older refresh whose answer arrives after a newer one started sees a different generation
  // and returns without touching any state. It does not even clear loading; the newer refresh does
  // that when it finishes.
  const quint64 generation = ++moderationGeneration_;
  _setLoading(true);
  // With `silent`, the previous error stays visible while the refresh runs.
  if (!silent) _setError(std::nullopt);

  std::optional<ModerationQueue> queue;
  std::optional<ModerationApiFailure> failure;
  try {
    queue = co_await services->moderation.fetchPending(user);
  } catch (const ModerationApiException& e) {
    failure = e.failure();
  } catch (...) {
    // Any other exception counts as a service failure, so it ends in the load-failed text instead
    // of escaping the coroutine.
    failure = ModerationApiFailure::service;
  }
  if (!self || account().isDisposed() || generation != moderationGeneration_) co_return;
  const LauncherUser& now = session_.user();
  // The same user id with a new access token counts as a different sign-in. Its answer writes
  // nothing except clearing loading.
  const bool sameSignIn = now.userId() == user.userId() && now.accessToken() == user.accessToken();

  if (sameSignIn && queue) {
    _setAllowed(queue->canModerate);
    if (queue->canModerate) {
      const auto listed = static_cast<qint64>(queue->reviews.size());
      // The pending count is the larger of the service's total and the rows listed. For example,
      // total 40 with 20 listed gives 40, total 3 with 5 listed gives 5, and no total with 20
      // listed gives 20.
      _setQueue(queue->reviews, queue->total ? std::max(*queue->total, listed) : listed);
    } else {
      _setQueue({}, 0);
    }
    _setError(std::nullopt);
  } else if (sameSignIn && failure == ModerationApiFailure::accessDenied) {
    _setAllowed(false);
    _setQueue({}, 0);
    _setError(std::nullopt);
  } else if (sameSignIn && failure) {
    // Other failures keep the previous queue and verdict and only set the error text.
    _setError(account().strings().moderationLoadFailed());
  }
  _setLoading(false);
}

// --- One review ----------------------------------------------------------------------------------

QCoro::Task<ModerationReview> ModerationController::fetchModerationReview(ModerationReview review) {
  // The strings are copied up front so error text can still be built after the await.
  const AppStrings strings = account().strings();
  if (account().isDisposed()) throw ModerationRequestError(strings.sessionExpired());
  if (!canModerate()) throw ModerationRequestError(strings.moderationAccessDenied());
  auto services = account().services();
  try {
    // Only `ModerationApiException` is translated into a `ModerationRequestError`; any other
    // exception reaches the caller unchanged.
    co_return co_await services->moderation.fetchReview(std::move(review), session_.user());
  } catch (const ModerationApiException& e) {
    throw ModerationRequestError(moderationFailureMessage(strings, e));
  }
}

QCoro::Task<std::optional<LauncherWorldGenerationRequest>> ModerationController::launchModerationReview(
    ModerationReview review, std::optional<QString> worldType, std::optional<QString> requestId) {
  const AppStrings strings = account().strings();
  std::optional<QString> refusal;
  // The checks run in order and the first refusal wins: access, then a valid version reference,
  // then a snapshot reported unavailable, then a disposed account.
  if (!canModerate()) {
    refusal = strings.moderationAccessDenied();
  } else if (!review.hasValidReference()) {
    refusal = strings.moderationVersionUnavailable();
  } else if (review.snapshotAvailable == false) {
    refusal = strings.moderationSnapshotUnavailable();
  } else if (account().isDisposed()) {
    refusal = strings.sessionExpired();
  }
  if (refusal) {
    _postError(*refusal);
    co_return std::nullopt;
  }

  QPointer<ModerationController> self(this);
  auto services = account().services();
  std::optional<ModerationLaunchDescriptor> descriptor;
  std::optional<QString> failureText;
  try {
    descriptor = co_await services->moderation.fetchLaunch(review, session_.user());
  } catch (const ModerationApiException& e) {
    failureText = moderationFailureMessage(strings, e);
  }
  if (!self || account().isDisposed()) co_return std::nullopt;
  if (!descriptor) {
    _postError(*failureText);
    co_return std::nullopt;
  }

  // The launch uses the review's own version data, with only its id replaced by the game version
  // id the service returned for this launch.
  LauncherGameVersion::Fields version = review.toLauncherVersion().fields();
  version.id = descriptor->gameVersionId;
  GameLaunchRequest request;
  request.version = LauncherGameVersion(std::move(version));
  request.worldType = std::move(worldType);
  request.requestId = std::move(requestId);
  request.moderationReview = true;
  // The launch controller's answer is passed through, including a world-generation request when a
  // world type must still be chosen.
  co_return co_await session_.launch()._launchGame(review.toLauncherGame(), std::move(request));
}

}  // namespace tessora
