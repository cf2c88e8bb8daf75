#!/usr/bin/env bash
# Set-up and cross build: packages, dependencies (cached outside the work
# tree), then the programs and tests. BUILD_DIR defaults to ./build. This
# build asks the local test update service (scripts/update-service.py) for
# updates; a release build sets NORBECK_SITE_BASE_URL to the real service.
set -euo pipefail
ROOT="$(cd "$(dirname "$0")/.." && pwd)"
BUILD_DIR="${BUILD_DIR:-$ROOT/build}"
"$ROOT/scripts/setup.sh"
DEPS_PREFIX="$("$ROOT/scripts/build-deps.sh" | tail -n 1)"
cmake -S "$ROOT" -B "$BUILD_DIR" -G Ninja \
  -DCMAKE_TOOLCHAIN_FILE="$ROOT/cmake/mingw-w64.cmake" \
  -DCMAKE_BUILD_TYPE=Release \
  -DNORBECK_DEPS_PREFIX="$DEPS_PREFIX" \
  -DNORBECK_SITE_BASE_URL="https://localhost:${NORBECK_TEST_HTTPS_PORT:-48443}" \
  -DNORBECK_TEST_HTTPS_PORT="${NORBECK_TEST_HTTPS_PORT:-48443}" \
  -DCMAKE_CROSSCOMPILING_EMULATOR="env;WINEPREFIX=$BUILD_DIR/wineprefix;WINEDEBUG=-all;WINEDLLOVERRIDES=mscoree,mshtml=;/usr/lib/wine/wine64" \
  "$@" >&2
cmake --build "$BUILD_DIR" -j2 >&2
