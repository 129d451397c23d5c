#!/usr/bin/env bash
# Runs one test program under Wine in a prefix and on a display of its own,
# the prefix named after the program (see isolation.sh), and returns its exit
# code.
#   run-isolated.sh BUILD_DIR program.exe [args...]
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$1
shift
. "$here/isolation.sh"
zt_isolate "$build" "$(basename "$1" .exe)"
"$here/../../scripts/wine-run.sh" --prefix "$WINEPREFIX" --unmanaged "$@"
rc=$?
# The prefix's Wine processes go before the display they are drawn on.
wineserver -w
exit $rc
