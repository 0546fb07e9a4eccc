// The auth service's answers, through the client's real transport and JSON step: every operation, any
// status and any body ends as a result or an AuthException.
#include "services/auth_api.h"
#include "support/canned_network.h"
#include "support/fuzz_environment.h"
#include "support/service_inputs.h"

using namespace tessora;

// libFuzzer calls this once before the first input, so the setup from fuzz::ensureApplication is
// in place before any AuthApi is built.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::ensureApplication();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The network and the clock are static, so every input shares one instance of each; each input
  // sets its own status and body on the network before a client is built.
  static auto* network = new fuzz::CannedNetwork();
  static fuzz::InstantClock clock;
  const fuzz::CannedAnswer canned = fuzz::cannedAnswerOf(QByteArrayView(data, static_cast<qsizetype>(size)));
  network->setAnswer(canned.status, canned.body);
  const AuthApi api(fuzz::kServiceBase, http::TimeLimits::uniform(AuthApi::kStepLimit), http::Transport(network), &clock);
  const LauncherUser user = fuzz::player();
  // The operation value picks one of seven calls. For example, 9 % 7 = 2 runs validateToken, and
  // 6, 13 and 20 all reach the default branch, fetchEmailBinding.
  switch (canned.operation % 7) {
    case 0:
      fuzz::run<AuthException>(api.signIn(QStringLiteral("anna"), QStringLiteral("secret")));
      break;
    case 1:
      fuzz::run<AuthException>(api.registerAccount(QStringLiteral("anna@example.org"), QStringLiteral("en"),
                                                   QStringLiteral("secret-1A"), QStringLiteral("anna")));
      break;
    case 2:
      fuzz::run<AuthException>(api.validateToken(user.accessToken(), user.displayName(), std::nullopt, user.login(),
                                                 user.userId()));
      break;
    case 3:
      // signOut is the only call here that is run with no exception type named.
      fuzz::run<>(api.signOut(user));
      break;
    case 4:
      fuzz::run<AuthException>(api.changePassword(QStringLiteral("new-secret-1A"), QStringLiteral("secret"), user));
      break;
    case 5:
      fuzz::run<AuthException>(api.sendEmailBinding(QStringLiteral("anna@example.org"), user));
      break;
    default:
      fuzz::run<AuthException>(api.fetchEmailBinding(user));
      break;
  }
  // Returning 0 keeps the input eligible for the corpus; libFuzzer reserves other return values.
  return 0;
}
