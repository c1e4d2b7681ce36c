#!/usr/bin/env bash
# Sets up, builds and starts the local lesson service with its sample lesson
# and the client against it.
set -euo pipefail
cd "$(dirname "$0")/.."

./scripts/setup.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j "$(nproc)" --target lesson-client lesson-service 2>/dev/null \
  || cmake --build build -j "$(nproc)"

if [ ! -x build/app/lesson-client ]; then
  echo "run: the client program is not built yet; the foundation libraries and tests are:"
  ls build/tests 2>/dev/null | grep '^test_' || true
  exit 0
fi

service_pid=""
if [ -x build/tools/lesson-service/lesson-service ]; then
  build/tools/lesson-service/lesson-service --lesson tools/lesson-service/sample-lesson.json --port 8642 &
  service_pid=$!
  trap '[ -n "$service_pid" ] && kill "$service_pid" 2>/dev/null || true' EXIT
  sleep 0.5
fi
build/app/lesson-client "$@"
