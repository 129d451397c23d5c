#!/usr/bin/env bash
# Sets up what is missing, builds everything and runs every test under Wine.
#   bash scripts/test.sh [extra ctest arguments]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${ZT_BUILD_DIR:-$root/build}

bash "$root/scripts/setup.sh"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" -- -k 0

# One display for the whole run; the runner starts its own only when none is set.
. "$root/scripts/xvfb.sh"
zt_need_display

jobs=$(nproc); [ "$jobs" -gt 8 ] && jobs=8
cd "$build"
ctest --output-on-failure -j "$jobs" "$@"
