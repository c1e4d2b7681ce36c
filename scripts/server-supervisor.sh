#!/usr/bin/env bash
# Keeps a server of the run going. Sourced by scripts/run.sh, which runs
#
#   supervise_server NAME LOG READY -- COMMAND [ARGUMENT...] &
#
# COMMAND's output and errors go on to the terminal and are appended to LOG;
# READY (an extended regular expression) matches the line it prints once it
# serves. When it ends while the run goes on, the supervisor says so on
# stderr and starts it again with the same arguments, so the same port and
# files: a crash costs the lesson seconds, not its joins and renewals. It
# returns instead
#   - 0 on SIGTERM (the run is stopping): it ends the server first (SIGTERM,
#     SIGKILL after supervise_stop_seconds) and says nothing;
#   - 1 when the first start ended before its READY line: a setting is
#     wrong, and the run says so;
#   - 1 when the server ended supervise_quick_ends times in a row within
#     supervise_steady_seconds of its start: it would only end again.
#     Before each start after such an end it waits, from supervise_pause_ms
#     on, twice as long each time.
# Written for `set -euo pipefail` callers; Linux only (reads /proc).

supervise_steady_seconds=${supervise_steady_seconds:-30}
supervise_quick_ends=${supervise_quick_ends:-5}
supervise_pause_ms=${supervise_pause_ms:-1000}
supervise_stop_seconds=${supervise_stop_seconds:-5}

# Lines of LOG matching READY so far.
supervise_ready_lines() {
  local count
  count=$(grep -c -E -- "$2" "$1" 2>/dev/null || true)
  echo "${count:-0}"
}

# Whether LOG has more lines matching READY than COUNT. The server's output
# reaches the log through tee, which may still be writing what a server that
# ended at once said before its end: a bounded while is given for that.
supervise_said_ready() {
  local log=$1 ready=$2 count=$3 tries
  for ((tries = 0; tries < 30; tries++)); do
    [ "$(supervise_ready_lines "$log" "$ready")" -gt "$count" ] && return 0
    sleep 0.1
  done
  return 1
}

# Whether child PID still runs: an ended child this shell has not collected
# yet is a zombie, which `kill -0` still finds.
supervise_running() {
  local stat
  stat=$(cat "/proc/$1/stat" 2>/dev/null) || return 1
  stat=${stat##*) }
  [ "${stat%% *}" != Z ]
}

# How a wait status reads: "exit status 1", "killed by SIGKILL".
supervise_describe_end() {
  if [ "$1" -gt 128 ]; then
    echo "killed by SIG$(kill -l $(($1 - 128)) 2>/dev/null || echo $(($1 - 128)))"
  else
    echo "exit status $1"
  fi
}

# Ends child PID (SIGTERM, then SIGKILL) and collects it.
supervise_end_child() {
  local pid=$1 waited
  kill -TERM "$pid" 2>/dev/null || true
  for ((waited = 0; waited < supervise_stop_seconds * 10; waited++)); do
    supervise_running "$pid" || break
    sleep 0.1
  done
  if supervise_running "$pid"; then kill -KILL "$pid" 2>/dev/null || true; fi
  wait "$pid" 2>/dev/null || true
}

supervise_server() {
  local name=$1 log=$2 ready=$3
  shift 4 # NAME LOG READY --
  local child='' stopping=0 started=0 quick=0 pause_ms=$supervise_pause_ms began status readies pause
  # The child (the server, or the pause before starting it) is asked to end
  # at once: a TERM that comes just before a wait then cannot leave the wait
  # hanging on a server that runs on.
  trap 'stopping=1; if [ -n "$child" ]; then kill -TERM "$child" 2>/dev/null || true; fi' TERM
  while [ "$stopping" = 0 ]; do
    readies=$(supervise_ready_lines "$log" "$ready")
    began=$SECONDS
    "$@" > >(tee -a "$log") 2>&1 &
    child=$!
    if [ "$started" = 1 ]; then
      while [ "$stopping" = 0 ] && supervise_running "$child" &&
        [ "$(supervise_ready_lines "$log" "$ready")" -le "$readies" ]; do
        sleep 0.1
      done
      if [ "$stopping" = 0 ] && supervise_running "$child"; then
        echo "run: the $name serves again" >&2
      fi
    fi
    if [ "$stopping" = 1 ]; then break; fi
    status=0
    # (Its end is told below, not by the shell's own job report.)
    wait "$child" 2>/dev/null || status=$?
    if [ "$stopping" = 1 ]; then break; fi
    child=''
    if [ "$started" = 0 ] && ! supervise_said_ready "$log" "$ready" "$readies"; then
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
      wait "$child" || true
      child=''
    fi
  done
  if [ -n "$child" ]; then supervise_end_child "$child"; fi
  return 0
}
