// Game invitations that reach the session from outside the launcher.
#include "state/session_controller.h"

namespace tessora {

QCoro::Task<void> SessionController::acceptGameInviteById(QString inviteId) {
  const QString id = inviteId.trimmed();
  if (id.isEmpty() || disposed_ || pendingGameInviteId_ == id) co_return;
  pendingGameInviteId_ = id;
  _notify();
}

}  // namespace tessora
