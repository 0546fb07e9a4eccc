#pragma once

// The collaborators of the launcher state (the service clients, the data store, the clock), shared by
// the account, the process-wide controllers and every per-sign-in controller. Every running operation
// holds the shared object, so one that outlives its controller never touches freed clients.
// Only the state layer's own source files include this.

#include "services/auth_api.h"
#include "services/clock.h"
#include "services/credential_store.h"
#include "services/desktop/desktop_window_service.h"
#include "services/desktop/game_client_failure_diagnostics.h"
#include "services/launcher_api.h"
#include "services/launcher_data_store.h"
#include "services/moderation_api.h"
#include "services/messenger_api.h"
#include "services/payments_api.h"
#include "services/registration_email_api.h"
#include "services/tessora_web_config.h"
#include "services/users_api.h"
#include "state/in_flight_runs.h"

#include <exception>
#include <memory>

namespace tessora {

struct StateServices {
  std::shared_ptr<LauncherDataStore> dataStore;
  AuthApi auth;
  CredentialStore credentials;
  RegistrationEmailApi registrationEmail;

  // Game launch
  Clock* clock;
  LauncherApi games;
  DesktopWindowService window;
  GameClientFailureDiagnostics diagnostics;
  InFlightRuns javaRuns;     // every call of the Java runtime preparation still going
  InFlightRuns clientRuns;   // every call of the game client preparation still going

  // Moderation
  ModerationApi moderation;
  // Messenger
  MessengerApi messenger;
  Clock* messengerClock;  // reconnects and the socket's opening limit
  // Wallet
  PaymentsApi payments;
  // Friends and profiles
  UsersApi users;
  // The website of the pages shown inside the launcher
  TessoraWebConfig website;
};

// The text form of an unexpected error, for messages and records.
inline QString sessionErrorText(std::exception_ptr error) {
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    return QString::fromUtf8(e.what());
  } catch (...) {
    return QStringLiteral("Unknown error");
  }
}

}  // namespace tessora
