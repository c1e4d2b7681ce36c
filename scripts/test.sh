#!/usr/bin/env bash
# Sets up, builds and runs the whole test suite twice: once in a plain build
# and once under AddressSanitizer and UndefinedBehaviorSanitizer.
#
# Both builds compile the sources in batches (unity builds) and stop at any
# warning in the project's own code; the plain one builds the benchmarks too,
# so that none of them stops building, and neither runs them. Ninja, lld and
# ccache are used when they are there. The job
# count is the number of cores this process may use (nproc honours taskset).
# With PHASE_TIMES=<file> each phase's wall time is appended to that file
# (scripts/ci-timing.sh prints them).
set -euo pipefail
cd "$(dirname "$0")/.."

jobs=$(nproc)
phase_start=$(date +%s)
phase_done() {
  local now; now=$(date +%s)
  if [ -n "${PHASE_TIMES:-}" ]; then echo "$1 $((now - phase_start))" >>"$PHASE_TIMES"; fi
  phase_start=$now
}

./scripts/setup.sh
phase_done setup

# New build trees use Ninja when it is installed; existing ones keep theirs.
if command -v ninja >/dev/null; then export CMAKE_GENERATOR="${CMAKE_GENERATOR:-Ninja}"; fi
launcher=""
if command -v ccache >/dev/null; then launcher=ccache; fi

build() {
  local dir=$1; shift
  cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_BENCHMARKS=OFF \
    -DCMAKE_UNITY_BUILD=ON -DCMAKE_UNITY_BUILD_BATCH_SIZE=8 -DWARNINGS_AS_ERRORS=ON \
    -DCMAKE_CXX_COMPILER_LAUNCHER="$launcher" -DCMAKE_C_COMPILER_LAUNCHER="$launcher" "$@" >/dev/null
  cmake --build "$dir" -j "$jobs"
}

build build -DSANITIZE=OFF -DBUILD_BENCHMARKS=ON
phase_done plain-build
ctest --test-dir build --output-on-failure -j "$jobs"
phase_done plain-tests

build build-asan -DSANITIZE=ON
phase_done sanitizer-build
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  ctest --test-dir build-asan --output-on-failure -j "$jobs"
phase_done sanitizer-tests
