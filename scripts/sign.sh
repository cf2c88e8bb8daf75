#!/usr/bin/env bash
# Authenticode-signs one Windows program in place with osslsigncode.
#   sign.sh FILE pkcs12 BUNDLE.p12 [PASSWORD-FILE]
#   sign.sh FILE key KEY.pem CERT.pem
# The password is read from a file, never from the command line, where any
# process of the machine could read it. No time-stamp server is asked: a
# release is built offline. SIGN_TIME (seconds since 1970) fixes the signing
# time, so the same inputs give the same signature.
set -euo pipefail
file="$1" kind="$2"
case "$kind" in
pkcs12)
  args=(-pkcs12 "$3")
  if [ -n "${4:-}" ]; then args+=(-readpass "$4"); fi
  ;;
key) args=(-key "$3" -certs "$4") ;;
*) echo "usage: sign.sh FILE pkcs12 P12 [PASSFILE] | sign.sh FILE key KEY CERT" >&2; exit 2 ;;
esac
if [ -n "${SIGN_TIME:-}" ]; then args+=(-time "$SIGN_TIME"); fi
out="$file.signing"
rm -f "$out"
osslsigncode sign "${args[@]}" -h sha256 -n "Norbeck" -in "$file" -out "$out" >/dev/null
mv -f "$out" "$file"
