#!/usr/bin/env bash
# Sets up the machine, builds the test suite twice (release with warnings as errors, and
# under address + undefined-behaviour sanitizers) and runs both under CTest, headless.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/setup.sh
export QT_QPA_PLATFORM=offscreen
export SDL_AUDIODRIVER=dummy
jobs=$(nproc 2>/dev/null || echo 2)

scripts/check-format.sh
for kind in release sanitize; do
  scripts/build.sh "$kind"
  echo "== tests: $kind"
  ctest --test-dir "build/$kind" --output-on-failure -j "$jobs"
done
