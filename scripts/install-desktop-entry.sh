#!/usr/bin/env bash
# Declares the built client the user's handler of the lesson link schemes, so
# that a browser link such as sonvary://lesson?code=... starts it (or hands the
# link to the client already running), talking to the lesson service that
# this machine was set up for.
#
#   scripts/install-desktop-entry.sh [CLIENT] [--lesson-service URL [--lesson-ca FILE]] [--check-only]
#
# CLIENT: the client program (default build/app/lesson-client). URL: the
# lesson service the started client asks (default: the one built in). FILE:
# the authority its servers are verified against over TLS; a copy is kept in
# the user's data folder, so the set-up holds until it is made again.
# --check-only: refuses what it would refuse, and changes nothing.
set -euo pipefail
cd "$(dirname "$0")/.."

fail() {
  echo "install-desktop-entry: $*" >&2
  exit 2
}

client=$PWD/build/app/lesson-client
service=
authority=
client_given=
check_only=
while [ $# -gt 0 ]; do
  case $1 in
    --lesson-service)
      [ $# -ge 2 ] || fail "--lesson-service needs an address (https://HOST:PORT/api/)"
      service=$2
      shift 2
      ;;
    --lesson-ca)
      [ $# -ge 2 ] || fail "--lesson-ca needs the authority's certificate (a PEM file)"
      authority=$2
      shift 2
      ;;
    --check-only)
      check_only=1
      shift
      ;;
    -*) fail "unknown option $1" ;;
    *)
      [ -z "$client_given" ] || fail "one client program only ($client_given, then $1)"
      client=$1 client_given=$1
      shift
      ;;
  esac
done

data=${XDG_DATA_HOME:-$HOME/.local/share}
applications=$data/applications
kept=$data/lesson-client
entry="$applications/lesson-client.desktop"

# Openers differ in how they read a quoted Exec line (xdg-open's generic mode
# does not unquote it), so every word of the line is one that needs no
# quoting: the client's own path or a link to it in the user's data folder,
# an address of plain characters, and the kept copy of the authority.
safe_path='^/[A-Za-z0-9/._+-]+$'
safe_address='^https?://[]A-Za-z0-9.:_[-]+(/[A-Za-z0-9._/+-]*)?$'
if [ -n "$service" ] && ! [[ $service =~ $safe_address ]]; then
  fail "the lesson service address must be http:// or https://HOST:PORT/PATH/ in plain characters, not $service"
fi
if [ -n "$authority" ] && [ -z "$service" ]; then
  fail "--lesson-ca goes with --lesson-service"
fi
if [ -n "$authority" ]; then
  [ -f "$authority" ] && [ -r "$authority" ] || fail "cannot read the authority's certificate $authority"
  if ! grep -q -- '-----BEGIN CERTIFICATE-----' "$authority"; then
    fail "$authority holds no certificate (a PEM file, such as the run's build/lesson-ca/ca.pem)"
  fi
fi

if [ -n "$check_only" ]; then exit 0; fi

exec_path=$client
if ! [[ $exec_path =~ $safe_path ]]; then
  exec_path=$kept/bin/lesson-client
  [[ $exec_path =~ $safe_path ]] || fail "neither $client nor $exec_path can stand unquoted in a desktop entry"
  mkdir -p "$(dirname "$exec_path")"
  ln -sfn "$client" "$exec_path"
fi
command_line=$exec_path
if [ -n "$service" ]; then command_line+=" --lesson-service $service"; fi

kept_authority=$kept/lesson-ca.pem
if [ -n "$authority" ]; then
  [[ $kept_authority =~ $safe_path ]] || fail "$kept_authority cannot stand unquoted in a desktop entry"
  mkdir -p "$kept"
  cp -- "$authority" "$kept_authority.tmp"
  chmod 644 "$kept_authority.tmp"
  mv -f "$kept_authority.tmp" "$kept_authority"
  command_line+=" --lesson-ca $kept_authority"
else
  # An authority of an earlier set-up vouches for nothing now.
  rm -f "$kept_authority"
fi

mkdir -p "$applications"
sed "s|@EXEC@|$command_line|" resources/desktop/lesson-client.desktop >"$entry.tmp"
mv "$entry.tmp" "$entry"

if command -v update-desktop-database >/dev/null; then
  update-desktop-database -q "$applications" || true
fi
if command -v xdg-mime >/dev/null; then
  for scheme in sonvary pelmora brisolet; do
    xdg-mime default lesson-client.desktop "x-scheme-handler/$scheme" 2>/dev/null || true
  done
fi
