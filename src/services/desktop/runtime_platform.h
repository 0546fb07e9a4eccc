#pragma once

#include <QString>

namespace tessora {

// The operating system and processor key under which the launcher service publishes runtimes and
// updates. Endpoint paths carry os "/" arch; install folders carry arch.
struct RuntimePlatform {
  QString os;    // "macos" on macOS builds, "linux" on Linux, "windows" on Windows
  QString arch;  // "aarch64" or "x64"

  // The platform of the running process.
  static RuntimePlatform current();

  // "aarch64" when the lower-cased ABI name contains "arm64" or "aarch64", else "x64".
  static QString archForAbi(const QString& abiName);

  friend bool operator==(const RuntimePlatform&, const RuntimePlatform&) = default;
};

}  // namespace tessora
