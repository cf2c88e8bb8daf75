#!/usr/bin/env bash
# The main job, from a fresh Debian machine: set up, build, then the whole
# cycle under Wine: a portable start of a sample Cura folder (sample user
# data in the Wine user's real AppData folders), the hand-off to the updater,
# which asks a local HTTPS update service, downloads a package and installs
# it over the folder; then a report of what happened.
set -euo pipefail
ROOT="$(cd "$(dirname "$0")/.." && pwd)"
BUILD_DIR="${BUILD_DIR:-$ROOT/build}"
export BUILD_DIR
"$ROOT/scripts/build.sh"

# A prefix of the demo's own: its user folders get sample data.
export NORBECK_WINEPREFIX="$BUILD_DIR/demo-prefix"
source "$ROOT/scripts/wine-env.sh"
wine_env_start

PORT="${NORBECK_TEST_HTTPS_PORT:-48443}"
SERVICE="$BUILD_DIR/demo-service"
"$ROOT/tests/network/service.sh" start "$SERVICE" "$PORT"
stop_all() { "$ROOT/tests/network/service.sh" stop "$SERVICE"; wine_env_stop; }
trap stop_all EXIT
# The service's throwaway CA is trusted inside the demo's Wine prefix only.
"$WINE" "$BUILD_DIR/bin/trust_test_ca.exe" "Z:$SERVICE/certs/ca.pem" </dev/null >/dev/null 2>&1

winvar() { "$WINE" cmd /c "echo %$1%" </dev/null 2>/dev/null | tr -d '\r'; }
unixpath() { winepath -u "$1" 2>/dev/null </dev/null; }
LOCAL_U="$(unixpath "$(winvar LOCALAPPDATA)")"
ROAMING_U="$(unixpath "$(winvar APPDATA)")"

DEMO="$BUILD_DIR/demo"
TEMP_U="$(unixpath "$(winvar TEMP)")"
rm -rf "$DEMO" "$LOCAL_U/cura" "$ROAMING_U/cura"
rm -f "$TEMP_U/updater.exe" "$TEMP_U"/update-*.zip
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

mkdir -p "$APP/resources/definitions"
echo "version = 5.4.0" > "$APP/resources/cura-version.txt"
echo '{"name": "old printer"}' > "$APP/resources/definitions/demo_printer.def.json"
(cd "$APP" && find . -type f | sort | xargs md5sum) > "$DEMO/before.md5"
(cd "$APP" && find . -type d | sort) > "$DEMO/before.dirs"

# The package the service offers: one file replaced, new ones in new folders.
python3 - "$SERVICE/packages/demo.zip" <<'PY'
import sys, zipfile
with zipfile.ZipFile(sys.argv[1], "w", zipfile.ZIP_DEFLATED) as z:
    z.writestr("resources/cura-version.txt", "version = 5.4.1\n")
    z.writestr("resources/definitions/demo_printer.def.json", '{"name": "new printer"}\n')
    z.writestr("plugins/NorbeckDemo/plugin.json", '{"name": "NorbeckDemo"}\n')
    z.writestr("plugins/NorbeckDemo/", "")
PY
python3 - "$SERVICE" "$PORT" <<'PY'
import json, os, sys
service, port = sys.argv[1], sys.argv[2]
# The package URL is written with escaped slashes, as many services do.
answer = '{"status":"update","data":"https:\\/\\/localhost:%s\\/packages\\/demo.zip"}' % port
json.dump({"body": answer}, open(os.path.join(service, "routes", "default.json"), "w"))
json.dump({"file": os.path.join(service, "packages", "demo.zip")},
          open(os.path.join(service, "routes", "packages__demo.zip.json"), "w"))
PY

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

echo "== The update cycle (the launcher has ended; the updater pauses 5 s, then asks)"
echo "  settings file: $(tail -c +4 "$APP/Norbeck.xml" 2>/dev/null)"
installed=""
for i in $(seq 1 600); do
  if grep -q "5.4.1" "$APP/resources/cura-version.txt" 2>/dev/null && ! ls "$TEMP_U"/update-*.zip >/dev/null 2>&1; then
    installed=yes; break
  fi
  sleep 0.1
done
echo "  requests the service received:"
sed 's/^/    port /' "$SERVICE/requests.log"
cmp -s "$BUILD_DIR/bin/updater.exe" "$TEMP_U/updater.exe" && echo "  updater.exe in the temporary folder: identical to the built updater"
if [ -z "$installed" ]; then
  echo "  the package was not installed within 60 s"; exit 1
fi
echo "  downloaded package deleted: $(ls "$TEMP_U"/update-*.zip 2>/dev/null | wc -l | sed 's/^0$/yes/')"
echo "== What the update changed in the Cura folder"
(cd "$APP" && find . -type f | sort | xargs md5sum) > "$DEMO/after.md5"
join -j 2 -a 2 -e none -o 2.2,1.1,2.1 <(sort -k2 "$DEMO/before.md5") <(sort -k2 "$DEMO/after.md5") |
  grep -v -E '/record.txt|/portable/|Norbeck.xml' | while read -r f old new; do
    if [ "$old" = none ]; then echo "  created  $f";
    elif [ "$old" != "$new" ]; then echo "  replaced $f"; fi
  done
(cd "$APP" && find . -type d | sort) | comm -13 "$DEMO/before.dirs" - | grep -v -E '^\./portable' |
  sed 's/^/  new folder /' || true
