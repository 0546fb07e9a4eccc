#pragma once

#include <QString>

namespace tessora {

// The order is the index the string table uses for the labels.
enum class GameStatus { ready, updateRequired, installing, unavailable };

// "GameStatus." followed by the value name, e.g. "GameStatus.updateRequired".
inline QString gameStatusText(GameStatus status) {
  switch (status) {
    case GameStatus::ready: return QStringLiteral("GameStatus.ready");
    case GameStatus::updateRequired: return QStringLiteral("GameStatus.updateRequired");
    case GameStatus::installing: return QStringLiteral("GameStatus.installing");
    case GameStatus::unavailable: return QStringLiteral("GameStatus.unavailable");
  }
  return {};
}

}  // namespace tessora
