#pragma once

// The moderation client of the games service: the queue of versions awaiting review, one review,
// and the service's permission to launch a review. (The review connect itself is
// LauncherApi::connectModerationGame.) Every request is a GET carrying the moderator's userId and
// accessToken; every failure is a ModerationApiException with its kind.
//
// The operations keep no reference to the ModerationApi: it may be destroyed while they run.

#include "models/moderation_records.h"
#include "services/launcher_user.h"

#include <QUrl>

#include <QCoroTask>

#include <chrono>
#include <memory>

class QNetworkAccessManager;

namespace tessora {

class ModerationApi {
 public:
  // Applied separately to opening the request, waiting for the response head and reading the body.
  static constexpr std::chrono::milliseconds kRequestTimeout{12000};

  // `baseUri`: the games service. `network` nullptr: the calling thread's shared network manager.
  explicit ModerationApi(QUrl baseUri, QNetworkAccessManager* network = nullptr,
                         std::chrono::milliseconds stepLimit = kRequestTimeout);
  ~ModerationApi();

  const QUrl& baseUri() const;

  // GET "/launcher/moderation/pending".
  QCoro::Task<ModerationQueue> fetchPending(LauncherUser user) const;
  // GET "/launcher/moderation/review": the full review; refused as invalid when the service answers
  // with another review.
  QCoro::Task<ModerationReview> fetchReview(ModerationReview review, LauncherUser user) const;
  // GET "/launcher/moderation/launch": refused as invalid when the permission is for another review
  // or another connect.
  QCoro::Task<ModerationLaunchDescriptor> fetchLaunch(ModerationReview review, LauncherUser user) const;

  struct Shared;

 private:
  std::shared_ptr<const Shared> d_;
};

}  // namespace tessora
