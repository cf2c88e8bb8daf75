#!/bin/sh
# A small volume that the tests fill up: a size-limited tmpfs reached through
# Z:. Wine then reports short writes and ERROR_DISK_FULL as a real full disk
# does. Mounting needs root; elsewhere the tests skip and say why.
#   full_disk.sh setup <dir>
#   full_disk.sh cleanup <dir>
set -eu
dir="$2"
reason="$dir.unavailable"
case "$1" in
setup)
  if mountpoint -q "$dir" 2>/dev/null; then umount -l "$dir"; fi
  mkdir -p "$dir"
  rm -f "$reason"
  if [ "$(id -u)" -ne 0 ]; then
    echo "mounting a small tmpfs needs root" >"$reason"
  elif ! mount -t tmpfs -o size=8m,mode=0777 tmpfs "$dir" 2>"$reason"; then
    echo "mount -t tmpfs failed: $(cat "$reason")" >"$reason"
  else
    rm -f "$reason"
    # The tests look for this file to know the small volume is in place.
    : >"$dir/.small-volume"
  fi
  ;;
cleanup)
  if mountpoint -q "$dir" 2>/dev/null; then umount -l "$dir"; fi
  ;;
esac
