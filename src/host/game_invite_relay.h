#pragma once

// The host's handling of game invitation links: it keeps the newest invite until the application has
// said "hostReady" on the "tessora/launcher" channel, then hands it over as "openGameInvite".

#include "main/launcher_host_channel.h"

#include <QList>
#include <QString>
#include <QUrl>

#include <functional>
#include <optional>

namespace tessora::host {

// The invite id of tessora://game-invite?inviteId=... (scheme and host in any case): the first query
// item named exactly "inviteId", trimmed; none when it is missing or blank, or the link is another one.
std::optional<QString> gameInviteIdFromLink(const QUrl& link);

class GameInviteRelay {
 public:
  // `bringToFront` raises and focuses the launcher window; it may be empty. The channel, when given,
  // must outlive the relay; the relay installs its host handler on it.
  GameInviteRelay(LauncherHostChannel* channel, std::function<void()> bringToFront);

  // Links the launcher is asked to open, in order: the first game invite among them becomes the
  // pending invite (replacing an older one not yet handed over), the window comes to the front and the
  // invite is handed over when the application is ready. Later links of the same call are not looked
  // at. True when an invite was taken.
  bool openLinks(const QList<QUrl>& links);

  bool hostReady() const { return hostReady_; }
  const std::optional<QString>& pendingInviteId() const { return pendingInviteId_; }

 private:
  void handleCall(const QString& method);
  void deliverPendingInvite();

  LauncherHostChannel* channel_;
  std::function<void()> bringToFront_;
  std::optional<QString> pendingInviteId_;
  bool hostReady_ = false;
};

}  // namespace tessora::host
