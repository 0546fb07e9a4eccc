#pragma once

// Control endpoints of the sandbox itself ("/__sandbox"), for tests and developers on this machine:
//   GET    /__sandbox/health   {"status":"ok","gameServerPort":N,"gameVersion":"..."}
//   GET    /__sandbox/faults   the fault rules in force
//   POST   /__sandbox/faults   add a rule: {"path":"/launcher/v1/game/current","kind":"status","status":503,"times":1}
//                              kinds: status, stall (delayMs; 0 = never answer), drop, truncate, corrupt,
//                              no-length, slow (bytesPerSecond); "times" limits how often it applies
//   DELETE /__sandbox/faults   remove every rule

#include "http/fault_injector.h"
#include "http/sandbox_http.h"
#include "sandbox_context.h"

namespace tessora::sandbox {

class ControlService : public Service {
 public:
  ControlService(SandboxContext& context, FaultInjector& faults, QString gameVersion)
      : ctx_(context), faults_(faults), gameVersion_(std::move(gameVersion)) {}
  QString prefix() const override { return QStringLiteral("/__sandbox"); }
  std::optional<Response> handle(const Request& request) override;

 private:
  SandboxContext& ctx_;
  FaultInjector& faults_;
  QString gameVersion_;
};

}  // namespace tessora::sandbox
