#!/usr/bin/env bash
# Sets up and builds, declares the client the handler of the lesson links,
# then starts the lesson's servers (the local lesson service with its sample
# lesson, the message broker and the media server) and the client against
# them. Its argument, a lesson link, goes to the client; --help says what it
# takes and reads.
#
# Another participant joins from a second terminal with
# scripts/run-second-client.sh. With LESSON_HOST=<this machine's address> the
# servers listen there instead of on loopback, so that clients on other
# machines can join (see the README).
#
# This script only takes the checkout's lock, makes sure the run's launcher
# (tools/lesson-run) is built, and hands over to it: the launcher starts,
# watches and stops every process of the run (set-up, build, servers,
# client), taking signals synchronously, so that every way a run ends takes
# one path. The shell sets no trap here.
set -euo pipefail
cd "$(dirname "$0")/.."

# Said, or refused, before anything starts: no lock taken, nothing built.
run_usage() {
  cat <<'EOF'
usage: scripts/run.sh [LINK]

Sets up and builds the client and the lesson's servers, starts the servers
(the lesson service with its sample lesson, the message broker, the media
server) and the client against them, and stops them all when the client ends
or on Ctrl-C. One run per checkout; scripts/run-second-client.sh [CODE]
starts one more participant of its lesson. It also declares the client the
desktop's handler of the lesson links for this run's lesson service, so that
a link opened in a browser joins this run's lesson.

LINK  a lesson link, sonvary://lesson?code=CODE, that the client joins.
      Without a display (no DISPLAY) the client runs headless and draws
      its windows into build/snapshots/; given no link it then joins the
      sample lesson as student Ana: sonvary://lesson?code=731010.

Environment (defaults in brackets):
  LESSON_HOST=ADDRESS          the address the servers listen on [127.0.0.1];
                               another is for clients on other machines, and
                               the servers then speak TLS
  LESSON_SERVICE_PORT=PORT     the lesson service [8642]
  LESSON_BROKER_PORT=PORT      the message broker [8643]
  LESSON_SFU_PORT=PORT         the media server [8644]
  LESSON_SFU_ADMIN_PORT=PORT   the media server's admin API, on 127.0.0.1 [8645]
  LESSON_RTP_PORTS=FIRST-LAST  the media server's UDP ports [20000-20999]
  LESSON_ICE_INTERFACES=LIST   beyond 127.0.0.1, the interfaces the media
                               server uses [all]
  LESSON_SFU_TOKEN_LIFETIME=SECONDS  how long a media token lasts [14400]
  LESSON_STOP_SECONDS=SECONDS  the time each program has to end when the run
                               stops before it is killed, such as 1.5 [5]
EOF
}
# The first option decides, as in the client, which takes no other option
# from a person here: the run names the lesson service itself.
for argument in "$@"; do
  case $argument in
    -h | --help)
      run_usage
      exit 0
      ;;
    -*)
      echo "run: unknown option ${argument//[[:cntrl:]]/?}; the run takes a lesson link (sonvary://lesson?code=CODE);" \
        "see scripts/run.sh --help" >&2
      exit 2
      ;;
  esac
done

# The launcher would refuse a stop deadline it cannot read only once the run
# has begun: refused here first, in its words and by its rule
# (StopDeadline::parse: 1 to 4 whole digits, up to 3 of a fraction, at most
# an hour).
if [ -n "${LESSON_STOP_SECONDS:-}" ]; then
  stop_millis=-1
  if [[ $LESSON_STOP_SECONDS =~ ^([0123456789]{1,4})(\.([0123456789]{1,3}))?$ ]]; then
    stop_fraction="${BASH_REMATCH[3]}000"
    stop_millis=$((10#${BASH_REMATCH[1]} * 1000 + 10#${stop_fraction:0:3}))
  fi
  if [ "$stop_millis" -lt 0 ] || [ "$stop_millis" -gt 3600000 ]; then
    printf '%s %s\n' "run: LESSON_STOP_SECONDS is the seconds each program has to end before it is killed," \
      "such as 5 or 1.5 (up to 3600); not '$LESSON_STOP_SECONDS'" >&2
    exit 2
  fi
fi

# shellcheck source=scripts/lesson-servers.sh
source scripts/lesson-servers.sh
# Before the build too: a rebuild would change the programs a running
# lesson starts again. The launcher, and the servers, hold it from here on.
claim_lesson_servers || exit 1

# The launcher is built on its own, from its few sources: it must own the
# build's processes too. Built again when a source, or its compile line, is
# newer. Its warnings are shown but stop nothing here; the test command's
# build, with the same line, stops at them.
launcher=build/run/lesson-run
if [ ! -x "$launcher" ] || { [ -d tools/lesson-run ] &&
  [ -n "$(find tools/lesson-run scripts/build-launcher.sh -newer "$launcher" -print -quit)" ]; }; then
  # A fresh machine has no compiler before its set-up.
  if ! command -v c++ >/dev/null; then ./scripts/setup.sh {lesson_servers_lock}>&-; fi
  mkdir -p "${launcher%/*}"
  if ! scripts/build-launcher.sh "$launcher.new" {lesson_servers_lock}>&-; then
    echo "run: the run's launcher (tools/lesson-run) did not build; see above" >&2
    exit 1
  fi
  mv -f "$launcher.new" "$launcher"
fi

host=${LESSON_HOST:-127.0.0.1}
service_port=${LESSON_SERVICE_PORT:-8642}
# Beside the lesson service's port rather than the servers' own defaults (1883, 8088):
# the Debian packages may already run system-wide instances there.
broker_port=${LESSON_BROKER_PORT:-8643}
sfu_port=${LESSON_SFU_PORT:-8644}
# The media server's admin API, for the lesson service only (always on loopback).
sfu_admin_port=${LESSON_SFU_ADMIN_PORT:-8645}
http=http
if [ "$host" != 127.0.0.1 ]; then
  http=https
  # The client verifies the servers against the run's own authority.
  export LESSON_CA_FILE="$LESSON_CA_DIR/ca.pem"
  echo "run: the servers speak TLS; clients on other machines need $LESSON_CA_FILE (LESSON_CA_FILE=<its copy>)"
fi
# The desktop's lesson links go to this run's lesson service, verified
# against its authority beyond loopback: the servers' configuration step
# declares the client their handler once that authority exists.
export LESSON_LINKS_SERVICE="$http://$host:$service_port/api/"
export LESSON_LINKS_CA=
if [ "$http" = https ]; then LESSON_LINKS_CA=$LESSON_CA_FILE; fi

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
# What the client leaves there when it ends put out by another client of
# its login; none from an earlier run.
lesson_closes_at_file="$LESSON_CLIENT_SNAPSHOTS/lesson-closes-at"
rm -f "$lesson_closes_at_file"

exec "$launcher" run --checkout "$PWD" --state "$PWD/build/lesson-servers" --host "$host" \
  --service-port "$service_port" --broker-port "$broker_port" --sfu-port "$sfu_port" --sfu-admin-port "$sfu_admin_port" \
  --lock-fd "$lesson_servers_lock" --lesson-closes-at-file "$lesson_closes_at_file" \
  -- build/app/lesson-client --lesson-service "$http://$host:$service_port/api/" "$@"
