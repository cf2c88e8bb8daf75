#!/usr/bin/env bash
# Builds a release from this commit into dist/:
#   dist/Norbeck-<version>-win64.zip   Norbeck.exe, README.txt, licenses/
#   dist/SHA256SUMS
#
#   scripts/release.sh <site base URL> [--pkcs12 FILE [--pass-file FILE]]
#                                      [--key KEY.pem --cert CERT.pem]
#
# The site base URL is the update service's HTTPS origin (for example
# https://updates.example.org); the placeholder of a development build is
# refused. With a certificate both programs are Authenticode-signed (the
# updater before the launcher takes it in). The version stamp is the commit's
# time, and nothing of the build's own time or folders reaches the files, so
# two runs from one commit give the same bytes.
# RELEASE_BUILD_DIR (default build-release) and DIST_DIR (default dist) move
# the build and the output.
set -euo pipefail
ROOT="$(cd "$(dirname "$0")/.." && pwd)"
usage() { echo "usage: release.sh <site base URL> [--pkcs12 FILE [--pass-file FILE]] [--key KEY --cert CERT]" >&2; exit 2; }
[ $# -ge 1 ] || usage
URL="$1"; shift
P12="" PASSFILE="" KEY="" CERT=""
while [ $# -gt 0 ]; do
  case "$1" in
  --pkcs12) P12="$(realpath "$2")"; shift 2 ;;
  --pass-file) PASSFILE="$(realpath "$2")"; shift 2 ;;
  --key) KEY="$(realpath "$2")"; shift 2 ;;
  --cert) CERT="$(realpath "$2")"; shift 2 ;;
  *) usage ;;
  esac
done
SIGN=""
if [ -n "$P12" ]; then
  SIGN="pkcs12;$P12"
  [ -z "$PASSFILE" ] || SIGN="$SIGN;$PASSFILE"
elif [ -n "$KEY$CERT" ]; then
  [ -n "$KEY" ] && [ -n "$CERT" ] || { echo "release.sh: --key and --cert go together" >&2; exit 2; }
  SIGN="key;$KEY;$CERT"
fi

BUILD="${RELEASE_BUILD_DIR:-$ROOT/build-release}"
DIST="${DIST_DIR:-$ROOT/dist}"
"$ROOT/scripts/setup.sh"
DEPS_PREFIX="$("$ROOT/scripts/build-deps.sh" | tail -n 1)"

if [ -n "${NORBECK_VERSION_STAMP:-}" ]; then
  STAMP="$NORBECK_VERSION_STAMP"
else
  STAMP="$(git -C "$ROOT" log -1 --format=%ct)"
fi

rm -rf "$BUILD"
cmake -S "$ROOT" -B "$BUILD" -G Ninja \
  -DCMAKE_TOOLCHAIN_FILE="$ROOT/cmake/mingw-w64.cmake" \
  -DCMAKE_BUILD_TYPE=Release \
  -DNORBECK_RELEASE=ON -DNORBECK_TESTS=OFF -DNORBECK_BENCH=OFF \
  -DNORBECK_DEPS_PREFIX="$DEPS_PREFIX" \
  -DNORBECK_SITE_BASE_URL="$URL" \
  -DNORBECK_VERSION_STAMP="$STAMP" \
  -DNORBECK_SIGN_ARGS="$SIGN" -DNORBECK_SIGN_TIME="$STAMP" >&2
cmake --build "$BUILD" -j2 >&2
VERSION="$(cat "$BUILD/version.txt")"

STAGE="$BUILD/stage"
rm -rf "$STAGE"
mkdir -p "$STAGE/licenses"
cp "$BUILD/bin/Norbeck.exe" "$STAGE/"
# Notepad on older Windows shows only CRLF line ends as line ends.
sed 's/$/\r/' "$ROOT/packaging/README.txt" > "$STAGE/README.txt"
for lib in curl libarchive expat zlib pcre2 jansson; do
  for f in "$DEPS_PREFIX/share/licenses/$lib"/*; do
    sed 's/\r*$/\r/' "$f" > "$STAGE/licenses/$lib-$(basename "$f").txt"
  done
done
sed 's/\r*$/\r/' /usr/share/doc/mingw-w64-x86-64-dev/copyright > "$STAGE/licenses/mingw-w64-runtime.txt"
sed 's/\r*$/\r/' /usr/share/doc/gcc-mingw-w64-base/copyright > "$STAGE/licenses/gcc-runtime.txt"

mkdir -p "$DIST"
ZIP="$DIST/Norbeck-$VERSION-win64.zip"
rm -f "$ZIP"
# Fixed entry order, times (the version stamp) and attributes: the archive's
# bytes depend on its contents only.
python3 - "$STAGE" "$ZIP" "$STAMP" <<'PY'
import os, sys, time, zipfile
stage, out, stamp = sys.argv[1], sys.argv[2], int(sys.argv[3])
when = time.gmtime(max(stamp, 315532800))[:6]
files = []
for folder, dirs, names in os.walk(stage):
    for n in names:
        files.append(os.path.relpath(os.path.join(folder, n), stage).replace(os.sep, "/"))
with zipfile.ZipFile(out, "w") as z:
    for name in sorted(files):
        info = zipfile.ZipInfo(name, when)
        info.compress_type = zipfile.ZIP_DEFLATED
        info.create_system = 0
        info.external_attr = 0x20  # archive attribute, as Windows sets it
        with open(os.path.join(stage, name), "rb") as f:
            z.writestr(info, f.read(), compresslevel=9)
PY
(cd "$DIST" && sha256sum "$(basename "$ZIP")" > SHA256SUMS)

echo "release $VERSION for $URL$([ -n "$SIGN" ] && echo ", signed")"
(cd "$DIST" && ls -l "$(basename "$ZIP")" && cat SHA256SUMS)
unzip -l "$ZIP" | sed 's/^/  /'
echo "$ZIP"
