#!/usr/bin/env bash
# Sets up the machine, builds the project and shows the bundled demo clip.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/setup.sh
scripts/build.sh release
demo=build/release/resources/demo.vlm
echo "== vlm info $demo"
build/release/tools/vlm/vlm info "$demo"
