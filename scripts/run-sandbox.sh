#!/usr/bin/env bash
# Runs the launcher against the platform on this machine: installs what is missing, builds the
# `sandbox` preset, starts tessora-sandbox on 127.0.0.1:8765 (the address the preset builds in), then
# the launcher; the sandbox stops when the launcher exits.
#
#   bash scripts/run-sandbox.sh [--data DIR] [-- launcher arguments...]
#
# --data DIR   the sandbox's data folder (default: ~/.local/share/tessora-sandbox)
# A sandbox already answering on 127.0.0.1:8765 is used as it is and left running.
set -euo pipefail
cd "$(dirname "$0")/.."

data_dir=""
launcher_args=()
while (($#)); do
  case "$1" in
    --data) data_dir="$2"; shift 2 ;;
    --data=*) data_dir="${1#--data=}"; shift ;;
    --) shift; launcher_args=("$@"); break ;;
    -h|--help) sed -n '2,9p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    *) launcher_args+=("$1"); shift ;;
  esac
done

port=8765
health_url="http://127.0.0.1:${port}/__sandbox/health"

bash scripts/install-deps.sh
cmake --preset sandbox >/dev/null
cmake --build --preset sandbox -j "$(nproc)" --target tessora-launcher tessora-sandbox

build=build/sandbox
sandbox_bin="$build/sandbox/tessora-sandbox"
launcher_bin="$build/bin/tessora-launcher"

answers() { curl -fsS --max-time 2 "$health_url" >/dev/null 2>&1; }

sandbox_pid=""
work_dir=$(mktemp -d)
stop_sandbox() {
  if [[ -n "$sandbox_pid" ]] && kill -0 "$sandbox_pid" 2>/dev/null; then
    kill "$sandbox_pid" 2>/dev/null || true
    wait "$sandbox_pid" 2>/dev/null || true
  fi
  rm -rf "$work_dir"
}
trap stop_sandbox EXIT
trap 'exit 130' INT TERM

if answers; then
  echo "tessora-sandbox already answers on 127.0.0.1:${port}; using it"
else
  sandbox_args=(--port "$port" --port-file "$work_dir/port")
  [[ -n "$data_dir" ]] && sandbox_args+=(--data "$data_dir")
  echo "starting tessora-sandbox (the first start makes a Java runtime, up to a minute; log: $work_dir/sandbox.log)"
  "$sandbox_bin" "${sandbox_args[@]}" >"$work_dir/sandbox.out" 2>"$work_dir/sandbox.log" &
  sandbox_pid=$!
  for _ in $(seq 1 300); do
    if [[ -s "$work_dir/port" ]] && answers; then break; fi
    if ! kill -0 "$sandbox_pid" 2>/dev/null; then
      echo "tessora-sandbox stopped during start-up:" >&2
      tail -n 20 "$work_dir/sandbox.log" >&2
      exit 1
    fi
    sleep 0.5
  done
  answers || { echo "tessora-sandbox did not answer in time" >&2; exit 1; }
  sed -n '1,40p' "$work_dir/sandbox.out"
fi

if [[ -z "${DISPLAY:-}" && -z "${WAYLAND_DISPLAY:-}" && -z "${QT_QPA_PLATFORM:-}" ]]; then
  echo "no display: set DISPLAY (or run under xvfb-run) to see the launcher" >&2
fi
echo "starting the launcher; close its window to stop the sandbox too"
set +e
"$launcher_bin" "${launcher_args[@]}"
status=$?
set -e
exit "$status"
