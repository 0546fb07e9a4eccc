// The games service's moderation answers (the queue, one review, the permission to launch a review),
// through the client's real transport and JSON step: any status and any body ends as its result or a
// ModerationApiException. A review or permission read is always the one asked for.
#include "services/moderation_api.h"
#include "support/canned_network.h"
#include "support/fuzz_environment.h"
#include "support/service_inputs.h"

using namespace tessora;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::ensureApplication();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static auto* network = new fuzz::CannedNetwork();
  const fuzz::CannedAnswer canned = fuzz::cannedAnswerOf(QByteArrayView(data, static_cast<qsizetype>(size)));
  network->setAnswer(canned.status, canned.body);
  const ModerationApi api(fuzz::kServiceBase, network);
  const LauncherUser moderator = fuzz::player();
  ModerationReview asked;
  asked.versionId = QStringLiteral("v-7");
  asked.gameId = QStringLiteral("g-1");
  using Refusal = ModerationApiException;
  switch (canned.operation % 3) {
    case 0:
      if (const auto queue = fuzz::run<Refusal>(api.fetchPending(moderator))) {
        for (const ModerationReview& review : queue->reviews) {
          if (review.hasValidReference()) {
            (void)review.toLauncherGame();
            (void)review.toLauncherVersion();
          }
        }
      }
      break;
    case 1:
      if (const auto review = fuzz::run<Refusal>(api.fetchReview(asked, moderator))) {
        if (review->versionId != asked.versionId || review->gameId != asked.gameId) fuzz::fail("another review was taken");
      }
      break;
    default:
      if (const auto launch = fuzz::run<Refusal>(api.fetchLaunch(asked, moderator))) {
        if (launch->gameVersionId != asked.versionId || launch->gameId != asked.gameId) fuzz::fail("a permission for another review");
      }
      break;
  }
  return 0;
}
