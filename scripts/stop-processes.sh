#!/usr/bin/env bash
# How the scripts that hold a lesson of their own (scripts/tsan-lesson.sh,
# scripts/exit-after-join.sh) end its programs, as the run's launcher
# (tools/lesson-run) ends the run's: SIGTERM, and SIGKILL for one still there
# LESSON_STOP_SECONDS (default 5, "1.5" alike) later, with a word of which. A
# server hung in its shutdown, one that ignores SIGTERM, or one that is
# stopped never keeps the script waiting. Sourced by scripts/lesson-servers.sh:
#
#   start=$(process_start_time PID)           # right after starting it
#   stop_processes NAME PID START [NAME PID START]...
#
# A process is known by its id and its start time together: ids are reused,
# and an id whose process ended may name another program by now.
# Written for `set -euo pipefail`; Linux only (reads /proc).

stop_seconds=${LESSON_STOP_SECONDS:-5}
# In tenths of a second, as the wait below counts: "5" and "1.5" alike, as
# the run's launcher takes it.
if [[ $stop_seconds =~ ^([0-9]{1,4})(\.([0-9])[0-9]{0,2})?$ ]] && ((10#${BASH_REMATCH[1]} < 3600 ||
  (10#${BASH_REMATCH[1]} == 3600 && ${#BASH_REMATCH[2]} == 0))); then
  stop_tenths=$((10#${BASH_REMATCH[1]} * 10 + 10#${BASH_REMATCH[3]:-0}))
else
  echo "run: LESSON_STOP_SECONDS is the seconds each program has to end before it is killed, such as 5 or 1.5" \
    "(up to 3600); not '$stop_seconds'" >&2
  exit 2
fi

# The start time of process PID (clock ticks since boot, field 22 of its
# stat); fails when there is none, or it has ended (a zombie holds nothing).
process_start_time() {
  # Its own IFS: a trap may run it amid a command given an IFS of its own.
  local stat IFS=' '
  { read -r stat <"/proc/$1/stat"; } 2>/dev/null || return 1
  # The fields after the command name, which may hold spaces: state first.
  stat=${stat##*) }
  # shellcheck disable=SC2086
  set -- $stat
  [ "$1" != Z ] && [ $# -ge 20 ] || return 1
  echo "${20}"
}

# Whether process PID is still the one that started at START.
process_is() {
  local now
  now=$(process_start_time "$1") && [ "$now" = "$2" ]
}

# Ends the processes (NAME PID START each), children of this shell, and
# collects them: SIGTERM to all at once, one deadline for all, then SIGKILL
# for each left, saying so. Waits, so that their ports and files are free
# on return.
stop_processes() {
  local -a names=() pids=() starts=()
  local at waited left
  while [ $# -ge 3 ]; do
    names+=("$1") pids+=("$2") starts+=("$3")
    shift 3
  done
  for at in "${!pids[@]}"; do
    if process_is "${pids[at]}" "${starts[at]}"; then kill -TERM "${pids[at]}" 2>/dev/null || true; fi
  done
  for ((waited = 0; waited < stop_tenths; waited++)); do
    left=0
    for at in "${!pids[@]}"; do
      if process_is "${pids[at]}" "${starts[at]}"; then left=1 && break; fi
    done
    if [ "$left" = 0 ]; then break; fi
    sleep 0.1
  done
  for at in "${!pids[@]}"; do
    if process_is "${pids[at]}" "${starts[at]}"; then
      kill -KILL "${pids[at]}" 2>/dev/null || true
      # Said where the terminal may be gone: a failed write changes nothing.
      echo "run: the ${names[at]} did not end within $stop_seconds s of SIGTERM; killed it (pid ${pids[at]})" >&2 || true
    fi
  done
  for at in "${!pids[@]}"; do wait "${pids[at]}" 2>/dev/null || true; done
}
