#!/usr/bin/env bash
# Starts or stops the local HTTPS update service for the network tests.
#   service.sh start DIR PORT     certificates, a test package, the service
#   service.sh stop DIR
# DIR holds certs/, routes/, packages/, requests.log and service.pid.
set -euo pipefail
ROOT="$(cd "$(dirname "$0")/../.." && pwd)"
cmd="$1"
DIR="$2"

stop() {
  if [ -f "$DIR/service.pid" ]; then
    kill "$(cat "$DIR/service.pid")" 2>/dev/null || true
    rm -f "$DIR/service.pid"
  fi
}

case "$cmd" in
start)
  PORT="$3"
  stop
  "$ROOT/scripts/make-test-certs.sh" "$DIR/certs"
  rm -rf "$DIR/routes" "$DIR/packages"
  mkdir -p "$DIR/routes" "$DIR/packages"
  : >"$DIR/requests.log"
  python3 "$ROOT/tests/network/make_packages.py" "$DIR/packages/pkg.zip"
  rm -f "$DIR/ready"
  # Detached, so that ctest does not wait for the service's output.
  setsid python3 "$ROOT/scripts/update-service.py" --port "$PORT" --certs "$DIR/certs" \
    --routes "$DIR/routes" --log "$DIR/requests.log" --ready "$DIR/ready" --lifetime 3600 \
    </dev/null >"$DIR/service.out" 2>&1 &
  echo $! >"$DIR/service.pid"
  for _ in $(seq 1 100); do
    [ -s "$DIR/ready" ] && exit 0
    kill -0 "$(cat "$DIR/service.pid")" 2>/dev/null || break
    sleep 0.1
  done
  echo "the update service did not start:" >&2
  cat "$DIR/service.out" >&2
  stop
  exit 1
  ;;
stop) stop ;;
*) echo "usage: service.sh start DIR PORT | stop DIR" >&2; exit 2 ;;
esac
