#!/usr/bin/env bash
# The native build with clang: every Windows-free source with AddressSanitizer
# and UndefinedBehaviorSanitizer, its unit tests and the fuzz targets.
#   scripts/native-build.sh <build-dir>
set -euo pipefail
ROOT="$(cd "$(dirname "$0")/.." && pwd)"
DIR="$1"
# A folder configured with another compiler cannot switch: start it afresh.
if [ -f "$DIR/CMakeCache.txt" ] && ! grep -q '^CMAKE_CXX_COMPILER:.*clang++-14' "$DIR/CMakeCache.txt"; then
  rm -rf "$DIR"
fi
CC=clang-14 CXX=clang++-14 cmake -S "$ROOT" -B "$DIR" -G Ninja -DCMAKE_BUILD_TYPE=Debug \
  -DNORBECK_BENCH=OFF -DCMAKE_C_COMPILER=clang-14 -DCMAKE_CXX_COMPILER=clang++-14 >&2
cmake --build "$DIR" -j2 >&2
