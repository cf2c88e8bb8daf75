# Sourced by the test and demo scripts: a Wine prefix of the build's own
# (never ~/.wine), a persistent wineserver so each program starts fast, and
# an Xvfb display so message boxes are real windows.
# Needs BUILD_DIR. Exports WINEPREFIX, WINEDEBUG, DISPLAY, WINE.

WINE=/usr/lib/wine/wine64
export WINEPREFIX="${NORBECK_WINEPREFIX:-$BUILD_DIR/wineprefix}"
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="

wine_env_start() {
  if [ ! -f "$WINEPREFIX/system.reg" ]; then
    echo "creating Wine prefix $WINEPREFIX" >&2
    mkdir -p "$WINEPREFIX"
    wineboot -i </dev/null >/dev/null 2>&1 || true
    wineserver -w </dev/null >/dev/null 2>&1 || true
  fi
  # Helpers of the first wine process keep its stdout open; starting the
  # server and a first program with stdio detached keeps captured output of
  # later runs from stalling.
  wineserver -p </dev/null >/dev/null 2>&1 || true
  "$WINE" cmd /c exit 0 </dev/null >/dev/null 2>&1 || true

  if [ -z "${NORBECK_KEEP_DISPLAY:-}" ]; then
    local n
    for n in 91 92 93 94 95 96 97 98; do
      if [ ! -e "/tmp/.X11-unix/X$n" ] && [ ! -e "/tmp/.X$n-lock" ]; then break; fi
    done
    Xvfb ":$n" -screen 0 1024x768x24 -nolisten tcp </dev/null >/dev/null 2>&1 &
    XVFB_PID=$!
    export DISPLAY=":$n"
    local i
    for i in $(seq 1 100); do
      [ -e "/tmp/.X11-unix/X$n" ] && break
      sleep 0.05
    done
  fi
  trap wine_env_stop EXIT
}

wine_env_stop() {
  wineserver -k </dev/null >/dev/null 2>&1 || true
  if [ -n "${XVFB_PID:-}" ]; then kill "$XVFB_PID" 2>/dev/null || true; fi
}
