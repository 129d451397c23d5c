#!/usr/bin/env bash
# Does a shredded file leave its old content on the disk? Makes a small disk
# image, mounts it, fills files with markers of their own, syncs, shreds the
# files one after another through the engine under Wine, unmounts and counts
# each marker in the raw image. Must be 0 for every one.
#   disk_residue.sh WINE_RUN PREFIX SHRED_HELPER_EXE [plain|full|ntfs]
# plain: one file of a little over 4 MiB (many pages, more than one chunk run,
#   not chunk-aligned) on ext4.
# full: the same, with the rest of the disk filled first, so that every pass
#   that grows the file fails to write its last bytes: the engine must still
#   finish, delete the file and leave none of the old content.
# ntfs: files of 300, 500 and 600 bytes, which NTFS keeps inside their file
#   records, and one of 3 MiB, on an NTFS image mounted with ntfs-3g.
# grow: the plain file, and during its last pass 64 KiB more are added at its
#   end and flushed, as a log's writer adds lines: they are on the disk before
#   the deletion, and must not be after it.
# Exits 77 (skipped) when this machine will not let it mount.
set -uo pipefail
wine_run=$1 prefix=$2 helper=$3 scenario=${4:-plain}
SKIP=77
. "$(dirname "$0")/../../scripts/disk-image.sh"

skip() { echo "SKIPPED: $*"; exit $SKIP; }

kind=ext4 sizes=$((4 * 1024 * 1024 + 1234))
[ "$scenario" = ntfs ] && kind=ntfs sizes="300 500 600 $((3 * 1024 * 1024))"
added=$((64 * 1024))

[ "$(id -u)" = 0 ] || skip "needs root to mount a loop device"
missing=$(zt_image_missing_tool $kind)
[ -z "$missing" ] || skip "$missing is not installed"

zt_image_workdir zt-residue
img=$ZT_WORK/disk.img mnt=$ZT_MNT

zt_image_make $kind "$img" || skip "making the $kind image failed"
zt_image_mount $kind "$img" "$mnt" || skip "$ZT_IMAGE_REFUSED"

marker() { echo "ZENTRILL-RESIDUE-MARKER-$1-7Q3X"; }
for size in $sizes; do zt_marked_file "$mnt/secret-$size.dat" $size "$(marker $size)"; done
if [ "$scenario" = full ]; then
  # Until the disk refuses: dd's "No space left" is the point, not an error.
  dd if=/dev/zero of="$mnt/filler" bs=1M status=none 2>/dev/null
  dd if=/dev/zero of="$mnt/filler2" bs=4k status=none 2>/dev/null
  echo "free bytes left on the disk: $(df --output=avail -B1 "$mnt" | tail -1)"
fi
sync
# The markers must be on the disk before the engine runs, or the test proves nothing.
zt_image_unmount "$mnt"
for size in $sizes; do
  before=$(zt_marker_count "$img" "$(marker $size)")
  echo "$size bytes: marker copies on the disk before shredding: $before"
  [ "$before" -gt 0 ] || { echo "FAIL: the marker of the $size-byte file never reached the disk"; exit 1; }
done
zt_image_mount $kind "$img" "$mnt" || { echo "FAIL: could not mount again: $ZT_IMAGE_REFUSED"; exit 1; }

winpath() { echo "Z:$(echo "$1" | tr / '\\')"; }
# Kept off the image: only what the engine's file gets of it may reach the disk.
[ "$scenario" = grow ] && zt_marked_file "$ZT_WORK/added.dat" $added "$(marker added)"
for size in $sizes; do
  victim=$mnt/secret-$size.dat
  if [ "$scenario" = grow ]; then
    out=$("$wine_run" --prefix "$prefix" "$helper" growshred "$(winpath "$victim")" "$(winpath "$ZT_WORK/added.dat")")
  else
    out=$("$wine_run" --prefix "$prefix" "$helper" shred "$(winpath "$victim")" 3)
  fi
  rc=$?
  echo "$size bytes: engine said: $out (exit $rc)"
  [ $rc -eq 0 ] || { echo "FAIL: DestroyFile did not return True"; exit 1; }
  [ ! -e "$victim" ] || { echo "FAIL: the file is still there"; exit 1; }
done
# lost+found on ext4; NTFS keeps its own files out of the listing.
left=$(ls -A "$mnt" | grep -v -e '^lost+found$' -e '^filler2\?$' || true)
[ -z "$left" ] || { echo "FAIL: left in the folder: $left"; exit 1; }

zt_image_unmount "$mnt"
failed=0
for size in $sizes; do
  after=$(zt_marker_count "$img" "$(marker $size)")
  echo "$size bytes: marker copies on the disk after shredding: $after"
  [ "$after" -eq 0 ] || { echo "FAIL: $after copies of the $size-byte file's old content are still readable on the disk"; failed=1; }
done
if [ "$scenario" = grow ]; then
  after=$(zt_marker_count "$img" "$(marker added)")
  echo "the $added bytes added during the last pass: copies on the disk after shredding: $after"
  [ "$after" -eq 0 ] || { echo "FAIL: $after copies of what was added while the file was shredded are still on the disk"; failed=1; }
fi
[ $failed -eq 0 ] || exit 1
echo "PASS"
