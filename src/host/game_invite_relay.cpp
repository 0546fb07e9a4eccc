/*
 * Turns game-invite links into one pending invite id and hands it to the application over the
 * launcher channel once the application has said it is ready. A newer link replaces an id not yet
 * handed over. openLinks and the hostReady call both end in deliverPendingInvite, so whichever of
 * the two happens last does the handing over.
 */
#include "host/game_invite_relay.h"

#include <QUrlQuery>

namespace tessora::host {

namespace {
constexpr char kScheme[] = "tessora";
constexpr char kGameInviteHost[] = "game-invite";
}  // namespace

std::optional<QString> gameInviteIdFromLink(const QUrl& link) {
  if (!link.isValid()) return std::nullopt;
  if (link.scheme().compare(QLatin1String(kScheme), Qt::CaseInsensitive) != 0) return std::nullopt;
  if (link.host().compare(QLatin1String(kGameInviteHost), Qt::CaseInsensitive) != 0) return std::nullopt;
  const QUrlQuery query(link);
  const QString name = QLatin1String(LauncherHostChannel::kInviteIdArgument);
  if (!query.hasQueryItem(name)) return std::nullopt;
  // FullyDecoded resolves percent escapes before the trim, so "%20abc%20" yields "abc".
  const QString id = query.queryItemValue(name, QUrl::FullyDecoded).trimmed();
  if (id.isEmpty()) return std::nullopt;
  return id;
}

GameInviteRelay::GameInviteRelay(LauncherHostChannel* channel, std::function<void()> bringToFront)
    : channel_(channel), bringToFront_(std::move(bringToFront)) {
  if (channel_) {
    // The handler ignores the call's arguments; only the method name matters to the relay.
    channel_->setHostHandler([this](const QString& method, const QVariantMap&) { handleCall(method); });
  }
}

bool GameInviteRelay::openLinks(const QList<QUrl>& links) {
  for (const QUrl& link : links) {
    auto id = gameInviteIdFromLink(link);
    if (!id) continue;
    pendingInviteId_ = std::move(id);
    if (bringToFront_) bringToFront_();
    deliverPendingInvite();
    return true;
  }
  return false;
}

void GameInviteRelay::handleCall(const QString& method) {
  // Every other method is answered with nothing and changes nothing.
  if (method != QLatin1String(LauncherHostChannel::kHostReady)) return;
  hostReady_ = true;
  deliverPendingInvite();
}

void GameInviteRelay::deliverPendingInvite() {
  if (!hostReady_ || !pendingInviteId_) return;
  // The pending id is cleared before the call, so each invite is handed over once and a repeated
  // hostReady finds nothing to send.
  const QString id = *std::exchange(pendingInviteId_, std::nullopt);
  if (channel_) {
    channel_->invokeOnApplication(QLatin1String(LauncherHostChannel::kOpenGameInvite),
                                  {{QLatin1String(LauncherHostChannel::kInviteIdArgument), id}});
  }
}

}  // namespace tessora::host
