#pragma once

// The names the main screen shows for the signed-in player, with the fixed fallbacks used when the
// account has none.

#include <QString>

namespace tessora {
class LauncherUser;
}

namespace tessora::ui {

struct PlayerNames {
  QString displayName;  // the user's display name, else "Tessora Player"
  QString login;        // the user's login, else "player"
  QString userId;       // the user's id, else "-"

  // The first character of the display name in upper case (the avatar's letter).
  QString initial() const;
};

// The names of the user; the fallbacks when nobody is signed in.
PlayerNames playerNamesOf(const LauncherUser* user);

}  // namespace tessora::ui
