#!/usr/bin/env bash
# The servers of a lesson between machines, beside the local lesson service:
# the message broker and the media server, each with a private configuration
# in a state folder. Sourced by scripts/run.sh:
#
#   prepare_lesson_servers STATE_DIR HOST   # the folder and the media server's secret
#   (start the lesson service with --broker-password-file STATE_DIR/broker-passwords
#    and --sfu-secret-file STATE_DIR/sfu-secret)
#   start_lesson_servers BROKER_PORT SFU_PORT
#   stop_lesson_servers
#
# HOST is the address they listen on (127.0.0.1 keeps them on this machine).

lesson_servers_root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
lesson_servers_pids=()

prepare_lesson_servers() {
  LESSON_STATE=$1 LESSON_HOST=$2
  rm -rf "$LESSON_STATE" && mkdir -p "$LESSON_STATE/sfu" && chmod 700 "$LESSON_STATE"
  # Made anew for each run and shared only by the media server and the lesson service.
  (umask 077 && head -c 24 /dev/urandom | od -An -tx1 | tr -d ' \n' >"$LESSON_STATE/sfu-secret" && echo >>"$LESSON_STATE/sfu-secret")
}

# Waits up to 15 s until something accepts connections on the port, or the process ends.
wait_for_port() {
  local port=$1 pid=$2 name=$3
  for _ in $(seq 150); do
    if (exec 3<>"/dev/tcp/$LESSON_HOST/$port") 2>/dev/null; then return 0; fi
    if ! kill -0 "$pid" 2>/dev/null; then
      echo "run: the $name stopped at start; the end of its log ($LESSON_STATE/$name.log):" >&2
      tail -5 "$LESSON_STATE/$name.log" >&2 || true
      return 1
    fi
    sleep 0.1
  done
  echo "run: the $name did not answer on $LESSON_HOST:$port in time; its log: $LESSON_STATE/$name.log" >&2
  return 1
}

# The one address the media server gathers candidates on for a lesson on
# this machine alone. It never gathers on a loopback interface (naming "lo"
# leaves it nothing, and then it offers every interface's addresses), so the
# machine's own first address carries the media; its packets never leave
# the machine. Empty when the machine has no route (every interface then).
loopback_lesson_ice_address() {
  ip -4 route get 1.1.1.1 2>/dev/null | sed -n 's/.* src \([0-9.]*\).*/\1/p' | head -n1
}

start_lesson_servers() {
  local broker_port=$1 sfu_port=$2
  local templates="$lesson_servers_root/resources"
  local secret ice_list
  secret=$(head -n1 "$LESSON_STATE/sfu-secret")
  if [ "$LESSON_HOST" = 127.0.0.1 ]; then ice_list=$(loopback_lesson_ice_address); else ice_list=${LESSON_ICE_INTERFACES:-}; fi

  sed -e "s|@ADDRESS@|$LESSON_HOST|" -e "s|@PORT@|$broker_port|" \
    -e "s|@PASSWORD_FILE@|$LESSON_STATE/broker-passwords|" -e "s|@ACL_FILE@|$templates/broker/acl|" \
    "$templates/broker/mosquitto.conf" >"$LESSON_STATE/mosquitto.conf"
  # Started as root, the broker would switch to a user that cannot read the private password file.
  echo "user $(id -un)" >>"$LESSON_STATE/mosquitto.conf"
  mosquitto -c "$LESSON_STATE/mosquitto.conf" >"$LESSON_STATE/broker.log" 2>&1 &
  lesson_servers_pids+=($!)
  wait_for_port "$broker_port" $! broker || return 1

  local sfu="$LESSON_STATE/sfu"
  sed -e "s|@STATE@|$sfu|" -e "s|@SECRET@|$secret|" -e "s|@RTP_PORTS@|${LESSON_RTP_PORTS:-20000-20999}|" \
    -e "s|@ICE_LIST@|$ice_list|" "$templates/sfu/janus.jcfg.in" >"$sfu/janus.jcfg"
  sed -e "s|@HOST@|$LESSON_HOST|" -e "s|@PORT@|$sfu_port|" "$templates/sfu/janus.transport.http.jcfg.in" \
    >"$sfu/janus.transport.http.jcfg"
  cp "$templates/sfu/janus.plugin.videoroom.jcfg" "$sfu/"
  chmod 600 "$sfu"/*.jcfg
  janus -F "$sfu" -C "$sfu/janus.jcfg" -o >"$LESSON_STATE/sfu.log" 2>&1 &
  lesson_servers_pids+=($!)
  wait_for_port "$sfu_port" $! sfu || return 1
}

stop_lesson_servers() {
  for pid in "${lesson_servers_pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  lesson_servers_pids=()
}
