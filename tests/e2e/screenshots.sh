#!/usr/bin/env bash
# Screenshots of the real program for a look at its layout (not committed):
# the main window at start, while the hint shows, and during a job with the
# progress window on top. Wine's virtual desktop draws the title bars that
# plain Xvfb, without a window manager, would not.
#   bash tests/e2e/screenshots.sh [BUILD_DIR]   -> BUILD_DIR/screenshots/*.png
set -uo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
cmake --build "$build" --target zentrill zt_driver >/dev/null || exit 1
out=$build/screenshots
mkdir -p "$out"

. "$root/tests/support/isolation.sh"
zt_isolate "$build"
run=$root/scripts/wine-run.sh
driver=$build/tests/e2e/zt_driver.exe
name=zt-screenshots-$$
work=$WINEPREFIX/drive_c/$name
program="C:\\$name\\zentrill.exe"
mkdir -p "$work"
cp "$build/zentrill.exe" "$work/zentrill.exe"
yes 'zentrill screenshot data' | head -c 314572800 >"$work/big.bin"
desktop_pid=""
cleanup() {
  # The program and the desktop were started in a process group of their own.
  [ -n "$desktop_pid" ] && kill -0 "$desktop_pid" 2>/dev/null && kill -- "-$desktop_pid" 2>/dev/null
  rm -rf "$work"
  wineserver -w
  [ -n "$zt_xvfb_pid" ] && kill "$zt_xvfb_pid" 2>/dev/null
  true
}
trap cleanup EXIT

"$run" --prefix "$WINEPREFIX" "$driver" ready >/dev/null 2>&1
setsid "$run" --prefix "$WINEPREFIX" explorer /desktop=zt,1024x768 "$program" >/dev/null 2>&1 &
desktop_pid=$!
export ZT_DESKTOP=zt
"$run" --prefix "$WINEPREFIX" "$driver" dump "$program" || exit 1
# The hint shows from the first tick (0.2 s) to the 24th (4.8 s).
sleep 1.5
import -window root -crop 1024x768+0+0 +repage "$out/main-start.png"
"$run" --prefix "$WINEPREFIX" "$driver" begin "$program" "C:\\$name\\big.bin" || exit 1
import -window root -crop 1024x768+0+0 +repage "$out/main-job.png"
"$run" --prefix "$WINEPREFIX" "$driver" quit "$program"
ls -l "$out"/main-*.png
