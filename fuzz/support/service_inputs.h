/*
 * Fixed inputs for service checks: the base URL requests are sent to, a signed-in player with a
 * set id, login, display name, role and access token and no admin rights, and a game with only an
 * id and a title filled in.
 */
#pragma once

// The signed-in player and the game the service targets send their requests for.

#include "models/catalog_records.h"
#include "services/launcher_user.h"

#include <QUrl>

namespace tessora::fuzz {

inline const QUrl kServiceBase{QStringLiteral("https://service.example/api/")};

inline LauncherUser player() {
  return LauncherUser({.userId = QStringLiteral("u-1"), .login = QStringLiteral("anna"), .email = {},
                       .displayName = QStringLiteral("Anna"), .role = QStringLiteral("Player"),
                       .accessToken = QStringLiteral("token"), .signedInAt = {}, .isAdmin = false,
                       .permissions = {}, .rights = {}});
}

inline LauncherGame game() {
  LauncherGame::Fields fields;
  fields.id = QStringLiteral("g-1");
  fields.title = QStringLiteral("Game");
  return LauncherGame(std::move(fields));
}

}  // namespace tessora::fuzz
