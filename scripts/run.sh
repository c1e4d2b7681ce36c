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
#
# This script only takes the checkout's lock, makes sure the run's launcher
# (tools/lesson-run) is built, and hands over to it: the launcher starts,
# watches and stops every process of the run (set-up, build, servers,
# client), taking signals synchronously, so that every way a run ends takes
# one path. The shell sets no trap here.
set -euo pipefail
cd "$(dirname "$0")/.."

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
