// The launcher service's update answer, through the client's real transport and JSON step: any status
// and any body ends as update information or a LauncherUpdateException. An offered package's address is
// always http(s). What the updater then does with an offer is run too: its signature is checked under a
// pinned key (a forged or damaged one is refused with signatureInvalid, never accepted or crashed on)
// and its version compared with the installed and the highest accepted ones.
#include "services/launcher_update_api.h"
#include "services/launcher_update_signature.h"
#include "support/canned_network.h"
#include "support/fuzz_environment.h"
#include "support/service_inputs.h"
#include "utils/version_compare.h"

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
  const auto info = fuzz::run<LauncherUpdateException>(api.fetchCurrent(platform, QStringLiteral("1.0.0")));
  if (!info) return 0;
  // A public key whose private half was thrown away when it was made: no offer can verify under it.
  static const QByteArray key = pinnedUpdateKey(QStringLiteral("+d9ZTQKdrZBMziwi8sX3bujUODDPrr8ld3ItJilcJ/g="));
  try {
    verifyLauncherUpdateSignature(*info, platform, key);
    fuzz::fail("an offer the fuzzer made passed the signature check");
  } catch (const LauncherUpdateException& e) {
    if (e.code() != LauncherUpdateError::signatureInvalid) fuzz::fail("a signature refused for another reason");
  }
  (void)isLauncherVersionNewer(info->currentVersion, QStringLiteral("1.0.0"));
  (void)isLauncherVersionNewer(QStringLiteral("2.5.1"), info->currentVersion);
  return 0;
}
