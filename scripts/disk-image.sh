# Small disk images for the residue checks: made, mounted, filled with a
# marker, unmounted and searched raw. Sourced by the on-disk tests and by
# scripts/residue-table.sh; needs root for the loop devices and FUSE.
#
#   zt_image_workdir NAME         sets ZT_WORK (a fresh folder) and ZT_MNT in it; all undone on exit
#   zt_image_make KIND IMG        KIND: ext4, ext4-inline, xfs, btrfs, ntfs
#   zt_image_mount KIND IMG MNT   returns 1 with the reason in ZT_IMAGE_REFUSED
#   zt_image_unmount MNT
#   zt_image_release              detaches the loop device zt_image_mount attached
#   zt_image_holds MNT FOLDER     returns 0 only when FOLDER is on the image mounted at MNT
#   zt_marked_file PATH SIZE MARKER
#   zt_marker_count FILE MARKER   prints how often MARKER is in FILE

ZT_IMAGE_LOOP=""
ZT_IMAGE_FILE=""
ZT_IMAGE_REFUSED=""

# The programs each kind needs; prints the first one missing.
zt_image_missing_tool() {
  local tools
  case "$1" in
    ext4|ext4-inline) tools="mkfs.ext4 losetup" ;;
    xfs) tools="mkfs.xfs losetup" ;;
    btrfs) tools="mkfs.btrfs losetup" ;;
    ntfs) tools="mkntfs ntfs-3g losetup" ;;
  esac
  for tool in $tools mount umount python3; do
    command -v "$tool" >/dev/null || PATH=$PATH:/sbin:/usr/sbin command -v "$tool" >/dev/null ||
      { echo "$tool"; return; }
  done
}

zt_image_workdir() {
  ZT_WORK=$(mktemp -d "/tmp/$1.XXXXXX")
  ZT_MNT=$ZT_WORK/mnt
  trap 'zt_image_unmount "$ZT_MNT"; zt_image_release; rm -rf "$ZT_WORK"' EXIT
}

zt_image_make() {
  local kind=$1 img=$2
  # Each kind's smallest comfortable size: xfs refuses under 300 MiB, btrfs
  # under about 110 MiB. The images are sparse, so only what is written costs.
  case "$kind" in
    ext4|ext4-inline) truncate -s 64M "$img" ;;
    ntfs) truncate -s 64M "$img" ;;
    xfs) truncate -s 320M "$img" ;;
    btrfs) truncate -s 128M "$img" ;;
  esac
  case "$kind" in
    ext4) mkfs.ext4 -q -F -m 0 -E lazy_itable_init=0,lazy_journal_init=0 "$img" ;;
    ext4-inline) mkfs.ext4 -q -F -m 0 -O inline_data -E lazy_itable_init=0,lazy_journal_init=0 "$img" ;;
    xfs) mkfs.xfs -q -f "$img" ;;
    btrfs) mkfs.btrfs -q -f "$img" >/dev/null ;;
    # Quick: the fresh image is all zeros already, there is nothing to wipe.
    # 512-byte sectors give the common 1 KiB file records; the boot geometry
    # is given only to stop mkntfs asking for it on an image.
    ntfs) mkntfs -q -F -f -s 512 -p 0 -S 63 -H 255 "$img" >/dev/null ;;
  esac
}

zt_image_mount() {
  local kind=$1 img=$2 mnt=$3
  mkdir -p "$mnt"
  ZT_IMAGE_FILE=$img
  if [ -z "$ZT_IMAGE_LOOP" ]; then
    ZT_IMAGE_LOOP=$(losetup --find --show "$img" 2>/dev/null) ||
      { ZT_IMAGE_LOOP=""; ZT_IMAGE_REFUSED="no loop device could be attached"; return 1; }
  fi
  if [ "$kind" = ntfs ]; then
    # On a block device ntfs-3g mounts as fuseblk, whose unmount waits for the
    # daemon to write the last of the image; on a plain file it would not.
    [ -e /dev/fuse ] || { ZT_IMAGE_REFUSED="there is no /dev/fuse (FUSE)"; return 1; }
    ntfs-3g "$ZT_IMAGE_LOOP" "$mnt" 2>/dev/null ||
      { ZT_IMAGE_REFUSED="ntfs-3g could not mount $ZT_IMAGE_LOOP (FUSE refused)"; return 1; }
    return 0
  fi
  local type=$kind
  [ "$kind" = ext4-inline ] && type=ext4
  mount -t "$type" "$ZT_IMAGE_LOOP" "$mnt" 2>/dev/null ||
    { ZT_IMAGE_REFUSED="mounting $ZT_IMAGE_LOOP as $type was refused"; return 1; }
}

zt_image_unmount() {
  mountpoint -q "$1" 2>/dev/null || return 0
  umount "$1" || umount -l "$1"
}

zt_image_release() {
  # Only the device this script attached, and only if it still holds our image.
  if [ -n "$ZT_IMAGE_LOOP" ] && losetup "$ZT_IMAGE_LOOP" 2>/dev/null | grep -q "$ZT_IMAGE_FILE"; then
    losetup -d "$ZT_IMAGE_LOOP"
  fi
  ZT_IMAGE_LOOP=""
}

# The guard before anything fills a volume: FOLDER must lie on the file
# system mounted at MNT from the loop device this script attached, and on
# no other mount inside it.
zt_image_holds() {
  local mnt=$1 folder=$2
  [ -n "$ZT_IMAGE_LOOP" ] && mountpoint -q "$mnt" || return 1
  [ "$(findmnt -n -o SOURCE --target "$folder")" = "$ZT_IMAGE_LOOP" ] || return 1
  [ "$(findmnt -n -o TARGET --target "$folder")" = "$(cd "$mnt" && pwd -P)" ] || return 1
  [ "$(stat -c %d "$folder")" = "$(stat -c %d "$mnt")" ] || return 1
}

zt_marked_file() {
  python3 - "$1" "$2" "$3" <<'PY'
import sys
path, size, marker = sys.argv[1], int(sys.argv[2]), sys.argv[3].encode()
data = (marker * (size // len(marker) + 1))[:size]
with open(path, "wb") as f:
    f.write(data)
PY
}

zt_marker_count() {
  python3 - "$1" "$2" <<'PY'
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
