#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need (once).
set -euo pipefail
packages=(g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix wine wine64 libgnutls30
          xvfb xauth xdotool x11-utils dpkg-dev cmake ninja-build googletest libgtest-dev
          zip unzip python3 libarchive-tools curl openssl time bc util-linux
          osslsigncode
          clang-14 libclang-rt-14-dev libexpat1-dev libpcre2-dev libjansson-dev)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "installing: ${missing[*]}" >&2
  SUDO=""
  [ "$(id -u)" -ne 0 ] && SUDO=sudo
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >&2
fi
# The native fuzzing reads settings files with the host's expat; it must carry
# the fix for deep entity chains (CVE-2024-8176) that the shipped expat has.
expat_version=$(dpkg-query -W -f='${Version}' libexpat1-dev)
if dpkg --compare-versions "$expat_version" lt 2.5.0-1+deb12u2; then
  echo "upgrading libexpat1-dev $expat_version" >&2
  SUDO=""
  [ "$(id -u)" -ne 0 ] && SUDO=sudo
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends \
    libexpat1-dev libexpat1 >&2
fi
