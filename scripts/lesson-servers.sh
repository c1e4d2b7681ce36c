#!/usr/bin/env bash
# The servers of a lesson between machines, beside the local lesson service:
# the message broker and the media server, each with a private configuration
# in a state folder. Sourced by scripts/run.sh and
# scripts/configure-lesson-servers.sh:
#
#   claim_lesson_servers                    # before anything else: one run per checkout
#   prepare_lesson_servers STATE_DIR HOST   # the folder and the media server's secrets
#   configure_lesson_servers SERVICE_PORT BROKER_PORT SFU_PORT SFU_ADMIN_PORT
#
# The configuration leaves in the state folder, beside each server's files,
# the command that starts it (service.command, broker.command, sfu.command:
# its arguments, each ended by a NUL), which the run's launcher
# (tools/lesson-run) starts, watches and stops.
#
# HOST is the address they listen on (127.0.0.1 keeps them on this machine).
# Beyond loopback everything speaks TLS (LESSON_TLS=1 after prepare): the
# broker, the media server's API and (given lesson_service_server_options)
# the lesson service present a certificate for HOST that a certificate
# authority of this checkout signs; clients verify it with LESSON_CA_FILE.
# Secrets live only in files readable by their owner and in the servers'
# private configurations: no program gets one in its arguments, where every
# user of the machine could read it.

lesson_servers_root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
# One run of the lesson's servers per checkout: a second one would remake
# the first's state folder (its secrets, its logs) under its running
# servers. The run holds this lock for its whole life, and so do its servers,
# which inherit it: the kernel frees it once the last of them has ended,
# whichever way, so no stale lock ever stays behind. The run's launcher
# hands it on to the servers alone: programs that may outlive the run (what
# the client opens, the build's tools) never hold it.
claim_lesson_servers() {
  local lock="$lesson_servers_root/build/lesson-servers.lock"
  mkdir -p "${lock%/*}"
  exec {lesson_servers_lock}>>"$lock"
  if ! flock -n "$lesson_servers_lock"; then
    exec {lesson_servers_lock}>&-
    echo "run: the lesson's servers of this checkout are already running (scripts/run.sh in another terminal," \
      "or one still stopping); this run stops here and leaves that one's files alone." >&2
    echo "run: to join that lesson as one more participant: scripts/run-second-client.sh [CODE];" \
      "to start anew, stop that run first (Ctrl-C in its terminal)." >&2
    lesson_servers_lock_holders "$lock" >&2 || true
    return 1
  fi
}

# Names the processes of this user that hold LOCK open, each by its program
# and id (a whole command line runs to hundreds of characters): a program
# left behind by a run whose terminal is gone can then be ended by its id.
lesson_servers_lock_holders() {
  local lock=$1 pid said=0 name arguments argument
  # Each open descriptor of LOCK's file, /proc/PID/fd/N (other users' are unreadable).
  for pid in $(find -L /proc/[0-9]*/fd -maxdepth 1 -samefile "$lock" 2>/dev/null | cut -d/ -f3 | sort -un); do
    # The kernel's name of the program: a script's own name rather than its
    # interpreter's. One that has ended meanwhile has none.
    name=$({ cat "/proc/$pid/comm"; } 2>/dev/null) || true
    if [ -z "$name" ]; then continue; fi
    # The kernel cuts that name at 15 characters: the whole one is then the
    # last part of the program's path, or of its script's, in its arguments.
    if [ ${#name} -eq 15 ]; then
      arguments=()
      { mapfile -d '' -t arguments <"/proc/$pid/cmdline"; } 2>/dev/null || true
      for argument in "${arguments[@]:0:2}"; do
        if [[ ${argument##*/} == "$name"?* ]]; then name=${argument##*/} && break; fi
      done
    fi
    if [ "$said" = 0 ]; then echo "run: holding this checkout's lock ($lock), to end if its run is gone:"; fi
    said=1
    echo "run:   $name (pid $pid)"
  done
}

# 192 random bits as hex, to a private file.
make_secret_file() {
  (umask 077 && head -c 24 /dev/urandom | od -An -tx1 | tr -d ' \n' >"$1" && echo >>"$1")
}

# The authority's files stay between runs, so that other machines take its
# certificate (ca.pem) once.
LESSON_CA_DIR="$lesson_servers_root/build/lesson-ca"

prepare_lesson_servers() {
  LESSON_STATE=$1 LESSON_HOST=$2
  rm -rf "$LESSON_STATE" && mkdir -p "$LESSON_STATE/sfu" && chmod 700 "$LESSON_STATE"
  # What outlives a run: the lesson service's login tokens, so that a client
  # left running while the servers start again is still logged in.
  LESSON_KEPT="$LESSON_STATE-kept"
  mkdir -p "$LESSON_KEPT" && chmod 700 "$LESSON_KEPT"
  # Made anew for each run and shared only by the media server and the
  # lesson service: the admin API's secret and the video rooms' admin key.
  make_secret_file "$LESSON_STATE/sfu-admin-secret"
  make_secret_file "$LESSON_STATE/sfu-room-key"
  LESSON_TLS=0
  if [ "$LESSON_HOST" != 127.0.0.1 ]; then
    LESSON_TLS=1
    make_lesson_certificates || return 1
  fi
}

# The authority (once) and a certificate for LESSON_HOST signed by it.
make_lesson_certificates() {
  local ca=$LESSON_CA_DIR san
  mkdir -p "$ca" && chmod 700 "$ca"
  if [ ! -s "$ca/ca.pem" ] || [ ! -s "$ca/ca-key.pem" ]; then
    (umask 077 && openssl req -x509 -newkey rsa:3072 -sha256 -days 3650 -nodes -subj "/CN=Lesson servers authority" \
      -keyout "$ca/ca-key.pem" -out "$ca/ca.pem" 2>/dev/null) || { echo "run: cannot make the certificate authority" >&2; return 1; }
    chmod 644 "$ca/ca.pem"
  fi
  if [[ $LESSON_HOST =~ ^[0-9.]+$ || $LESSON_HOST == *:* ]]; then san="IP:$LESSON_HOST"; else san="DNS:$LESSON_HOST"; fi
  printf 'subjectAltName=%s\nextendedKeyUsage=serverAuth\n' "$san" >"$LESSON_STATE/server.ext"
  (umask 077 && openssl req -newkey rsa:2048 -nodes -subj "/CN=$LESSON_HOST" -keyout "$LESSON_STATE/server-key.pem" \
    -out "$LESSON_STATE/server.csr" 2>/dev/null &&
    openssl x509 -req -in "$LESSON_STATE/server.csr" -CA "$ca/ca.pem" -CAkey "$ca/ca-key.pem" -CAcreateserial \
      -days 825 -sha256 -extfile "$LESSON_STATE/server.ext" -out "$LESSON_STATE/server.pem" 2>/dev/null) ||
    { echo "run: cannot make the servers' certificate" >&2; return 1; }
}

# "http" or "https", "mqtt" or "mqtts": the schemes clients use.
lesson_scheme() { if [ "$LESSON_TLS" = 1 ]; then echo "${1}s"; else echo "$1"; fi; }

# The lesson service's options for the servers' files in the state folder.
# The media rooms' secrets and the messaging tokens are kept there too, so
# that a lesson service restarted beside the running media server and broker
# still owns its rooms and hands out the passwords the broker holds.
# LESSON_SFU_TOKEN_LIFETIME: seconds a media token lasts (clients renew it).
lesson_service_server_options() {
  local sfu_admin_port=$1
  printf '%s\n' --broker-password-file "$LESSON_STATE/broker-passwords" \
    --broker-acl-file "$LESSON_STATE/broker-acl" --messaging-tokens-file "$LESSON_STATE/messaging-tokens" \
    --sfu-admin "http://127.0.0.1:$sfu_admin_port/admin" \
    --sfu-admin-secret-file "$LESSON_STATE/sfu-admin-secret" --sfu-room-key-file "$LESSON_STATE/sfu-room-key" \
    --sfu-rooms-file "$LESSON_STATE/sfu-rooms" --sfu-token-lifetime "${LESSON_SFU_TOKEN_LIFETIME:-14400}" \
    --login-tokens-file "$LESSON_KEPT/login-tokens"
  if [ "$LESSON_TLS" = 1 ]; then
    printf '%s\n' --tls-certificate "$LESSON_STATE/server.pem" --tls-key "$LESSON_STATE/server-key.pem"
  fi
}

# Writes TEMPLATE to OUT, readable by the owner only, with each @NAME@
# replaced by its VALUE (pairs NAME VALUE follow). Done by the shell itself,
# so no value ever shows in a process's arguments.
fill_template() {
  local template=$1 out=$2 text
  shift 2
  text=$(<"$template")
  while [ $# -ge 2 ]; do
    text=${text//"@$1@"/"$2"}
    shift 2
  done
  (umask 077 && printf '%s\n' "$text" >"$out")
}

# The one address the media server gathers candidates on for a lesson on
# this machine alone. It never gathers on a loopback interface (naming "lo"
# leaves it nothing, and then it offers every interface's addresses), so the
# machine's own first address carries the media; its packets never leave
# the machine. Empty when the machine has no route (every interface then).
loopback_lesson_ice_address() {
  ip -4 route get 1.1.1.1 2>/dev/null | sed -n 's/.* src \([0-9.]*\).*/\1/p' | head -n1
}

# The media server's open-file limit: 65536, or the hard limit when that is lower.
lesson_sfu_open_files() {
  local hard wanted=65536
  hard=$(ulimit -Hn)
  if [ "$hard" != unlimited ] && [ "$hard" -lt "$wanted" ]; then wanted=$hard; fi
  echo "$wanted"
}

# Writes COMMAND [ARGUMENT...] to FILE, each ended by a NUL.
write_command() {
  local file=$1
  shift
  printf '%s\0' "$@" >"$file"
}

configure_lesson_servers() {
  local service_port=$1 broker_port=$2 sfu_port=$3 sfu_admin_port=$4
  local templates="$lesson_servers_root/resources"
  local ice_list http
  local -a server_options
  if [ "$LESSON_HOST" = 127.0.0.1 ]; then ice_list=$(loopback_lesson_ice_address); else ice_list=${LESSON_ICE_INTERFACES:-}; fi
  http=$(lesson_scheme http)

  mapfile -t server_options < <(lesson_service_server_options "$sfu_admin_port")
  write_command "$LESSON_STATE/service.command" "$lesson_servers_root/build/tools/lesson-service/lesson-service" \
    --lesson "$lesson_servers_root/tools/lesson-service/sample-lesson.json" --listen "$LESSON_HOST" --port "$service_port" \
    --broker "$(lesson_scheme mqtt)://$LESSON_HOST:$broker_port" --sfu "$http://$LESSON_HOST:$sfu_port/janus" "${server_options[@]}"

  fill_template "$templates/broker/mosquitto.conf" "$LESSON_STATE/mosquitto.conf" \
    ADDRESS "$LESSON_HOST" PORT "$broker_port" \
    PASSWORD_FILE "$LESSON_STATE/broker-passwords" ACL_FILE "$LESSON_STATE/broker-acl" \
    LIMITS_PLUGIN "$lesson_servers_root/build/tools/broker-limits/liblesson-broker-limits.so"
  # Started as root, the broker would switch to a user that cannot read the private password file.
  echo "user $(id -un)" >>"$LESSON_STATE/mosquitto.conf"
  if [ "$LESSON_TLS" = 1 ]; then
    printf 'certfile %s\nkeyfile %s\ntls_version tlsv1.2\n' "$LESSON_STATE/server.pem" "$LESSON_STATE/server-key.pem" \
      >>"$LESSON_STATE/mosquitto.conf"
  fi
  write_command "$LESSON_STATE/broker.command" mosquitto -c "$LESSON_STATE/mosquitto.conf"

  local sfu="$LESSON_STATE/sfu"
  fill_template "$templates/sfu/janus.jcfg.in" "$sfu/janus.jcfg" \
    STATE "$sfu" ADMIN_SECRET "$(<"$LESSON_STATE/sfu-admin-secret")" \
    RTP_PORTS "${LESSON_RTP_PORTS:-20000-20999}" ICE_LIST "$ice_list"
  local plain=true secure=false
  if [ "$LESSON_TLS" = 1 ]; then plain=false secure=true; fi
  fill_template "$templates/sfu/janus.transport.http.jcfg.in" "$sfu/janus.transport.http.jcfg" \
    HOST "$LESSON_HOST" PORT "$sfu_port" ADMIN_PORT "$sfu_admin_port" PLAIN "$plain" SECURE "$secure" \
    CERTIFICATE "$LESSON_STATE/server.pem" KEY "$LESSON_STATE/server-key.pem"
  fill_template "$templates/sfu/janus.plugin.videoroom.jcfg.in" "$sfu/janus.plugin.videoroom.jcfg" \
    ROOM_KEY "$(<"$LESSON_STATE/sfu-room-key")"
  # Its working folder is the state folder: nothing it writes lands in the
  # checkout. It writes no core file there (one is hundreds of MB), and it
  # may open far more files than the lesson service lets all participants
  # hold together (each user: 3 sessions, 2 sessions' worth of handles),
  # so that no participant can make it run out.
  write_command "$LESSON_STATE/sfu.command" env -C "$sfu" prlimit --core=0 --nofile="$(lesson_sfu_open_files)" -- \
    janus -F "$sfu" -C "$sfu/janus.jcfg" -o
}
