#!/usr/bin/env bash
# build.sh KIND: configures and builds one build tree under build/KIND.
#   release   g++, warnings as errors
#   sanitize  clang, address + undefined-behaviour sanitizers, and the fuzz targets
set -euo pipefail
cd "$(dirname "$0")/.."

kind=${1:-release}
jobs=$(nproc 2>/dev/null || echo 2)
case "$kind" in
  release)
    cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
      -DCMAKE_C_COMPILER=gcc -DCMAKE_CXX_COMPILER=g++ -DVELMORA_WERROR=ON
    ;;
  sanitize)
    cmake -S . -B build/sanitize -G Ninja -DCMAKE_BUILD_TYPE=Debug \
      -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DVELMORA_WERROR=ON \
      -DVELMORA_SANITIZE=ON -DVELMORA_FUZZ=ON -DVELMORA_BENCH=OFF
    ;;
  *)
    echo "usage: $0 release|sanitize" >&2
    exit 2
    ;;
esac
cmake --build "build/$kind" -j "$jobs"
