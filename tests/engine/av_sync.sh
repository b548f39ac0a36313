#!/usr/bin/env bash
# av_sync.sh VLM PROBE RATE: a minute of ffmpeg's testsrc2 at 12 fps with a tone at RATE Hz,
# encoded with B frames, played by the probe: every frame within one interval of its sound.
set -euo pipefail
vlm=$1 probe=$2 rate=$3
command -v ffmpeg > /dev/null || { echo "ffmpeg is missing"; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
ffmpeg -loglevel error -f lavfi -i testsrc2=size=96x64:rate=12:duration=60 -pix_fmt yuv420p \
  "$work/clip.y4m"
ffmpeg -loglevel error -f lavfi -i "sine=frequency=440:sample_rate=$rate:duration=60" -ac 1 \
  "$work/tone.wav"
"$vlm" encode "$work/clip.y4m" --audio "$work/tone.wav" --rate "$rate" --b-frames \
  -o "$work/clip.vlm" -q
"$probe" "$work/clip.vlm"
