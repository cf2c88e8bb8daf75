#!/usr/bin/env bash
# Everything from a fresh Debian machine to a full test run: packages,
# dependencies, build, then every test under Wine, and natively the
# Windows-free sources' tests and fuzz targets with sanitizers.
set -euo pipefail
ROOT="$(cd "$(dirname "$0")/.." && pwd)"
BUILD_DIR="${BUILD_DIR:-$ROOT/build}"
export BUILD_DIR
"$ROOT/scripts/build.sh"

# Natively: the Windows-free sources' unit tests under the sanitizers, the
# fuzz corpora and saved findings replayed, and a short run of each target.
NATIVE_DIR="$BUILD_DIR-native"
"$ROOT/scripts/native-build.sh" "$NATIVE_DIR"

source "$ROOT/scripts/wine-env.sh"
wine_env_start
status=0
(cd "$NATIVE_DIR" && ctest --output-on-failure) || status=1
(cd "$BUILD_DIR" && ctest --output-on-failure --timeout 600) || status=1
exit $status
