#!/usr/bin/env bash
# Sets up and builds, declares the client the handler of the lesson links,
# then starts the local lesson service with its sample lesson and the client
# against it. Arguments go to the client (a lesson link, for example).
set -euo pipefail
cd "$(dirname "$0")/.."

./scripts/setup.sh
# New build trees use Ninja when it is installed; existing ones keep theirs.
if command -v ninja >/dev/null; then export CMAKE_GENERATOR="${CMAKE_GENERATOR:-Ninja}"; fi
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j "$(nproc)" --target lesson-client lesson-service
./scripts/install-desktop-entry.sh "$PWD/build/app/lesson-client"

build/tools/lesson-service/lesson-service --lesson tools/lesson-service/sample-lesson.json --port 8642 &
service_pid=$!
trap 'kill "$service_pid" 2>/dev/null || true' EXIT
for _ in $(seq 50); do
  if (exec 3<>/dev/tcp/127.0.0.1/8642) 2>/dev/null; then break; fi
  sleep 0.1
done

# Without a display the client runs headless: it logs the road to stderr,
# draws its windows into build/snapshots/ and, as nobody can type there,
# joins the sample lesson by link unless given another link.
export LESSON_CLIENT_SNAPSHOTS="$PWD/build/snapshots"
if [ -z "${DISPLAY:-}" ] && [ $# -eq 0 ]; then
  echo "run: no display; joining the sample lesson as student Ana (code 731010) by link"
  set -- "sonvary://lesson?code=731010"
fi
build/app/lesson-client "$@"
