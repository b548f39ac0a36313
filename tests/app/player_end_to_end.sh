#!/usr/bin/env bash
# The real player, offscreen, on a whole clip:
#   player_end_to_end.sh framecrc VELMORA VLM CLIP   the frames it presents at Max are exactly
#                                                     those of `vlm decode --framecrc`
#   player_end_to_end.sh devices VELMORA VLM CLIP [MODEL...]
#                                                     on every emulated handheld (or those
#                                                     named) the player presents every frame;
#                                                     on the 8-bit palette ones (the clip uses
#                                                     indices 0-239 only) with the desktop's
#                                                     CRCs
#   player_end_to_end.sh timing VELMORA VLM CLIP     at x1, the sound on SDL's disk driver
#                                                     (which plays in real time, give or take
#                                                     its whole-millisecond sleeps), the clip
#                                                     takes its length within one frame interval
set -euo pipefail
mode=$1 player=$2 vlm=$3 clip=$4
shift 4
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export QT_QPA_PLATFORM=offscreen
export VELMORA_SETTINGS_FILE=$work/settings.conf

case "$mode" in
  framecrc)
    "$vlm" decode "$clip" --framecrc | grep -v '^#' > "$work/expected"
    SDL_AUDIODRIVER=dummy "$player" --quit-at-end --speed max --framecrc "$clip" > "$work/played"
    if ! diff -q "$work/expected" "$work/played" > /dev/null; then
      echo "the player presented other frames than vlm decodes:"
      diff "$work/expected" "$work/played" | head -20
      exit 1
    fi
    echo "$(wc -l < "$work/played") frames, every CRC equal to vlm decode --framecrc"
    ;;
  devices)
    "$vlm" decode "$clip" --framecrc | grep -v '^#' > "$work/expected"
    frames=$(wc -l < "$work/expected")
    "$player" --device list > "$work/all_models"
    if [ $# -gt 0 ]; then
      for model in "$@"; do grep "^$model " "$work/all_models"; done > "$work/models"
    else
      cp "$work/all_models" "$work/models"
    fi
    [ -s "$work/models" ] || { echo "velmora --device list shows no models"; exit 1; }
    while read -r model rest; do
      SDL_AUDIODRIVER=dummy "$player" --device "$model" --quit-at-end --speed max --framecrc \
        "$clip" > "$work/$model" || { echo "$model: the player failed"; exit 1; }
      presented=$(wc -l < "$work/$model")
      [ "$presented" -eq "$frames" ] || { echo "$model: $presented of $frames frames"; exit 1; }
      if [[ $rest == *"8-bit palette"* ]]; then
        if ! diff -q "$work/expected" "$work/$model" > /dev/null; then
          echo "$model: other CRCs than the desktop's:"
          diff "$work/expected" "$work/$model" | head -5
          exit 1
        fi
        echo "$model: $frames frames, every CRC equal to the desktop's"
      else
        echo "$model: $frames frames"
      fi
    done < "$work/models"
    ;;
  timing)
    info=$("$vlm" info "$clip" --json)
    frames=$(sed -E 's/.*"frames":([0-9]+).*/\1/' <<< "$info")
    rate=$(sed -E 's/.*"frame_rate":([0-9.]+).*/\1/' <<< "$info")
    report=$(SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE=/dev/null \
             "$player" --quit-at-end --report "$clip")
    played=$(sed -E 's/.*"last_playing_time":([0-9]+).*/\1/' <<< "$report")
    # From the first frame to the last: (frames - 1) intervals, within one interval. The disk
    # driver's own clock sleeps whole milliseconds per buffer and runs up to 1 % fast, so the
    # pictures, which follow the sound, may end that much earlier still.
    awk -v n="$frames" -v f="$rate" -v t="$played" 'BEGIN {
      want = (n - 1) * 1000 / f; interval = 1000 / f; d = t - want; if (d < 0) d = -d;
      allowed = interval + (t < want ? want / 100 : 0);
      printf "played %d ms from the first frame to the last, the clip says %.0f (one frame: %.0f ms)\n", t, want, interval;
      exit (d <= allowed) ? 0 : 1 }'
    ;;
  *)
    echo "unknown mode $mode" >&2
    exit 2
    ;;
esac
