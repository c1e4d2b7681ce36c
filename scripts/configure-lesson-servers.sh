#!/usr/bin/env bash
# Writes the configuration of a run's servers into their state folder (made
# anew): secrets, certificates beyond loopback, the broker's and the media
# server's configurations, and the command of each server (see
# scripts/lesson-servers.sh). The run's launcher runs it as a step.
#
#   scripts/configure-lesson-servers.sh STATE_DIR HOST SERVICE_PORT BROKER_PORT SFU_PORT SFU_ADMIN_PORT
set -euo pipefail
if [ $# -ne 6 ]; then
  echo "usage: $0 STATE_DIR HOST SERVICE_PORT BROKER_PORT SFU_PORT SFU_ADMIN_PORT" >&2
  exit 2
fi
# shellcheck source=scripts/lesson-servers.sh
source "$(dirname "$0")/lesson-servers.sh"
prepare_lesson_servers "$1" "$2"
configure_lesson_servers "$3" "$4" "$5" "$6"
