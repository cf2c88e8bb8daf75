#!/bin/sh
# A write-protected USB stick for the launcher tests: a small read-only file
# system holding a Cura folder. Root ignores file permissions (and so does
# Wine run as root), but not a read-only mount.
#   readonly_stick.sh setup <dir> <Norbeck.exe> <stand-in target>
#   readonly_stick.sh cleanup <dir>
set -eu
dir="$2"
case "$1" in
setup)
  if mountpoint -q "$dir" 2>/dev/null; then umount "$dir"; fi
  mkdir -p "$dir"
  mount -t tmpfs -o size=16m tmpfs "$dir"
  cp "$3" "$dir/Norbeck.exe"
  cp "$4" "$dir/Cura.exe"
  mount -o remount,ro "$dir"
  ;;
cleanup)
  if mountpoint -q "$dir" 2>/dev/null; then umount "$dir"; fi
  ;;
esac
