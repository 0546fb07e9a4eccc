#pragma once

// The collaborators of the session, shared by every running operation (see SessionController::Services).
// Only the session's own source files include this.

#include "services/auth_api.h"
#include "services/clock.h"
#include "services/credential_store.h"
#include "services/desktop/desktop_window_service.h"
#include "services/desktop/game_client_failure_diagnostics.h"
#include "services/launcher_api.h"
#include "services/launcher_data_store.h"
#include "services/registration_email_api.h"
#include "state/in_flight_runs.h"
#include "state/session_controller.h"

#include <exception>
#include <memory>

namespace tessora {

struct SessionController::Services {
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
