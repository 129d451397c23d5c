#!/usr/bin/env bash
# Takes screenshots of the toolkit showcase under Xvfb, plain and skinned:
#   bash tests/toolkit/showcase.sh BUILD_DIR   -> BUILD_DIR/showcase-plain.png, showcase-skin.png
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:?build dir}
dfile=$(mktemp)
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$dfile" >/dev/null 2>&1 &
xvfb=$!
trap 'kill $xvfb 2>/dev/null' EXIT
for _ in $(seq 100); do [ -s "$dfile" ] && break; sleep 0.05; done
export DISPLAY=":$(head -n1 "$dfile")"
for look in plain skin; do
  "$root/scripts/wine-run.sh" --prefix "$build/wineprefix" "$build/tests/toolkit/toolkit_showcase.exe" $look &
  run=$!
  sleep 5
  import -window root "$build/showcase-$look.png"
  wait $run || true
done
echo "screenshots in $build"
