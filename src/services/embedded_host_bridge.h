#pragma once

// The bridge to a host that embeds the launcher. The session tells it at sign-out, so that such a
// host could forget its own authorisation; on the desktop there is nothing to tell.

#include <QCoroTask>

namespace tessora {

class EmbeddedHostBridge {
 public:
  static EmbeddedHostBridge& instance();
  QCoro::Task<void> clearAuthorization() const;

 private:
  EmbeddedHostBridge() = default;
};

}  // namespace tessora
