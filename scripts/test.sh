#!/usr/bin/env bash
# Configures and builds the sandbox preset, then runs every test with CTest.
set -euo pipefail
cd "$(dirname "$0")/.."
preset=sandbox
jobs=$(nproc)
cmake --preset "$preset" >/dev/null
cmake --build --preset "$preset" -j "$jobs"
ctest --preset "$preset" -j "$jobs" "$@"
