#!/usr/bin/env bash
# Starts this checkout's run (scripts/run.sh, headless: it joins the sample
# lesson as student Ana) many times and stops it each time the way a person
# does, one way after the other, then counts the runs that left something
# behind or printed a fault on their way out. Not part of scripts/test.sh: it
# takes the run's own ports (8642-8645) and lock, so no run of this checkout
# may go on beside it, and a try takes some seconds (the first one builds).
# The ways:
#
#   ctrl-c      Ctrl-C typed in the terminal the run is in the foreground of
#   closed      that terminal closed (its tmux session or server killed), the
#               run in the foreground of an interactive bash
#   sigterm     SIGTERM to the run's launcher alone, as an editor's stop
#               button does (the run's input and output are pipes)
#   background  Ctrl-C typed in the terminal of a script that runs the run in
#               its background (`bash -c './scripts/run.sh & wait'`), where
#               the shell makes it ignore Ctrl-C
#
# Most stops come once the client has joined; every few tries one comes at a
# step of the start instead (as soon as the run is seen, its set-up, build,
# lesson service, right after the broker and the media server are up), or at
# the next step when the run is through that one before it is seen there.
# Each terminal is a tmux session on a private socket, so a person's own tmux
# is never touched. Run it on busy cores to stop runs that are slow to get
# anywhere:
#
#   taskset -c 0,1 env LESSON_STOP_BUSY=2 scripts/stop-runs.sh 40
#
# After each stop it waits for the run's processes to end, then checks that
# none is left (see marked_pids and run_pids below), that the checkout's lock
# is free and the run's ports closed, and that the terminal's output holds no
# shell warning or abort and, for the Ctrl-C ways, says "run: stopped by
# Ctrl-C" (status 130; 143 after SIGTERM). Whatever of the run is left is
# reported, ended (only the processes it can prove are of a run it started)
# and counted.
#
# Usage: scripts/stop-runs.sh [TRIES]   (default 40)
#   LESSON_STOP_WAYS      the ways to cycle through, separated by commas
#                         (default ctrl-c,closed,sigterm,background)
#   LESSON_STOP_STEP_EVERY every that many tries a stop comes at a step of the
#                         start rather than after the join (default 3; 0 never)
#   LESSON_STOP_BUSY      starts that many busy loops on the script's own cores
#                         (those taskset gave it), ended when it ends
#   LESSON_STOP_WAIT      seconds a stopped run has to end whole (default 30)
#   LESSON_STOP_START_WITHIN seconds a run has to reach the point of its stop
#                         (default 600: the first run may build a lot)
#   LESSON_STOP_KEEP      keeps every try's terminal output, not only those of
#                         the tries that went wrong
# The terminal output of each failed try, and its servers' logs, are in
# build/stop-runs/ (emptied at the start). The exit status is 1 when any try left something,
# printed a fault or did not start.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
tries=${1:-40}
if ! [[ $tries =~ ^[1-9][0-9]{0,5}$ ]]; then
  echo "usage: scripts/stop-runs.sh [TRIES]" >&2
  exit 2
fi

# shellcheck source=scripts/stop-processes.sh
source scripts/stop-processes.sh

IFS=, read -r -a ways <<<"${LESSON_STOP_WAYS:-ctrl-c,closed,sigterm,background}"
for way in "${ways[@]}"; do
  case $way in
    ctrl-c | closed | sigterm | background) ;;
    *) echo "stop-runs: LESSON_STOP_WAYS takes ctrl-c, closed, sigterm and background; not '$way'" >&2; exit 2 ;;
  esac
done
step_every=${LESSON_STOP_STEP_EVERY:-3}
busy=${LESSON_STOP_BUSY:-0}
stop_wait=${LESSON_STOP_WAIT:-30}
start_within=${LESSON_STOP_START_WITHIN:-600}
for setting in step_every busy stop_wait start_within; do
  if ! [[ ${!setting} =~ ^[0-9]{1,5}$ ]]; then
    echo "stop-runs: LESSON_STOP_${setting^^} takes a whole number, not '${!setting}'" >&2
    exit 2
  fi
done
if ! command -v tmux >/dev/null; then
  echo "stop-runs: needs tmux (scripts/setup.sh installs it)" >&2
  exit 1
fi

lock="$root/build/lesson-servers.lock"
state="$root/build/lesson-servers"
host=${LESSON_HOST:-127.0.0.1}
ports=("${LESSON_SERVICE_PORT:-8642}" "${LESSON_BROKER_PORT:-8643}" "${LESSON_SFU_PORT:-8644}" "${LESSON_SFU_ADMIN_PORT:-8645}")
out="$root/build/stop-runs"
# The terminals' tmux server, on a socket of this script's own.
socket="lesson-stop-runs-$$"
tmux_() { tmux -L "$socket" "$@"; }
# Every process a try's run starts carries this in its environment (each
# program of the run passes its environment on): LESSON_STOP_RUN=<this
# script's pid>-<try>. That is how the script knows, and can prove, which
# processes are of a run it started; no one else's program carries it.
mark_name=LESSON_STOP_RUN

# What shows that a process belongs to some run of this checkout, marked or
# not (fixed strings, from a file, so that the grep looking for them never
# finds itself): the servers' state folder in the arguments (the launcher,
# the lesson service, the broker, the media server and their wrappers).
patterns=$(mktemp /tmp/stop-runs-patterns.XXXXXX)
printf '%s\n' "$state" >"$patterns"

busy_loops=()
tries_done=0
interrupted=0

# Microseconds since the epoch; and milliseconds as seconds with one decimal.
now_us() { echo "${EPOCHREALTIME//[!0-9]/}"; }
seconds() { echo "$(($1 / 1000)).$(($1 % 1000 / 100))"; }
# A deadline SECONDS from now, and whether it is still ahead.
in_seconds() { echo $(($(now_us) + $1 * 1000000)); }
before() { [ "$(now_us)" -lt "$1" ]; }

# The processes (pids) whose environment carries MARK, or, given "all",
# any mark of this script.
marked_pids() {
  local mark=$1
  if [ "$mark" = all ]; then mark="$$-[0-9]+"; fi
  local -a procs=(/proc/[0-9]*)
  { grep -l -a -z -E -e "^$mark_name=$mark\$" "${procs[@]/%//environ}" 2>/dev/null || true; } | cut -d/ -f3 | sort -un
}

# The processes of any run of this checkout, marked or not: those holding
# its lock open, those with the servers' state folder in their arguments or
# as their working folder (the media server), and the run's client (this
# checkout's client program, given the run's lesson service). The processes
# are listed here, before any search starts, so that none finds itself.
run_pids() {
  local -a procs=(/proc/[0-9]*)
  local pid
  {
    find -L "${procs[@]/%//fd}" -maxdepth 1 -samefile "$lock" 2>/dev/null | cut -d/ -f3 || true
    grep -l -a -F -f "$patterns" "${procs[@]/%//cmdline}" 2>/dev/null | cut -d/ -f3 || true
    find "${procs[@]/%//cwd}" -maxdepth 0 \( -lname "$state" -o -lname "$state/*" \) 2>/dev/null | cut -d/ -f3 || true
    for pid in $(grep -l -a -F -e "$host:${ports[0]}/api/" "${procs[@]/%//cmdline}" 2>/dev/null | cut -d/ -f3 || true); do
      if [ "$(readlink "/proc/$pid/exe" 2>/dev/null)" = "$root/build/app/lesson-client" ]; then echo "$pid"; fi
    done
  } | sort -un
}

# The processes holding the checkout's lock open.
lock_holders() {
  local -a procs=(/proc/[0-9]*)
  find -L "${procs[@]/%//fd}" -maxdepth 1 -samefile "$lock" 2>/dev/null | cut -d/ -f3 | sort -un || true
}

# Says what process PID is: its program, arguments and working folder.
describe_pid() {
  local pid=$1 command cwd
  command=$({ tr '\0' ' ' <"/proc/$pid/cmdline"; } 2>/dev/null) || true
  cwd=$(readlink "/proc/$pid/cwd" 2>/dev/null) || true
  echo "pid $pid: ${command:-(gone)}${cwd:+ (in $cwd)}"
}

# The listening sockets on the run's ports, one line each (with the
# listening program where ss can name it).
run_listeners() {
  local port
  for port in "${ports[@]}"; do
    ss -ltnpH "sport = :$port" 2>/dev/null || true
  done
}

# Ends the processes marked MARK (see marked_pids): SIGTERM, then, for one
# still there WAIT seconds later, SIGKILL. Only a process that still is the
# one found marked (same id, same start) is signalled.
end_marked() {
  local mark=$1 wait=$2 pid start at deadline left
  local -a found=() starts=()
  for pid in $(marked_pids "$mark"); do
    if start=$(process_start_time "$pid"); then found+=("$pid") starts+=("$start"); fi
  done
  if [ ${#found[@]} -eq 0 ]; then return 0; fi
  for at in "${!found[@]}"; do
    if process_is "${found[at]}" "${starts[at]}"; then kill -TERM "${found[at]}" 2>/dev/null || true; fi
  done
  deadline=$(in_seconds "$wait")
  while before "$deadline"; do
    left=0
    for at in "${!found[@]}"; do
      if process_is "${found[at]}" "${starts[at]}"; then left=1 && break; fi
    done
    if [ $left = 0 ]; then return 0; fi
    sleep 0.1
  done
  for at in "${!found[@]}"; do
    if process_is "${found[at]}" "${starts[at]}"; then
      echo "stop-runs:   killed $(describe_pid "${found[at]}")"
      kill -KILL "${found[at]}" 2>/dev/null || true
    fi
  done
}

declare -A count_tries=() count_left=() count_fault=() count_unstarted=() count_killed=() count_noted=()
for way in "${ways[@]}"; do
  count_tries[$way]=0 count_left[$way]=0 count_fault[$way]=0 count_unstarted[$way]=0 count_killed[$way]=0 count_noted[$way]=0
done

summary() {
  local way total=0 left=0 fault=0 unstarted=0 killed=0 noted=0 per=""
  for way in "${ways[@]}"; do
    total=$((total + count_tries[$way])) left=$((left + count_left[$way])) fault=$((fault + count_fault[$way]))
    unstarted=$((unstarted + count_unstarted[$way])) killed=$((killed + count_killed[$way]))
    noted=$((noted + count_noted[$way]))
    per+="; $way: ${count_tries[$way]} stops, ${count_left[$way]} left, ${count_fault[$way]} fault"
    if [ "${count_unstarted[$way]}" -ne 0 ]; then per+=", ${count_unstarted[$way]} did not start"; fi
  done
  echo "stop-runs: $total stops: $left left something, $fault printed a fault, $unstarted did not start" \
    "($killed where the run had to kill a program of its own, $noted where the build found its files cut short)$per"
  [ $((left + fault + unstarted)) -eq 0 ]
}

cleanup() {
  trap '' INT TERM HUP
  # Closing the terminals stops a run still in one.
  tmux_ kill-server 2>/dev/null || true
  # A tmux server leaves its socket behind.
  local socket_file
  socket_file="${TMUX_TMPDIR:-/tmp}/tmux-$(id -u)/$socket"
  if [ -S "$socket_file" ]; then rm -f "$socket_file"; fi
  end_marked all 15 || true
  if [ ${#busy_loops[@]} -gt 0 ]; then
    kill "${busy_loops[@]}" 2>/dev/null || true
    wait "${busy_loops[@]}" 2>/dev/null || true
  fi
  rm -f "$patterns"
  if [ $interrupted = 1 ]; then
    echo "stop-runs: interrupted after $tries_done of $tries tries; its terminals and runs are ended"
    summary || true
  fi
}
trap cleanup EXIT
trap 'interrupted=1; exit 130' INT
trap 'interrupted=1; exit 143' TERM
trap 'interrupted=1; exit 129' HUP

if ! flock -n "$lock" true || [ -n "$(run_pids)" ] || [ -n "$(run_listeners)" ]; then
  echo "stop-runs: a run of this checkout is going on (or something holds its ports); stop it first:" >&2
  for pid in $(run_pids); do echo "stop-runs:   $(describe_pid "$pid")" >&2; done
  run_listeners >&2
  exit 1
fi

rm -rf "$out" && mkdir -p "$out"
for ((n = 0; n < busy; n++)); do
  # Ended with the script even should it be killed outright.
  setpriv --pdeathsig KILL -- bash -c 'while :; do :; done' &
  busy_loops+=($!)
done

# The steps of a run, in order, as the script sees them: a step of the start
# by the process running it, the servers and the join by what the run says.
steps=(typed started set-up build configuration service servers joined)
declare -A step_rank=()
for at in "${!steps[@]}"; do step_rank[${steps[at]}]=$at; done
# Where the stops before the join come, in turn: "started" as soon as a
# process of the run is seen (scripts/run.sh, or the launcher it becomes).
early_points=(started set-up build service servers)

# The step the run of MARK, with its terminal's output in FILE, has got to.
run_step() {
  local mark=$1 file=$2 pid command got=typed
  if grep -aq "headless: staying in the lesson" "$file"; then echo joined && return; fi
  if grep -aq "run: message broker on" "$file"; then echo servers && return; fi
  for pid in $(marked_pids "$mark"); do
    command=$({ tr '\0' ' ' <"/proc/$pid/cmdline"; } 2>/dev/null) || continue
    local step=started
    case $command in
      */lesson-service/lesson-service\ *) step=service ;;
      *scripts/configure-lesson-servers.sh*) step=configuration ;;
      *scripts/build-client.sh*) step=build ;;
      *scripts/setup.sh*) step=set-up ;;
    esac
    if [ "${step_rank[$step]}" -gt "${step_rank[$got]}" ]; then got=$step; fi
  done
  echo "$got"
}

# The launcher of the run of MARK (run.sh becomes it), once it is there.
launcher_of() {
  local pid exe
  for pid in $(marked_pids "$1"); do
    exe=$(readlink "/proc/$pid/exe" 2>/dev/null) || continue
    if [ "${exe% (deleted)}" = "$root/build/run/lesson-run" ]; then echo "$pid" && return; fi
  done
}

# What a terminal prints that no stop may: the shell's own warnings and
# aborts, a program's crash, and a server of the run started again.
faults='longjmp|run_pending_traps|bad value|trap: |warning:|Aborted|core dumped|Segmentation fault|Bus error|\*\*\*.*terminated|ended unexpectedly|starting it again|serves again'
# Not the stop's fault, though worth a word: the build's own files found cut
# short, by a build stopped in an earlier try or by another build of the same
# tree beside the run's.
build_notes='ninja: warning: premature end of file'

for ((try = 1; try <= tries; try++)); do
  way=${ways[(try - 1) % ${#ways[@]}]}
  point=joined
  if [ "$step_every" -gt 0 ] && [ $((try % step_every)) = 0 ]; then
    point=${early_points[(try / step_every - 1) % ${#early_points[@]}]}
  fi
  mark="$$-$try"
  file="$out/try-$try.out"
  : >"$file"
  began=$(now_us)
  how=$way

  # A terminal of its own: an interactive bash in a tmux session, no display
  # (the run is then headless), its whole output piped to FILE.
  env -u DISPLAY -u WAYLAND_DISPLAY -u TMUX -u TMUX_PANE HISTFILE= PS1='stop-runs$ ' \
    tmux -L "$socket" -f /dev/null new-session -d -s run -x 200 -y 50 -c "$root" \
    "exec bash --norc --noprofile +o history -i"
  tmux_ pipe-pane -t run "exec cat >>'$file'"
  case $way in
    ctrl-c | closed)
      tmux_ send-keys -t run -l "$mark_name=$mark ./scripts/run.sh; echo \"stop-runs: the run ended with status\" \$?"
      ;;
    sigterm)
      tmux_ send-keys -t run -l "$mark_name=$mark ./scripts/run.sh </dev/null 2>&1 | cat; echo \"stop-runs: the run ended with status\" \${PIPESTATUS[0]}"
      ;;
    background)
      tmux_ send-keys -t run -l "bash -c '$mark_name=$mark ./scripts/run.sh & wait'; echo \"stop-runs: the script ended with status\" \$?"
      ;;
  esac
  tmux_ send-keys -t run Enter

  # Until the run is at the point of its stop; a run that ends before is one
  # that did not start.
  at=typed furthest=typed reached=0 ended=0
  deadline=$(in_seconds "$start_within")
  while before "$deadline"; do
    at=$(run_step "$mark" "$file")
    if [ "${step_rank[$at]}" -gt "${step_rank[$furthest]}" ]; then furthest=$at; fi
    if [ "${step_rank[$at]}" -ge "${step_rank[$point]}" ]; then reached=1 && break; fi
    if [ "$at" = typed ] && { [ "$furthest" != typed ] || grep -aq "stop-runs: the .* ended with status [0-9]" "$file"; }; then
      ended=1 && break
    fi
    # A step of the start may take a tenth of a second only.
    if [ "$point" = joined ]; then sleep 0.1; else sleep 0.01; fi
  done
  # The sigterm way signals the launcher itself, which run.sh becomes.
  launcher=""
  if [ $reached = 1 ] && [ "$way" = sigterm ]; then
    deadline=$(in_seconds 5)
    while before "$deadline"; do
      launcher=$(launcher_of "$mark")
      if [ -n "$launcher" ]; then break; fi
      sleep 0.05
    done
  fi
  stopped_at=$(now_us)

  problems=()
  failed_start=0 no_launcher=0
  if [ $reached = 0 ]; then
    failed_start=1
    if [ $ended = 1 ]; then
      problems+=("the run ended by itself before the point of its stop ($point); it got as far as: $furthest")
    else
      problems+=("the run did not get to the point of its stop ($point) within $start_within s; it got as far as: $furthest")
    fi
    at=$furthest
  fi
  case $way in
    ctrl-c | background) tmux_ send-keys -t run C-c ;;
    closed)
      if [ $((try / ${#ways[@]} % 2)) = 0 ]; then
        how="closed (kill-session)" && tmux_ kill-session -t run
      else
        how="closed (kill-server)" && tmux_ kill-server
      fi
      ;;
    sigterm)
      if [ -n "$launcher" ]; then
        kill -TERM "$launcher" 2>/dev/null || true
      else
        no_launcher=1
        problems+=("its launcher was not found; stopped by Ctrl-C instead")
        tmux_ send-keys -t run C-c
      fi
      ;;
  esac

  # The run ends whole within the bound, and says how it ended.
  deadline=$(in_seconds "$stop_wait")
  while before "$deadline"; do
    if [ -z "$(marked_pids "$mark")" ]; then break; fi
    sleep 0.1
  done
  ended_at=$(now_us)
  if [ "$way" != closed ]; then
    deadline=$(in_seconds 3)
    while before "$deadline"; do
      if grep -aq "stop-runs: the .* ended with status [0-9]" "$file"; then break; fi
      sleep 0.1
    done
  fi
  left=()
  for pid in $(marked_pids "$mark"); do left+=("$(describe_pid "$pid")"); done
  tmux_ kill-server 2>/dev/null || true
  # The pane's output is all in FILE once its cat has ended.
  sleep 0.2

  if [ ${#left[@]} -gt 0 ]; then
    problems+=("${#left[@]} process(es) of it still there ${stop_wait} s after the stop:")
    for line in "${left[@]}"; do problems+=("  $line"); done
  fi
  others=()
  for pid in $(run_pids); do
    if ! grep -q -a -z -x -F -e "$mark_name=$mark" "/proc/$pid/environ" 2>/dev/null; then others+=("$(describe_pid "$pid")"); fi
  done
  listeners=$(run_listeners)
  lock_held=0
  if ! flock -n "$lock" true; then lock_held=1; fi

  is_left=0
  if [ ${#left[@]} -gt 0 ] || [ ${#others[@]} -gt 0 ] || [ -n "$listeners" ] || [ $lock_held = 1 ]; then is_left=1; fi
  if [ ${#others[@]} -gt 0 ]; then
    problems+=("process(es) of this checkout's run that this try did not start:")
    for line in "${others[@]}"; do problems+=("  $line"); done
  fi
  if [ -n "$listeners" ]; then
    problems+=("listening on the run's ports:")
    while IFS= read -r line; do problems+=("  $line"); done <<<"$listeners"
  fi
  if [ $lock_held = 1 ]; then
    problems+=("the checkout's lock is still held")
    for pid in $(lock_holders); do
      problems+=("  by $(describe_pid "$pid")")
    done
  fi

  # What the terminal printed.
  is_fault=$no_launcher
  printed=$(grep -a -n -E "$faults" "$file" | grep -a -v -F "$build_notes" | tr -d '\r' | cut -c1-300 || true)
  if [ -n "$printed" ]; then
    is_fault=1
    problems+=("the terminal printed:")
    while IFS= read -r line; do problems+=("  $line"); done <<<"$printed"
  fi
  if [ $failed_start = 0 ]; then
    if [ "$way" = ctrl-c ] || [ "$way" = background ]; then
      if ! grep -aq "run: stopped by Ctrl-C" "$file"; then is_fault=1 && problems+=("no \"run: stopped by Ctrl-C\""); fi
    fi
    expected=""
    case $way in ctrl-c) expected=130 ;; sigterm) expected=143 ;; esac
    if [ -n "$expected" ] && ! grep -aq "stop-runs: the run ended with status $expected" "$file"; then
      is_fault=1
      status=$(grep -a -o "stop-runs: the run ended with status [0-9]*" "$file" | tail -1 || true)
      problems+=("the run's status is not $expected: ${status:-the run did not end in the terminal}")
    fi
  fi
  noted=""
  if grep -aq -F "$build_notes" "$file"; then
    noted="; the build said \"$build_notes\""
    count_noted[$way]=$((count_noted[$way] + 1))
  fi
  killed=""
  if grep -aq "did not end within .* killed it" "$file"; then
    killed="; the run had to kill a program"
    count_killed[$way]=$((count_killed[$way] + 1))
  fi

  count_tries[$way]=$((count_tries[$way] + 1))
  if [ $failed_start = 1 ]; then count_unstarted[$way]=$((count_unstarted[$way] + 1)); fi
  if [ $is_left = 1 ]; then count_left[$way]=$((count_left[$way] + 1)); fi
  if [ $is_fault = 1 ]; then count_fault[$way]=$((count_fault[$way] + 1)); fi
  took="$(seconds $(((stopped_at - began) / 1000))) s to the stop, $(seconds $(((ended_at - stopped_at) / 1000))) s to end"
  case $at in
    joined) where="after the join" ;;
    servers) where="right after the servers' start" ;;
    typed) where="before its start" ;;
    started) where="as it started" ;;
    *) where="during the $at" ;;
  esac
  if [ ${#problems[@]} -eq 0 ]; then
    echo "stop-runs: try $try: $how $where: ok ($took)$killed$noted"
    if [ -z "${LESSON_STOP_KEEP:-}" ]; then rm -f "$file"; fi
  else
    echo "stop-runs: try $try: $how $where ($took)$noted:"
    for line in "${problems[@]}"; do echo "stop-runs:   $line"; done
    grep -a "did not end within .* killed it" "$file" | tr -d '\r' | sed 's/^/stop-runs:   the run said: /' || true
    mkdir -p "$out/try-$try-logs"
    cp -p "$state"/*.log "$out/try-$try-logs/" 2>/dev/null || true
    echo "stop-runs:   its terminal's output: $file; its servers' logs: $out/try-$try-logs/"
    # Ended here, so that the next try can start: the marked ones only.
    if [ ${#left[@]} -gt 0 ]; then end_marked "$mark" 5; fi
    if [ ${#others[@]} -gt 0 ] || ! flock -n "$lock" true; then
      echo "stop-runs: stops here: processes of this checkout's run are left that it cannot prove a run of its own" \
        "(see above); end them, then start it again" >&2
      tries_done=$try
      summary || true
      exit 1
    fi
  fi
  tries_done=$try
done

summary
