#!/usr/bin/env bash
# Sets up the machine, builds the project and plays the bundled demo clip in the player. With a
# display it opens the player's window (close it to end); without one it plays the clip once
# through Qt's offscreen platform and prints what played.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/setup.sh
scripts/build.sh release
player=build/release/app/qt/velmora
demo=build/release/resources/demo.vlm

echo "== vlm info $demo"
build/release/tools/vlm/vlm info "$demo"
echo
if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ] && [ "${QT_QPA_PLATFORM:-}" != offscreen ]; then
  echo "== velmora $demo"
  exec "$player" "$demo"
fi
echo "== velmora $demo (no display: playing offscreen, once)"
QT_QPA_PLATFORM=offscreen "$player" --quit-at-end --report "$demo"
