#!/usr/bin/env bash
# Starts one more client, as another participant of the lesson that
# scripts/run.sh serves (run that first, in another terminal). It keeps its
# own settings and does not hand its link to the first client, so two people
# of one lesson can be seen on one screen; it shares the user's sound server.
#
#   scripts/run-second-client.sh [CODE]     CODE: a lesson code (default 731011, student Ben)
#   LESSON_CODE=CODE scripts/run-second-client.sh   the same, out of the process list
#
# A login holds a lesson in one program at a time: a code the first client
# joined with takes the lesson over from it. Without a display the first
# client is student Ana (731010), hence the other student by default.
#
# LESSON_SERVICE=https://HOST:8642/api/ joins a lesson served on another machine,
# with LESSON_CA_FILE naming a copy of that machine's build/lesson-ca/ca.pem.
#
# Its settings folder, build/second-client/CODE/, is kept once a client has
# logged in with it: a code that never joined leaves no folder behind.
set -euo pipefail
cd "$(dirname "$0")/.."

code=${1:-${LESSON_CODE:-731011}}
if ! [[ $code =~ ^[0-9A-Za-z]{1,32}$ ]]; then
  echo "run-second-client: a lesson code is letters and digits, e.g. 731011" >&2
  exit 2
fi
service=${LESSON_SERVICE:-http://127.0.0.1:${LESSON_SERVICE_PORT:-8642}/api/}
if [ ! -x build/app/lesson-client ]; then
  echo "run-second-client: build/app/lesson-client is missing; start scripts/run.sh first" >&2
  exit 1
fi
ca_option=()
if [ -n "${LESSON_CA_FILE:-}" ]; then ca_option=(--cacert "$LESSON_CA_FILE"); fi
if ! curl -s "${ca_option[@]}" -o /dev/null -X POST -d '{}' "${service}Init/getPCConfig"; then
  echo "run-second-client: no lesson service answers at $service; start scripts/run.sh first" >&2
  exit 1
fi

# The sound server is found through the user's runtime folder and its
# cookie through the user's settings: both are named here before this
# client gets folders of its own, so it still plays and records.
if [ -z "${PULSE_SERVER:-}" ] && [ -n "${XDG_RUNTIME_DIR:-}" ] && [ -S "$XDG_RUNTIME_DIR/pulse/native" ]; then
  export PULSE_SERVER="unix:$XDG_RUNTIME_DIR/pulse/native"
fi
if [ -z "${PULSE_COOKIE:-}" ]; then
  for cookie in "${XDG_CONFIG_HOME:-$HOME/.config}/pulse/cookie" "$HOME/.pulse-cookie"; do
    if [ -f "$cookie" ]; then
      export PULSE_COOKIE="$cookie"
      break
    fi
  done
fi

# Whether a client of the settings folder FOLDER has logged in: the client
# records the code of each login in its settings.
logged_in() {
  grep -qs '"login_account": *"[^"]' "$1/config/lesson-client/defaults.json"
}
# Once no client of FOLDER runs any more, removes it unless one logged in.
forget_if_never_joined() {
  local home=$1 lock
  exec {lock}<"$home" || return 0
  flock -x "$lock"
  # A folder removed meanwhile, or made anew, is another's to judge.
  if [ "$home" -ef "/dev/fd/$lock" ] && ! logged_in "$home"; then rm -rf "$home"; fi
}

home="$PWD/build/second-client/$code"
# Each client of the folder holds it locked, shared, for its whole life:
# the descriptor goes to the client with the exec below (and to what it
# opens, a browser, till that ends too), and the kernel frees it once the
# client has ended, whichever way. A folder removed before the lock was had
# is made anew.
while :; do
  mkdir -p "$home"
  exec {client_folder_lock}<"$home"
  flock -s "$client_folder_lock"
  if [ "$home" -ef "/dev/fd/$client_folder_lock" ]; then break; fi
  exec {client_folder_lock}<&-
done
mkdir -p "$home/config" "$home/cache" "$home/runtime"
chmod 700 "$home/runtime"
# A folder with no login yet is judged once its clients are gone, by a
# process that waits for the lock in a session of its own (no Ctrl-C nor
# closed terminal reaches it): this script becomes the client, and sets no
# trap.
if ! logged_in "$home"; then
  setsid -f bash -c "$(declare -f logged_in forget_if_never_joined); forget_if_never_joined \"\$1\"" \
    run-second-client-forget "$home" {client_folder_lock}<&- </dev/null >/dev/null 2>&1
fi
export XDG_CONFIG_HOME="$home/config" XDG_CACHE_HOME="$home/cache" XDG_RUNTIME_DIR="$home/runtime"
export LESSON_CLIENT_SNAPSHOTS="$home/snapshots"
case $code in
  731001) who=" (teacher Wen)" ;; 731003) who=" (assistant Liu)" ;;
  731010) who=" (student Ana, as whom a run without a display joins: that run's client leaves the lesson to this one)" ;;
  731011) who=" (student Ben)" ;; *) who= ;;
esac
echo "run-second-client: joining with code $code$who (settings in $home)"
# The link goes in the environment: arguments are readable by every user of the machine.
export LESSON_CLIENT_LINK="sonvary://lesson?code=$code"
exec build/app/lesson-client --lesson-service "$service"
