#!/usr/bin/env bash
# Declares the built client the user's handler of the lesson link schemes, so
# that a browser link such as sonvary://lesson?code=... starts it (or hands the
# link to the client already running).
set -euo pipefail
cd "$(dirname "$0")/.."

client=${1:-$PWD/build/app/lesson-client}
applications=${XDG_DATA_HOME:-$HOME/.local/share}/applications
mkdir -p "$applications"
entry="$applications/lesson-client.desktop"

# Openers differ in how they read a quoted Exec line (xdg-open's generic mode
# does not unquote it), so the line names a path that needs no quoting: the
# client's own, or a link to it in the user's data folder.
safe_path='^/[A-Za-z0-9/._+-]+$'
exec_path=$client
if ! [[ $exec_path =~ $safe_path ]]; then
  exec_path=${XDG_DATA_HOME:-$HOME/.local/share}/lesson-client/bin/lesson-client
  if ! [[ $exec_path =~ $safe_path ]]; then
    echo "install-desktop-entry: neither $client nor $exec_path can stand unquoted in a desktop entry" >&2
    exit 1
  fi
  mkdir -p "$(dirname "$exec_path")"
  ln -sfn "$client" "$exec_path"
fi
sed "s|@EXEC@|$exec_path|" resources/desktop/lesson-client.desktop > "$entry.tmp"
mv "$entry.tmp" "$entry"

if command -v update-desktop-database >/dev/null; then
  update-desktop-database -q "$applications" || true
fi
if command -v xdg-mime >/dev/null; then
  for scheme in sonvary pelmora brisolet; do
    xdg-mime default lesson-client.desktop "x-scheme-handler/$scheme" 2>/dev/null || true
  done
fi
