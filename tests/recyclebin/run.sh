#!/usr/bin/env bash
# Makes the Windows layout of the Recycle Bin in a prefix of this test's own:
# on C: and on Y: (mapped to a folder of the test) the bin folder of the user
# the test runs as, named ZT-USER until the test, which knows the user's SID,
# renames it; items of files and folders, odd names, a link among them; on C:
# another user's bin. Then the in-process test, then the real program with
# /RecycleBin, started first and as a second start.
#   run.sh BUILD_DIR test_recyclebin.exe zt_driver.exe
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
build=$(cd "$1" && pwd)
test_exe=$2
driver=$3
. "$root/tests/support/isolation.sh"
zt_isolate "$build" recyclebin

fix=$build/tests/recyclebin/fixture
cbin=$WINEPREFIX/drive_c/\$Recycle.Bin
drive=$WINEPREFIX/dosdevices/y:
cleanup() {
  wineserver -w
  rm -f "$drive"
  rm -rf "$fix" "$cbin"
}
cleanup
# In place of the display's own trap, which this one replaces.
trap 'cleanup; [ -n "$zt_xvfb_pid" ] && kill "$zt_xvfb_pid" 2>/dev/null; true' EXIT

# $I files: version 2, then the item's size (8 bytes, little-endian), its time and name.
info() { printf "\x02\0\0\0\0\0\0\0$2\0\0\0\0\0\0\x01\0\0\0\0\0\0\0\x03\0\0\0C\0:\0\\\\\0" >"$1"; }
fill() { head -c "$2" /dev/zero | tr '\0' "$3" >"$1"; }

mkdir -p "$fix/driveY" "$fix/outside" "$fix/record/dir"
ln -s "$fix/driveY" "$drive"
fill "$fix/outside/target.txt" 4 T

u=$cbin/ZT-USER
mkdir -p "$u/\$RFOLD01/sub"
fill "$u/\$RAB12CD.txt" 1100 A;        info "$u/\$IAB12CD.txt" '\x4c\x04'
fill "$u/\$RFOLD01/a.txt" 3000 B
fill "$u/\$RFOLD01/sub/b.txt" 2000 C;  info "$u/\$IFOLD01" '\x88\x13'
fill "$u/\$Rodd name é;x.txt" 10 D;    info "$u/\$Iodd name é;x.txt" '\x0a\0'
fill "$u/\$RDOT." 10 E;                info "$u/\$IDOT." '\x0a\0'
ln -s "$fix/outside/target.txt" "$u/\$RLNK.txt"; info "$u/\$ILNK.txt" '\x04\0'
fill "$u/desktop.ini" 20 K
o=$cbin/S-1-5-21-1-2-3-1001
mkdir -p "$o"
fill "$o/\$ROTHER.txt" 500 O;          info "$o/\$IOTHER.txt" '\xf4\x01'
y=$fix/driveY/\$Recycle.Bin/ZT-USER
mkdir -p "$y"
fill "$y/\$RY1.bin" 2000 Y;            info "$y/\$IY1.bin" '\xd0\x07'

# A link to a folder of bin items, which the test puts in place of Y:'s bin folder.
mkdir -p "$fix/linkedbin"
fill "$fix/linkedbin/\$RZ.txt" 70 Z;  info "$fix/linkedbin/\$IZ.txt" '\x46\0'
ln -s "$fix/linkedbin" "$fix/binlink"

# The record's job: one file shredded, one link, one with another name.
fill "$fix/record/dir/gone.txt" 700 G
fill "$fix/outside/linked.txt" 50 L
ln -s "$fix/outside/linked.txt" "$fix/record/dir/link.txt"
fill "$fix/record/dir/hard.txt" 60 H
ln "$fix/record/dir/hard.txt" "$fix/outside/hard-other.txt"

export ZT_RB_FIXTURE=$fix ZT_MAPPED_DRIVE=Y:
"$root/scripts/wine-run.sh" --prefix "$WINEPREFIX" --unmanaged "$test_exe" || exit 1

zt_check_tag=recyclebin
. "$root/tests/support/checks.sh"
sid=$(cat "$fix/sid.txt") || exit 1
wine_() { "$root/scripts/wine-run.sh" --prefix "$WINEPREFIX" --unmanaged "$@"; }
program="Z:${build//\//\\}\\zentrill.exe"
exe="$program"
# Beside the link the in-process test left there: three items.
mkdir -p "$cbin/$sid"
fill "$cbin/$sid/\$RKEEP1.txt" 100 k; info "$cbin/$sid/\$IKEEP1.txt" '\x64\0'
fill "$cbin/$sid/\$RKEEP2.txt" 100 k; info "$cbin/$sid/\$IKEEP2.txt" '\x64\0'
check "/RecycleBin starts the program with the bin listed, one row" \
  bash -c "'$root/scripts/wine-run.sh' --prefix '$WINEPREFIX' --unmanaged '$driver' launch '\"$exe\" /RecycleBin' &&
           '$root/scripts/wine-run.sh' --prefix '$WINEPREFIX' --unmanaged '$driver' listed '$program' -- '3 items'"
# One more item: the hand-over has the running window read the bin anew.
fill "$cbin/$sid/\$RKEEP3.txt" 100 k; info "$cbin/$sid/\$IKEEP3.txt" '\x64\0'
check "a second start with /recyclebin hands it over: the one row read anew" \
  bash -c "'$root/scripts/wine-run.sh' --prefix '$WINEPREFIX' --unmanaged '$driver' launch '\"$exe\" /recyclebin' &&
           '$root/scripts/wine-run.sh' --prefix '$WINEPREFIX' --unmanaged '$driver' listed '$program' -- '4 items'"
check "the program closes" wine_ "$driver" quit "$program"
check "nothing was shredded by listing it" [ -f "$cbin/$sid/\$RKEEP1.txt" -a -f "$cbin/$sid/\$IKEEP3.txt" -a -L "$cbin/$sid/\$RLNK.txt" ]
exit $(( failures > 0 ))
