#!/usr/bin/env bash
# Runs a whole lesson once with the client built under ThreadSanitizer
# (build-tsan) and fails if any of its reports has a frame in the project's
# own code. Not part of scripts/test.sh: the build and the lesson take longer
# than its time allows.
#
# The lesson's servers start as in scripts/run.sh, held by the run's
# launcher (the lesson service, the broker's plugin and the launcher from the
# plain build tree), on ports of their own (LESSON_TSAN_PORT, default 18642,
# and the three after it). Then, headless: student Ana joins, student Ben
# joins as a second participant, both stay a while; each then leaves because
# a second client of the same login joins the lesson, and quits (the
# client's whole exit, its workers still running). The clients that took
# over are stopped last. Reports, and each client's log, are in
# build-tsan/tsan-lesson/. Ctrl-C stops it whole, its clients and servers
# with it.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
out="$root/build-tsan/tsan-lesson"
# A client under ThreadSanitizer takes several times as long to stop as
# a plain one: the stop's deadline is longer here.
: "${LESSON_STOP_SECONDS:=30}"
export LESSON_STOP_SECONDS

# The lesson itself, which the launcher runs once the servers serve
# (LESSON_SERVICE_API); its clients end with it should the launcher stop it.
in_lesson() {
  # shellcheck source=scripts/stop-processes.sh
  source scripts/stop-processes.sh
  lesson_service_api=$LESSON_SERVICE_API
  clients=()

  # The libraries below the client are not built with ThreadSanitizer: their
  # own copies and frees are not checked (GLib locks with futexes that it
  # cannot see, so each would be a report). Every access of the project's own
  # code is checked, also on the libraries' threads: the suppressions file
  # holds only what a report showed to be needed (see there).
  export TSAN_OPTIONS="log_path=$out/reports/tsan halt_on_error=0 ignore_noninstrumented_modules=1 second_deadlock_stack=1 history_size=4 suppressions=$root/scripts/tsan-suppressions.txt"
  unset DISPLAY

  # start_client NAME CODE: a headless client of its own folders, in the background.
  start_client() {
    local name=$1 code=$2 home="$out/$1"
    mkdir -p "$home/config" "$home/cache" "$home/runtime" && chmod 700 "$home/runtime"
    XDG_CONFIG_HOME="$home/config" XDG_CACHE_HOME="$home/cache" XDG_RUNTIME_DIR="$home/runtime" \
      LESSON_CLIENT_SNAPSHOTS="$home/snapshots" LESSON_CLIENT_LINK="sonvary://lesson?code=$code" \
      build-tsan/app/lesson-client --lesson-service "$lesson_service_api" \
      </dev/null >"$out/$name.log" 2>&1 &
    clients+=($!)
    echo "tsan-lesson: $name joins with code $code (pid $!)"
  }

  # in_room NAME: waits until the client has drawn the lesson room (up to 120 s).
  in_room() {
    local tries
    for tries in $(seq 1 240); do
      if [ -s "$out/$1/snapshots/room-window.png" ]; then return 0; fi
      sleep 0.5
    done
    echo "tsan-lesson: $1 did not reach the lesson room; see $out/$1.log" >&2
    return 1
  }

  # ends NAME PID STATUS: waits (up to 120 s) for the client to end with STATUS.
  ends() {
    local name=$1 pid=$2 want=$3 status=0 tries
    for tries in $(seq 1 240); do
      if ! kill -0 "$pid" 2>/dev/null; then break; fi
      sleep 0.5
    done
    wait "$pid" || status=$?
    # ThreadSanitizer ends a program that it reported on with status 66; the
    # client's own status is then read from its log.
    if [ "$status" = 66 ] && grep -q "^application terminated with code $want\$" "$out/$name.log"; then status=$want; fi
    if [ "$status" != "$want" ]; then
      echo "tsan-lesson: $name ended with status $status, not $want; see $out/$name.log" >&2
      return 1
    fi
    echo "tsan-lesson: $name left and quit (status $status)"
  }

  failed=0
  start_client ana 731010; ana=${clients[-1]}
  in_room ana || failed=1
  start_client ben 731011; ben=${clients[-1]}
  in_room ben || failed=1
  sleep "${LESSON_TSAN_STAY_SECONDS:-15}"
  # The status of a headless client that left to its login elsewhere (app/HeadlessRun.h).
  put_out=3
  start_client ana-again 731010
  ends ana "$ana" "$put_out" || failed=1
  start_client ben-again 731011
  ends ben "$ben" "$put_out" || failed=1
  in_room ana-again || failed=1
  in_room ben-again || failed=1
  # The clients that took over quit as on Quit (SIGTERM), each within the stop's deadline.
  local -a still=()
  for pid in "${clients[@]}"; do
    if start=$(process_start_time "$pid"); then still+=(client "$pid" "$start"); fi
  done
  if [ ${#still[@]} -gt 0 ]; then stop_processes "${still[@]}"; fi

  # A report counts when one of its racing accesses (or, for a thread leak, the
  # thread's making) has a frame in the project's own sources or programs;
  # where a mutex or the memory was made does not count.
  project_reports=0
  for report in "$out"/reports/tsan.*; do
    [ -e "$report" ] || continue
    count=$(awk -v root="$root/" '
      function ours(line) {
        return (index(line, root) && !index(line, root "build")) || line ~ /\((lesson-client|liblesson-[a-z-]+\.so)\+/
      }
      /^WARNING: ThreadSanitizer/ { inside = 1; mine = 0; counting = 1; leak = ($0 ~ /thread leak/); next }
      !inside { next }
      /^SUMMARY: ThreadSanitizer/ { if (mine) n++; inside = 0; next }
      /^  [A-Z]/ { counting = $0 !~ /^  (Location is|Mutex M|Thread T)/ || (leak && $0 ~ /^  Thread T/); next }
      counting && /^    #[0-9]/ && ours($0) { mine = 1 }
      END { print n + 0 }' "$report")
    if [ "$count" -gt 0 ]; then
      echo "tsan-lesson: $count report(s) in the project's code in $report" >&2
      project_reports=$((project_reports + count))
    fi
  done
  all=$(cat "$out"/reports/tsan.* 2>/dev/null | grep -c '^WARNING: ThreadSanitizer' || true)
  echo "tsan-lesson: $all report(s) in all, $project_reports in the project's own code (reports in $out/reports)"
  if [ "$failed" -ne 0 ] || [ "$project_reports" -ne 0 ]; then exit 1; fi
  echo "tsan-lesson: the lesson ran under ThreadSanitizer with no report in the project's code"
}

if [ "${1:-}" = --in-lesson ]; then
  in_lesson
  exit
fi

# shellcheck source=scripts/lesson-servers.sh
source scripts/lesson-servers.sh
claim_lesson_servers || exit 1

./scripts/setup.sh
if command -v ninja >/dev/null; then export CMAKE_GENERATOR="${CMAKE_GENERATOR:-Ninja}"; fi
launcher=""
if command -v ccache >/dev/null; then launcher=ccache; fi
jobs=$(nproc)
{
  # The plain tree as the run command configures it, its other settings kept.
  cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
  cmake --build build -j "$jobs" --target lesson-service lesson-broker-limits lesson-run
  cmake -S . -B build-tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_BENCHMARKS=OFF \
    -DCMAKE_UNITY_BUILD=ON -DCMAKE_UNITY_BUILD_BATCH_SIZE=64 -DWARNINGS_AS_ERRORS=ON \
    -DCMAKE_CXX_COMPILER_LAUNCHER="$launcher" -DCMAKE_C_COMPILER_LAUNCHER="$launcher" \
    -DSANITIZE=OFF -DSANITIZE_THREADS=ON >/dev/null
  cmake --build build-tsan -j "$jobs" --target lesson-client
} {lesson_servers_lock}>&-

rm -rf "$out" && mkdir -p "$out/reports"
base=${LESSON_TSAN_PORT:-18642}
exec build/tools/lesson-run/lesson-run serve --checkout "$root" --state "$out/servers" --host 127.0.0.1 \
  --service-port "$base" --broker-port $((base + 1)) --sfu-port $((base + 2)) --sfu-admin-port $((base + 3)) \
  --lock-fd "$lesson_servers_lock" -- "$root/scripts/tsan-lesson.sh" --in-lesson
