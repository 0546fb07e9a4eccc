/*
 * Fetches moderation data from the games service over HTTP and turns every failure into a
 * ModerationApiException with a ModerationApiFailure kind. Each public call forwards to a free
 * coroutine that takes its own copy of the shared state pointer and its arguments. Each coroutine
 * calls getJson, which builds the URL with the user's credentials, requires a JSON object, and
 * passes it through throwIfRefused. The coroutine then parses the answer and checks that it really
 * concerns the requested review.
 */
#include "services/moderation_api.h"

#include "services/http_transport.h"
#include "services/json_answer.h"
#include "utils/json_values.h"

#include <utility>

namespace tessora {

// Immutable after construction and held by shared_ptr, so a running coroutine keeps the address,
// limits and transport alive even if the ModerationApi object is destroyed first.
struct ModerationApi::Shared {
  QUrl baseUri;
  http::TimeLimits limits;
  http::Transport transport;
};

namespace {

namespace tv = tolerant;
using Json = nlohmann::ordered_json;
using SharedPtr = std::shared_ptr<const ModerationApi::Shared>;
using Failure = ModerationApiFailure;

const QString kAccessDenied = QStringLiteral("MODERATION_ACCESS_DENIED");

ModerationApiException failed(Failure failure, QString message) {
  return ModerationApiException(failure, std::move(message));
}

// Transport, status and body, in the moderation client's own words.
const http::AnswerErrorMapper& answerError() {
  // Transport failures and unexpected statuses become service errors, for example status 500 gives
  // "Games service returned HTTP 500.", while 401 and 403 become access-denied and 404 becomes
  // not-found; size, encoding, depth and syntax problems become invalid-response errors carrying
  // the transport's detail.
  static const http::AnswerErrorMapper mapper = [](const http::AnswerFailure& failure) {
    switch (failure.problem) {
      case http::AnswerProblem::transport:
        return std::make_exception_ptr(failed(Failure::service, failure.detail));
      case http::AnswerProblem::status:
        if (failure.status == 401 || failure.status == 403) {
          return std::make_exception_ptr(failed(Failure::accessDenied, kAccessDenied));
        }
        if (failure.status == 404) {
          return std::make_exception_ptr(failed(Failure::notFound, QStringLiteral("MODERATION_ENDPOINT_NOT_FOUND")));
        }
        return std::make_exception_ptr(
            failed(Failure::service, QStringLiteral("Games service returned HTTP %1.").arg(failure.status)));
      // A body that is valid JSON but not an object reaches the generic invalid-response message
      // after the switch.
      case http::AnswerProblem::notObject:
        break;
      case http::AnswerProblem::tooLarge:
      case http::AnswerProblem::invalidUtf8:
      case http::AnswerProblem::tooDeep:
      case http::AnswerProblem::malformed:
        return std::make_exception_ptr(failed(Failure::invalidResponse, failure.detail));
    }
    return std::make_exception_ptr(
        failed(Failure::invalidResponse, QStringLiteral("Games service returned an invalid moderation response.")));
  };
  return mapper;
}

// An answer whose "type" is not "success" is refused by its "code" (else "error"), compared in
// lower case.
void throwIfRefused(const Json& answer) {
  // A missing or empty type, or "success" in any case, lets the answer through; for example
  // {"type": "error", "code": "NOT_MODERATOR"} lowercases to "not_moderator" and becomes
  // access-denied.
  const QString type = tv::textOf(tv::field(answer, "type")).value_or(QString()).toLower();
  if (type.isEmpty() || type == u"success") return;
  const QString code = tv::textOf(tv::firstPresent(answer, {"code", "error"})).value_or(QString()).toLower();
  static const QStringList kDenied = {QStringLiteral("0"),         QStringLiteral("1"),
                                      QStringLiteral("unauthorized"), QStringLiteral("forbidden"),
                                      QStringLiteral("access_denied"), QStringLiteral("moderation_access_denied"),
                                      QStringLiteral("not_moderator")};
  if (kDenied.contains(code)) throw failed(Failure::accessDenied, kAccessDenied);
  if (code == u"review_not_found") throw failed(Failure::reviewUnavailable, QStringLiteral("REVIEW_NOT_FOUND"));
  if (code == u"submission_snapshot_unavailable") {
    throw failed(Failure::snapshotUnavailable, QStringLiteral("SUBMISSION_SNAPSHOT_UNAVAILABLE"));
  }
  if (code == u"missing_review_reference" || code == u"invalid_review_reference") {
    // These two codes report the service's own "error" text when it has one, else the lowercased
    // code.
    throw failed(Failure::invalidResponse, tv::textOf(tv::field(answer, "error")).value_or(code));
  }
  // An unknown or missing code becomes a service error with the answer's message, else its error,
  // else a fixed sentence.
  throw failed(Failure::service, tv::textOf(tv::firstPresent(answer, {"message", "error"}))
                                     .value_or(QStringLiteral("Games service rejected the moderation request.")));
}

// Every request carries the user id and access token; review requests add the game and version ids
// taken from the given review.
http::QueryItems queryOf(const LauncherUser& user, const ModerationReview* review = nullptr) {
  http::QueryItems items{{QStringLiteral("userId"), user.userId()}, {QStringLiteral("accessToken"), user.accessToken()}};
  if (review) {
    items.append({QStringLiteral("gameId"), review->gameId});
    items.append({QStringLiteral("versionId"), review->versionId});
  }
  return items;
}

// Refusals are checked here, so each caller only ever parses an answer whose type is empty or
// success.
QCoro::Task<Json> getJson(SharedPtr d, QString path, http::QueryItems query) {
  const QUrl url = http::withQuery(http::joinPath(d->baseUri, path), query);
  Json answer = co_await http::jsonObjectAnswer(d->transport.get(url, d->limits), answerError());
  throwIfRefused(answer);
  co_return answer;
}

QCoro::Task<ModerationQueue> pendingRun(SharedPtr d, LauncherUser user) {
  const Json answer = co_await getJson(d, QStringLiteral("/launcher/moderation/pending"), queryOf(user));
  co_return moderation_json::queue(answer);
}

QCoro::Task<ModerationReview> reviewRun(SharedPtr d, ModerationReview requested, LauncherUser user) {
  const Json answer = co_await getJson(d, QStringLiteral("/launcher/moderation/review"), queryOf(user, &requested));
  const Json& object = tv::field(answer, "review");
  if (!object.is_object()) {
    throw failed(Failure::invalidResponse, QStringLiteral("Games service returned no moderation review."));
  }
  // What the service says about itself decides; the requested ids only stand in for ids it left
  // out, so an answer about another review cannot pass as the one asked for.
  ModerationReview review = moderation_json::review(object);
  if (review.gameId.isEmpty()) review.gameId = requested.gameId;
  if (review.versionId.isEmpty()) review.versionId = requested.versionId;
  if (review.gameId != requested.gameId || review.versionId != requested.versionId) {
    throw failed(Failure::invalidResponse, QStringLiteral("Games service returned a different moderation review."));
  }
  co_return review;
}

QCoro::Task<ModerationLaunchDescriptor> launchRun(SharedPtr d, ModerationReview review, LauncherUser user) {
  const Json answer = co_await getJson(d, QStringLiteral("/launcher/moderation/launch"), queryOf(user, &review));
  const Json& object = tv::field(answer, "launch");
  if (!object.is_object()) {
    throw failed(Failure::invalidResponse, QStringLiteral("Games service returned no moderation launch descriptor."));
  }
  ModerationLaunchDescriptor descriptor = moderation_json::launchDescriptor(object);
  // A descriptor that matches() rejects for the requested review is refused rather than returned.
  if (!descriptor.matches(review)) {
    throw failed(Failure::invalidResponse,
                 QStringLiteral("Games service returned a mismatched moderation launch descriptor."));
  }
  co_return descriptor;
}

}  // namespace

// One step limit is applied uniformly to every phase of each request.
ModerationApi::ModerationApi(QUrl baseUri, QNetworkAccessManager* network, std::chrono::milliseconds stepLimit)
    : d_(std::make_shared<const Shared>(
          Shared{std::move(baseUri), http::TimeLimits::uniform(stepLimit), http::Transport(network)})) {}

ModerationApi::~ModerationApi() = default;

const QUrl& ModerationApi::baseUri() const { return d_->baseUri; }

QCoro::Task<ModerationQueue> ModerationApi::fetchPending(LauncherUser user) const {
  return pendingRun(d_, std::move(user));
}

QCoro::Task<ModerationReview> ModerationApi::fetchReview(ModerationReview review, LauncherUser user) const {
  return reviewRun(d_, std::move(review), std::move(user));
}

QCoro::Task<ModerationLaunchDescriptor> ModerationApi::fetchLaunch(ModerationReview review, LauncherUser user) const {
  return launchRun(d_, std::move(review), std::move(user));
}

}  // namespace tessora
