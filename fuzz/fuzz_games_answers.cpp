// The games service's answers, through the client's real transport and JSON step: every operation that
// reads an answer, any status and any body ends as a result (or the documented fall-back) or the
// client's LauncherApiException.
#include "services/launcher_api.h"
#include "support/canned_network.h"
#include "support/fuzz_environment.h"
#include "support/service_inputs.h"

using namespace tessora;

// This runs once before the first input, like the other fuzzers' initialisers, so the client can
// rely on the setup from fuzz::ensureApplication.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::ensureApplication();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The network and the clock are static and shared by every input. Only the canned status and
  // body change from one input to the next.
  static auto* network = new fuzz::CannedNetwork();
  static fuzz::InstantClock clock;
  const fuzz::CannedAnswer canned = fuzz::cannedAnswerOf(QByteArrayView(data, static_cast<qsizetype>(size)));
  network->setAnswer(canned.status, canned.body);
  // One site address serves as the category-assets, website and demo-images base; only baseUri
  // points at fuzz::kServiceBase.
  const QUrl site(QStringLiteral("https://site.example/"));
  const LauncherApi api({.baseUri = fuzz::kServiceBase, .categoryAssetsBaseUri = site, .websiteBaseUri = site,
                         .demoImagesBaseUri = site},
                        clock, network);
  // The player and the game are the same for every input, so only the canned answer varies between
  // runs.
  const LauncherUser user = fuzz::player();
  const LauncherGame game = fuzz::game();
  using Refusal = LauncherApiException;
  using WorldType = LauncherWorldTypeRequiredException;
  // The operation value picks one of eleven calls. For example, 19 % 11 = 8 runs connectGame, and
  // 10 or 21 reach acceptGameInvite.
  switch (canned.operation % 11) {
    case 0: fuzz::run<Refusal>(api.fetchGameCatalog(user)); break;
    case 1: fuzz::run<Refusal>(api.fetchServiceGameCatalog(user)); break;
    case 2: fuzz::run<Refusal>(api.fetchGameDetail(game.id(), user)); break;
    case 3: fuzz::run<Refusal>(api.fetchCreatorGames(user)); break;
    case 4: fuzz::run<Refusal>(api.fetchFavorite(game.id(), user)); break;
    case 5: fuzz::run<Refusal>(api.toggleFavorite(game.id(), user)); break;
    case 6: fuzz::run<Refusal>(api.fetchGameVersions(game, user)); break;
    case 7: fuzz::run<Refusal>(api.fetchLatestGameCoreVersion(user)); break;
    // Both connect calls may also end in LauncherWorldTypeRequiredException, so run is given it as
    // a second accepted type.
    case 8: fuzz::run<Refusal, WorldType>(api.connectGame(game, user)); break;
    case 9: fuzz::run<Refusal, WorldType>(api.connectModerationGame(game, user)); break;
    default: fuzz::run<Refusal>(api.acceptGameInvite(QStringLiteral("invite-1"), user)); break;
  }
  // A return of 0 is what libFuzzer expects for an input that ran to its end.
  return 0;
}
