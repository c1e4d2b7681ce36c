#!/usr/bin/env bash
# Sets this machine up to join lessons served by another machine's run:
# installs the packages, builds the client, and declares it the desktop's
# handler of the lesson links for that lesson service, verified against that
# run's authority. A lesson link opened here then starts a client that joins
# there (or reaches the client already running); the set-up holds until it is
# made again, or until a run of the lesson's servers on this machine declares
# its own.
#
#   scripts/set-up-client.sh https://HOST:8642/api/ /path/to/ca.pem
#
# The authority is the servers' machine's build/lesson-ca/ca.pem (its
# certificate, not its key), copied here.
set -euo pipefail
cd "$(dirname "$0")/.."

if [ $# -lt 1 ] || [ $# -gt 2 ] || [[ $1 == -* ]]; then
  echo "usage: scripts/set-up-client.sh https://HOST:PORT/api/ [AUTHORITY.pem]" >&2
  echo "  the lesson service of the run on the servers' machine, and a copy of that machine's build/lesson-ca/ca.pem" >&2
  exit 2
fi
service=$1
authority=${2:-}
if [[ $service == https://* ]] && [ -z "$authority" ]; then
  echo "set-up-client: the servers are verified against the system's authorities only (no AUTHORITY.pem given)" >&2
fi
# Refused before the set-up and the build, which take minutes.
authority_option=()
if [ -n "$authority" ]; then authority_option=(--lesson-ca "$(realpath -- "$authority")"); fi
./scripts/install-desktop-entry.sh --check-only --lesson-service "$service" "${authority_option[@]}"

./scripts/setup.sh
if command -v ninja >/dev/null; then export CMAKE_GENERATOR="${CMAKE_GENERATOR:-Ninja}"; fi
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j "$(nproc)" --target lesson-client
./scripts/install-desktop-entry.sh "$PWD/build/app/lesson-client" --lesson-service "$service" "${authority_option[@]}"
echo "set-up-client: lesson links opened here join the lessons of $service"
