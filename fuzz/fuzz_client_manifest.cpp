// The game client manifest, through the client's real transport and JSON step: any status and any body
// ends as a manifest or a RuntimeManifestException.
#include "services/desktop/runtime_manifest_api.h"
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
  const RuntimeManifestApi api(fuzz::kServiceBase, http::Transport(network));
  fuzz::run<RuntimeManifestException>(api.fetchGameManifest());
  return 0;
}
