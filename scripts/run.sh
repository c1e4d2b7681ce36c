#!/usr/bin/env bash
# Sets up and builds, declares the client the handler of the lesson links,
# then starts the lesson's servers (the local lesson service with its sample
# lesson, the message broker and the media server) and the client against
# them. Arguments go to the client (a lesson link, for example).
#
# Another participant joins from a second terminal with
# scripts/run-second-client.sh. With LESSON_HOST=<this machine's address> the
# servers listen there instead of on loopback, so that clients on other
# machines can join (see the README).
set -euo pipefail
cd "$(dirname "$0")/.."

# shellcheck source=scripts/lesson-servers.sh
source scripts/lesson-servers.sh
# Before the build too: a rebuild would change the programs a running
# lesson starts again.
claim_lesson_servers || exit 1

{
  ./scripts/setup.sh
  # New build trees use Ninja when it is installed; existing ones keep theirs.
  if command -v ninja >/dev/null; then export CMAKE_GENERATOR="${CMAKE_GENERATOR:-Ninja}"; fi
  cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
  cmake --build build -j "$(nproc)" --target lesson-client lesson-service lesson-broker-limits
  ./scripts/install-desktop-entry.sh "$PWD/build/app/lesson-client"
} {lesson_servers_lock}>&-

host=${LESSON_HOST:-127.0.0.1}
service_port=${LESSON_SERVICE_PORT:-8642}
# Beside the lesson service's port rather than the servers' own defaults (1883, 8088):
# the Debian packages may already run system-wide instances there.
broker_port=${LESSON_BROKER_PORT:-8643}
sfu_port=${LESSON_SFU_PORT:-8644}
# The media server's admin API, for the lesson service only (always on loopback).
sfu_admin_port=${LESSON_SFU_ADMIN_PORT:-8645}
state="$PWD/build/lesson-servers"

prepare_lesson_servers "$state" "$host"

# Ctrl-C stops the run whole, however it was started. Started in the
# background of a script, the run and what it starts ignore Ctrl-C from
# their start, which no trap of the run can undo; this sentinel takes it
# back, and its end is the run's stop. It ends with the run (kill -9
# included).
"${lesson_server_ends_with_parent[@]}" env --default-signal=INT sleep infinity >/dev/null 2>&1 {lesson_servers_lock}>&- &
interrupted=$!
# Waits for the end of PID, the run's child, and leaves its status in
# ended_status; should Ctrl-C come first, it ends PID and the run stops.
wait_unless_interrupted() {
  local pid=$1 ended
  while :; do
    ended_status=0
    wait -n -p ended "$pid" "$interrupted" || ended_status=$?
    case ${ended:-} in
      "$pid") return 0 ;;
      "$interrupted")
        kill -TERM "$pid" 2>/dev/null || true
        wait "$pid" 2>/dev/null || true
        exit 130
        ;;
    esac
    # A trap cut the wait short (and left `ended` unset): wait again. Any
    # other failure is no child left to wait for.
    if [ "$ended_status" -le 128 ]; then return 0; fi
  done
}

service_log="$state/service.log"
mapfile -t server_options < <(lesson_service_server_options "$sfu_admin_port")
http=$(lesson_scheme http)
# Should it end while the run goes on, it starts again with the same
# arguments, so the same port and the same files in the state folders. The
# supervisor runs as a program of its own, so that it too ends with the run.
# Its output and the service's go on to the run's; the line in which the
# service says which port it took comes through a pipe (ready): until it
# has, whatever answers on the port may be another program.
exec {run_output}>&1
exec {service_ready}< <(
  # Ctrl-C reaches it (and the service) as the run's stop; a quit signal is
  # the run's alone, as for every server the run starts in the background.
  trap '' QUIT
  export supervise_ready_fd=3
  exec "${lesson_server_ends_with_parent[@]}" scripts/server-supervisor.sh "lesson service" "$service_log" '^lesson-service: port' -- \
    "${lesson_server_ends_with_parent[@]}" build/tools/lesson-service/lesson-service --lesson tools/lesson-service/sample-lesson.json \
    --listen "$host" --port "$service_port" \
    --broker "$(lesson_scheme mqtt)://$host:$broker_port" --sfu "$http://$host:$sfu_port/janus" "${server_options[@]}" \
    3>&1 >&"$run_output" {run_output}>&- </dev/null
)
service_supervisor=$!
exec {run_output}>&-
# The supervisor ends the service before it returns: nothing is left running.
trap 'kill -TERM "$service_supervisor" 2>/dev/null || true; wait "$service_supervisor" 2>/dev/null || true; stop_lesson_servers' EXIT
said_status=0
IFS= read -r -t 30 -u "$service_ready" _ || said_status=$?
exec {service_ready}<&-
if [ "$said_status" -gt 128 ]; then
  echo "run: the local lesson service did not report its port in time; the client is not started" >&2
  exit 1
elif [ "$said_status" != 0 ]; then
  wait "$service_supervisor" || true
  echo "run: the local lesson service did not start (see its message above); the client is not started" >&2
  exit 1
fi
if ! start_lesson_servers "$broker_port" "$sfu_port" "$sfu_admin_port"; then
  echo "run: the lesson's servers did not start (see above); the client is not started" >&2
  exit 1
fi
echo "run: message broker on $host:$broker_port, media server on $host:$sfu_port (logs in $state)"
if [ "$LESSON_TLS" = 1 ]; then
  # The client verifies the servers against the run's own authority.
  export LESSON_CA_FILE="$LESSON_CA_DIR/ca.pem"
  echo "run: the servers speak TLS; clients on other machines need $LESSON_CA_FILE (LESSON_CA_FILE=<its copy>)"
fi

# Without a display the client runs headless: it logs the road to stderr,
# draws its windows into build/snapshots/ and, as nobody can type there,
# joins the sample lesson by link unless given another link. The link goes in
# the environment, not the arguments, which every user of the machine can read.
export LESSON_CLIENT_SNAPSHOTS="$PWD/build/snapshots"
if [ -z "${DISPLAY:-}" ] && [ $# -eq 0 ]; then
  echo "run: no display; joining the sample lesson as student Ana (code 731010) by link;" \
    "scripts/run-second-client.sh joins a second participant (student Ben, 731011)"
  export LESSON_CLIENT_LINK="sonvary://lesson?code=731010"
fi
# What the client leaves there when it ends put out (see below); none from an earlier run.
lesson_closes_at_file="$LESSON_CLIENT_SNAPSHOTS/lesson-closes-at"
rm -f "$lesson_closes_at_file"
# The client runs as a child the run waits on, so that a stop signal sent to
# the run alone (SIGTERM, a closed terminal) ends the client first and the
# servers then stop with the run, as they do on Ctrl-C or the client's end.
# It ends with the run, as the servers do, also when the run is killed
# outright: left behind, it would take the next run's link and keep that
# run's client from starting. The programs it opens may outlive it, so it
# does not hold the run's lock.
"${lesson_server_ends_with_parent[@]}" build/app/lesson-client --lesson-service "$http://$host:$service_port/api/" "$@" \
  <&0 {lesson_servers_lock}>&- &
client=$!
trap 'kill -TERM "$client" 2>/dev/null || true' INT TERM HUP
wait_unless_interrupted "$client"
client_status=$ended_status

# A headless client ends with this status when another program of its login
# (a second client started with its code, another computer) holds the
# lesson now and it left (app/HeadlessRun.h, kPutOutByOwnLoginStatus). The
# lesson goes on for the other participants, on these servers: they stay up
# until the lesson closes by its class clock (the time the client left in
# lesson-closes-at, if any) or until Ctrl-C.
client_put_out_status=3
if [ "$client_status" != "$client_put_out_status" ]; then
  # One that said so and left the lesson's close time, but then died of a
  # signal on its way out, was put out all the same: the others' lesson
  # goes on.
  if [ "$client_status" -le 128 ] || [ ! -r "$lesson_closes_at_file" ]; then exit "$client_status"; fi
  echo "run: the client ended by signal $((client_status - 128)) after leaving the lesson to its login elsewhere" >&2
fi
closes_at=
if [ -r "$lesson_closes_at_file" ]; then read -r closes_at <"$lesson_closes_at_file" || true; fi
if ! [[ $closes_at =~ ^[0-9]{1,12}$ ]]; then closes_at=; fi
until_when="Ctrl-C stops them"
if [ -n "$closes_at" ]; then
  until_when="until the lesson closes at $(date -d "@$closes_at" +%H:%M 2>/dev/null || echo "$closes_at s past the epoch")"
  until_when+=", or Ctrl-C stops them sooner"
fi
echo "run: this run's client left the lesson because its login joined it elsewhere;" \
  "the lesson's servers stay up for the other participants: $until_when"
waiting=
trap 'kill -TERM "$waiting" 2>/dev/null || true; exit 130' INT
trap 'kill -TERM "$waiting" 2>/dev/null || true; exit 143' TERM
trap 'kill -TERM "$waiting" 2>/dev/null || true; exit 129' HUP
if [ -n "$closes_at" ]; then left=$((closes_at - $(date +%s))); else left=infinity; fi
if [ "$left" = infinity ] || [ "$left" -gt 0 ]; then
  # A waiter of its own that the run's end (kill -9 included) takes with it.
  "${lesson_server_ends_with_parent[@]}" sleep "$left" {lesson_servers_lock}>&- &
  waiting=$!
  wait_unless_interrupted "$waiting"
  if [ "$ended_status" -gt 128 ]; then exit "$ended_status"; fi
fi
echo "run: the lesson has closed; the run ends and its servers stop"
