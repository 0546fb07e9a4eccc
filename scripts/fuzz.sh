#!/usr/bin/env bash
# Builds the libFuzzer targets (the `fuzz` preset: clang 14, AddressSanitizer, UndefinedBehaviorSanitizer)
# and runs each over its seed corpus in fuzz/corpus/<target>/.
#
#   bash scripts/fuzz.sh                     every target for 5 s (what CI runs)
#   bash scripts/fuzz.sh --seconds 60        every target for a minute
#   bash scripts/fuzz.sh --long [target...]  10 million executions or 30 minutes, whichever comes first
#   bash scripts/fuzz.sh --seconds 600 --runs 1000000 json_answer   a chosen target, time and count
#   bash scripts/fuzz.sh --no-build ...      run what is built; --build-only builds and stops
#   bash scripts/fuzz.sh --programs DIR ...  run the programs copied to DIR (a long run that a rebuild of
#                                            build/fuzz must not disturb)
#
# New inputs that reach new code go to build/fuzz/corpus/<target>/ (the checked-in seeds stay as they
# are); a crash, hang, leak or sanitizer report leaves its input in build/fuzz/artifacts/ and makes the
# script fail. Each target's executions and time are printed at the end.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=5
runs=-1
build=1
run=1
targets=()
programs=build/fuzz/fuzz
while (($#)); do
  case "$1" in
    --seconds) seconds="$2"; shift 2 ;;
    --runs) runs="$2"; shift 2 ;;
    --long) seconds=1800; runs=10000000; shift ;;
    --no-build) build=0; shift ;;
    --build-only) run=0; shift ;;
    --programs) programs="$2"; build=0; shift 2 ;;
    -h|--help) sed -n '2,16p' "$0"; exit 0 ;;
    -*) echo "unknown option: $1" >&2; exit 2 ;;
    *) targets+=("fuzz_${1#fuzz_}"); shift ;;
  esac
done

jobs=$(nproc)
if ((build)); then
  cmake --preset fuzz >/dev/null
  cmake --build --preset fuzz --target fuzzers -j "$jobs"
fi
((run)) || exit 0

if ((${#targets[@]} == 0)); then
  for seeds in fuzz/corpus/*/; do targets+=("$(basename "$seeds")"); done
fi

out=build/fuzz
mkdir -p "$out/artifacts" "$out/logs"
summary=()
failed=0
for target in "${targets[@]}"; do
  program="$programs/$target"
  [ -x "$program" ] || { echo "not built: $program" >&2; exit 2; }
  work="$out/corpus/$target"
  mkdir -p "$work"
  log="$out/logs/$target.log"
  echo "== $target (${seconds} s$( ((runs > 0)) && echo ", at most $runs executions"))"
  status=0
  # -timeout: one input taking longer is a hang (the targets stop a task after 20 s themselves); -rss_limit_mb: a reader that balloons is a finding.
  "$program" "$work" "fuzz/corpus/$target" \
      -max_total_time="$seconds" -runs="$runs" -timeout=30 -rss_limit_mb=2048 -max_len=65536 \
      -print_final_stats=1 -artifact_prefix="$out/artifacts/$target-" >"$log" 2>&1 || status=$?
  executions=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
  rate=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log" | tail -1)
  elapsed=$(sed -n 's/^Done [0-9]* runs in \([0-9]*\) second.*/\1/p' "$log" | tail -1)
  if ((status == 0)); then
    result=clean
  else
    result="FAILED (exit $status, see $log)"
    failed=1
    grep -E "^(==[0-9]+==ERROR|SUMMARY|fuzz target|unexpected exception|.*runtime error)" "$log" | head -5 || true
  fi
  summary+=("$(printf '%-34s %12s runs %6s s %8s/s  %s' "$target" "${executions:-?}" "${elapsed:-?}" "${rate:-?}" "$result")")
done

echo
printf '%s\n' "${summary[@]}"
exit "$failed"
