#!/usr/bin/env bash
# Does a shredded file leave its old content on the disk? Makes a small ext4
# image, mounts it through a loop device of its own, fills a file with a
# marker, syncs, shreds the file through the engine under Wine, unmounts and
# counts the marker in the raw image. Must be 0.
#   disk_residue.sh WINE_RUN PREFIX SHRED_HELPER_EXE [full]
# With "full" the rest of the disk is filled first, so that every pass that
# grows the file fails to write its last bytes: the engine must still finish,
# delete the file and leave none of the old content.
# Exits 77 (skipped) when this machine will not let it mount.
set -uo pipefail
wine_run=$1 prefix=$2 helper=$3 scenario=${4:-plain}
SKIP=77

skip() { echo "SKIPPED: $*"; exit $SKIP; }

[ "$(id -u)" = 0 ] || skip "needs root to mount a loop device"
for tool in mkfs.ext4 mount umount losetup python3; do
  command -v $tool >/dev/null || skip "$tool is not installed"
done

work=$(mktemp -d /tmp/zt-residue.XXXXXX)
img=$work/disk.img
mnt=$work/mnt
loopdev=""
cleanup() {
  if mountpoint -q "$mnt" 2>/dev/null; then umount "$mnt" || umount -l "$mnt"; fi
  # Only the device this script attached, and only if it is still attached.
  if [ -n "$loopdev" ] && losetup "$loopdev" 2>/dev/null | grep -q "$img"; then losetup -d "$loopdev"; fi
  rm -rf "$work"
}
trap cleanup EXIT

truncate -s 64M "$img"
mkfs.ext4 -q -F -m 0 -E lazy_itable_init=0,lazy_journal_init=0 "$img" || skip "mkfs.ext4 failed"
mkdir -p "$mnt"
loopdev=$(losetup --find --show "$img" 2>/dev/null) || skip "no loop device could be attached"
mount -t ext4 "$loopdev" "$mnt" 2>/dev/null || skip "mounting $loopdev was refused"

marker="ZENTRILL-RESIDUE-MARKER-7Q3X"
victim=$mnt/secret.dat
# 4 MiB of the marker (many pages, more than one chunk run, not chunk-aligned).
python3 - "$victim" "$marker" <<'PY'
import sys
path, marker = sys.argv[1], sys.argv[2].encode()
size = 4 * 1024 * 1024 + 1234
data = (marker * (size // len(marker) + 1))[:size]
with open(path, "wb") as f:
    f.write(data)
PY
if [ "$scenario" = full ]; then
  # Until the disk refuses: dd's "No space left" is the point, not an error.
  dd if=/dev/zero of="$mnt/filler" bs=1M status=none 2>/dev/null
  dd if=/dev/zero of="$mnt/filler2" bs=4k status=none 2>/dev/null
  echo "free bytes left on the disk: $(df --output=avail -B1 "$mnt" | tail -1)"
fi
sync
count() {
  python3 - "$1" "$marker" <<'PY'
import sys
path, marker = sys.argv[1], sys.argv[2].encode()
n = 0
tail = b""
with open(path, "rb") as f:
    while True:
        block = f.read(1 << 20)
        if not block:
            break
        buf = tail + block
        n += buf.count(marker)
        # Keep a tail shorter than the marker so that nothing is counted twice.
        tail = buf[-(len(marker) - 1):]
print(n)
PY
}
# The marker must be on the disk before the engine runs, or the test proves nothing.
umount "$mnt"
before=$(count "$img")
mount -t ext4 "$loopdev" "$mnt" || { echo "FAIL: could not mount again"; exit 1; }
echo "marker copies on the disk before shredding: $before"
[ "$before" -gt 0 ] || { echo "FAIL: the marker never reached the disk"; exit 1; }

winpath="Z:$(echo "$victim" | tr / '\\')"
out=$("$wine_run" --prefix "$prefix" "$helper" shred "$winpath" 3)
rc=$?
echo "engine said: $out (exit $rc)"
[ $rc -eq 0 ] || { echo "FAIL: DestroyFile did not return True"; exit 1; }
[ ! -e "$victim" ] || { echo "FAIL: the file is still there"; exit 1; }
left=$(ls -A "$mnt" | grep -v -e '^lost+found$' -e '^filler2\?$' || true)
[ -z "$left" ] || { echo "FAIL: left in the folder: $left"; exit 1; }

umount "$mnt"
after=$(count "$img")
echo "marker copies on the disk after shredding: $after"
[ "$after" -eq 0 ] || { echo "FAIL: $after copies of the old content are still readable on the disk"; exit 1; }
echo "PASS"
