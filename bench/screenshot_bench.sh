#!/usr/bin/env bash
# The screenshot gallery over 5,000 generated screenshots (1280 x 720 PNGs with side files),
# offscreen: the longest user-interface stall while the gallery opens and while it is scrolled top to
# bottom, and the time until the first thumbnails are on screen. Builds the driver in build/sandbox
# (benchmarks on), then runs it. The generated folder is kept in the temporary directory for the next run.
#
#   bash bench/screenshot_bench.sh [--count N] [--folder DIR] [--frames N] [--step PIXELS]
set -euo pipefail
cd "$(dirname "$0")/.."

cmake --preset sandbox -DTESSORA_BUILD_BENCH=ON >/dev/null
cmake --build build/sandbox -j "$(nproc)" --target tessora_screenshot_bench
QT_QPA_PLATFORM=offscreen build/sandbox/bench/tessora_screenshot_bench "$@"
