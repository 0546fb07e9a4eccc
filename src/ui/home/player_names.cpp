/*
 * Turns a possibly null user into three names for display, each trimmed, with a fixed fallback for
 * a missing user or an empty or blank value.
 */
#include "ui/home/player_names.h"

#include "services/launcher_user.h"

namespace tessora::ui {

namespace {

// Fixed names of a player without them; the same in every language.
const QString kDefaultDisplayName = QStringLiteral("Tessora Player");
const QString kDefaultLogin = QStringLiteral("player");

QString orElse(const QString& value, const QString& fallback) {
  const QString trimmed = value.trimmed();
  // For example "  Ann " becomes "Ann", while "   " becomes the fallback.
  return trimmed.isEmpty() ? fallback : trimmed;
}

}  // namespace

// Empty only for an empty display name, which playerNamesOf never returns.
QString PlayerNames::initial() const { return displayName.isEmpty() ? QString() : displayName.left(1).toUpper(); }

PlayerNames playerNamesOf(const LauncherUser* user) {
  if (!user) return {kDefaultDisplayName, kDefaultLogin, QStringLiteral("-")};
  return {orElse(user->displayName(), kDefaultDisplayName), orElse(user->login(), kDefaultLogin),
          orElse(user->userId(), QStringLiteral("-"))};
}

}  // namespace tessora::ui
