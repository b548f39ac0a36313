#!/usr/bin/env bash
# Sets up the machine, builds the project and shows the bundled demo clip: what the player
# knows of it, then every frame as PNG files and all its sound as a WAV file.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/setup.sh
scripts/build.sh release
vlm=build/release/tools/vlm/vlm
demo=build/release/resources/demo.vlm
out=build/release/demo-output

echo "== vlm info $demo"
"$vlm" info "$demo"
echo
echo "== vlm decode $demo"
rm -rf "$out"
"$vlm" decode "$demo" --png "$out/frames" --wav "$out/demo.wav"
echo "Frames: $(pwd)/$out/frames/frame_*.png"
echo "Sound:  $(pwd)/$out/demo.wav"
