#!/usr/bin/env bash
# Cross-builds the static third-party libraries Norbeck links (zlib, expat, pcre2,
# libarchive, libcurl, Jansson) for x86_64-w64-mingw32 from Debian bookworm source packages.
#
# Usage: PREFIX=$(scripts/build-deps.sh | tail -1)
#
# The prefix lives outside the work tree in
#   ${NORBECK_DEPS_CACHE:-$HOME/.cache/norbeck-deps}/<key>/
# and is reused as long as the key matches. The key covers the exact Debian source
# versions, the cross compiler and this script itself, so changing any of them
# yields a fresh prefix instead of silently mixing builds.
# Progress goes to stderr; the prefix path is the last line on stdout.
set -euo pipefail

TARGET=x86_64-w64-mingw32
# The win32 thread-model GCC lacks std::thread/std::mutex; the whole project uses posix.
CC=${TARGET}-gcc-posix
CXX=${TARGET}-g++-posix
AR=${TARGET}-ar
RANLIB=${TARGET}-ranlib
JOBS=${NORBECK_DEPS_JOBS:-2}
CACHE=${NORBECK_DEPS_CACHE:-$HOME/.cache/norbeck-deps}

# Pinned rather than "whatever bookworm has today": the prefix key then names exactly
# what is inside, and a warm run needs neither network nor an apt index.
# Only bookworm main versions: the security pool's newer candidates were not
# downloadable from this mirror (404).
PACKAGES=(zlib expat pcre2 libarchive curl jansson)
declare -A VERSION=(
  [zlib]=1:1.2.13.dfsg-1
  [expat]=2.5.0-1+deb12u2
  [pcre2]=10.42-1
  [libarchive]=3.6.2-1+deb12u4
  [curl]=7.88.1-10+deb12u15
  [jansson]=2.14-2
)

log() { printf '[build-deps] %s\n' "$*" >&2; }
die() { log "error: $*"; exit 1; }

for tool in "$CC" "$CXX" "$AR" "$RANLIB" cmake ninja sha256sum flock; do
  command -v "$tool" >/dev/null || die "missing tool: $tool"
done

pkg_version() {
  dpkg-query -W -f='${Version}' "$1" 2>/dev/null || echo unknown
}

# Everything that changes the produced objects goes into the key.
key_material() {
  local p
  for p in "${PACKAGES[@]}"; do
    echo "$p ${VERSION[$p]}"
  done
  echo "compiler $("$CC" -dumpfullversion) $(pkg_version gcc-mingw-w64-x86-64-posix)"
  echo "crt $(pkg_version mingw-w64-x86-64-dev)"
  echo "binutils $(pkg_version binutils-mingw-w64-x86-64)"
  echo "recipe $(sha256sum <"${BASH_SOURCE[0]}" | cut -c1-64)"
}

mkdir -p "$CACHE"
CACHE=$(cd "$CACHE" && pwd) # callers get an absolute prefix even from a relative setting

KEY_TEXT=$(key_material)
KEY="${TARGET}-$(printf '%s\n' "$KEY_TEXT" | sha256sum | cut -c1-16)"
PREFIX="$CACHE/$KEY"
STAMP="$PREFIX/.norbeck-deps-complete"

if [[ -f "$STAMP" ]]; then
  log "reusing $PREFIX"
  echo "$PREFIX"
  exit 0
fi

# Parallel callers (e.g. two CI jobs sharing a cache) must not build into each other.
exec 9>"$CACHE/.lock"
flock 9
if [[ -f "$STAMP" ]]; then
  log "reusing $PREFIX (built by a concurrent run)"
  echo "$PREFIX"
  exit 0
fi

# Holding the lock means no build is running: work folders left by a killed run can go.
rm -rf "$CACHE"/work.*

START=$SECONDS
WORK=$(mktemp -d "$CACHE/work.XXXXXX")
cleanup() { rm -rf "$WORK"; }
trap cleanup EXIT

SOURCES="$CACHE/sources"
STAGE="$WORK/prefix"
mkdir -p "$SOURCES" "$STAGE/include" "$STAGE/lib"

# --- sources ---------------------------------------------------------------

dsc_name() { # package -> file name of its .dsc (file names carry no epoch)
  local v=${VERSION[$1]}
  echo "${1}_${v#*:}.dsc"
}

# A .dsc lists its tarballs under "Files:"; a package is cached when all are present.
have_source() {
  local dsc="$SOURCES/$(dsc_name "$1")" f
  [[ -f "$dsc" ]] || return 1
  for f in $(awk '/^Files:/{on=1;next} /^[^ ]/{on=0} on{print $3}' "$dsc"); do
    [[ -f "$SOURCES/$f" ]] || return 1
  done
}

fetch_sources() {
  local missing=() p
  for p in "${PACKAGES[@]}"; do
    have_source "$p" || missing+=("$p=${VERSION[$p]}")
  done
  ((${#missing[@]})) || { log "sources: all cached in $SOURCES"; return; }

  # A private apt setup: the system's sources list, keyrings and proxy settings are
  # used read-only; its sources list and state are never written.
  local apt="$WORK/apt"
  mkdir -p "$apt/sources.list.d" "$apt/lists/partial" "$apt/cache/archives/partial"
  sed -E 's/^Types:.*/Types: deb-src/' /etc/apt/sources.list.d/debian.sources \
    >"$apt/sources.list.d/debian-src.sources"
  cat >"$apt/apt.conf" <<EOF
Dir::Etc::SourceList "/dev/null";
Dir::Etc::SourceParts "$apt/sources.list.d";
Dir::State::Lists "$apt/lists";
Dir::Cache "$apt/cache";
APT::Sandbox::User "$(id -un)";
EOF
  log "sources: apt-get update (private config)"
  APT_CONFIG="$apt/apt.conf" apt-get -q update >&2
  log "sources: downloading ${missing[*]}"
  (cd "$SOURCES" && APT_CONFIG="$apt/apt.conf" apt-get -q source --download-only "${missing[@]}" >&2)
  for p in "${PACKAGES[@]}"; do
    have_source "$p" || die "source of $p ${VERSION[$p]} incomplete after download"
  done
}

# Unpacks with Debian's patches applied; returns the source folder.
unpack() {
  local p=$1 dest="$WORK/src/$1"
  mkdir -p "$WORK/src"
  dpkg-source -x "$SOURCES/$(dsc_name "$p")" "$dest" >&2
  echo "$dest"
}

# --- build helpers -----------------------------------------------------------

# The work folder's random name must not reach the objects (assertion texts
# carry source paths), or two releases built from one commit would differ.
# The C libraries use the system C runtime's stdio (msvcrt) rather than
# mingw-w64's own printf/scanf/strtod family, which would add ~40 KB to the
# updater for curl's few sscanf/sprintf calls and Jansson's strtod.
CFLAGS_COMMON="-O2 -ffunction-sections -fdata-sections -ffile-prefix-map=$WORK=/deps -D__USE_MINGW_ANSI_STDIO=0"
# Everything but zlib is built for size: the updater travels inside the launcher
# and is written to disk on every hand-off, and none of these libraries is on a
# hot path (zlib's inflate is, during an installation, so it keeps -O2).
CFLAGS_RELEASE="-Os -DNDEBUG"

write_toolchain() {
  # Only our own prefix is searched for libraries and headers: Debian's
  # libz-mingw-w64-dev would otherwise hand CMake an import library for zlib1.dll.
  cat >"$WORK/toolchain.cmake" <<EOF
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(CMAKE_C_COMPILER $CC)
set(CMAKE_CXX_COMPILER $CXX)
set(CMAKE_RC_COMPILER ${TARGET}-windres)
set(CMAKE_AR $(command -v "$AR") CACHE FILEPATH "")
set(CMAKE_RANLIB $(command -v "$RANLIB") CACHE FILEPATH "")
set(CMAKE_FIND_ROOT_PATH "$STAGE")
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
EOF
}

cmake_build() { # src build target [cmake args...]
  local src=$1 build=$2 target=$3
  shift 3
  cmake -S "$src" -B "$build" -G Ninja \
    -DCMAKE_TOOLCHAIN_FILE="$WORK/toolchain.cmake" \
    -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_C_FLAGS="$CFLAGS_COMMON" \
    -DCMAKE_C_FLAGS_RELEASE="$CFLAGS_RELEASE" \
    -DBUILD_SHARED_LIBS=OFF \
    "$@" >&2
  cmake --build "$build" --target "$target" -j "$JOBS" >&2
}

# Every library here asks that its licence travel with programs built from it;
# the release packs these.
notice() { # name file
  mkdir -p "$STAGE/share/licenses/$1"
  install -m 644 "$2" "$STAGE/share/licenses/$1/"
}

ZLIB_ARGS=()
timed() { # name function
  local t=$SECONDS
  log "$1: building"
  "$2"
  log "$1: done in $((SECONDS - t)) s"
}

build_zlib() {
  local src
  src=$(unpack zlib)
  # Debian's tarball has no win32/ makefile; configure honours CHOST for the cross tools.
  (cd "$src" &&
    CHOST=$TARGET CC=$CC AR=$AR RANLIB=$RANLIB CFLAGS="$CFLAGS_COMMON" ./configure --static >&2 &&
    make -j "$JOBS" libz.a >&2)
  install -m 644 "$src/zlib.h" "$src/zconf.h" "$STAGE/include/"
  notice zlib "$src/README" # zlib's licence stands at the end of its README
  install -m 644 "$src/libz.a" "$STAGE/lib/"
  ZLIB_ARGS=(
    -DZLIB_INCLUDE_DIR="$STAGE/include"
    -DZLIB_LIBRARY="$STAGE/lib/libz.a"
    -DZLIB_USE_STATIC_LIBS=ON
  )
}

build_expat() {
  local src
  src=$(unpack expat)
  # A Debian security patch tests "#if XML_DTD == 1", but the template defines XML_DTD
  # empty, which makes that test a preprocessor error.
  sed -i 's/^#cmakedefine XML_DTD$/#cmakedefine XML_DTD 1/' "$src/expat/expat_config.h.cmake"
  grep -q '^#cmakedefine XML_DTD 1$' "$src/expat/expat_config.h.cmake" \
    || die "expat: XML_DTD template line not found; check the patch"
  cmake_build "$src/expat" "$WORK/build/expat" expat \
    -DEXPAT_SHARED_LIBS=OFF \
    -DEXPAT_BUILD_TOOLS=OFF -DEXPAT_BUILD_EXAMPLES=OFF -DEXPAT_BUILD_TESTS=OFF \
    -DEXPAT_BUILD_DOCS=OFF -DEXPAT_BUILD_PKGCONFIG=OFF -DEXPAT_BUILD_FUZZERS=OFF
  install -m 644 "$src/expat/lib/expat.h" "$src/expat/lib/expat_external.h" "$STAGE/include/"
  notice expat "$src/expat/COPYING"
  install -m 644 "$WORK/build/expat/libexpat.a" "$STAGE/lib/"
}

build_pcre2() {
  local src
  src=$(unpack pcre2)
  # The updater matches its ASCII parameter pattern on the UTF-16 command line
  # as it stands (a folder name may hold an unpaired surrogate, which is no
  # valid UTF of any width), so only the 16-bit library is needed, and without
  # Unicode support its large property tables stay out of the program.
  cmake_build "$src" "$WORK/build/pcre2" pcre2-16-static \
    -DBUILD_STATIC_LIBS=ON \
    -DPCRE2_BUILD_PCRE2_8=OFF -DPCRE2_BUILD_PCRE2_16=ON -DPCRE2_BUILD_PCRE2_32=OFF \
    -DPCRE2_SUPPORT_UNICODE=OFF -DPCRE2_SUPPORT_JIT=OFF \
    -DPCRE2_BUILD_PCRE2GREP=OFF -DPCRE2_BUILD_TESTS=OFF -DPCRE2_SHOW_REPORT=OFF \
    -DPCRE2_SUPPORT_LIBZ=OFF -DPCRE2_SUPPORT_LIBBZ2=OFF \
    -DPCRE2_SUPPORT_LIBEDIT=OFF -DPCRE2_SUPPORT_LIBREADLINE=OFF
  install -m 644 "$WORK/build/pcre2/pcre2.h" "$STAGE/include/"
  notice pcre2 "$src/LICENCE"
  install -m 644 "$WORK/build/pcre2/libpcre2-16.a" "$STAGE/lib/"
}

build_libarchive() {
  local src
  src=$(unpack libarchive)
  # Without libgcc's regex the AUTO search fails the configure step; nothing here
  # needs POSIX regex (it only serves the unused bsdtar substitutions).
  # The ZLIB_WINAPI probe is a try_run, which makes CMake 3.25 crash (SIGSEGV) when
  # cross-compiling; our zlib is built without ZLIB_WINAPI, so give the answer. The
  # *_WITH_LIB entry must match or libarchive discards the preset.
  cmake_build "$src" "$WORK/build/libarchive" archive_static \
    "${ZLIB_ARGS[@]}" \
    -DZLIB_WINAPI=OFF -DZLIB_WINAPI_WITH_LIB="$STAGE/lib/libz.a" \
    -DENABLE_ZLIB=ON \
    -DENABLE_MBEDTLS=OFF -DENABLE_NETTLE=OFF -DENABLE_OPENSSL=OFF -DENABLE_CNG=OFF \
    -DENABLE_LIBB2=OFF -DENABLE_LZ4=OFF -DENABLE_LZO=OFF -DENABLE_LZMA=OFF \
    -DENABLE_ZSTD=OFF -DENABLE_BZip2=OFF -DENABLE_LIBXML2=OFF -DENABLE_EXPAT=OFF \
    -DENABLE_PCREPOSIX=OFF -DENABLE_LIBGCC=OFF -DPOSIX_REGEX_LIB=NONE \
    -DENABLE_TAR=OFF -DENABLE_CPIO=OFF -DENABLE_CAT=OFF \
    -DENABLE_XATTR=OFF -DENABLE_ACL=OFF -DENABLE_ICONV=OFF \
    -DENABLE_TEST=OFF -DENABLE_WERROR=OFF -DENABLE_INSTALL=OFF
  install -m 644 "$src/libarchive/archive.h" "$src/libarchive/archive_entry.h" "$STAGE/include/"
  notice libarchive "$src/COPYING"
  install -m 644 "$WORK/build/libarchive/libarchive/libarchive_static.a" "$STAGE/lib/libarchive.a"
}

build_curl() {
  local src
  src=$(unpack curl)
  # The updater only ever GETs two HTTPS URLs without credentials or cookies;
  # every feature beyond that is code carried on every stick, so it is off.
  # Proxies stay: users behind one still get updates.
  # ENABLE_UNICODE makes file-name options such as CURLOPT_CAINFO take UTF-8, so a
  # portable install under a non-ASCII path still finds its files.
  cmake_build "$src" "$WORK/build/curl" libcurl \
    "${ZLIB_ARGS[@]}" \
    -DCURL_ZLIB=ON \
    -DCURL_STATICLIB=ON -DBUILD_CURL_EXE=OFF -DBUILD_TESTING=OFF -DENABLE_MANUAL=OFF \
    -DHTTP_ONLY=ON -DCURL_DISABLE_LDAP=ON -DCURL_DISABLE_LDAPS=ON -DUSE_WIN32_LDAP=OFF \
    -DCURL_ENABLE_SSL=ON -DCURL_USE_SCHANNEL=ON -DCURL_USE_OPENSSL=OFF \
    -DCURL_USE_MBEDTLS=OFF -DCURL_USE_BEARSSL=OFF -DCURL_USE_NSS=OFF -DCURL_USE_WOLFSSL=OFF \
    -DCURL_USE_LIBSSH2=OFF -DCURL_USE_LIBSSH=OFF -DCURL_USE_GSSAPI=OFF -DCURL_USE_LIBPSL=OFF \
    -DUSE_LIBIDN2=OFF -DUSE_WIN32_IDN=OFF -DUSE_NGHTTP2=OFF -DUSE_NGTCP2=OFF \
    -DUSE_QUICHE=OFF -DUSE_MSH3=OFF -DCURL_BROTLI=OFF -DCURL_ZSTD=OFF -DENABLE_ARES=OFF \
    -DCURL_CA_BUNDLE=none -DCURL_CA_PATH=none -DCURL_CA_FALLBACK=OFF \
    -DENABLE_UNICODE=ON -DCURL_DISABLE_OPENSSL_AUTO_LOAD_CONFIG=ON \
    -DCURL_DISABLE_ALTSVC=ON -DCURL_DISABLE_COOKIES=ON -DCURL_DISABLE_CRYPTO_AUTH=ON \
    -DCURL_DISABLE_DOH=ON -DCURL_DISABLE_GETOPTIONS=ON -DCURL_DISABLE_HSTS=ON \
    -DCURL_DISABLE_HTTP_AUTH=ON -DCURL_DISABLE_LIBCURL_OPTION=ON -DCURL_DISABLE_MIME=ON \
    -DCURL_DISABLE_NETRC=ON -DCURL_DISABLE_NTLM=ON -DCURL_DISABLE_PARSEDATE=ON \
    -DCURL_DISABLE_PROGRESS_METER=ON -DCURL_DISABLE_SHUFFLE_DNS=ON \
    -DCURL_DISABLE_SOCKETPAIR=ON -DCURL_DISABLE_VERBOSE_STRINGS=ON
  mkdir -p "$STAGE/include/curl"
  install -m 644 "$src"/include/curl/*.h "$STAGE/include/curl/"
  notice curl "$src/COPYING"
  install -m 644 "$WORK/build/curl/lib/libcurl.a" "$STAGE/lib/"
}

build_jansson() {
  local src
  src=$(unpack jansson)
  # Object keys are hashed with a seed from the time and process id instead of
  # the system's random source: the one document read is the update answer,
  # at most 1 MiB from a server whose certificate was checked, and the crypto
  # API would be one more library to load.
  cmake_build "$src" "$WORK/build/jansson" jansson \
    -DJANSSON_BUILD_SHARED_LIBS=OFF -DJANSSON_BUILD_DOCS=OFF -DJANSSON_EXAMPLES=OFF \
    -DJANSSON_WITHOUT_TESTS=ON -DJANSSON_COVERAGE=OFF \
    -DUSE_URANDOM=OFF -DUSE_WINDOWS_CRYPTOAPI=OFF
  install -m 644 "$WORK/build/jansson/include/jansson.h" \
    "$WORK/build/jansson/include/jansson_config.h" "$STAGE/include/"
  install -m 644 "$WORK/build/jansson/lib/libjansson.a" "$STAGE/lib/"
  notice jansson "$src/LICENSE"
}

# --- main ----------------------------------------------------------------------

log "building into $PREFIX"
fetch_sources
write_toolchain
timed zlib build_zlib
timed expat build_expat
timed pcre2 build_pcre2
timed libarchive build_libarchive
timed curl build_curl
timed jansson build_jansson

printf '%s\n' "$KEY_TEXT" >"$STAGE/versions.txt"
rm -rf "$PREFIX"
mv "$STAGE" "$PREFIX"
touch "$STAMP"
log "finished in $((SECONDS - START)) s: $PREFIX"
echo "$PREFIX"
