// The registration e-mail service's answer, through the client's real transport and JSON step: any
// status and any body ends as a status or a RegistrationEmailException.
#include "services/registration_email_api.h"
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
  const RegistrationEmailApi api(fuzz::kServiceBase, http::TimeLimits::uniform(RegistrationEmailApi::kStepLimit),
                                 http::Transport(network));
  fuzz::run<RegistrationEmailException>(api.sendRegistrationPassword(
      QStringLiteral("anna@example.org"), QStringLiteral("anna"), QStringLiteral("secret-1A")));
  return 0;
}
