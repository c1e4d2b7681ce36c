#!/usr/bin/env bash
# Exits of headless clients right after they joined a lesson, many times, and
# a count of those that died of a signal rather than ending with their own
# status. Each client is put out by the next one of the same login, which
# starts as soon as the previous one has drawn the lesson room: it leaves
# while its media is still starting (the DTLS certificate being made, the
# handshake), and quits. Not part of scripts/test.sh: it starts the lesson's
# servers and one client after another, about two seconds a try. Run it on
# busy cores to see an exit that does not wait for the media threads:
#
#   taskset -c 0,1 scripts/exit-after-join.sh 100
#
# Usage: scripts/exit-after-join.sh [TRIES]   (default 30)
#   LESSON_EXIT_BUILD   the build tree of the clients (default build; build-asan
#                       for the sanitizer build); the servers come from build
#   LESSON_EXIT_CLIENT  the client program, when not that tree's
#   LESSON_EXIT_PORT    the first of the four ports of the servers (default 18720)
#   LESSON_EXIT_HOLD_MS holds each client's main thread that long at the end of
#                       its exit, after the libraries' exit handlers have run
#                       (a preloaded library's handler, the first registered):
#                       what a thread still working for the client then
#                       touches is freed, and a crash becomes likely
#   LESSON_EXIT_NEXT_AT the step of a client at which the next one starts: "room"
#                       (default; it has drawn the lesson room) or "login" (it
#                       has drawn the login window: the next one then puts it
#                       out sooner after its join, or before it)
#   LESSON_EXIT_NEXT_DELAY seconds the next one waits after that step (default 0)
#   LESSON_EXIT_KEEP    keeps every client's log, not only those of the tries that went wrong
# Logs are in build/exit-after-join/. The lesson's servers are held by the
# run's launcher (from the build tree), which runs the tries once they serve
# and stops them with the run's deadline; Ctrl-C stops it all.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
tries=${1:-30}
if [ "$tries" = --in-lesson ]; then tries=${2:-30}; fi
client_program=${LESSON_EXIT_CLIENT:-$root/${LESSON_EXIT_BUILD:-build}/app/lesson-client}

out="$root/build/exit-after-join"

# The tries, which the launcher runs once the servers serve (LESSON_SERVICE_API);
# their clients end with them should the launcher stop them.
in_lesson() {
  # shellcheck source=scripts/stop-processes.sh
  source scripts/stop-processes.sh
  lesson_service_api=$LESSON_SERVICE_API
  clients=()
  unset DISPLAY
  # As the tests run the sanitizer build: the leak checker's suppressions name
  # the libraries' frames, which only the slow unwinder reaches.
  export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:fast_unwind_on_malloc=0:malloc_context_size=12}"

  preload=()
  if [ -n "${LESSON_EXIT_HOLD_MS:-}" ]; then
    printf '%s\n' '#include <stdlib.h>' '#include <time.h>' \
      'static void hold(void) { long ms = atol(getenv("LESSON_EXIT_HOLD_MS")); struct timespec t = { ms / 1000, (ms % 1000) * 1000000L }; nanosleep(&t, 0); }' \
      '__attribute__((constructor)) static void registerHold(void) { atexit(hold); }' >"$out/hold-at-exit.c"
    cc -shared -fPIC -O2 -o "$out/hold-at-exit.so" "$out/hold-at-exit.c"
    # The sanitizer's runtime then does not come first; it works all the same.
    preload=(env LD_PRELOAD="$out/hold-at-exit.so" ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}verify_asan_link_order=0")
  fi

  # start_client N: headless client number N of student Ana, in the background.
  start_client() {
    local home="$out/client-$1"
    mkdir -p "$home/config" "$home/cache" "$home/runtime" && chmod 700 "$home/runtime"
    XDG_CONFIG_HOME="$home/config" XDG_CACHE_HOME="$home/cache" XDG_RUNTIME_DIR="$home/runtime" \
      LESSON_CLIENT_SNAPSHOTS="$home/snapshots" LESSON_CLIENT_LINK="sonvary://lesson?code=731010" \
      "${preload[@]}" "$client_program" --lesson-service "$lesson_service_api" \
      </dev/null >"$home.log" 2>&1 &
    clients+=($!)
  }

  case ${LESSON_EXIT_NEXT_AT:-room} in
    room) next_at="headless: the room window is drawn" ;;
    login) next_at="headless: the login window is drawn" ;;
    *) echo "exit-after-join: LESSON_EXIT_NEXT_AT is room or login" >&2; exit 2 ;;
  esac

  # reached N: waits until client N has reached the step above (up to 60 s), or ended.
  reached() {
    local pid=${clients[$1]} tries
    for tries in $(seq 1 1200); do
      if grep -q "$next_at" "$out/client-$1.log" 2>/dev/null; then return 0; fi
      if ! kill -0 "$pid" 2>/dev/null; then return 1; fi
      sleep 0.05
    done
    return 1
  }

  # The status of a headless client that left to its login elsewhere (app/HeadlessRun.h).
  put_out=3
  signalled=0 own=0 other=0
  start_client 0
  for i in $(seq 0 $((tries - 1))); do
    reached "$i" || true
    sleep "${LESSON_EXIT_NEXT_DELAY:-0}"
    start_client $((i + 1))
    status=0
    wait "${clients[$i]}" || status=$?
    # A sanitizer build reports a fault and ends with a status of its own.
    if [ "$status" -gt 128 ] || grep -q "ERROR: AddressSanitizer" "$out/client-$i.log"; then
      signalled=$((signalled + 1))
      echo "exit-after-join: try $((i + 1)): the client died (status $status); its log: $out/died/client-$i.log"
      cp "$out/client-$i.log" "$out/died/"
    elif [ "$status" = "$put_out" ]; then
      own=$((own + 1))
    else
      other=$((other + 1))
      echo "exit-after-join: try $((i + 1)): the client ended with status $status, not $put_out; its log: $out/died/client-$i.log"
      cp "$out/client-$i.log" "$out/died/"
    fi
    if [ -z "${LESSON_EXIT_KEEP:-}" ]; then rm -rf "$out/client-$i" "$out/client-$i.log"; fi
  done
  # The last one, which nobody put out, quits as on Quit (SIGTERM), within the stop's deadline.
  if start=$(process_start_time "${clients[-1]}"); then stop_processes client "${clients[-1]}" "$start"; fi
  echo "exit-after-join: $tries exit(s) right after a join: $signalled died, $own ended put out (status $put_out), $other otherwise"
  if [ "$signalled" -ne 0 ]; then exit 1; fi
}

if [ "${1:-}" = --in-lesson ]; then
  in_lesson
  exit
fi

# shellcheck source=scripts/lesson-servers.sh
source scripts/lesson-servers.sh
claim_lesson_servers || exit 1
for program in "$client_program" build/tools/lesson-service/lesson-service build/tools/lesson-run/lesson-run; do
  if [ ! -x "$program" ]; then
    echo "exit-after-join: $program is not built" >&2
    exit 1
  fi
done

rm -rf "$out" && mkdir -p "$out/died"
base=${LESSON_EXIT_PORT:-18720}
exec build/tools/lesson-run/lesson-run serve --checkout "$root" --state "$out/servers" --host 127.0.0.1 \
  --service-port "$base" --broker-port $((base + 1)) --sfu-port $((base + 2)) --sfu-admin-port $((base + 3)) \
  --lock-fd "$lesson_servers_lock" -- "$root/scripts/exit-after-join.sh" --in-lesson "$tries"
