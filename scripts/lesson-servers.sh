#!/usr/bin/env bash
# Starts the servers a lesson between machines needs, beside the local lesson
# service: the message broker and the media server, each with a private
# configuration in STATE_DIR, and waits until both answer. Prints one line
# per server ("broker mqtt://HOST:PORT", "sfu http://HOST:PORT/janus") and
# writes their process ids to STATE_DIR/pids. Sourced by scripts/run.sh.
#
#   start_lesson_servers STATE_DIR HOST BROKER_PORT SFU_PORT
#
# HOST is the address they listen on (127.0.0.1 keeps them on this machine).
# The broker's password file is written by the lesson service
# (--broker-password-file STATE_DIR/broker-passwords), which must run first.

lesson_servers_root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

# Waits up to 10 s until something accepts connections on HOST:PORT.
wait_for_port() {
  local host=$1 port=$2 pid=$3 name=$4
  for _ in $(seq 100); do
    if (exec 3<>"/dev/tcp/$host/$port") 2>/dev/null; then return 0; fi
    if ! kill -0 "$pid" 2>/dev/null; then
      echo "lesson-servers: the $name stopped at start; its log: $STATE/$name.log" >&2
      tail -5 "$STATE/$name.log" >&2 || true
      return 1
    fi
    sleep 0.1
  done
  echo "lesson-servers: the $name did not answer on $host:$port in time; its log: $STATE/$name.log" >&2
  return 1
}

fill_template() {
  sed -e "s|@STATE@|$STATE|g" -e "s|@HOST@|$HOST|g" -e "s|@PORT@|$2|g" -e "s|@SECRET@|$SFU_SECRET|g" \
    -e "s|@RTP_PORTS@|$RTP_PORTS|g" -e "s|@ICE_LIST@|$ICE_LIST|g" -e "s|@ROOT@|$lesson_servers_root|g" "$1"
}

start_lesson_servers() {
  STATE=$1 HOST=$2 local broker_port=$3 sfu_port=$4
  mkdir -p "$STATE" && chmod 700 "$STATE"
  : >"$STATE/pids"

  # The secret shared by the media server and the lesson service, made anew for each run.
  SFU_SECRET=$(head -c 24 /dev/urandom | od -An -tx1 | tr -d ' \n')
  (umask 077 && printf '%s\n' "$SFU_SECRET" >"$STATE/sfu-secret")
  RTP_PORTS=${LESSON_RTP_PORTS:-20000-20999}
  if [ "$HOST" = 127.0.0.1 ]; then ICE_LIST=lo; else ICE_LIST=${LESSON_ICE_INTERFACES:-}; fi

  fill_template "$lesson_servers_root/resources/broker/mosquitto.conf.in" "$broker_port" >"$STATE/mosquitto.conf"
  mosquitto -c "$STATE/mosquitto.conf" >"$STATE/broker.log" 2>&1 &
  echo $! >>"$STATE/pids"
  wait_for_port "$HOST" "$broker_port" $! broker || return 1

  local sfu="$STATE/sfu"
  mkdir -p "$sfu"
  STATE_SAVED=$STATE STATE=$sfu
  fill_template "$lesson_servers_root/resources/sfu/janus.jcfg.in" "$sfu_port" >"$sfu/janus.jcfg"
  fill_template "$lesson_servers_root/resources/sfu/janus.transport.http.jcfg.in" "$sfu_port" >"$sfu/janus.transport.http.jcfg"
  cp "$lesson_servers_root/resources/sfu/janus.plugin.videoroom.jcfg" "$sfu/"
  chmod 600 "$sfu"/*.jcfg
  STATE=$STATE_SAVED
  janus -F "$sfu" -C "$sfu/janus.jcfg" -o >"$STATE/sfu.log" 2>&1 &
  echo $! >>"$STATE/pids"
  wait_for_port "$HOST" "$sfu_port" $! sfu || return 1

  echo "broker mqtt://$HOST:$broker_port"
  echo "sfu http://$HOST:$sfu_port/janus"
}

stop_lesson_servers() {
  local state=$1
  [ -f "$state/pids" ] || return 0
  while read -r pid; do kill "$pid" 2>/dev/null || true; done <"$state/pids"
  rm -f "$state/pids"
}
