#!/usr/bin/env bash
# Builds the `asan` preset (the sandbox build with AddressSanitizer and UndefinedBehaviorSanitizer, in
# build/asan) and runs every test under it. A memory error, undefined behaviour or a leak fails the test
# that caused it; the few leaks that are not the launcher's are listed, with the reason, in
# scripts/lsan.supp. Extra arguments go to CTest (`bash scripts/sanitize.sh -R services_`).
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc)
cmake --preset asan >/dev/null
cmake --build --preset asan -j "$jobs"
ctest --preset asan -j "$jobs" "$@"
