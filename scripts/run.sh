#!/usr/bin/env bash
# Sets up what is missing, builds zentrill.exe and starts it under Wine on
# your display.
#   bash scripts/run.sh
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${ZT_BUILD_DIR:-$root/build}

bash "$root/scripts/setup.sh"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" --target zentrill

if [ -z "${DISPLAY:-}" ]; then
  cat >&2 <<'MSG'
zentrill.exe is built, but there is no display to show its window on (DISPLAY is not set).
Run this from a desktop session, or give it a virtual display, for example:
    Xvfb :5 -screen 0 1280x1024x24 &  DISPLAY=:5 bash scripts/run.sh
MSG
  exit 1
fi

# Your own Wine prefix (WINEPREFIX, else ~/.wine), as for any Windows program.
prefix=${WINEPREFIX:-$HOME/.wine}
# Where the build puts it (ui/program.cmake).
exe=$build/zentrill.exe
echo "Starting $exe (Wine prefix $prefix)"
exec bash "$root/scripts/wine-run.sh" --prefix "$prefix" "$exe"
