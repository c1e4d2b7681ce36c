#!/usr/bin/env bash
# Runs the test command and prints the wall time of each of its phases
# (set-up, plain build, plain tests, sanitizer build, sanitizer tests).
#
#   scripts/ci-timing.sh [--fresh] [--cpus LIST]
#
# --fresh     runs in a fresh clone of this checkout's HEAD (builds from nothing)
# --cpus LIST runs on those cores only (taskset), e.g. --cpus 0,1 for a
#             two-core machine; the test command takes its job count from them
set -euo pipefail
cd "$(dirname "$0")/.."

fresh=0
cpus=""
while [ $# -gt 0 ]; do
  case $1 in
    --fresh) fresh=1 ;;
    --cpus) cpus=$2; shift ;;
    *) echo "usage: $0 [--fresh] [--cpus LIST]" >&2; exit 2 ;;
  esac
  shift
done

dir=$PWD
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
if [ $fresh -eq 1 ]; then
  git clone -q "$dir" "$scratch/clone"
  git -C "$scratch/clone" checkout -q "$(git rev-parse HEAD)"
  dir=$scratch/clone
fi

times=$scratch/phase-times
runner=()
if [ -n "$cpus" ]; then runner=(taskset -c "$cpus"); fi
start=$(date +%s)
status=0
PHASE_TIMES=$times "${runner[@]}" "$dir/scripts/test.sh" >"$scratch/log" 2>&1 || status=$?
total=$(($(date +%s) - start))

if [ $status -ne 0 ]; then
  # The whole output outlives the scratch folder: a failing case's own
  # lines are far above the last ones.
  mkdir -p build && cp "$scratch/log" build/ci-timing-failed.log
  tail -n 40 "$scratch/log"
  echo "test command failed (exit $status); its whole output: build/ci-timing-failed.log"
fi
printf '%-16s %8s\n' phase seconds
while read -r phase seconds; do
  printf '%-16s %8s  (%d:%02d)\n' "$phase" "$seconds" $((seconds / 60)) $((seconds % 60))
done <"$times"
printf '%-16s %8s  (%d:%02d)\n' total "$total" $((total / 60)) $((total % 60))
exit $status
