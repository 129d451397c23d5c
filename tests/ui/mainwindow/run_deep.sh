#!/usr/bin/env bash
# Runs the deep tree's test in a prefix and on a display of its own: a folder
# opened thousands deep holds the Wine server for a while, and the other
# tests' windows must not wait on it. Makes the tree on the Linux side
# (mkdir -p of a long chain is quick there) and removes it after. The tree
# is as deep as it takes for its deepest folder's name, as Wine gives it to
# Linux (through the prefix's drive link), to pass Linux's 4096 bytes by
# MARGIN bytes, wherever the build lies. Wine's listings stop a little past
# that: with a margin of 64 a folder 4160 bytes deep listed its subfolder
# (4162) as nothing, and the job rightly left it as a folder whose listing
# hides names; a margin of 1 is what the program can still walk whole.
#   run_deep.sh BUILD_DIR test_deep_tree.exe MARGIN
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../../.." && pwd)
build=$1
exe=$2
margin=$3
. "$root/tests/support/isolation.sh"
zt_isolate "$build" deep

tree=$build/tests/ui/mainwindow/deep-tree
rm -rf "$tree"
mkdir -p "$tree/outside"
head -c 5000 /dev/zero | tr '\0' 'K' >"$tree/outside/keep.txt"
chain=$tree/chain
# Each level adds "/d": two bytes.
seen=$WINEPREFIX/dosdevices/z:$chain
depth=$(( (4096 + margin - ${#seen} + 1) / 2 ))
# Folders of one letter. One file at the top, one half-way and one 100
# folders above the bottom: Wine names a file to Linux through the prefix's
# drive links, and that name must stay under Linux's 4096 bytes; the folders
# below it are reached through their parents' handles only.
(cd "$tree" && mkdir -p "chain$(printf '/d%.0s' $(seq "$depth"))") || exit 1
half=$chain$(printf '/d%.0s' $(seq $((depth / 2))))
low=$chain$(printf '/d%.0s' $(seq $((depth - 100))))
for f in "$chain/top.txt" "$half/half.txt" "$low/low.txt"; do
  head -c 3000 /dev/urandom >"$f"
done
export ZT_DEEP_TREE=$tree ZT_DEEP_DEPTH=$depth ZT_DEEP_PAST=$(( ${#seen} + 2 * depth - 4096 ))

"$root/scripts/wine-run.sh" --prefix "$WINEPREFIX" --unmanaged "$exe"
rc=$?
wineserver -w
rm -rf "$tree"
exit $rc
