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

# What of the run is running, NAME PID START each (see
# scripts/stop-processes.sh): the sentinel, the program the run waits on
# now (a step of its start, the client) and the lesson service's supervisor.
run_sentinel=()
run_step=()
service_supervisor=()
# The run's stop, however it comes (the client's end, Ctrl-C, a stop
# signal, a failed start): the program it waits on first, so that the
# client leaves the lesson while its servers still answer, then the
# servers, each ended as scripts/stop-processes.sh ends them. Signals are
# ignored from here on: a second Ctrl-C cannot cut the stop short and leave
# a server behind, nor can the end of what reads the run's output (a `| tee`
# that the same Ctrl-C ended) when the stop says which server it killed.
stop_run() {
  trap '' INT TERM HUP USR1 PIPE
  if [ ${#run_sentinel[@]} -gt 0 ]; then stop_processes "${run_sentinel[@]}"; fi
  if [ ${#run_step[@]} -gt 0 ]; then stop_processes "${run_step[@]}"; fi
  if [ ${#service_supervisor[@]} -gt 0 ] && process_is "${service_supervisor[1]}" "${service_supervisor[2]}"; then
    kill -TERM "${service_supervisor[1]}" 2>/dev/null || true
  fi
  stop_lesson_servers
  # It ends the service (SIGKILL after the same deadline) before it returns.
  if [ ${#service_supervisor[@]} -gt 0 ]; then wait "${service_supervisor[1]}" 2>/dev/null || true; fi
}
# Stopped by signal NAME: the run ends with its status.
run_stopped_by() {
  trap '' INT TERM HUP USR1 PIPE
  if [ "$1" = INT ]; then echo "run: stopped by Ctrl-C" >&2 || true; fi
  exit $((128 + $(kill -l "$1")))
}
trap stop_run EXIT
# USR1 is the sentinel's word of Ctrl-C (below).
trap 'run_stopped_by INT' INT USR1
trap 'run_stopped_by TERM' TERM
trap 'run_stopped_by HUP' HUP

# Ctrl-C stops the run whole, however it was started and at whatever step.
# Started in the background of a script, the run and what it starts ignore
# Ctrl-C from their start, which no trap of the run can undo: this sentinel
# takes it back and, once Ctrl-C has come, tells the run (SIGUSR1) until the
# run stops, so that the word reaches a run that is busy too. It says when it
# listens; ended before, it ended of Ctrl-C. It ends with the run (kill -9
# included). Its sleep takes Ctrl-C too, so that it ends its wait whenever
# Ctrl-C comes.
# shellcheck disable=SC2016
run_sentinel_script='run=$1
trap "" QUIT
trap : INT
setpriv --pdeathsig KILL env --default-signal=INT sleep infinity &
echo listening
exec >/dev/null
wait "$!" || true
while { read -r stat <"/proc/$$/stat"; } 2>/dev/null; do
  stat=${stat##*) }
  set -- $stat
  [ "$2" = "$run" ] && kill -USR1 "$run" 2>/dev/null || break
  sleep 0.2
done'
exec {sentinel_said}< <(exec "${lesson_server_ends_with_parent[@]}" env --default-signal=INT \
  bash -c "$run_sentinel_script" run-sentinel "$$" {lesson_servers_lock}>&- </dev/null)
run_sentinel=("Ctrl-C sentinel" $! "$(process_start_time $! || true)")
if ! IFS= read -r -u "$sentinel_said" _; then run_stopped_by INT; fi
exec {sentinel_said}<&-

# Runs a program of the run and waits for it; its status in step_status.
# NAME: what the run calls it, should it have to kill it. A signal the run
# traps ends the run from within the wait, the program first.
run_and_wait() {
  local name=$1
  shift
  "$@" <&0 {lesson_servers_lock}>&- &
  run_step=("$name" $! "$(process_start_time $! || true)")
  step_status=0
  wait "${run_step[1]}" || step_status=$?
  run_step=()
}
# A program of the run that ended of a signal may have ended of the run's
# Ctrl-C, which the run hears of (from the sentinel) a moment later: it
# waits for that word, bounded, before it takes the end for what it seems.
await_the_runs_stop() {
  run_and_wait pause "${lesson_server_ends_with_parent[@]}" sleep 5
}

# Set-up and build; Ctrl-C reaches each step as from a terminal, also where
# the run started with it ignored.
set_up_and_build() {
  env --default-signal=INT ./scripts/setup.sh
  # New build trees use Ninja when it is installed; existing ones keep theirs.
  if command -v ninja >/dev/null; then export CMAKE_GENERATOR="${CMAKE_GENERATOR:-Ninja}"; fi
  env --default-signal=INT cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
  env --default-signal=INT cmake --build build -j "$(nproc)" --target lesson-client lesson-service lesson-broker-limits
  env --default-signal=INT ./scripts/install-desktop-entry.sh "$PWD/build/app/lesson-client"
}
run_and_wait "set-up and build" set_up_and_build
if [ "$step_status" -gt 128 ]; then await_the_runs_stop; fi
if [ "$step_status" != 0 ]; then exit "$step_status"; fi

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
service_supervisor=("lesson service's supervisor" $! "$(process_start_time $! || true)")
exec {run_output}>&-
said_status=0
IFS= read -r -t 30 -u "$service_ready" _ || said_status=$?
exec {service_ready}<&-
if [ "$said_status" -gt 128 ]; then
  echo "run: the local lesson service did not report its port in time; the client is not started" >&2
  exit 1
elif [ "$said_status" != 0 ]; then
  supervisor_status=0
  wait "${service_supervisor[1]}" || supervisor_status=$?
  service_supervisor=()
  if [ "$supervisor_status" = 0 ]; then
    # Stopped, not failed: Ctrl-C reached it first.
    await_the_runs_stop
    echo "run: the local lesson service's supervisor was stopped by a signal of its own; the client is not started" >&2
  else
    echo "run: the local lesson service did not start (see its message above); the client is not started" >&2
  fi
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
run_and_wait client "${lesson_server_ends_with_parent[@]}" build/app/lesson-client \
  --lesson-service "$http://$host:$service_port/api/" "$@"
client_status=$step_status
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
if [ -n "$closes_at" ]; then left=$((closes_at - $(date +%s))); else left=infinity; fi
if [ "$left" = infinity ] || [ "$left" -gt 0 ]; then
  # A waiter of its own that the run's end (kill -9 included) takes with it.
  run_and_wait "wait for the lesson's close" "${lesson_server_ends_with_parent[@]}" sleep "$left"
  if [ "$step_status" -gt 128 ]; then exit "$step_status"; fi
fi
echo "run: the lesson has closed; the run ends and its servers stop"
