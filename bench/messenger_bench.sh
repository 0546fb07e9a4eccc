#!/usr/bin/env bash
# The Messages section with 1,000 dialogs and a dialog of 10,000 messages, offscreen: UI-thread time
# to open the dialog, per screen scrolled from its start to its end, and per incoming message.
# Builds the driver in build/sandbox, then runs it.
#
#   bash bench/messenger_bench.sh [--dialogs N] [--messages N] [--runs N] [--events N] [--no-scrolling]
set -euo pipefail
cd "$(dirname "$0")/.."

cmake --preset sandbox -DTESSORA_BUILD_BENCH=ON >/dev/null
slot=()
if command -v tessora-build-slot >/dev/null; then slot=(tessora-build-slot); fi
"${slot[@]}" cmake --build build/sandbox -j2 --target tessora_messenger_bench
QT_QPA_PLATFORM=offscreen build/sandbox/bench/tessora_messenger_bench "$@"
