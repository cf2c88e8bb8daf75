#!/usr/bin/env bash
# Prints the launcher's figures under Wine (not a test: nothing here passes
# or fails on time).
#  (a) launcher start to target start against starting the target directly
#  (b) the first-run copy of ~1 GiB (10,000 small files in nested folders and
#      a few large ones) against `cp -a` of the same tree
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
sync
start=$(date +%s.%N)
cp -a "$TREE" "$WORK/cp-copy"
sync
end=$(date +%s.%N)
cp_s=$(echo "$end - $start" | bc)
rm -rf "$WORK/cp-copy"; sync
rm -rf "$WORK/app/portable" "$WORK/app/Norbeck.xml"
launcher_s=$("$WINE" "$BUILD_DIR/bin/launch_bench.exe" copy "$(winpath "$WORK/app")\\" "$(winpath "$WORK/real/Local")" | tr -d '\r')
sync
diff -r "$TREE" "$WORK/app/portable/local/cura" >/dev/null && echo "copy verified identical"
echo "cp -a:            ${cp_s} s"
echo "launcher copy:    ${launcher_s} s"
echo "copy ratio (launcher / cp -a): $(echo "scale=3; $launcher_s / $cp_s" | bc)"
rm -rf "$WORK"
