#!/usr/bin/env bash
# Builds what a run of the lesson starts (the client, the lesson service,
# the broker's plugin). The run's launcher runs it as a step; the servers'
# configuration step then declares the client the handler of the lesson links.
set -euo pipefail
cd "$(dirname "$0")/.."
# New build trees use Ninja when it is installed; existing ones keep theirs.
if command -v ninja >/dev/null; then export CMAKE_GENERATOR="${CMAKE_GENERATOR:-Ninja}"; fi
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j "$(nproc)" --target lesson-client lesson-service lesson-broker-limits
