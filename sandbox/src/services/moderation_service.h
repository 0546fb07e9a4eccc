#pragma once

// The moderation desk of the games service (under "/games/launcher/moderation"), for moderators only:
//
//   GET  /pending   the versions awaiting review, newest first, each with its changes
//   GET  /review    one review with the submitted content and the published content it changes
//   GET  /launch    the permission to start one review (its connect request)
//   POST /connect   a review server for the submitted version (allocating, then game_ready on the
//                   sandbox's game server, server id "review"; world_type_required for a version
//                   without a prepared world)
//   POST /approve   the version is accepted and leaves the queue
//   POST /decline   the version is rejected and leaves the queue
//
// An unknown token is answered with 401, an account without the moderator role with 403 (GET) or
// the code MODERATION_ACCESS_DENIED (POST). A version that is no longer pending answers
// REVIEW_NOT_FOUND; a review whose frozen snapshot is lost answers SUBMISSION_SNAPSHOT_UNAVAILABLE
// when it is launched.

#include "http/sandbox_http.h"
#include "sandbox_context.h"
#include "services/games_service.h"

#include <QHash>

namespace tessora::sandbox {

class ModerationService : public Service {
 public:
  explicit ModerationService(SandboxContext& context);
  QString prefix() const override { return QStringLiteral("/games/launcher/moderation"); }
  std::optional<Response> handle(const Request& request) override;

  // Whether the account may join the game's review server: a moderator, while a version of the game
  // is pending.
  static bool mayJoinReviewServer(SandboxContext& context, const Account& account, const QString& gameId);

 private:
  struct Submission;

  Response pending(const Request& request);
  Response review(const Request& request);
  Response launch(const Request& request);
  Response connect(const Request& request);
  Response decide(const Request& request, bool approve);

  std::optional<Submission> pendingSubmission(const QString& gameId, const QString& versionId);
  QList<Submission> pendingSubmissions();
  Json reviewJson(const Submission& submission, bool full);
  // Picture paths of the content host turned into full addresses.
  Json withAddresses(Json value) const;

  SandboxContext& ctx_;
  GameDirectory games_;
  QHash<QString, qint64> allocations_;  // user id + "|" + request id -> when the review server is ready
};

}  // namespace tessora::sandbox
