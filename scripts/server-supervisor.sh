#!/usr/bin/env bash
# Keeps a server of the run going. scripts/run.sh runs it as a program,
#
#   scripts/server-supervisor.sh NAME LOG READY -- COMMAND [ARGUMENT...]
#
# (sourced, the same is `supervise_server NAME LOG READY -- COMMAND...`).
# COMMAND's output and errors come to the supervisor through a pipe: it
# passes them on to its own output and appends them to LOG, opened anew for
# each line, so that a log emptied or moved aside goes on with the lines
# that follow. It never reads LOG back: what it knows of the server comes
# from the server (its output, its exit), so a person may empty or rotate
# the log at will. READY (an extended regular expression) matches the line
# the server prints once it serves; with supervise_ready_fd set, the first
# such line is also written to that descriptor, which is then closed, for
# the caller to wait on. When the server ends while the run goes on, the
# supervisor says so on stderr and starts it again with the same arguments,
# so the same port and files: a crash costs the lesson seconds, not its
# joins and renewals; so does an end of SIGINT sent to the server alone
# (`kill -INT`). It returns instead
#   - 0 on SIGTERM or SIGINT (the run is stopping; Ctrl-C in the terminal
#     reaches the server too, whose end is then no crash): it ends the server
#     first (as scripts/stop-processes.sh ends every program of the run:
#     SIGTERM, SIGKILL after LESSON_STOP_SECONDS, saying so) and says
#     nothing else. Started with Ctrl-C ignored (the run in the background
#     of a script), the program takes it back before anything else, so that
#     it hears the Ctrl-C that reaches the server with it;
#   - 1 when the first start ended before its READY line: a setting is
#     wrong, and the run says so;
#   - 1 when the server ended supervise_quick_ends times in a row within
#     supervise_steady_seconds of its start: it would only end again.
#     Before each start after such an end it waits, from supervise_pause_ms
#     on, twice as long each time.
# Written for `set -euo pipefail`; Linux only (reads /proc).

supervise_steady_seconds=${supervise_steady_seconds:-30}
supervise_quick_ends=${supervise_quick_ends:-5}
supervise_pause_ms=${supervise_pause_ms:-1000}
supervise_ready_fd=${supervise_ready_fd:-}

# shellcheck source=scripts/stop-processes.sh
source "$(dirname "${BASH_SOURCE[0]}")/stop-processes.sh"

# How a wait status reads: "exit status 1", "killed by SIGKILL".
supervise_describe_end() {
  if [ "$1" -gt 128 ]; then
    echo "killed by SIG$(kill -l $(($1 - 128)) 2>/dev/null || echo $(($1 - 128)))"
  else
    echo "exit status $1"
  fi
}

# The server itself, in the subshell that reads nothing and writes into the
# supervisor's pipe; the caller's ready descriptor is not its business.
supervise_exec() {
  if [ -n "$supervise_ready_fd" ]; then exec {supervise_ready_fd}>&-; fi
  exec "$@" </dev/null 2>&1
}

# One line of the server's: passed on, appended to the log, and looked at
# for READY. Uses supervise_server's variables (name, log, ready, started,
# said_ready).
supervise_pass_on() {
  printf '%s\n' "$1" || true
  { printf '%s\n' "$1" >>"$log"; } 2>/dev/null || true
  if [ "$said_ready" = 1 ] || ! [[ $1 =~ $ready ]]; then return 0; fi
  said_ready=1
  if [ "$started" = 1 ]; then
    echo "run: the $name serves again" >&2
  elif [ -n "$supervise_ready_fd" ]; then
    { printf '%s\n' "$1" >&"$supervise_ready_fd"; } 2>/dev/null || true
    exec {supervise_ready_fd}>&-
    supervise_ready_fd=''
  fi
}

# Passes on the server's output (descriptor OUTPUT) until it closes, which
# is its end (returns 0); with UNTIL "stop", also until the run stops, and
# with "drain" until nothing more comes for a second (returns 1 for both).
# It looks up every 0.2 s, as a stop signal does not cut a read short.
supervise_relay() {
  local output=$1 until=$2 line='' part status idle=0
  while :; do
    part='' status=0
    IFS= read -r -t 0.2 -u "$output" part || status=$?
    line+=$part
    if [ "$status" = 0 ]; then
      supervise_pass_on "$line"
      line='' idle=0
    elif [ "$status" -le 128 ]; then
      if [ -n "$line" ]; then supervise_pass_on "$line"; fi
      return 0
    elif [ "$until" = stop ] && [ "$stopping" = 1 ]; then
      return 1
    elif [ "$until" = drain ] && [ -z "$part" ] && ((++idle >= 5)); then
      if [ -n "$line" ]; then supervise_pass_on "$line"; fi
      return 1
    fi
  done
}

supervise_server() {
  local name=$1 log=$2 ready=$3
  shift 4 # NAME LOG READY --
  local child='' child_start='' output='' stopping=0 started=0 said_ready=0 quick=0 pause_ms=$supervise_pause_ms began status pause
  # The child (the server, or the pause before starting it) is asked to end
  # at once: a TERM that comes just before a wait then cannot leave the wait
  # hanging on a server that runs on.
  trap 'stopping=1; if [ -n "$child" ] && process_is "$child" "$child_start"; then kill -TERM "$child" 2>/dev/null || true; fi' TERM INT
  while [ "$stopping" = 0 ]; do
    began=$SECONDS
    said_ready=0
    exec {output}< <(supervise_exec "$@")
    child=$!
    child_start=$(process_start_time "$child" || true)
    # Its output closes when it ends: all it said before is read by then.
    if ! supervise_relay "$output" stop; then break; fi
    exec {output}<&-
    status=0
    wait "$child" 2>/dev/null || status=$?
    child=''
    if [ "$stopping" = 1 ]; then break; fi
    if [ "$started" = 0 ] && [ "$said_ready" = 0 ]; then
      return 1
    fi
    started=1
    if [ $((SECONDS - began)) -lt "$supervise_steady_seconds" ]; then
      quick=$((quick + 1))
    else
      quick=0
      pause_ms=$supervise_pause_ms
    fi
    if [ "$quick" -ge "$supervise_quick_ends" ]; then
      echo "run: the $name ended $quick times in a row within $supervise_steady_seconds s of its start" \
        "(last: $(supervise_describe_end "$status")); not starting it again (its log: $log)" >&2
      return 1
    fi
    # After a long run at once; after a quick end, a pause that doubles.
    pause=''
    if [ "$quick" -gt 0 ]; then
      pause=$((pause_ms / 1000))
      if [ $((pause_ms % 1000)) != 0 ]; then pause+=.$(printf %03d $((pause_ms % 1000))); fi
      pause_ms=$((pause_ms * 2))
    fi
    echo "run: the $name ended unexpectedly ($(supervise_describe_end "$status"));" \
      "starting it again with the same files${pause:+ in $pause s}" >&2
    if [ -n "$pause" ]; then
      sleep "$pause" &
      child=$!
      child_start=$(process_start_time "$child" || true)
      wait "$child" || true
      child=''
    fi
  done
  if [ -n "$child" ]; then
    stop_processes "$name" "$child" "$child_start"
    # What it said as it stopped still reaches the log.
    supervise_relay "$output" drain || true
    exec {output}<&-
  fi
  return 0
}

if [ "${BASH_SOURCE[0]}" = "$0" ]; then
  set -euo pipefail
  # A shell cannot trap a signal ignored from its start: started so, the
  # program starts anew with Ctrl-C's default, which its trap then takes.
  if [ -n "$(trap -p INT)" ]; then exec env --default-signal=INT "$BASH" "$0" "$@"; fi
  supervise_server "$@"
fi
