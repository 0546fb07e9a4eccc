// The launcher service's update answer, through the client's real transport and JSON step: any status
// and any body ends as update information or a LauncherUpdateException. An offered package's address is
// always http(s).
#include "services/launcher_update_api.h"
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
  const LauncherUpdateApi api(fuzz::kServiceBase, http::Transport(network));
  const RuntimePlatform platform = canned.operation % 2 ? RuntimePlatform{QStringLiteral("macos"), QStringLiteral("aarch64")}
                                                        : RuntimePlatform{QStringLiteral("linux"), QStringLiteral("x64")};
  fuzz::run<LauncherUpdateException>(api.fetchCurrent(platform, QStringLiteral("1.0.0")));
  return 0;
}
