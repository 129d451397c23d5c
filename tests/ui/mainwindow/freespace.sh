#!/usr/bin/env bash
# Runs the free-space cases of the main window (test_freespace_window.exe)
# on an ext4 image it makes and mounts here, with a read-only view of a
# folder on it for the drive that refuses; everything is undone after.
#   freespace.sh BUILD_DIR test_freespace_window.exe
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$1 exe=$2
. "$here/../../../scripts/disk-image.sh"
skip() { echo "SKIPPED: $*"; exit 77; }
[ "$(id -u)" = 0 ] || skip "needs root to mount a loop device"
missing=$(zt_image_missing_tool ext4)
[ -z "$missing" ] || skip "$missing is not installed"

zt_image_workdir zt-freespace-window
img=$ZT_WORK/disk.img mnt=$ZT_MNT ro=$ZT_WORK/readonly
trap 'umount "$ro" 2>/dev/null; zt_image_unmount "$mnt"; zt_image_release; rm -rf "$ZT_WORK"' EXIT
zt_image_make ext4 "$img" || skip "making the image failed"
zt_image_mount ext4 "$img" "$mnt" || skip "$ZT_IMAGE_REFUSED"
mkdir -p "$mnt/chosen" "$mnt/readonly" "$ro"
echo "a file of the drive's own" >"$mnt/readonly/kept.txt"
mount --bind "$mnt/readonly" "$ro" && mount -o remount,bind,ro "$ro" || skip "a read-only bind mount was refused"
for folder in "$mnt/chosen" "$mnt/readonly"; do
  zt_image_holds "$mnt" "$folder" || { echo "FAIL: $folder is not on the image; nothing run"; exit 1; }
done
# Linux paths; the test names them as Wine does (Z: and backslashes).
export ZT_FREESPACE_FOLDER=$mnt/chosen ZT_FREESPACE_DRIVE=$mnt ZT_FREESPACE_READONLY=$ro \
  ZT_FREESPACE_MAX=$(stat -c %s "$img")
bash "$here/run.sh" "$build" "$exe"
