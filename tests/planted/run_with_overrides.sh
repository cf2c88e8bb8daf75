#!/bin/sh
# Runs a test program under Wine with the planted DLL names set to "native,
# then builtin" in the Unix environment of the wine command, where Wine reads
# the load order (a Windows parent's environment block does not set it).
#   run_with_overrides.sh NAMES -- EMULATOR... PROGRAM [ARGS...]
# NAMES is comma-separated; a WINEDLLOVERRIDES=... argument of the emulator
# keeps its entries and gets the names added.
set -eu
names="$1"
shift
[ "$1" = "--" ] && shift
override="$names=n,b"
first=1
for arg in "$@"; do
  if [ $first = 1 ]; then set --; first=0; fi
  case "$arg" in
  WINEDLLOVERRIDES=*) set -- "$@" "$arg;$override"; override="" ;;
  *) set -- "$@" "$arg" ;;
  esac
done
if [ -n "$override" ]; then
  exec env "WINEDLLOVERRIDES=$override" "$@"
fi
exec "$@"
