#!/usr/bin/env bash
# Prints the package installation's figures under Wine (not a test: nothing
# here passes or fails on time):
#  - install of a generated ~1 GiB, 10,000-entry package by InstallPackage
#    against Info-ZIP `unzip -o` of the same package (time ratio)
#  - the installing process's peak memory (GetProcessMemoryInfo)
# Needs a build with the package_bench target, in $BUILD_DIR.
set -euo pipefail
ROOT="$(cd "$(dirname "$0")/../.." && pwd)"
BUILD_DIR="${BUILD_DIR:-$ROOT/build}"
export BUILD_DIR
[ -n "${SKIP_BUILD:-}" ] || ninja -C "$BUILD_DIR" -j2 package_bench
source "$ROOT/scripts/wine-env.sh"
wine_env_start
WORK="$BUILD_DIR/bench-package"
rm -rf "$WORK"
mkdir -p "$WORK"
winpath() { echo "Z:$(echo "$1" | tr / '\\')"; }

PACKAGE="$WORK/package.zip"
python3 - "$PACKAGE" <<'PY'
import os, random, sys, zipfile
rnd = random.Random(5)
words = [b"alpha ", b"beta ", b"G1 X10 Y20 ", b"layer ", b"\n", b"support "]
def content(size):
    # Half incompressible, half text-like: deflate has real work either way.
    half = size // 2
    text = b"".join(rnd.choice(words) for _ in range(half // 5 + 1))[: size - half]
    return os.urandom(half) + text
entries = 0
total = 0
with zipfile.ZipFile(sys.argv[1], "w", zipfile.ZIP_DEFLATED, compresslevel=6) as z:
    for a in range(20):
        for b in range(25):
            folder = f"plugins/p{a:02d}/m{b:02d}/"
            z.writestr(folder, b"")
            entries += 1
            for c in range(19):
                if entries >= 9996:
                    break
                size = 1024 + rnd.randrange(40 * 1024)
                z.writestr(f"{folder}f{c:02d}.py", content(size))
                entries += 1
                total += size
    big = (1 << 30) - total
    for i in range(4):
        size = big // 4
        with z.open(f"resources/cache{i}.bin", "w", force_zip64=True) as out:
            left = size
            while left:
                piece = min(left, 8 << 20)
                out.write(content(piece))
                left -= piece
        entries += 1
        total += size
print(f"package: {entries} entries, {total / 2**30:.3f} GiB uncompressed")
PY
ls -l "$PACKAGE" | awk '{printf "package file: %.1f MiB\n", $5 / 1048576}'

secs() { python3 -c 'import sys; print(f"{float(sys.argv[2]) - float(sys.argv[1]):.3f}")' "$1" "$2"; }

sync
start=$(date +%s.%N)
unzip -o -q "$PACKAGE" -d "$WORK/unzip-out"
sync
end=$(date +%s.%N)
unzip_s=$(secs "$start" "$end")
rm -rf "$WORK/unzip-out"; sync

start=$(date +%s.%N)
"$WINE" "$BUILD_DIR/bin/package_bench.exe" "$(winpath "$PACKAGE")" "$(winpath "$WORK/install-out")" \
  | tr -d '\r' >"$WORK/figures.txt"
sync
end=$(date +%s.%N)
wine_s=$(secs "$start" "$end")
cat "$WORK/figures.txt"
install_s=$(awk '/^seconds/ {print $2}' "$WORK/figures.txt")

echo "unzip -o:                     ${unzip_s} s"
echo "InstallPackage (in process):  ${install_s} s"
echo "package_bench under Wine:     ${wine_s} s (with Wine start and sync)"
python3 -c 'import sys; a,b,c=map(float,sys.argv[1:]); print(f"ratio InstallPackage / unzip: {b/a:.2f}  (whole Wine run: {c/a:.2f}; aim <= 1.5)")' \
  "$unzip_s" "$install_s" "$wine_s"
echo "peak memory aim: <= 16 MiB (see peak_working_set_mib / peak_pagefile_mib)"
unzip -o -q "$PACKAGE" -d "$WORK/unzip-out"
diff -r "$WORK/unzip-out" "$WORK/install-out" >/dev/null && echo "installed tree identical to unzip's"
rm -rf "$WORK"
