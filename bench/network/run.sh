#!/usr/bin/env bash
# Prints the update download's figures under Wine (not a test: nothing here
# passes or fails on time):
#  - download of a 256 MiB package from the local HTTPS update service by the
#    updater's DownloadFile against native `curl` of the same URL
#    (throughput ratio, aim >= 0.8)
#  - the size of the built updater.exe
# Needs a build with bench/network included (download_bench.exe).
set -euo pipefail
ROOT="$(cd "$(dirname "$0")/../.." && pwd)"
BUILD_DIR="${BUILD_DIR:-$ROOT/build}"
export BUILD_DIR
RUNS="${RUNS:-5}"
SIZE_MIB="${SIZE_MIB:-256}"
PORT="${NORBECK_BENCH_HTTPS_PORT:-48453}"
[ -n "${SKIP_BUILD:-}" ] || "$ROOT/scripts/build.sh"
source "$ROOT/scripts/wine-env.sh"
wine_env_start

SVC="$BUILD_DIR/bench-network"
rm -rf "$SVC/work"
mkdir -p "$SVC/work"
"$ROOT/tests/network/service.sh" start "$SVC" "$PORT" >/dev/null
trap '"$ROOT/tests/network/service.sh" stop "$SVC"; wine_env_stop' EXIT
"$WINE" "$BUILD_DIR/bin/trust_test_ca.exe" "Z:$SVC/certs/ca.pem"
head -c "$((SIZE_MIB << 20))" /dev/urandom >"$SVC/work/big.zip"
printf '{"file":"%s"}' "$SVC/work/big.zip" >"$SVC/routes/big.zip.json"
URL="https://localhost:$PORT/big.zip"

echo "== download of $SIZE_MIB MiB, $RUNS runs each"
curl_times=()
for _ in $(seq 1 "$RUNS"); do
  start=$(date +%s.%N)
  curl -sS --fail --cacert "$SVC/certs/ca.pem" -o "$SVC/work/curl.zip" "$URL"
  end=$(date +%s.%N)
  curl_times+=("$(echo "$end - $start" | bc)")
done
curl_s=$(printf '%s\n' "${curl_times[@]}" | sort -n | sed -n "$(((RUNS + 1) / 2))p")
echo "curl runs: ${curl_times[*]}"
out=$("$WINE" "$BUILD_DIR/bin/download_bench.exe" "$URL" "Z:$SVC/work/updater.zip" "$RUNS" | tr -d '\r')
echo "$out" | grep '^run' | tr '\n' ' ' | sed 's/^/DownloadFile /'; echo
ours_s=$(echo "$out" | sed -n 's/^median //p')
cmp "$SVC/work/big.zip" "$SVC/work/updater.zip" && echo "download verified identical"
echo "curl median:         $curl_s s  ($(echo "scale=1; $SIZE_MIB / $curl_s" | bc) MiB/s)"
echo "DownloadFile median: $ours_s s  ($(echo "scale=1; $SIZE_MIB / $ours_s" | bc) MiB/s)"
echo "throughput ratio (DownloadFile / curl): $(echo "scale=3; $curl_s / $ours_s" | bc)"

updater=""
for candidate in "$BUILD_DIR/bin/updater.exe" "$BUILD_DIR/updater/updater.exe"; do
  [ -f "$candidate" ] && updater="$candidate" && break
done
if [ -n "$updater" ]; then
  echo "updater.exe size: $(stat -c %s "$updater") bytes (aim <= 679936)"
else
  echo "updater.exe: not built"
fi
rm -rf "$SVC/work"
