#!/usr/bin/env bash
# The release command, end to end: a placeholder address is refused; two
# signed releases from this commit are byte-identical; the zip holds what a
# user needs and the signatures verify; and an older installation takes the
# release through the real update cycle (old launcher, old updater, the local
# HTTPS service offering the release zip) and ends with the new, signed
# Norbeck.exe in place, which still runs under Wine.
#   release_test.sh ROOT BUILD_DIR SERVICE_DIR PORT
set -euo pipefail
ROOT="$1" BUILD="$2" SERVICE="$3" PORT="$4"
WINE=/usr/lib/wine/wine64
W="$BUILD/release-test"
rm -rf "$W"
mkdir -p "$W"
fail() { echo "FAIL: $*" >&2; exit 1; }
cleanup() { rm -f "$SERVICE/routes/default.json" "$SERVICE/routes/release__Norbeck.zip.json"; }
trap cleanup EXIT

# A throwaway code-signing certificate, made here and trusted nowhere else.
openssl req -x509 -newkey rsa:2048 -nodes -keyout "$W/sign.key" -out "$W/sign.crt" -days 30 \
  -subj "/CN=Norbeck Test Signing" -addext "extendedKeyUsage=codeSigning" 2>/dev/null
printf 'test-pass' > "$W/pass.txt"
openssl pkcs12 -export -inkey "$W/sign.key" -in "$W/sign.crt" -out "$W/sign.p12" \
  -passout file:"$W/pass.txt"

echo "== the placeholder address is refused"
if RELEASE_BUILD_DIR="$W/build-refused" DIST_DIR="$W/dist-refused" \
  "$ROOT/scripts/release.sh" https://updates.norbeck.invalid >"$W/refused.log" 2>&1; then
  fail "a release for the placeholder address was built"
fi
grep -q "real address" "$W/refused.log" || fail "no reason given for the refusal"
[ ! -e "$W/dist-refused" ] || fail "the refused release left files in dist"

echo "== two signed releases from one commit"
for side in a b; do
  RELEASE_BUILD_DIR="$W/build-$side" DIST_DIR="$W/dist-$side" \
    "$ROOT/scripts/release.sh" "https://localhost:$PORT" --pkcs12 "$W/sign.p12" \
    --pass-file "$W/pass.txt" >"$W/release-$side.log" 2>"$W/release-$side.err" ||
    { cat "$W/release-$side.err" >&2; fail "release $side failed"; }
done
cat "$W/dist-a/SHA256SUMS"
cmp "$W/dist-a/SHA256SUMS" "$W/dist-b/SHA256SUMS" || fail "the two releases differ"
ZIP="$(ls "$W"/dist-a/Norbeck-*-win64.zip)"
cmp "$ZIP" "$W/dist-b/$(basename "$ZIP")" || fail "the two zips differ"
VERSION="$(cat "$W/build-a/version.txt")"
[ "$(basename "$ZIP")" = "Norbeck-$VERSION-win64.zip" ] || fail "zip name $(basename "$ZIP")"

echo "== contents and signatures"
unzip -Z1 "$ZIP" | sort > "$W/entries"
for want in Norbeck.exe README.txt licenses/curl-COPYING.txt licenses/libarchive-COPYING.txt \
  licenses/expat-COPYING.txt licenses/zlib-README.txt licenses/pcre2-LICENCE.txt \
  licenses/jansson-LICENSE.txt licenses/mingw-w64-runtime.txt licenses/gcc-runtime.txt; do
  grep -qx "$want" "$W/entries" || fail "$want missing from the zip"
done
mkdir -p "$W/unpacked"
(cd "$W/unpacked" && unzip -q "$ZIP")
for exe in "$W/unpacked/Norbeck.exe" "$W/build-a/bin/updater.exe"; do
  osslsigncode verify -CAfile "$W/sign.crt" -in "$exe" >"$W/verify.log" 2>&1 ||
    { cat "$W/verify.log" >&2; fail "signature of $(basename "$exe") does not verify"; }
done
echo "signatures verify"

echo "== the update cycle installs the release over an older folder"
APP="$W/app"
TMPW="$W/temp"
mkdir -p "$APP" "$TMPW" "$W/real"
cp "$BUILD/bin/Norbeck.exe" "$APP/Norbeck.exe"
cp "$BUILD/bin/standin_target.exe" "$APP/Cura.exe"
cmp -s "$APP/Norbeck.exe" "$W/unpacked/Norbeck.exe" && fail "the old launcher equals the release"
cp "$ZIP" "$SERVICE/packages/release-Norbeck.zip"
python3 - "$SERVICE" "$PORT" <<'PY'
import json, os, sys
service, port = sys.argv[1], sys.argv[2]
json.dump({"body": '{"status":"update","data":"https://localhost:%s/release/Norbeck.zip"}' % port},
          open(os.path.join(service, "routes", "default.json"), "w"))
json.dump({"file": os.path.join(service, "packages", "release-Norbeck.zip")},
          open(os.path.join(service, "routes", "release__Norbeck.zip.json"), "w"))
PY
winpath() { echo "Z:$(echo "$1" | tr / '\\')"; }
# Its own temporary folder, so that no other test's updater.exe is in the way.
"$WINE" cmd /c "set TEMP=$(winpath "$TMPW")&& set TMP=$(winpath "$TMPW")&& set LOCALAPPDATA=$(winpath "$W/real")&& set APPDATA=$(winpath "$W/real")&& $(winpath "$APP/Norbeck.exe")" \
  </dev/null >/dev/null 2>&1 || true
for _ in $(seq 1 600); do
  cmp -s "$APP/Norbeck.exe" "$W/unpacked/Norbeck.exe" && break
  sleep 0.1
done
cmp -s "$APP/Norbeck.exe" "$W/unpacked/Norbeck.exe" || fail "the release's Norbeck.exe was not installed"
[ -f "$APP/licenses/curl-COPYING.txt" ] || fail "the release's notices were not installed"
echo "new Norbeck.exe installed"

echo "== the signed programs run"
rm -f "$APP/record.txt"
(cd "$APP" && "$WINE" "$APP/Norbeck.exe" buildinfo </dev/null >/dev/null 2>&1) || true
grep -q "\"version\":\"$VERSION\"" "$APP/Norbeck.build" || fail "buildinfo of the release: $(cat "$APP/Norbeck.build" 2>/dev/null)"
cp "$W/build-a/bin/updater.exe" "$TMPW/signed-updater.exe"
"$WINE" "$TMPW/signed-updater.exe" </dev/null >/dev/null 2>&1 || fail "the signed updater did not end with 0"
echo "PASS"
