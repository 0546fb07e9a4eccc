/*
 * Derived readings of the user records: which picture address to use, whether a friend counts as
 * playing or online, and which name to show.
 */
#include "services/user_records.h"

namespace tessora {

namespace {
// An address whose text is blank counts as absent, so bestUrl falls back to the thumbnail.
std::optional<QUrl> nonEmpty(const std::optional<QUrl>& url) {
  if (!url || url->toString().trimmed().isEmpty()) return std::nullopt;
  return url;
}
}  // namespace

std::optional<QUrl> LauncherUserImage::bestUrl() const {
  if (auto original = nonEmpty(originalUrl)) return original;
  return nonEmpty(thumbnailUrl);
}

bool LauncherFriendPresence::isPlaying() const {
  // A PLAYING state with an empty game id counts as neither playing nor, by isOnline, online.
  return state.toUpper() == QLatin1String("PLAYING") && !gameId.isEmpty();
}

bool LauncherFriendPresence::isOnline() const {
  return isPlaying() || state.toUpper() == QLatin1String("ONLINE");
}

QString LauncherFriend::displayName() const {
  const QString name = realName.trimmed();
  return name.isEmpty() ? login : name;
}

QString LauncherUserProfile::displayName() const {
  const QString name = realName.trimmed();
  return name.isEmpty() ? login : name;
}

}  // namespace tessora
