#!/usr/bin/env bash
# The main job, from a fresh Debian machine: set up, build, then a portable
# start of a sample Cura folder under Wine, with sample user data in the
# Wine user's real AppData folders, and a report of what happened.
set -euo pipefail
ROOT="$(cd "$(dirname "$0")/.." && pwd)"
BUILD_DIR="${BUILD_DIR:-$ROOT/build}"
export BUILD_DIR
"$ROOT/scripts/build.sh"

# A prefix of the demo's own: its user folders get sample data.
export NORBECK_WINEPREFIX="$BUILD_DIR/demo-prefix"
source "$ROOT/scripts/wine-env.sh"
wine_env_start

winvar() { "$WINE" cmd /c "echo %$1%" </dev/null 2>/dev/null | tr -d '\r'; }
unixpath() { winepath -u "$1" 2>/dev/null </dev/null; }
LOCAL_U="$(unixpath "$(winvar LOCALAPPDATA)")"
ROAMING_U="$(unixpath "$(winvar APPDATA)")"

DEMO="$BUILD_DIR/demo"
rm -rf "$DEMO" "$LOCAL_U/cura" "$ROAMING_U/cura"
APP="$DEMO/Ultimaker Cura 5.4"
mkdir -p "$APP" "$DEMO/models"
cp "$BUILD_DIR/bin/Norbeck.exe" "$APP/Norbeck.exe"
cp "$BUILD_DIR/bin/standin_target.exe" "$APP/Ultimaker-Cura.exe"
echo "solid demo" > "$DEMO/models/benchy part.stl"

mkdir -p "$LOCAL_U/cura/5.4/cache" "$ROAMING_U/cura/5.4/plugins/Demo" "$ROAMING_U/cura/5.4/machine_instances"
printf '[general]\nversion = 5\nlanguage = en_US\n' > "$ROAMING_U/cura/5.4/cura.cfg"
printf '{"name": "Demo"}\n' > "$ROAMING_U/cura/5.4/plugins/Demo/plugin.json"
printf '[general]\nname = Demo Printer\n' > "$ROAMING_U/cura/5.4/machine_instances/demo.global.cfg"
head -c 4096 /dev/urandom > "$LOCAL_U/cura/5.4/cache/thumbnails.bin"

MODEL_W="Z:$(echo "$DEMO/models/benchy part.stl" | tr / '\\')"
echo "== Starting Norbeck.exe with \"$MODEL_W\""
"$WINE" "$APP/Norbeck.exe" "$MODEL_W" </dev/null >/dev/null 2>&1
echo "launcher exit code: $?"

for i in $(seq 1 200); do [ -f "$APP/record.txt" ] && break; sleep 0.1; done
echo
echo "== Folders the launcher made"
(cd "$APP" && find portable -type d | sort | sed 's/^/  /')
echo "== Files copied from the user's data (source -> portable)"
for side in local roaming; do
  src="$LOCAL_U"; [ $side = roaming ] && src="$ROAMING_U"
  (cd "$src" && find cura -type f | sort) | while read -r f; do
    if cmp -s "$src/$f" "$APP/portable/$side/$f"; then s=identical; else s=DIFFERENT; fi
    echo "  $side/$f ($s)"
  done
done
echo "== What Ultimaker Cura received"
if [ -f "$APP/record.txt" ]; then
  sed 's/^/  /' "$APP/record.txt"
else
  echo "  nothing: the target was not started"; exit 1
fi
