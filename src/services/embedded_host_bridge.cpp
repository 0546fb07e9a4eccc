/*
 * A single process-wide bridge whose sign-out call finishes at once without doing anything.
 */
#include "services/embedded_host_bridge.h"

namespace tessora {

EmbeddedHostBridge& EmbeddedHostBridge::instance() {
  static EmbeddedHostBridge bridge;
  return bridge;
}

QCoro::Task<void> EmbeddedHostBridge::clearAuthorization() const { co_return; }

}  // namespace tessora
