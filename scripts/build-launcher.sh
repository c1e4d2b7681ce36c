#!/usr/bin/env bash
# Compiles the run's launcher (tools/lesson-run) into OUTPUT:
#
#   scripts/build-launcher.sh OUTPUT [EXTRA_COMPILER_FLAG...]
#
# The one compile line of the launcher: scripts/run.sh builds the run's own
# with it, and the CMake target `lesson-run` that the tests run is built by
# it too (adding the build's -Werror and sanitizers), so that the tests run
# the program a person's run does. CXX names the compiler (c++ by default).
# Runs from any directory; OUTPUT is taken from there.
set -euo pipefail
if [ $# -lt 1 ]; then
  echo "usage: $0 OUTPUT [EXTRA_COMPILER_FLAG...]" >&2
  exit 2
fi
root="$(cd "$(dirname "$0")/.." && pwd)"
output=$1
shift

# The warnings of the project's own code, read from where the CMake build
# sets them, so that there is one list.
read -ra warnings <<<"$(sed -n 's/^set(PROJECT_WARNINGS \([^)]*\))$/\1/p' "$root/CMakeLists.txt")"
if [ ${#warnings[@]} -eq 0 ]; then
  echo "build-launcher: no set(PROJECT_WARNINGS ...) line in $root/CMakeLists.txt" >&2
  exit 1
fi

# One translation unit of all its sources, given on standard input: the
# compiler then reads the standard library's headers once rather than once a
# source (about 8 s against 23 s on one core), for the first run's wait is
# this one compile. Names that two of its sources keep to themselves must
# therefore differ; a clash stops this compile.
printf '#include "%s"\n' "$root"/tools/lesson-run/*.cpp |
  "${CXX:-c++}" -std=c++20 -O2 "${warnings[@]}" -I"$root" "$@" -x c++ - -o "$output"
