#!/usr/bin/env bash
# Makes resources/demo.vlm, the bundled demo clip, with `vlm encode` from content that comes
# with Debian: five photographs shipped by the python3-skimage package (public domain and CC0,
# see docs/demo.md) and a narration spoken by espeak-ng. Needs apt-get (to download the
# package, not to install it), ffmpeg, espeak-ng, sox and a built vlm tool:
#
#   resources/make-demo.sh [path/to/vlm]     (default build/release/tools/vlm/vlm)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(dirname "$here")
vlm=$(realpath "${1:-$root/build/release/tools/vlm/vlm}")
out="$here/demo.vlm"
fps=12
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

# The photographs: downloaded as a package file and unpacked here, never installed.
apt-get download python3-skimage >/dev/null 2>&1 || {
  echo "make-demo: cannot download python3-skimage (apt-get update first?)" >&2
  exit 1
}
dpkg-deb -x python3-skimage_*.deb deb
data=deb/usr/lib/python3/dist-packages/skimage/data

# Picture, how to frame it (scaled size, then the pan as start and end corner of a 320x240
# window) and the sentence spoken over it.
shots=(
  "astronaut.png|320:320|0:0|0:80|This is Velmora. Astronaut Eileen Collins, in a NASA portrait."
  "chelsea.png|361:240|41:0|0:0|Chelsea the cat."
  "coffee.png|390:260|0:0|70:20|A cup of coffee."
  "rocket.jpg|400:267|80:27|0:0|A Falcon 9 rocket lifting off."
  "hubble_deep_field.jpg|420:366|0:0|100:126|And the Hubble deep field, full of galaxies. Pictures from scikit image, voice by e speak."
)

inputs=()
filters=""
voices=()
i=0
for shot in "${shots[@]}"; do
  IFS='|' read -r picture size from to sentence <<<"$shot"
  espeak-ng -v en-us -s 155 -w "voice$i.wav" "$sentence"
  # Each shot lasts as long as its sentence and a short pause, in whole frames.
  sox "voice$i.wav" -r 22050 "pause$i.wav" pad 0 0.35
  voices+=("pause$i.wav")
  seconds=$(soxi -D "pause$i.wav")
  frames=$(awk -v s="$seconds" -v f="$fps" 'BEGIN { print int(s * f + 0.999) }')
  IFS=':' read -r x0 y0 <<<"$from"
  IFS=':' read -r x1 y1 <<<"$to"
  last=$((frames > 1 ? frames - 1 : 1))
  inputs+=(-loop 1 -framerate "$fps" -t "$(awk -v n="$frames" -v f="$fps" 'BEGIN { print n / f }')" -i "$data/$picture")
  # Whole-pixel steps: the pan moves by 0 or 1 pixel a frame on each axis.
  filters+="[$i:v]scale=${size},format=rgb24,crop=320:240:x='floor($x0+($x1-$x0)*n/$last)':y='floor($y0+($y1-$y0)*n/$last)',setsar=1[v$i];"
  i=$((i + 1))
done
concat=""
for ((k = 0; k < i; ++k)); do concat+="[v$k]"; done
filters+="${concat}concat=n=$i:v=1:a=0,format=yuv444p[out]"
ffmpeg -loglevel error -y "${inputs[@]}" -filter_complex "$filters" -map "[out]" -r "$fps" \
  -f yuv4mpegpipe pictures.y4m
sox "${voices[@]}" speech.wav

"$vlm" encode pictures.y4m --audio speech.wav --audio ima4 --rate 11025 \
  --format-version 3 --b-frames 2 --quality "${DEMO_QUALITY:-100}" --quiet \
  --title "Velmora demo" --author "Velmora" --date 22122026 \
  --copyright "Photographs: NASA, SpaceX (public domain); Stefan van der Walt, Rachel Michetti (CC0)" \
  --rating "All ages" -o "$out"
"$vlm" info "$out"
