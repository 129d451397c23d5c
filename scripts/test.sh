#!/usr/bin/env bash
# Sets up what is missing, builds everything and runs every test under Wine.
#   bash scripts/test.sh [--quick] [extra ctest arguments]
# --quick leaves out the few slow tests (CTest label "slow": the deep tree,
# the report end to end, the installer, the release check).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${ZT_BUILD_DIR:-$root/build}
lane=()
if [ "${1:-}" = --quick ]; then
  lane=(-LE slow)
  shift
fi

bash "$root/scripts/setup.sh"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" -- -k 0

# One display for the whole run; the runner starts its own only when none is set.
. "$root/scripts/xvfb.sh"
zt_need_display

jobs=$(nproc); [ "$jobs" -gt 8 ] && jobs=8
cd "$build"
ctest --output-on-failure -j "$jobs" "${lane[@]}" "$@"
