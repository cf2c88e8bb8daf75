#!/usr/bin/env bash
# Runs every libFuzzer target for the given number of seconds (default 60),
# FUZZ_JOBS at a time (default 2), on the sanitized native build. Each target
# grows its own working corpus under <build>-native/fuzz/campaign/ (seeded
# from tests/fuzz/corpus/); findings land in <build>-native/fuzz/findings/.
# Prints per target: seconds, executions, new findings.
#   scripts/fuzz.sh [seconds-per-target] [target ...]
set -euo pipefail
ROOT="$(cd "$(dirname "$0")/.." && pwd)"
BUILD_DIR="${BUILD_DIR:-$ROOT/build}"
NATIVE_DIR="$BUILD_DIR-native"
SECONDS_PER_TARGET="${1:-60}"
shift || true
JOBS="${FUZZ_JOBS:-2}"

"$ROOT/scripts/native-build.sh" "$NATIVE_DIR" >&2

FUZZ_SRC="$ROOT/tests/fuzz"
OUT="$NATIVE_DIR/fuzz"
mkdir -p "$OUT/campaign" "$OUT/findings" "$OUT/logs"
targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  for exe in "$OUT"/*_fuzz; do targets+=("$(basename "$exe" _fuzz)"); done
fi

run_one() {
  local name="$1" dict=()
  [ -f "$FUZZ_SRC/$name.dict" ] && dict=(-dict="$FUZZ_SRC/$name.dict")
  mkdir -p "$OUT/campaign/$name" "$OUT/findings/$name"
  local before
  before=$(find "$OUT/findings/$name" -type f | wc -l)
  local start=$SECONDS
  "$OUT/${name}_fuzz" "${dict[@]}" -max_total_time="$SECONDS_PER_TARGET" -timeout=10 \
    -rss_limit_mb=2048 -print_final_stats=1 -artifact_prefix="$OUT/findings/$name/" \
    "$OUT/campaign/$name" "$FUZZ_SRC/corpus/$name" >"$OUT/logs/$name.log" 2>&1 || true
  local execs after
  execs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$OUT/logs/$name.log" | grep -o '[0-9]*$' || echo "?")
  after=$(find "$OUT/findings/$name" -type f | wc -l)
  printf '%-12s %6ss %14s executions %3s new findings (log %s)\n' "$name" "$((SECONDS - start))" \
    "${execs:-?}" "$((after - before))" "$OUT/logs/$name.log"
}

status=0
running=0
for name in "${targets[@]}"; do
  run_one "$name" &
  running=$((running + 1))
  if [ "$running" -ge "$JOBS" ]; then wait -n || status=1; running=$((running - 1)); fi
done
wait || status=1
leftover=$(find "$OUT/findings" -type f | wc -l)
echo "findings kept in $OUT/findings: $leftover (a finding, once fixed, goes to tests/fuzz/regressions/<target>/)"
exit $status
