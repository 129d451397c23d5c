#!/usr/bin/env bash
# The program's windows on the screen at a given DPI: the real zentrill.exe's
# main window once its start-up hint is over, and the progress window mid-job
# (progress_look.exe), each captured from the test's own display.
#   screen.sh BUILD_DIR DPI compare   the captures equal tests/ui/dpi/reference/*-DPI.png pixel for pixel
#   screen.sh BUILD_DIR DPI write DIR the captures written to DIR (main-window-DPIdpi.png,
#                                     progress-window-DPIdpi.png): for a look at another DPI, the
#                                     README's picture at 144 DPI, or a new reference
# The DPI is the prefix's own (HKCU\Control Panel\Desktop LogPixels, which
# Wine 8 reads before the Hardware Profiles key), set before anything starts.
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../../.." && pwd)
build=$(cd "$1" && pwd)
dpi=$2
mode=$3
dest=${4:-}
run=$root/scripts/wine-run.sh
driver=$build/tests/e2e/zt_driver.exe
look=$build/tests/ui/forms/progress_look.exe

# import captures the screen, compare and convert read it.
bash "$root/scripts/setup.sh" imagemagick || exit 1

zt_check_tag=dpi-screen-$dpi
. "$root/tests/support/checks.sh"
. "$root/tests/support/isolation.sh"
zt_isolate "$build" "dpi-screen-$dpi"

work=$WINEPREFIX/drive_c/zt-dpi-screen
program='C:\zt-dpi-screen\zentrill.exe'
shots=$build/tests/ui/dpi/screen-$dpi
zpid=""
cleanup() {
  [ -n "$zpid" ] && kill -0 "$zpid" 2>/dev/null && kill -- "-$zpid" 2>/dev/null
  rm -rf "$work"
  wineserver -k 2>/dev/null
  [ -n "$zt_xvfb_pid" ] && kill "$zt_xvfb_pid" 2>/dev/null
  true
}
trap cleanup EXIT
rm -rf "$work" "$shots"
mkdir -p "$work" "$shots"
cp "$build/zentrill.exe" "$work/"

WINEDEBUG=-all wine reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d "$dpi" /f >/dev/null 2>&1
wineserver -w

# steady NAME: the screen once it has stopped changing (two captures a second
# apart alike), the windows cut from the empty background; false when it never does.
steady() {
  local last="" now
  for i in $(seq 20); do
    now=$shots/$1-$i.png
    import -window root "$shots/screen.png" && convert "$shots/screen.png" -trim +repage -strip "$now" || return 1
    if [ -n "$last" ] && compare -metric AE "$last" "$now" null: 2>/dev/null; then
      mv "$now" "$shots/$1.png"
      rm -f "$shots/$1"-*.png "$shots/screen.png"
      return 0
    fi
    last=$now
    sleep 1
  done
  return 1
}

setsid "$run" --prefix "$WINEPREFIX" --unmanaged "$work/zentrill.exe" >/dev/null 2>&1 &
zpid=$!
check "the main window shows, its list empty" "$run" --prefix "$WINEPREFIX" --unmanaged "$driver" listed "$program"
# The start-up hint is drawn over the list for its first five seconds.
sleep 5
check "the main window comes to rest on the screen" steady main
"$run" --prefix "$WINEPREFIX" --unmanaged "$driver" quit "$program" >/dev/null
wait "$zpid" 2>/dev/null
zpid=""

setsid "$run" --prefix "$WINEPREFIX" --unmanaged "$look" EN 30 >/dev/null 2>&1 &
zpid=$!
sleep 2
check "the progress window comes to rest on the screen" steady progress
kill -- "-$zpid" 2>/dev/null
wait "$zpid" 2>/dev/null
zpid=""

case $mode in
compare)
  for window in main progress; do
    ref=$here/reference/$window-$dpi.png
    # AE: the number of pixels that differ at all.
    diff=$(compare -metric AE "$ref" "$shots/$window.png" "$shots/$window-diff.png" 2>&1)
    check "the $window window at $dpi DPI is the reference pixel for pixel ($diff pixels differ; $shots)" \
      [ "$diff" = 0 ]
  done
  ;;
write)
  mkdir -p "$dest"
  for window in main progress; do
    [ -f "$shots/$window.png" ] && cp "$shots/$window.png" "$dest/$window-window-${dpi}dpi.png" &&
      echo "$dest/$window-window-${dpi}dpi.png"
  done
  ;;
*)
  echo "screen.sh: unknown mode $mode" >&2
  exit 2
  ;;
esac
[ "$failures" -eq 0 ]
