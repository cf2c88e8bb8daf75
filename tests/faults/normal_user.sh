#!/bin/sh
# A Wine prefix owned and run by an unprivileged user ("nobody"), kept in the
# build folder. Wine run as root writes through read-only files; run as a
# normal user it refuses, as Windows does, so read-only tests run here.
#   normal_user.sh setup <dir>        the prefix (made once, then reused) and
#                                     its wineserver, warmed up
#   normal_user.sh cleanup <dir>      stops that wineserver
#   normal_user.sh run <dir> <caller's prefix> <exe> [args]
#                                     runs a test program as that user; a
#                                     test listing (and a run where the user
#                                     prefix is missing) runs as the caller
set -eu
cmd="$1"
dir="$2"
user=nobody
wine=/usr/lib/wine/wine64
home="$dir/home"
as_user() {
  runuser -u "$user" -- env -i PATH=/usr/bin:/bin HOME="$home" WINEPREFIX="$home/prefix" \
    WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" ${DISPLAY:+DISPLAY=$DISPLAY} "$@"
}
case "$cmd" in
setup)
  rm -f "$dir/ready" "$dir/unavailable"
  mkdir -p "$dir"
  if [ "$(id -u)" -ne 0 ]; then
    echo "running Wine as another user needs root" >"$dir/unavailable"
    exit 0
  fi
  mkdir -p "$home" "$dir/scratch"
  chown "$user" "$home" "$dir/scratch"
  if [ ! -f "$home/prefix/system.reg" ]; then
    echo "creating the Wine prefix of user $user in $home/prefix" >&2
    as_user wineboot -i </dev/null >/dev/null 2>&1 || true
    as_user wineserver -w </dev/null >/dev/null 2>&1 || true
  fi
  if [ ! -f "$home/prefix/system.reg" ]; then
    echo "wineboot as $user made no prefix" >"$dir/unavailable"
    exit 0
  fi
  # Detached, like the main prefix's server: captured output would stall.
  as_user wineserver -p </dev/null >/dev/null 2>&1 || true
  as_user "$wine" cmd /c exit 0 </dev/null >/dev/null 2>&1 || true
  : >"$dir/ready"
  ;;
cleanup)
  if [ -f "$home/prefix/system.reg" ] && [ "$(id -u)" -eq 0 ]; then
    as_user wineserver -k </dev/null >/dev/null 2>&1 || true
  fi
  rm -f "$dir/ready"
  ;;
run)
  export WINEPREFIX="$3" WINEDEBUG=-all
  exe="$4"
  shift 4
  for a in "$@"; do
    case "$a" in
    --gtest_list_tests) exec "$wine" "$exe" "$@" ;;
    esac
  done
  if [ -f "$dir/ready" ]; then
    as_user "$wine" "$exe" "$@"
  else
    reason="$(cat "$dir/unavailable" 2>/dev/null || echo "the fixture normal_user did not run")"
    NORMAL_USER_UNAVAILABLE="$reason" exec "$wine" "$exe" "$@"
  fi
  ;;
esac
