#!/usr/bin/env bash
# The catalogue page with 10,000 generated games, offscreen: time to build the page and time per
# search keystroke. Builds the driver in build/sandbox (benchmarks on), then runs it.
#
#   bash bench/catalog_bench.sh [--games N] [--runs N]
set -euo pipefail
cd "$(dirname "$0")/.."

cmake --preset sandbox -DTESSORA_BUILD_BENCH=ON >/dev/null
cmake --build build/sandbox -j "$(nproc)" --target tessora_catalog_bench
QT_QPA_PLATFORM=offscreen build/sandbox/bench/tessora_catalog_bench "$@"
