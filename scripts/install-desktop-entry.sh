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
sed "s|@EXEC@|\"$client\"|" resources/desktop/lesson-client.desktop > "$entry.tmp"
mv "$entry.tmp" "$entry"

if command -v update-desktop-database >/dev/null; then
  update-desktop-database -q "$applications" || true
fi
if command -v xdg-mime >/dev/null; then
  for scheme in sonvary pelmora brisolet; do
    xdg-mime default lesson-client.desktop "x-scheme-handler/$scheme" 2>/dev/null || true
  done
fi
