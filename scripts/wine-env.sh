# Sourced by the test and demo scripts: a Wine prefix of the build's own
# (never ~/.wine), a persistent wineserver so each program starts fast, and
# an Xvfb display so message boxes are real windows.
# Needs BUILD_DIR. Exports WINEPREFIX, WINEDEBUG, DISPLAY, WINE.

WINE=/usr/lib/wine/wine64
export WINEPREFIX="${NORBECK_WINEPREFIX:-$BUILD_DIR/wineprefix}"
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="

wine_env_start() {
  # The display comes first: Wine's desktop process, started with the first
  # program, keeps the display it was started with.
  if [ -z "${NORBECK_KEEP_DISPLAY:-}" ]; then
    local fdfile
    fdfile="$(mktemp)"
    # Xvfb picks a free display itself and reports it, so parallel runs
    # never collide.
    Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$fdfile" </dev/null >/dev/null 2>&1 &
    XVFB_PID=$!
    local i
    for i in $(seq 1 200); do
      [ -s "$fdfile" ] && break
      sleep 0.05
    done
    if [ ! -s "$fdfile" ]; then
      echo "Xvfb did not start" >&2
      return 1
    fi
    export DISPLAY=":$(tr -d '\n' <"$fdfile")"
    rm -f "$fdfile"
  fi
  trap wine_env_stop EXIT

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
}

wine_env_stop() {
  wineserver -k </dev/null >/dev/null 2>&1 || true
  if [ -n "${XVFB_PID:-}" ]; then kill "$XVFB_PID" 2>/dev/null || true; fi
}
