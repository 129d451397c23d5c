#!/usr/bin/env bash
# Runs a test of the main window in a prefix of its own, named after the
# test's executable (see tests/support/isolation.sh), over fresh folders made
# on the Linux side, with the drive letter Y: of that prefix mapped to one of
# them, and removes them after.
#   run.sh BUILD_DIR test_mainwindow.exe
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../../.." && pwd)
build=$1
shift
. "$root/tests/support/isolation.sh"
name=$(basename "$1" .exe)
zt_isolate "$build" "$name"

trees=$build/tests/ui/mainwindow/odd-trees-$name
bash "$root/tests/support/make_odd_trees.sh" "$trees" "$build/tests/shred/zt_shred_helper.exe" || exit 1
drive=$WINEPREFIX/dosdevices/y:
rm -f "$drive"
ln -s "$trees/driveroot" "$drive"
export ZT_ODD_TREES=$trees ZT_MAPPED_DRIVE=Y:

# Root passes a folder's mode by its capabilities; without them a folder of
# mode 000 is as closed to the test as to any user (the odd trees' unseen/denied).
drop=()
if [ "$(id -u)" = 0 ] && command -v setpriv >/dev/null; then
  drop=(setpriv --inh-caps=-dac_override,-dac_read_search --bounding-set=-dac_override,-dac_read_search)
fi
"${drop[@]}" "$root/scripts/wine-run.sh" --prefix "$WINEPREFIX" --unmanaged "$@"
rc=$?
# The prefix's Wine processes go before the display they are drawn on.
wineserver -w
rm -f "$drive"
bash "$root/tests/support/make_odd_trees.sh" --remove "$trees"
exit $rc
