#!/usr/bin/env bash
# Prints the launcher's figures under Wine (not a test: nothing here passes
# or fails on time).
#  (a) launcher start to target start against starting the target directly and
#      against a floor launcher that does nothing but CreateProcessW
#  (b) the first-run copy of ~1 GiB (10,000 small files in nested folders and
#      a few large ones) against Wine's own `xcopy /E /I /H /K /Y` of the same
#      tree (what a Windows user would do instead), in alternating rounds, and
#      against `cp -a` (the native limit)
set -euo pipefail
ROOT="$(cd "$(dirname "$0")/.." && pwd)"
BUILD_DIR="${BUILD_DIR:-$ROOT/build}"
export BUILD_DIR
[ -n "${SKIP_BUILD:-}" ] || "$ROOT/scripts/build.sh"
source "$ROOT/scripts/wine-env.sh"
wine_env_start
RUNS="${RUNS:-30}"
WORK="$BUILD_DIR/bench-work"
rm -rf "$WORK"
mkdir -p "$WORK/app"
winpath() { echo "Z:$(echo "$1" | tr / '\\')"; }

cp "$BUILD_DIR/bin/Norbeck.exe" "$WORK/app/Norbeck.exe"
cp "$BUILD_DIR/bin/standin_target.exe" "$WORK/app/Cura.exe"
cp "$BUILD_DIR/bin/floor_launcher.exe" "$WORK/app/Floor.exe"
echo "== (a) start, $RUNS paired runs"
"$WINE" "$BUILD_DIR/bin/launch_bench.exe" start "$(winpath "$WORK/app")\\" "$RUNS"

echo "== (b) first-run copy"
TREE="$WORK/real/Local/cura"
python3 - "$TREE" <<'PY'
import os, sys
root = sys.argv[1]
n = 0
for a in range(20):
    for b in range(25):
        d = os.path.join(root, f"dir{a:02d}", f"sub{b:02d}")
        os.makedirs(d, exist_ok=True)
        for c in range(20):
            with open(os.path.join(d, f"f{c:02d}.cfg"), "wb") as f:
                f.write(os.urandom(512 + (n * 37) % 3500))
            n += 1
big = os.path.join(root, "big")
os.makedirs(big, exist_ok=True)
for i in range(4):
    with open(os.path.join(big, f"cache{i}.bin"), "wb") as f:
        for _ in range(256):
            f.write(os.urandom(1 << 20))
print(f"generated {n} small files and 4 x 256 MiB")
PY
du -sh "$TREE" | sed 's/^/tree size: /'
ROUNDS="${COPY_ROUNDS:-3}"
sync
start=$(date +%s.%N)
cp -a "$TREE" "$WORK/cp-copy"
sync
end=$(date +%s.%N)
cp_s=$(echo "$end - $start" | bc)
rm -rf "$WORK/cp-copy"; sync

launcher_times=()
xcopy_times=()
for ((r = 0; r < ROUNDS; r++)); do
  rm -rf "$WORK/app/portable" "$WORK/app/Norbeck.xml"; sync
  t=$("$WINE" "$BUILD_DIR/bin/launch_bench.exe" copy "$(winpath "$WORK/app")\\" "$(winpath "$WORK/real/Local")" | tr -d '\r')
  sync
  if ((r == 0)); then
    diff -r "$TREE" "$WORK/app/portable/local/cura" >/dev/null && echo "copy verified identical"
  fi
  launcher_times+=("$t")
  rm -rf "$WORK/xcopy-copy"; sync
  start=$(date +%s.%N)
  "$WINE" xcopy /E /I /H /K /Y "$(winpath "$TREE")" "$(winpath "$WORK/xcopy-copy")" >/dev/null 2>&1
  sync
  end=$(date +%s.%N)
  xcopy_times+=("$(echo "$end - $start" | bc)")
  echo "round $((r + 1)): launcher ${t} s, xcopy ${xcopy_times[-1]} s"
done
median() { printf '%s\n' "$@" | sort -g | awk '{v[NR]=$1} END {print v[int((NR+1)/2)]}'; }
launcher_s=$(median "${launcher_times[@]}")
xcopy_s=$(median "${xcopy_times[@]}")
echo "cp -a:            ${cp_s} s"
echo "xcopy (median):   ${xcopy_s} s"
echo "launcher (median): ${launcher_s} s"
echo "copy ratio (launcher / xcopy): $(echo "scale=3; $launcher_s / $xcopy_s" | bc)"
echo "copy ratio (launcher / cp -a): $(echo "scale=3; $launcher_s / $cp_s" | bc)"
rm -rf "$WORK"
