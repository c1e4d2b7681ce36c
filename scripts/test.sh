#!/usr/bin/env bash
# Sets up, builds and runs the whole test suite twice: once in a plain build
# and once under AddressSanitizer and UndefinedBehaviorSanitizer.
#
# Both builds compile each library's sources in one batch of up to 64 (unity
# builds: parsing the shared headers once per library rather than once per
# 16 sources costs a fifth less again for the libraries that had several
# batches) and stop at any warning in the project's own code; the plain one
# builds the benchmarks too, so that none of them stops building, and neither
# runs them. Ninja, lld and
# ccache are used when they are there. The job
# count is the number of cores this process may use (nproc honours taskset).
# With PHASE_TIMES=<file> each phase's wall time is appended to that file
# (scripts/ci-timing.sh prints them). The plain tests run while the
# sanitizer build compiles, and the sanitizer tests of the programs that
# wait longest while the rest of it compiles: each pair shares one phase.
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

# Builds a configured tree: all of it, or the targets named in $targets (a
# space-separated list).
compile_tree() {
  # shellcheck disable=SC2086 # a list of names
  cmake --build "$1" -j "$jobs" ${targets:+--target $targets}
}
build() {
  local dir=$1; shift
  cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_BENCHMARKS=OFF \
    -DCMAKE_UNITY_BUILD=ON -DCMAKE_UNITY_BUILD_BATCH_SIZE=64 -DWARNINGS_AS_ERRORS=ON \
    -DCMAKE_CXX_COMPILER_LAUNCHER="$launcher" -DCMAKE_C_COMPILER_LAUNCHER="$launcher" "$@" >/dev/null
  compile_tree "$dir"
}

build build -DSANITIZE=OFF -DBUILD_BENCHMARKS=ON
phase_done plain-build

# Tests spend most of their time waiting on servers, clocks and other
# processes. A build runs beside them at the lowest priority and takes the
# cores they leave idle; the tests keep first call on the cores, so their
# waits are no tighter than when they run alone. Once they end the build
# goes back to this script's priority: at the lowest it would get almost
# nothing on cores that other work shares. Twice: the sanitizer build beside
# the plain tests, building first the programs whose cases wait longest
# (the label waits_long and the target long_waiting_tests); then the rest of
# it beside those programs' sanitizer tests.
#
# Starts a build command (build or compile_tree and their arguments, with
# $targets) in a session of its own, which holds ninja and every compiler and
# linker it runs (ninja gives each command a process group of its own, so a
# process group would not do). Where the kernel groups the processes of each
# session for scheduling (/proc/sys/kernel/sched_autogroup_enabled), a
# thread's nice weighs only against its own session's: the new session would
# take as much of the cores as the tests' whole session, its threads' nice
# notwithstanding. Its group gets the lowest priority too.
start_niced_build() {
  setsid nice -n 19 bash -c "echo 19 2>/dev/null >/proc/self/autogroup || true
    $(declare -f build compile_tree); jobs=$jobs launcher=$launcher targets='${targets:-}' $*" &
  niced_build=$!
  trap 'kill -TERM -- -"$niced_build" 2>/dev/null || true' EXIT
}
# Gives every thread of a session a priority; a few passes, for processes and
# threads started from a parent that had not had its turn yet. Fails where
# this user may not raise a priority again (only root may).
session_priority() {
  local session=$1 priority=$2 pass threads
  for pass in 1 2 3 4 5; do
    threads=$(ps -L -o lwp=,ni= -s "$session" | awk -v p="$priority" '$2 != p { print $1 }' || true)
    if [ -z "$threads" ]; then return 0; fi
    renice --priority "$priority" -p $threads >/dev/null 2>&1 || true
  done
  return 1
}
# Once the tests beside it have ended: the build at this script's priority,
# to its end.
finish_niced_build() {
  local status=0 own_group_nice=0
  if read -r _ _ own_group_nice 2>/dev/null </proc/$$/autogroup; then
    echo "$own_group_nice" 2>/dev/null >/proc/"$niced_build"/autogroup || true
  fi
  if session_priority "$niced_build" "$(nice)"; then
    wait "$niced_build" || status=$?
  else
    # The build stops and starts again at this script's priority; ninja keeps
    # all it had finished.
    kill -INT -- -"$niced_build" 2>/dev/null || true
    wait "$niced_build" || true
    "$@" || status=$?
  fi
  trap - EXIT
  return $status
}
sanitizer_tests() {
  ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    ctest --test-dir build-asan --output-on-failure -j "$jobs" "$@"
}

plain_log=build/plain-tests.log
ctest --test-dir build --output-on-failure -j "$jobs" >"$plain_log" 2>&1 &
plain_tests=$!
plain_status=0
build_status=0
targets=long_waiting_tests start_niced_build build build-asan -DSANITIZE=ON
wait "$plain_tests" || plain_status=$?
targets=long_waiting_tests finish_niced_build build build-asan -DSANITIZE=ON || build_status=$?
cat "$plain_log"
phase_done plain-tests-and-sanitizer-build
if [ "$plain_status" -ne 0 ]; then echo "plain tests failed" >&2; exit "$plain_status"; fi
if [ "$build_status" -ne 0 ]; then echo "sanitizer build failed" >&2; exit "$build_status"; fi

first_log=build-asan/first-sanitizer-tests.log
sanitizer_tests -L waits_long >"$first_log" 2>&1 &
first_tests=$!
first_status=0
start_niced_build compile_tree build-asan
wait "$first_tests" || first_status=$?
finish_niced_build compile_tree build-asan || build_status=$?
cat "$first_log"
phase_done sanitizer-tests-beside-build
if [ "$first_status" -ne 0 ]; then echo "sanitizer tests failed" >&2; exit "$first_status"; fi
if [ "$build_status" -ne 0 ]; then echo "sanitizer build failed" >&2; exit "$build_status"; fi

sanitizer_tests -LE waits_long
phase_done sanitizer-tests
