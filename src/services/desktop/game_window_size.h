#pragma once

namespace tessora {

// The size, in pixels, the game window opens with (the launcher window's size).
struct GameWindowSize {
  int width = 0;
  int height = 0;

  bool operator==(const GameWindowSize&) const = default;
};

}  // namespace tessora
