#!/usr/bin/env bash
# Sets up and builds, declares the client the handler of the lesson links,
# then starts the local lesson service with its sample lesson and the client
# against it. Arguments go to the client (a lesson link, for example).
set -euo pipefail
cd "$(dirname "$0")/.."

./scripts/setup.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j "$(nproc)" --target lesson-client lesson-service
./scripts/install-desktop-entry.sh "$PWD/build/app/lesson-client"

# The service says which port it took; until it has, whatever answers on
# 8642 may be another program, so the run waits for that line or its end.
service_log=$(mktemp)
build/tools/lesson-service/lesson-service --lesson tools/lesson-service/sample-lesson.json --port 8642 \
  > >(tee "$service_log") 2>&1 &
service_pid=$!
trap 'kill "$service_pid" 2>/dev/null || true; rm -f "$service_log"' EXIT
for _ in $(seq 100); do
  if grep -q '^lesson-service: port' "$service_log"; then break; fi
  if ! kill -0 "$service_pid" 2>/dev/null; then
    wait "$service_pid" || true
    sleep 0.1
    echo "run: the local lesson service did not start (see its message above); the client is not started" >&2
    exit 1
  fi
  sleep 0.1
done
if ! grep -q '^lesson-service: port' "$service_log"; then
  echo "run: the local lesson service did not report its port in time; the client is not started" >&2
  exit 1
fi

# Without a display the client runs headless: it logs the road to stderr,
# draws its windows into build/snapshots/ and, as nobody can type there,
# joins the sample lesson by link unless given another link.
export LESSON_CLIENT_SNAPSHOTS="$PWD/build/snapshots"
if [ -z "${DISPLAY:-}" ] && [ $# -eq 0 ]; then
  echo "run: no display; joining the sample lesson as student Ana (code 731010) by link"
  set -- "sonvary://lesson?code=731010"
fi
build/app/lesson-client "$@"
