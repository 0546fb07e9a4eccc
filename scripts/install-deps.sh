#!/usr/bin/env bash
# Installs the Debian packages the build, the tests and the sandbox need.
# Safe to run again: packages already present are skipped.
set -euo pipefail

packages=(
  build-essential cmake ninja-build ccache mold pkg-config git
  qt6-base-dev qt6-base-dev-tools libqt6sql6-sqlite qt6-websockets-dev qt6-svg-dev qt6-httpserver-dev
  qcoro-qt6-dev nlohmann-json3-dev qtkeychain-qt6-dev libqrencode-dev libssl-dev libgl-dev
  libavif-dev  # AVIF pictures (category icons)
  qt6-webengine-dev  # the character editor's web view (a plugin; without it the section shows its fallback card)
  openjdk-17-jdk-headless
  clang-14 libfuzzer-14-dev  # the fuzzing build (scripts/fuzz.sh)
  unzip  # unpacks launcher updates (Linux self-update)
  shellcheck  # the self-update scripts are checked by a test
  fonts-roboto-unhinted fonts-material-design-icons-iconfont  # copied into the program's resources by the build
  xvfb xauth x11-utils curl
  dpkg-dev lintian  # the Debian package and its check (packaging_package_installs_and_starts)
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if ((${#missing[@]})); then
  echo "installing: ${missing[*]}"
  SUDO=""
  if [ "$(id -u)" != 0 ]; then SUDO=sudo; fi
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -qq
  $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
else
  echo "all build packages present"
fi
