#!/usr/bin/env bash
# Runs a Windows executable under Wine in the build's private prefix and
# returns its exit code. Used by CTest as the cross-compiling emulator and
# by the other scripts. Starts a private Xvfb when no display is set.
#
#   wine-run.sh --prefix DIR [--unmanaged] [--no-display] program.exe [args...]
#
# --no-display runs the program itself with DISPLAY unset (the prefix is
# still made on one): for tests of what needs no window, so that one that
# makes a window fails.
#
# --unmanaged (for test prefixes) lets Wine draw the windows' frames itself
# instead of waiting on a window manager that Xvfb does not have: Wine then
# shows title bars in screenshots and no longer stalls ~2 s on every hide.
set -uo pipefail

prefix=""
unmanaged=0
display=1
while [ $# -gt 0 ]; do
  case "$1" in
    --prefix) prefix=$2; shift 2 ;;
    --unmanaged) unmanaged=1; shift ;;
    --no-display) display=0; shift ;;
    *) break ;;
  esac
done
[ -n "$prefix" ] || prefix=${WINEPREFIX:-$(pwd)/wineprefix}
mkdir -p "$prefix"
export WINEPREFIX=$(cd "$prefix" && pwd)
export WINEDEBUG=${WINEDEBUG:--all}
export WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-mscoree,mshtml=}

. "$(dirname "$0")/xvfb.sh"
zt_need_display

# The first start in a new prefix builds it (~20 s); serialise that so tests
# started in parallel do not race on it.
if [ ! -f "$WINEPREFIX/.zt-ready" ]; then
  (
    flock 9
    if [ ! -f "$WINEPREFIX/.zt-ready" ]; then
      wineboot -i >/dev/null 2>&1
      wineserver -w 2>/dev/null
      touch "$WINEPREFIX/.zt-ready"
    fi
  ) 9>"$WINEPREFIX.lock"
fi

if [ "$unmanaged" = 1 ] && [ ! -f "$WINEPREFIX/.zt-unmanaged" ]; then
  (
    flock 9
    if [ ! -f "$WINEPREFIX/.zt-unmanaged" ]; then
      wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /t REG_SZ /d N /f >/dev/null 2>&1
      wineserver -w 2>/dev/null
      touch "$WINEPREFIX/.zt-unmanaged"
    fi
  ) 9>"$WINEPREFIX.lock"
fi

# Wine looks for its own fonts only in the prefix's Fonts folder and where
# fontconfig points; without them "MS Sans Serif" or "Tahoma" would be drawn
# in some other face with other metrics, and the windows' layouts with them.
if [ -d /usr/share/wine/fonts ] && [ -d "$WINEPREFIX/drive_c/windows/Fonts" ] &&
   [ ! -f "$WINEPREFIX/drive_c/windows/Fonts/tahoma.ttf" ]; then
  cp -n /usr/share/wine/fonts/* "$WINEPREFIX/drive_c/windows/Fonts/" 2>/dev/null || true
fi

# Wine's server and its system programs, started by the first program of a
# prefix, keep that program's standard error open for as long as the prefix
# is in use. Were it a pipe, whoever waits for the pipe's end (CTest does)
# would wait for every other program of the prefix too. They get a file
# instead, copied to this script's standard error as it grows.
err=$(mktemp)
[ "$display" = 1 ] || unset DISPLAY
wine "$@" <&0 2>"$err" &
pid=$!
trap 'kill "$pid" 2>/dev/null' TERM INT
tail -s 0.1 -n +1 -f --pid="$pid" "$err" >&2 &
tailpid=$!
wait "$pid"
rc=$?
wait "$tailpid"
rm -f "$err"
exit $rc
