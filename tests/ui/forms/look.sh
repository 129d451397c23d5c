#!/usr/bin/env bash
# Shows the progress window mid-job under Xvfb and saves screenshots of it
# in the build folder (not committed), one per caption set.
#   bash tests/ui/forms/look.sh [build dir]
set -euo pipefail
root=$(cd "$(dirname "$0")/../../.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
exe=$build/tests/ui/forms/progress_look.exe
[ -f "$exe" ] || cmake --build "$build" --target progress_look
out=$build/look
mkdir -p "$out"
# A prefix of its own, in which Wine draws the window frames itself (Xvfb
# has no window manager to draw them), made once from the build's prefix.
prefix=$out/wineprefix
if [ ! -f "$prefix/.zt-ready" ]; then
  "$root/scripts/wine-run.sh" --prefix "$build/wineprefix" cmd /c exit >/dev/null 2>&1 || true
  rm -rf "$prefix"
  cp -a "$build/wineprefix" "$prefix"
  WINEPREFIX=$prefix WINEDEBUG=-all wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /t REG_SZ /d N >/dev/null 2>&1
  WINEPREFIX=$prefix wineserver -w
fi

. "$root/scripts/xvfb.sh"
zt_need_display

shot() {  # shot NAME LANG [file name]
  "$root/scripts/wine-run.sh" --prefix "$prefix" "$exe" "$2" 12 ${3:+"$3"} &
  local pid=$!
  sleep 8
  import -window root "$out/$1-screen.png"
  # The window is centred on the 1280x1024 screen: cut out its surroundings.
  convert "$out/$1-screen.png" -crop 340x232+470+396 +repage -scale 200% "$out/$1.png"
  wait "$pid" || true
  echo "$out/$1.png"
}
shot progress-en EN
shot progress-ch CH
shot progress-long EN "C:\\Users\\me\\Documents\\a very long file name that does not fit into the label of the window.pdf"
