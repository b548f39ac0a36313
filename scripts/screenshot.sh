#!/usr/bin/env bash
# screenshot.sh OUT.png [SECONDS]: plays the demo clip in the player under a virtual X display
# with the info bar and 2x zoom on (in a settings file of its own, not the user's), lets it
# play for SECONDS (default 5) and takes a picture of the screen. The README's picture is made
# with `scripts/screenshot.sh docs/player.png`. DEVICE=NAME plays on that emulated handheld
# (velmora --device list), at its own size, so without zoom.
set -euo pipefail
cd "$(dirname "$0")/.."
export OUT=${1:?usage: screenshot.sh OUT.png [SECONDS]}
export WAIT_S=${2:-5}
player=${VELMORA:-build/release/app/qt/velmora}
clip=${CLIP:-build/release/resources/demo.vlm}
export SDL_AUDIODRIVER=${SDL_AUDIODRIVER:-dummy}
settings=$(mktemp --suffix=.conf)
# A runtime directory of its own too, so a player the user has open does not take the clip.
runtime=$(mktemp -d)
trap 'rm -rf "$settings" "$runtime"' EXIT
zoom=1
device=()
if [ -n "${DEVICE:-}" ]; then zoom=0; device=(--device "$DEVICE"); fi
printf '[Options]\nShowInfo=1\nZoom=%s\n' "$zoom" > "$settings"
export VELMORA_SETTINGS_FILE=$settings XDG_RUNTIME_DIR=$runtime

xvfb-run -a -s "-screen 0 1400x1100x24" bash -c '
  "$0" "$@" &
  pid=$!
  window=$(xdotool search --sync --onlyvisible --name "^Velmora$" | head -n 1)
  sleep "$WAIT_S"
  eval "$(xdotool getwindowgeometry --shell "$window")"
  ffmpeg -loglevel error -y -f x11grab -video_size "${WIDTH}x${HEIGHT}" \
    -i "$DISPLAY+$X,$Y" -frames:v 1 "$OUT"
  kill "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
' "$player" "${device[@]}" "$clip"
[ -s "$OUT" ] && echo "$OUT"
