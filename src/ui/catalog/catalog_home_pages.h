#pragma once

// The home shell's games page, catalogue page and game page, made by the factories the
// application root hands to the shell.

#include "ui/home/home_pages.h"

#include "models/catalog_records.h"

#include <optional>

namespace tessora::ui {

HomePages catalogHomePages();

// The session's record of a game: from the catalogue, the new games or the favourites.
std::optional<LauncherGame> sessionGameWithId(const SessionController& session, const QString& gameId);

}  // namespace tessora::ui
