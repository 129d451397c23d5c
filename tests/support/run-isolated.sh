#!/usr/bin/env bash
# Runs one test program under Wine in a prefix and on a display of its own,
# the prefix named after the program (see isolation.sh), and returns its exit
# code. --no-display: the program runs with no display at all (wine-run.sh);
# in a prefix of its own still, since Wine records the screen it found there.
#   run-isolated.sh BUILD_DIR [--no-display] program.exe [args...]
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$1
shift
display=()
if [ "${1:-}" = --no-display ]; then
  display=(--no-display)
  shift
fi
. "$here/isolation.sh"
zt_isolate "$build" "$(basename "$1" .exe)"
"$here/../../scripts/wine-run.sh" --prefix "$WINEPREFIX" --unmanaged "${display[@]}" "$@"
rc=$?
# The prefix's Wine processes go before the display they are drawn on.
wineserver -w
exit $rc
