#!/usr/bin/env bash
# Times what CI and a developer wait for, on this machine:
#   cold         a clean clone's `bash .ci/run` with an empty compiler cache (packages installed)
#   warm         a second clean clone's `bash .ci/run`, the compiler cache now warm
#   incremental  one .cpp of the core library changed in that clone, then `bash scripts/test.sh`
#                (rebuild what depends on it, re-run the tests)
# and prints the three times against their targets (12, 6 and 4 minutes).
#
#   bash bench/ci_build_times.sh [--work DIR] [--keep]
#
# --work DIR  where the clones and the compiler cache go (default: a new folder under /tmp)
# --keep      leave the clones and the cache there afterwards
# The clones are made from this checkout's HEAD; commit first. Run it on a quiet machine: any other
# build on the two cores stretches every figure.
set -euo pipefail
cd "$(dirname "$0")/.."
source_repo=$(pwd)

work=""
keep=0
while (($#)); do
  case "$1" in
    --work) work="$2"; shift 2 ;;
    --keep) keep=1; shift ;;
    -h|--help) sed -n '2,14p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    *) echo "unknown argument: $1" >&2; exit 2 ;;
  esac
done
if [[ -z "$work" ]]; then work=$(mktemp -d /tmp/tessora-ci-times.XXXXXX); fi
mkdir -p "$work"
if ((keep == 0)); then trap 'rm -rf "$work"' EXIT; fi

bash scripts/install-deps.sh >/dev/null

export CCACHE_DIR="$work/ccache"
rm -rf "$CCACHE_DIR" "$work/cold" "$work/warm"
mkdir -p "$CCACHE_DIR"

# Runs a command in a folder with CI's environment, prints its wall-clock seconds; the output goes
# to a log beside the clone.
timed() {
  local dir="$1" log="$2"; shift 2
  local start end
  start=$(date +%s.%N)
  if ! (cd "$dir" && CI=true "$@" </dev/null >"$log" 2>&1); then
    echo "failed: $* in $dir (log: $log)" >&2
    tail -n 30 "$log" >&2
    exit 1
  fi
  end=$(date +%s.%N)
  echo "$end - $start" | bc
}

commit=$(git rev-parse HEAD)
echo "timing commit ${commit:0:7} on $(nproc) cores; logs and clones in $work"
# Both clones hold the commit taken here, whatever the checkout does meanwhile.
clone_at_commit() { git clone -q "$source_repo" "$1" && git -C "$1" checkout -q --detach "$commit"; }

clone_at_commit "$work/cold"
cold=$(timed "$work/cold" "$work/cold.log" bash .ci/run)
echo "cold clone, empty cache:       ${cold} s"

clone_at_commit "$work/warm"
warm=$(timed "$work/warm" "$work/warm.log" bash .ci/run)
echo "second clone, warm cache:      ${warm} s"

# A real change to one source file of the core library (a new constant, so no cache can answer it).
probe="$work/warm/src/utils/version_compare.cpp"
printf '\nnamespace {\n[[maybe_unused]] constexpr long long kBuildTimesProbe = %s;\n}\n' "$(date +%s%N)" >>"$probe"
incremental=$(timed "$work/warm" "$work/incremental.log" bash scripts/test.sh)
echo "one core .cpp changed:         ${incremental} s"

verdict() { if (($(echo "$1 <= $2" | bc))); then echo "met"; else echo "missed"; fi; }
printf '\n| run | seconds | minutes | target |\n|---|---|---|---|\n'
printf '| cold clone, empty cache | %.0f | %.1f | 12 min (%s) |\n' "$cold" "$(echo "$cold/60" | bc -l)" "$(verdict "$cold" 720)"
printf '| second clone, warm cache | %.0f | %.1f | 6 min (%s) |\n' "$warm" "$(echo "$warm/60" | bc -l)" "$(verdict "$warm" 360)"
printf '| one core .cpp changed, rebuild and tests | %.0f | %.1f | 4 min (%s) |\n' "$incremental" "$(echo "$incremental/60" | bc -l)" "$(verdict "$incremental" 240)"
grep -E "tests passed|tests failed" "$work/cold.log" "$work/warm.log" "$work/incremental.log" | sed "s|$work/||"
