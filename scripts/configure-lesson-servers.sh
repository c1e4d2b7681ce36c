#!/usr/bin/env bash
# Writes the configuration of a run's servers into their state folder (made
# anew): secrets, certificates beyond loopback, the broker's and the media
# server's configurations, and the command of each server (see
# scripts/lesson-servers.sh). The run's launcher runs it as a step.
#
# Given LESSON_LINKS_SERVICE (the run command's lesson service, and
# LESSON_LINKS_CA its authority beyond loopback), it then declares the
# checkout's client the desktop's handler of the lesson links for that
# service: the authority exists from here on.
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
if [ -n "${LESSON_LINKS_SERVICE:-}" ]; then
  authority_option=()
  if [ -n "${LESSON_LINKS_CA:-}" ]; then authority_option=(--lesson-ca "$LESSON_LINKS_CA"); fi
  "$lesson_servers_root/scripts/install-desktop-entry.sh" "$lesson_servers_root/build/app/lesson-client" \
    --lesson-service "$LESSON_LINKS_SERVICE" "${authority_option[@]}"
fi
