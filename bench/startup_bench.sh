#!/usr/bin/env bash
# Start-up speed and memory of tessora-launcher against a minimal Qt Widgets window, both under one
# Xvfb display (1920x1080). Builds both in build/sandbox (benchmarks on), then runs them in turn.
#
#   bash bench/startup_bench.sh [--runs N] [--settle SECONDS] [--signed-out-only]
#
# Besides the signed-out start it measures a start with a restored session against a sandbox on
# 127.0.0.1:8765 (started here unless one answers there); --signed-out-only leaves that out.
set -euo pipefail
cd "$(dirname "$0")/.."

command -v Xvfb >/dev/null || bash scripts/install-deps.sh
cmake --preset sandbox -DTESSORA_BUILD_BENCH=ON >/dev/null
cmake --build build/sandbox -j "$(nproc)" --target tessora-launcher tessora_startup_minimal_window tessora-sandbox

display_file=$(mktemp)
Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp 3>"$display_file" 2>/dev/null &
xvfb_pid=$!
trap 'kill "$xvfb_pid" 2>/dev/null || true; rm -f "$display_file"' EXIT
for _ in $(seq 1 100); do [[ -s "$display_file" ]] && break; sleep 0.05; done
[[ -s "$display_file" ]] || { echo "Xvfb did not start" >&2; exit 1; }
display=":$(head -n1 "$display_file")"

sandbox_args=(--sandbox build/sandbox/sandbox/tessora-sandbox)
args=()
for arg in "$@"; do
  if [[ "$arg" == --signed-out-only ]]; then sandbox_args=(); else args+=("$arg"); fi
done
python3 bench/startup_bench.py --display "$display" \
  --launcher build/sandbox/bin/tessora-launcher \
  --minimal build/sandbox/bench/tessora_startup_minimal_window "${sandbox_args[@]}" "${args[@]}"
