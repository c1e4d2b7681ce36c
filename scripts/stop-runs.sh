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
#   nohup       `nohup ./scripts/run.sh >LOG 2>&1 &` in an interactive bash,
#               whose terminal is then closed: the run goes on (to the join,
#               when closed at a step of the start), and some seconds later
#               its launcher, client and servers all still run, on all of the
#               run's ports, and the lesson service answers; then SIGINT to
#               its launcher alone stops it. Faults: "ended with its terminal
#               under nohup" (the run, or a part of it), "did not go on under
#               nohup" (no join), "did not serve under nohup"
#   loop        Ctrl-C typed in the terminal of a shell loop that runs the run
#               again and again (`while true; do ./scripts/run.sh; sleep 2;
#               done`), or, every other try, of a list
#               (`./scripts/run.sh; echo next-command-ran`): the run ends as
#               by ctrl-c and so does the loop or list: no run starts again
#               and the list's next command does not run (within some seconds
#               past the loop's pause), and the shell's prompt comes back.
#               Faults: "the loop went on after Ctrl-C" (the try then closes
#               the terminal to end it), "no prompt after Ctrl-C"
#   ctrl-z      Ctrl-Z typed in the terminal the run is in the foreground of:
#               the shell gives its prompt back (its "Stopped" line) and runs
#               a command typed there; `fg` then resumes the run (the shell
#               names it, none of its processes stays stopped, and it goes on
#               to the join when stopped at a step of the start); then Ctrl-C
#               ends it as the ctrl-c way does. Faults: "Ctrl-Z froze the
#               terminal" (no prompt, or one that runs nothing typed there,
#               the run stopped), "Ctrl-Z did nothing" (nothing of the run
#               stopped, a second Ctrl-Z neither: a first one lost as the
#               terminal passes from one of the run's programs to another is
#               only noted), the try then closing the terminal to end the
#               run; "did not go on after fg"
#
# Most stops come once the client has joined; every few tries one comes at a
# step of the start instead (as soon as the run is seen, its set-up, build,
# lesson service, right after the broker and the media server are up), or at
# the next step when the run is through that one before it is seen there.
# A set-up with everything installed takes a tenth of a second or so: it is
# caught by its process (scripts/setup.sh) among those under the terminal's
# shell, and the try says so when it had ended by the time of the stop.
# Each terminal is a tmux session on a private socket, so a person's own tmux
# is never touched. Run it on busy cores to stop runs that are slow to get
# anywhere:
#
#   taskset -c 0,1 env LESSON_STOP_BUSY=2 scripts/stop-runs.sh 40
#
# After each stop it waits for the run's processes to end, then checks that
# none is left (see marked_pids and run_pids below), that the checkout's lock
# is free and the run's ports closed, and that the terminal's output (and
# the nohup way's LOG) holds no shell warning or abort and, for the ways
# that stop it by Ctrl-C or SIGINT (all but closed and sigterm), says "run:
# stopped by Ctrl-C", and that the run's status is 130 (ctrl-c, loop,
# ctrl-z: asked of the shell once the run has ended, as a run stopped by
# Ctrl-C ends the rest of its command line) or 143 (sigterm). Whatever of
# the run is left is reported, ended (only the processes it can prove are of
# a run it started) and counted; so is each fault, by its kind.
#
# Usage: scripts/stop-runs.sh [TRIES]   (default 40)
#   LESSON_STOP_WAYS      the ways to cycle through, separated by commas
#                         (default ctrl-c,closed,sigterm,background,nohup,loop,ctrl-z)
#   LESSON_STOP_STEP_EVERY every that many tries a stop comes at a step of the
#                         start rather than after the join (default 3; 0 never)
#   LESSON_STOP_BUSY      starts that many busy loops on the script's own cores
#                         (those taskset gave it), ended when it ends
#   LESSON_STOP_WAIT      seconds a stopped run has to end whole (default 30)
#   LESSON_STOP_START_WITHIN seconds a run has to reach the point of its stop
#                         (default 600: the first run may build a lot)
#   LESSON_STOP_KEEP      keeps every try's terminal output, not only those of
#                         the tries that went wrong
# The terminal output of each failed try (try-N.out), and its servers' logs
# and the nohup way's LOG (try-N-logs/), are in build/stop-runs/ (emptied at
# the start). The exit status is 1 when any try left something, printed or
# showed a fault or did not start.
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

IFS=, read -r -a ways <<<"${LESSON_STOP_WAYS:-ctrl-c,closed,sigterm,background,nohup,loop,ctrl-z}"
for way in "${ways[@]}"; do
  case $way in
    ctrl-c | closed | sigterm | background | nohup | loop | ctrl-z) ;;
    *)
      echo "stop-runs: LESSON_STOP_WAYS takes ctrl-c, closed, sigterm, background, nohup, loop and ctrl-z; not '$way'" >&2
      exit 2
      ;;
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
# The tries of each way that showed a fault of each kind, or had a note of
# it, by "WAY|KIND".
declare -A count_kind=()

summary() {
  local way key total=0 left=0 fault=0 unstarted=0 killed=0 noted=0 per=""
  for way in "${ways[@]}"; do
    total=$((total + count_tries[$way])) left=$((left + count_left[$way])) fault=$((fault + count_fault[$way]))
    unstarted=$((unstarted + count_unstarted[$way])) killed=$((killed + count_killed[$way]))
    noted=$((noted + count_noted[$way]))
    per+="; $way: ${count_tries[$way]} stops, ${count_left[$way]} left, ${count_fault[$way]} fault"
    if [ "${count_unstarted[$way]}" -ne 0 ]; then per+=", ${count_unstarted[$way]} did not start"; fi
    while IFS= read -r key; do
      if [ -n "$key" ] && [ "${key%%|*}" = "$way" ]; then per+=", ${count_kind[$key]} ${key#*|}"; fi
    done < <(printf '%s\n' "${!count_kind[@]}" | sort)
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

# Waits, until DEADLINE, for a run started in the terminal whose shell is
# process SHELL to start its set-up (scripts/setup.sh): true once it has,
# false once the run is past it or has ended. Where everything is installed
# the set-up takes a tenth of a second or so, less than a look at every
# process's environment (run_step) may take on busy cores: this looks at
# the processes under the terminal's shell alone, by the kernel's lists of
# each one's children, with the shell's own reads. The set-up's process id
# is left in set_up_pid.
caught_set_up() {
  local shell=$1 deadline=$2 at pid children seen=0
  local -a found=() arguments=()
  while before "$deadline"; do
    found=("$shell") at=0
    while [ $at -lt ${#found[@]} ]; do
      pid=${found[at]} at=$((at + 1))
      for children in "/proc/$pid/task"/*/children; do
        # The list has no line end: read then fails, having read it.
        arguments=()
        { read -r -a arguments <"$children"; } 2>/dev/null || true
        found+=("${arguments[@]}")
      done
    done
    if [ ${#found[@]} -gt 1 ]; then seen=1; elif [ $seen = 1 ]; then return 1; fi
    for pid in "${found[@]:1}"; do
      arguments=()
      { mapfile -d '' -t arguments <"/proc/$pid/cmdline"; } 2>/dev/null || true
      case " ${arguments[*]} " in
        *" scripts/setup.sh "* | *"/scripts/setup.sh "*) set_up_pid=$pid && return 0 ;;
        *scripts/build-client.sh* | *scripts/configure-lesson-servers.sh* | *"/lesson-service/lesson-service "*) return 1 ;;
      esac
    done
    sleep 0.005
  done
  return 1
}

# The launcher of the run of MARK (run.sh becomes it), once it is there.
launcher_of() {
  local pid exe
  for pid in $(marked_pids "$1"); do
    exe=$(readlink "/proc/$pid/exe" 2>/dev/null) || continue
    if [ "${exe% (deleted)}" = "$root/build/run/lesson-run" ]; then echo "$pid" && return; fi
  done
}

# The size of FILE in bytes; and what it holds from byte OFFSET on, without
# the terminal's carriage returns.
size_of() { stat -c %s "$1" 2>/dev/null || echo 0; }
output_since() { { tail -c "+$(($2 + 1))" "$1" | tr -d '\r'; } 2>/dev/null || true; }

# The processes of the run of MARK that are stopped (state T; t when traced).
stopped_of() {
  local pid stat
  for pid in $(marked_pids "$1"); do
    { read -r stat <"/proc/$pid/stat"; } 2>/dev/null || continue
    # The fields after the command name, which may hold spaces: state first.
    stat=${stat##*) }
    case ${stat%% *} in T | t) echo "$pid" ;; esac
  done
}

# The processes that are the run of MARK once its client has joined, as
# "PID START" each: its launcher, its client and its servers (those with the
# servers' state folder in their arguments or as their working folder).
core_of() {
  local pid exe command cwd start
  for pid in $(marked_pids "$1"); do
    exe=$(readlink "/proc/$pid/exe" 2>/dev/null) || continue
    exe=${exe% (deleted)}
    command=$({ tr '\0' ' ' <"/proc/$pid/cmdline"; } 2>/dev/null) || continue
    cwd=$(readlink "/proc/$pid/cwd" 2>/dev/null) || true
    if [ "$exe" = "$root/build/run/lesson-run" ] || [ "$exe" = "$root/build/app/lesson-client" ] ||
      [[ $command == *"$state"* ]] || [ "$cwd" = "$state" ] || [[ $cwd == "$state"/* ]]; then
      if start=$(process_start_time "$pid"); then echo "$pid $start"; fi
    fi
  done
}

# Whether the run's lesson service answers (with whatever status), asked as
# scripts/run-second-client.sh asks it.
service_answers() {
  local url="http://$host:${ports[0]}/api/"
  local -a ca=()
  if [ "$host" != 127.0.0.1 ]; then url="https://$host:${ports[0]}/api/" ca=(--cacert "$root/build/lesson-ca/ca.pem"); fi
  curl -s -m 5 "${ca[@]}" -o /dev/null -X POST -d '{}' "${url}Init/getPCConfig"
}

# Whether something listens on each of the run's ports.
all_listening() {
  local port
  for port in "${ports[@]}"; do
    if [ -z "$(ss -ltnH "sport = :$port" 2>/dev/null || true)" ]; then return 1; fi
  done
}

# Notes a fault of KIND on this try, with the lines that tell it.
fault() {
  local kind=$1
  shift
  is_fault=1
  kinds+=("$kind")
  problems+=("$@")
}

# What a terminal prints that no stop may: the shell's own warnings and
# aborts, a program's crash, and a server of the run started again.
faults='longjmp|run_pending_traps|bad value|trap: |warning:|Aborted|core dumped|Segmentation fault|Bus error|\*\*\*.*terminated|ended unexpectedly|starting it again|serves again'
# Not the stop's fault, though worth a word: the build's own files found cut
# short, by a build stopped in an earlier try or by another build of the same
# tree beside the run's.
build_notes='ninja: warning: premature end of file'

# How long the nohup way watches a run whose terminal has closed before it
# stops it, the loop way watches for its loop going on (past the loop's own
# 2 s pause), and the ctrl-z way waits for the shell's prompt, and for a
# command typed there to run, before it takes the terminal for frozen.
nohup_watch=5
loop_watch=6
prompt_within=10

# Where a stop at step AT came, in words.
where_of() {
  case $1 in
    joined) echo "after the join" ;;
    servers) echo "right after the servers' start" ;;
    typed) echo "before its start" ;;
    started) echo "as it started" ;;
    *) echo "during the $1" ;;
  esac
}

# The nohup way's stop, its terminal closed at the point of its stop: the
# run goes on (to its join, when closed at a step of the start), all of it
# still runs some seconds later and its lesson service answers; then SIGINT
# to its launcher alone, as Ctrl-C in a terminal it still had would.
stop_nohup() {
  local -a core=() described=() gone=()
  local entry at_core deadline launcher
  if [ "$at" = joined ]; then mapfile -t core < <(core_of "$mark"); fi
  tmux_ kill-session -t run 2>/dev/null || true
  set_up_check
  if [ "$at" != joined ]; then
    deadline=$(in_seconds "$start_within")
    while before "$deadline" && [ "$(run_step "$mark" "$output")" != joined ] && [ -n "$(marked_pids "$mark")" ]; do
      sleep 0.1
    done
    if [ "$(run_step "$mark" "$output")" = joined ]; then
      mapfile -t core < <(core_of "$mark")
    elif [ -z "$(marked_pids "$mark")" ]; then
      fault "ended with its terminal under nohup" "its terminal closed $(where_of "$at"), and the run ended before its join"
    else
      fault "did not go on under nohup" \
        "its terminal closed $(where_of "$at"), and the run did not get to its join within $start_within s"
    fi
  fi
  if [ ${#core[@]} -gt 0 ]; then
    for entry in "${core[@]}"; do described+=("$(describe_pid "${entry% *}" | cut -c1-200)"); done
    sleep "$nohup_watch"
    for at_core in "${!core[@]}"; do
      entry=${core[at_core]}
      if ! process_is "${entry% *}" "${entry#* }"; then gone+=("  ${described[at_core]}"); fi
    done
    if [ ${#gone[@]} -gt 0 ]; then
      fault "ended with its terminal under nohup" \
        "${#gone[@]} of its ${#core[@]} processes (launcher, client, servers) ended within $nohup_watch s of its terminal's closing:" \
        "${gone[@]}"
    fi
    if [ -n "$(launcher_of "$mark")" ]; then
      if ! all_listening; then
        fault "did not serve under nohup" "not all of the run's ports listened $nohup_watch s after its terminal closed:" \
          "  $(run_listeners | tr '\n' ' ')"
      elif ! service_answers; then
        fault "did not serve under nohup" "the lesson service did not answer $nohup_watch s after its terminal closed"
      fi
    fi
  fi
  launcher=$(launcher_of "$mark")
  stopped_at=$(now_us)
  if [ -n "$launcher" ]; then
    kill -INT "$launcher" 2>/dev/null || true
    says_ctrl_c=1
  fi
}

# Whether the terminal shows the try's command over, before the run was seen:
# its status line, or (where the run is alone on its line) the shell's
# prompt again.
ended_in_terminal() {
  if grep -aq "stop-runs: the .* ended with status [0-9]" "$file"; then return 0; fi
  case $way in
    ctrl-c | ctrl-z) [ "$(grep -a -o -F 'stop-runs$ ' "$file" | wc -l)" -ge 2 ] ;;
    *) return 1 ;;
  esac
}

# For a stop at the set-up: notes when the set-up caught there had ended by
# the time the stop was sent.
set_up_check() {
  if [ "$at" = set-up ] && [ -n "$set_up_pid" ] && [ ! -e "/proc/$set_up_pid" ]; then
    notes+=("the set-up had ended by the stop")
  fi
}

# Whether the shell's "Stopped" line, then its prompt, show in the terminal's
# output from byte FROM on within SECONDS.
stopped_prompt_after() {
  local from=$1 deadline since
  deadline=$(in_seconds "$2")
  while before "$deadline"; do
    since=$(output_since "$file" "$from")
    if [[ $since =~ \[[0-9]+\]\+\ +Stopped ]] && [[ ${since##*Stopped} == *"stop-runs\$ "* ]]; then return 0; fi
    sleep 0.1
  done
  return 1
}

# The ctrl-z way's stop: Ctrl-Z; the shell's prompt back, and a command
# typed there run; `fg`; the run going on (to its join, when stopped at a
# step of the start), none of it left stopped; then Ctrl-C, as the ctrl-c
# way. A terminal that gives no prompt back, or runs nothing typed there, is
# closed instead, which ends the run.
stop_ctrl_z() {
  local from=0 since deadline prompt=0 took=0 resumed=0 pid why kind
  local -a held=()
  # Sent at once (a set-up may take a tenth of a second only); the shell's
  # "Stopped" line is looked for in the whole output, where it can only
  # follow this.
  tmux_ send-keys -t run C-z 2>/dev/null || true
  set_up_check
  if ! stopped_prompt_after "$from" 2 && [ -z "$(stopped_of "$mark")" ] && [ -n "$(marked_pids "$mark")" ]; then
    # Nothing of the run stopped: the keystroke came as the terminal passed
    # from one of the run's processes to another. A person types it again.
    notes+=("a first Ctrl-Z was lost")
    from=$(size_of "$file")
    tmux_ send-keys -t run C-z 2>/dev/null || true
  fi
  if stopped_prompt_after "$from" $((prompt_within - 2)); then prompt=1; fi
  if [ $prompt = 1 ]; then
    from=$(size_of "$file")
    # Quoted, so that the line as the terminal echoes it (which it does even
    # while a stopped program holds it) never shows what only the shell's
    # running it prints.
    tmux_ send-keys -t run -l 'echo typed-while-"stopped"' 2>/dev/null || true
    tmux_ send-keys -t run Enter 2>/dev/null || true
    deadline=$(in_seconds "$prompt_within")
    while before "$deadline"; do
      since=$(output_since "$file" "$from")
      if [[ $since == *typed-while-stopped* ]]; then took=1 && break; fi
      sleep 0.1
    done
  fi
  if [ $took = 0 ]; then
    why="no prompt came back within $prompt_within s of Ctrl-Z"
    if [ $prompt = 1 ]; then why="its prompt came back after Ctrl-Z, but a command typed there did not run within $prompt_within s"; fi
    why+=" (the run $(where_of "$(run_step "$mark" "$output")"))"
    for pid in $(stopped_of "$mark"); do held+=("  stopped: $(describe_pid "$pid" | cut -c1-200)"); done
    kind="Ctrl-Z froze the terminal"
    if [ $prompt = 0 ] && [ ${#held[@]} -eq 0 ]; then kind="Ctrl-Z did nothing" why+=", and nothing of it stopped"; fi
    fault "$kind" "$why; the terminal was closed to end the run" "${held[@]}"
    stopped_at=$(now_us)
    tmux_ kill-session -t run 2>/dev/null || true
    return
  fi
  from=$(size_of "$file")
  tmux_ send-keys -t run -l fg 2>/dev/null || true
  tmux_ send-keys -t run Enter 2>/dev/null || true
  # The shell names the job it resumes, and none of the run stays stopped.
  deadline=$(in_seconds "$prompt_within")
  while before "$deadline"; do
    since=$(output_since "$file" "$from")
    if [[ $since == *./scripts/run.sh* ]] && [ -n "$(marked_pids "$mark")" ] && [ -z "$(stopped_of "$mark")" ]; then
      resumed=1 && break
    fi
    sleep 0.1
  done
  if [ $resumed = 0 ]; then
    for pid in $(stopped_of "$mark"); do held+=("  stopped: $(describe_pid "$pid" | cut -c1-200)"); done
    if [ -z "$(marked_pids "$mark")" ]; then held+=("  none of it is there any more"); fi
    fault "did not go on after fg" "the run did not go on within $prompt_within s of \`fg\`:" "${held[@]}"
  elif [ "$at" != joined ]; then
    deadline=$(in_seconds "$start_within")
    while before "$deadline" && [ "$(run_step "$mark" "$output")" != joined ] && [ -n "$(marked_pids "$mark")" ]; do
      sleep 0.1
    done
    if [ "$(run_step "$mark" "$output")" != joined ]; then
      fault "did not go on after fg" "stopped $(where_of "$at"), the run did not get to its join after \`fg\`"
    fi
  fi
  stopped_at=$(now_us)
  tmux_ send-keys -t run C-c 2>/dev/null || true
  shows_status=1 says_ctrl_c=1
}

# The loop way, once the run Ctrl-C stopped has ended: no run starts again
# and the list's next command does not run (within the watch, past the
# loop's pause), and the shell's prompt is back. A loop gone on is ended by
# closing its terminal.
watch_loop() {
  local deadline since starts went_on=""
  deadline=$(in_seconds "$loop_watch")
  while before "$deadline"; do
    since=$(output_since "$file" "$loop_from")
    starts=$(grep -a -c "run: no display" "$file" || true)
    if [ -n "$(marked_pids "$mark")" ]; then
      went_on="the run started again" && break
    elif [[ $since == *next-command-ran* ]]; then
      went_on="the list's next command ran" && break
    elif [ "$starts" -gt "$loop_starts" ]; then
      went_on="the run started again (and ended)" && break
    fi
    sleep 0.1
  done
  if [ -n "$went_on" ]; then
    fault "the loop went on after Ctrl-C" "the loop went on after Ctrl-C: $went_on; its terminal was closed to end it"
    tmux_ kill-session -t run 2>/dev/null || true
    deadline=$(in_seconds "$stop_wait")
    while before "$deadline" && [ -n "$(marked_pids "$mark")" ]; do sleep 0.1; done
  elif [[ $(output_since "$file" "$loop_from") != *"stop-runs\$ "* ]]; then
    fault "no prompt after Ctrl-C" "the shell's prompt did not come back within $loop_watch s of the run's end"
  else
    tmux_ send-keys -t run -l "echo \"stop-runs: the run ended with status\" \$?" 2>/dev/null || true
    tmux_ send-keys -t run Enter 2>/dev/null || true
    shows_status=1
  fi
}

declare -A kinds_seen=()
for ((try = 1; try <= tries; try++)); do
  way=${ways[(try - 1) % ${#ways[@]}]}
  point=joined
  if [ "$step_every" -gt 0 ] && [ $((try % step_every)) = 0 ]; then
    point=${early_points[(try / step_every - 1) % ${#early_points[@]}]}
  fi
  mark="$$-$try"
  file="$out/try-$try.out"
  : >"$file"
  # The try's folder, for its servers' logs when it went wrong; and where the
  # run's own output goes: the terminal, or the nohup way's LOG there.
  logs="$out/try-$try-logs"
  output=$file
  if [ "$way" = nohup ]; then
    mkdir -p "$logs"
    output="$logs/run.log"
    : >"$output"
  fi
  began=$(now_us)
  how=$way
  problems=() kinds=() notes=()
  is_fault=0
  # Whether the terminal is to show the run's status, and the run to say
  # that Ctrl-C stopped it (as the stop goes).
  shows_status=0 says_ctrl_c=0
  case $way in
    ctrl-c) shows_status=1 says_ctrl_c=1 ;;
    background) shows_status=1 says_ctrl_c=1 ;;
    sigterm) shows_status=1 ;;
  esac

  # A terminal of its own: an interactive bash in a tmux session, no display
  # (the run is then headless), its whole output piped to FILE. Its prompt is
  # set by env right before it: the shell tmux starts the command with drops
  # PS1.
  env -u DISPLAY -u WAYLAND_DISPLAY -u TMUX -u TMUX_PANE HISTFILE= \
    tmux -L "$socket" -f /dev/null new-session -d -s run -x 200 -y 50 -c "$root" \
    "exec env 'PS1=stop-runs\$ ' bash --norc --noprofile +o history -i"
  tmux_ pipe-pane -t run "exec cat >>'$file'"
  case $way in
    closed)
      tmux_ send-keys -t run -l "$mark_name=$mark ./scripts/run.sh; echo \"stop-runs: the run ended with status\" \$?"
      ;;
    ctrl-c | ctrl-z)
      # Alone on its line, its status asked once it has ended: bash drops
      # the rest of a list whose job Ctrl-C ended (as it should), and goes on
      # with it when a job of it stops.
      tmux_ send-keys -t run -l "$mark_name=$mark ./scripts/run.sh"
      ;;
    sigterm)
      tmux_ send-keys -t run -l "$mark_name=$mark ./scripts/run.sh </dev/null 2>&1 | cat; echo \"stop-runs: the run ended with status\" \${PIPESTATUS[0]}"
      ;;
    background)
      tmux_ send-keys -t run -l "bash -c '$mark_name=$mark ./scripts/run.sh & wait'; echo \"stop-runs: the script ended with status\" \$?"
      ;;
    nohup)
      tmux_ send-keys -t run -l "$mark_name=$mark nohup ./scripts/run.sh >$(printf %q "$output") 2>&1 &"
      ;;
    loop)
      # The two forms in turn, over this way's tries; the list's next command
      # quoted, so that the line as typed never shows what only its running
      # prints.
      if [ $((count_tries[loop] % 2)) = 0 ]; then
        how="loop (while)"
        tmux_ send-keys -t run -l "while true; do $mark_name=$mark ./scripts/run.sh; sleep 2; done"
      else
        how="loop (list)"
        tmux_ send-keys -t run -l "$mark_name=$mark ./scripts/run.sh; echo next-command-\"ran\""
      fi
      ;;
  esac
  tmux_ send-keys -t run Enter

  # Until the run is at the point of its stop; a run that ends before is one
  # that did not start.
  at=typed furthest=typed reached=0 ended=0
  deadline=$(in_seconds "$start_within")
  set_up_pid=""
  if [ "$point" = set-up ]; then
    shell=$(tmux_ display-message -p -t run '#{pane_pid}' 2>/dev/null || true)
    if [ -n "$shell" ] && caught_set_up "$shell" "$deadline"; then at=set-up furthest=set-up reached=1; fi
  fi
  while [ $reached = 0 ] && before "$deadline"; do
    at=$(run_step "$mark" "$output")
    if [ "${step_rank[$at]}" -gt "${step_rank[$furthest]}" ]; then furthest=$at; fi
    if [ "${step_rank[$at]}" -ge "${step_rank[$point]}" ]; then reached=1 && break; fi
    if [ "$at" = typed ] && { [ "$furthest" != typed ] || ended_in_terminal; }; then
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
  # Where the loop way's terminal output after the stop begins, and how many
  # runs it has seen start.
  if [ "$way" = loop ]; then
    loop_from=$(size_of "$file")
    loop_starts=$(grep -a -c "run: no display" "$file" || true)
  fi
  case $way in
    ctrl-c | background) tmux_ send-keys -t run C-c && set_up_check ;;
    closed)
      if [ $((try / ${#ways[@]} % 2)) = 0 ]; then
        how="closed (kill-session)" && tmux_ kill-session -t run
      else
        how="closed (kill-server)" && tmux_ kill-server
      fi
      set_up_check
      ;;
    sigterm)
      if [ -n "$launcher" ]; then
        kill -TERM "$launcher" 2>/dev/null || true
        set_up_check
      else
        no_launcher=1
        problems+=("its launcher was not found; stopped by Ctrl-C instead")
        tmux_ send-keys -t run C-c
      fi
      ;;
    nohup)
      if [ $reached = 1 ]; then
        stop_nohup
      else
        tmux_ kill-session -t run 2>/dev/null || true
        launcher=$(launcher_of "$mark")
        if [ -n "$launcher" ]; then kill -INT "$launcher" 2>/dev/null || true; fi
      fi
      ;;
    loop)
      # A loop whose run did not start is not watched: its terminal closes.
      if [ $reached = 1 ]; then
        tmux_ send-keys -t run C-c
        set_up_check
        says_ctrl_c=1
      else
        tmux_ kill-session -t run 2>/dev/null || true
      fi
      ;;
    ctrl-z)
      if [ $reached = 1 ]; then
        stop_ctrl_z
      else
        tmux_ send-keys -t run C-c 2>/dev/null || true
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
  if [ "$way" = loop ] && [ $reached = 1 ] && [ -z "$(marked_pids "$mark")" ]; then watch_loop; fi
  if { [ "$way" = ctrl-c ] || [ "$way" = ctrl-z ]; } && [ $shows_status = 1 ]; then
    tmux_ send-keys -t run -l "echo \"stop-runs: the run ended with status\" \$?" 2>/dev/null || true
    tmux_ send-keys -t run Enter 2>/dev/null || true
  fi
  if [ $shows_status = 1 ]; then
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
    # One that has ended since it was listed is no one's.
    if ! grep -q -a -z -x -F -e "$mark_name=$mark" "/proc/$pid/environ" 2>/dev/null && [ -d "/proc/$pid" ]; then
      others+=("$(describe_pid "$pid")")
    fi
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

  # What the terminal (and the nohup way's LOG) printed.
  if [ $no_launcher = 1 ]; then is_fault=1; fi
  outputs=("$file")
  if [ "$output" != "$file" ]; then outputs+=("$output"); fi
  printed=$(grep -a -n -E "$faults" "${outputs[@]}" | grep -a -v -F "$build_notes" | tr -d '\r' | cut -c1-300 || true)
  if [ -n "$printed" ]; then
    is_fault=1
    problems+=("the terminal printed:")
    while IFS= read -r line; do problems+=("  $line"); done <<<"$printed"
  fi
  if [ $failed_start = 0 ]; then
    if [ $says_ctrl_c = 1 ] && ! grep -aq "run: stopped by Ctrl-C" "$output"; then
      is_fault=1 && problems+=("no \"run: stopped by Ctrl-C\"")
    fi
    expected=""
    if [ $shows_status = 1 ]; then
      case $way in ctrl-c | loop | ctrl-z) expected=130 ;; sigterm) expected=143 ;; esac
    fi
    if [ -n "$expected" ] && ! grep -aq "stop-runs: the run ended with status $expected" "$file"; then
      is_fault=1
      status=$(grep -a -o "stop-runs: the run ended with status [0-9]*" "$file" | tail -1 || true)
      problems+=("the run's status is not $expected: ${status:-the run did not end in the terminal}")
    fi
  fi
  noted=""
  if grep -aq -F "$build_notes" "${outputs[@]}"; then
    noted="; the build said \"$build_notes\""
    count_noted[$way]=$((count_noted[$way] + 1))
  fi
  killed=""
  if grep -aq "did not end within .* killed it" "${outputs[@]}"; then
    killed="; the run had to kill a program"
    count_killed[$way]=$((count_killed[$way] + 1))
  fi

  count_tries[$way]=$((count_tries[$way] + 1))
  if [ $failed_start = 1 ]; then count_unstarted[$way]=$((count_unstarted[$way] + 1)); fi
  if [ $is_left = 1 ]; then count_left[$way]=$((count_left[$way] + 1)); fi
  if [ $is_fault = 1 ]; then count_fault[$way]=$((count_fault[$way] + 1)); fi
  # Each kind of fault, and each note ("where ..."), once a try.
  kinds_seen=()
  for kind in "${kinds[@]}" "${notes[@]/#/where }"; do
    if [ -n "${kinds_seen[$kind]:-}" ]; then continue; fi
    kinds_seen[$kind]=1
    count_kind["$way|$kind"]=$((${count_kind["$way|$kind"]:-0} + 1))
  done
  took="$(seconds $(((stopped_at - began) / 1000))) s to the stop, $(seconds $(((ended_at - stopped_at) / 1000))) s to end"
  where=$(where_of "$at")
  for line in "${notes[@]}"; do noted+="; $line"; done
  if [ ${#problems[@]} -eq 0 ]; then
    echo "stop-runs: try $try: $how $where: ok ($took)$killed$noted"
    if [ -z "${LESSON_STOP_KEEP:-}" ]; then rm -rf "$file" "$logs"; fi
  else
    echo "stop-runs: try $try: $how $where ($took)$noted:"
    for line in "${problems[@]}"; do echo "stop-runs:   $line"; done
    grep -a -h "did not end within .* killed it" "${outputs[@]}" | tr -d '\r' | sed 's/^/stop-runs:   the run said: /' || true
    mkdir -p "$logs"
    cp -p "$state"/*.log "$logs/" 2>/dev/null || true
    if [ "$output" != "$file" ]; then
      echo "stop-runs:   its terminal's output: $file; the run's output and its servers' logs: $logs/"
    else
      echo "stop-runs:   its terminal's output: $file; its servers' logs: $logs/"
    fi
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
