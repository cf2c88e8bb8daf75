#!/usr/bin/env bash
# Everything from a fresh Debian machine to a full test run: packages,
# dependencies, build, then every test under Wine (and the portable rules
# natively, with sanitizers).
set -euo pipefail
ROOT="$(cd "$(dirname "$0")/.." && pwd)"
BUILD_DIR="${BUILD_DIR:-$ROOT/build}"
export BUILD_DIR
"$ROOT/scripts/build.sh"

NATIVE_DIR="$BUILD_DIR-native"
cmake -S "$ROOT" -B "$NATIVE_DIR" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DNORBECK_BENCH=OFF >&2
cmake --build "$NATIVE_DIR" -j2 >&2

source "$ROOT/scripts/wine-env.sh"
wine_env_start
status=0
(cd "$NATIVE_DIR" && ctest --output-on-failure) || status=1
(cd "$BUILD_DIR" && ctest --output-on-failure --timeout 600) || status=1
exit $status
