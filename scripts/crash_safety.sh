#!/usr/bin/env bash
# Kills a process that rewrites settings.json and auth_session.json 1,000 times (SIGKILL, after a
# random number of writes) and checks both files after every kill. CI runs the same test with fewer
# kills.
#
#   bash scripts/crash_safety.sh [rounds]
set -euo pipefail
cd "$(dirname "$0")/.."
cmake --preset sandbox >/dev/null
cmake --build build/sandbox --target test_services_crash_safe_files
TESSORA_CRASH_ROUNDS="${1:-1000}" build/sandbox/tests/test_services_crash_safe_files
