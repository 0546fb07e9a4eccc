#!/usr/bin/env bash
# The friends page with 1,000 friends and 200 requests, offscreen: UI-thread time to open the page,
# per search keystroke and per presence change. Builds the driver in build/sandbox, then runs it.
#
#   bash bench/friends_bench.sh [--friends N] [--requests N] [--runs N]
set -euo pipefail
cd "$(dirname "$0")/.."

cmake --preset sandbox -DTESSORA_BUILD_BENCH=ON >/dev/null
slot=()
if command -v tessora-build-slot >/dev/null; then slot=(tessora-build-slot); fi
"${slot[@]}" cmake --build build/sandbox -j2 --target tessora_friends_bench
QT_QPA_PLATFORM=offscreen build/sandbox/bench/tessora_friends_bench "$@"
