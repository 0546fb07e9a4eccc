// The payments service's answers (the top-up packages and the wallet balance), through the client's
// real transport and JSON step: any status and any body ends as its result or a PaymentsApiException.
// Packages are listed largest amount first, each with an id, an amount of at least 1 and a price of at
// least 0; prices and the balance are shown as texts.
#include "services/payments_api.h"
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
  const PaymentsApi api(QUrl(QStringLiteral("https://payments.example/api/")),
                        http::TimeLimits::uniform(PaymentsApi::kStepLimit), http::Transport(network));
  if (canned.operation % 2 == 0) {
    const auto packages = fuzz::run<PaymentsApiException>(api.fetchTopUpPackages());
    if (!packages) return 0;
    for (qsizetype i = 0; i < packages->size(); ++i) {
      const LauncherTopUpPackage& package = (*packages)[i];
      if (package.id().isEmpty() || package.veltosAmount() < 1 || package.realMoneyAmount() < 0) {
        fuzz::fail("a package that should be left out");
      }
      if (i > 0 && (*packages)[i - 1].veltosAmount() < package.veltosAmount()) fuzz::fail("packages not largest first");
      (void)package.formattedPrice();
      (void)package.productIdForPlatform();
    }
  } else {
    // The balance as the wallet shows it.
    if (const auto balance = fuzz::run<PaymentsApiException>(api.fetchBalance(fuzz::player()))) (void)balance->formatted();
  }
  return 0;
}
