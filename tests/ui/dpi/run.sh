#!/usr/bin/env bash
# Runs a test of the windows at a DPI of its own: in a prefix and on a display
# of its own (tests/support/isolation.sh) whose DPI is set before anything
# starts there (HKCU\Control Panel\Desktop LogPixels, which Wine 8 reads before
# the Hardware Profiles key); the test finds the DPI in ZT_DPI.
#   run.sh BUILD_DIR DPI test.exe [args...]
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../../.." && pwd)
build=$1
dpi=$2
shift 2
. "$root/tests/support/isolation.sh"
zt_isolate "$build" "$(basename "$1" .exe)-$dpi"
WINEDEBUG=-all wine reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d "$dpi" /f >/dev/null 2>&1
wineserver -w
export ZT_DPI=$dpi
"$root/scripts/wine-run.sh" --prefix "$WINEPREFIX" --unmanaged "$@"
rc=$?
# The prefix's Wine processes go before the display they are drawn on.
wineserver -w
exit $rc
