#!/usr/bin/env bash
# Runs the main window's test in the isolated prefix (see tests/support/
# isolation.sh) over fresh folders made on the Linux side, with the drive
# letter Y: of that prefix mapped to one of them, and removes them after.
#   run.sh BUILD_DIR test_mainwindow.exe
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
build=$1
shift
. "$root/tests/support/isolation.sh"
zt_isolate "$build"

trees=$build/tests/mainwindow/odd-trees
bash "$root/tests/support/make_odd_trees.sh" "$trees" || exit 1
drive=$WINEPREFIX/dosdevices/y:
rm -f "$drive"
ln -s "$trees/driveroot" "$drive"
export ZT_ODD_TREES=$trees ZT_MAPPED_DRIVE=Y:

"$root/scripts/wine-run.sh" --prefix "$WINEPREFIX" --unmanaged "$@"
rc=$?
# The prefix's Wine processes go before the display they are drawn on.
wineserver -w
rm -f "$drive"
bash "$root/tests/support/make_odd_trees.sh" --remove "$trees"
exit $rc
