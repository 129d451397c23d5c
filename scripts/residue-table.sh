#!/usr/bin/env bash
# What shredding leaves readable on the disk, file system by file system.
# For each kind a fresh image is made and mounted, marked files of each size
# are written and synced, then shredded one after another by the engine (under
# Wine) and, on a second image, by GNU shred; the raw image is then searched
# for each file's marker. Prints a Markdown table, the one in the README.
#   sudo bash scripts/residue-table.sh [SIZE...]   (default: 40 600 3145728)
# Needs root (loop devices, mounts, FUSE for NTFS). A kind this machine cannot
# make or mount is listed with the reason.
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${ZT_BUILD_DIR:-$root/build}
. "$root/scripts/disk-image.sh"

sizes=${*:-40 600 3145728}
kinds="ext4 ext4-inline xfs ntfs btrfs"
[ "$(id -u)" = 0 ] || { echo "residue-table: needs root to mount disk images" >&2; exit 1; }

# Beyond what the tests need: the tools for xfs and btrfs images.
bash "$root/scripts/setup.sh" xfsprogs btrfs-progs
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" --target zt_shred_helper >/dev/null || { echo "residue-table: build failed" >&2; exit 1; }
helper=$build/tests/shred/zt_shred_helper.exe
. "$root/scripts/xvfb.sh"
zt_need_display

zt_image_workdir zt-residue-table
work=$ZT_WORK mnt=$ZT_MNT

marker() { echo "ZENTRILL-TABLE-MARKER-$1-K4V9"; }

shred_engine() {
  "$root/scripts/wine-run.sh" --prefix "$build/wineprefix" "$helper" shred "Z:$(echo "$1" | tr / '\\')" 3 \
    >/dev/null 2>&1
}
shred_gnu() { shred -n 3 -u "$1"; }

# measure KIND TOOL: prints "SIZE BEFORE AFTER" for each size, or "skipped REASON".
measure() {
  local kind=$1 tool=$2 img=$work/disk.img size
  local -A before
  rm -f "$img"
  zt_image_make $kind "$img" >/dev/null 2>&1 || { echo "skipped making the image failed"; return; }
  zt_image_mount $kind "$img" "$mnt" || { echo "skipped $ZT_IMAGE_REFUSED"; zt_image_release; return; }
  for size in $sizes; do zt_marked_file "$mnt/secret-$size.dat" $size "$(marker $size)"; done
  sync
  zt_image_unmount "$mnt"
  for size in $sizes; do before[$size]=$(zt_marker_count "$img" "$(marker $size)"); done
  zt_image_mount $kind "$img" "$mnt" || { echo "skipped $ZT_IMAGE_REFUSED"; zt_image_release; return; }
  for size in $sizes; do
    if ! shred_$tool "$mnt/secret-$size.dat" || [ -e "$mnt/secret-$size.dat" ]; then
      echo "skipped $tool could not shred the $size-byte file"; zt_image_unmount "$mnt"; zt_image_release; return
    fi
  done
  zt_image_unmount "$mnt"
  for size in $sizes; do echo "$size ${before[$size]} $(zt_marker_count "$img" "$(marker $size)")"; done
  zt_image_release
}

# "12 of 40"; a share is shown where it says more than the count.
left() {
  local after=$1 before=$2
  if [ "$after" -eq 0 ]; then echo "0 of $before"; else echo "$after of $before ($((after * 100 / before)) %)"; fi
}

bytes() {
  local n=$1
  if [ $((n % 1048576)) -eq 0 ]; then echo "$((n / 1048576)) MiB"; else echo "$n B"; fi
}

label() {
  case "$1" in
    ext4-inline) echo "ext4 with inline_data" ;;
    ntfs) echo "NTFS (ntfs-3g)" ;;
    *) echo "$1" ;;
  esac
}

have_gnu=1
command -v shred >/dev/null || have_gnu=0
echo "| file system | file size | marker copies left of those before: Zentrill | \`shred -n 3 -u\` |"
echo "|---|---|---|---|"
for kind in $kinds; do
  missing=$(zt_image_missing_tool $kind)
  if [ -n "$missing" ]; then echo "| $(label $kind) | | skipped: $missing is not installed | |"; continue; fi
  mapfile -t engine < <(measure $kind engine)
  gnu=()
  [ $have_gnu = 1 ] && mapfile -t gnu < <(measure $kind gnu)
  if [[ ${engine[0]} == skipped* ]]; then echo "| $(label $kind) | | ${engine[0]#skipped } | |"; continue; fi
  for i in "${!engine[@]}"; do
    read -r size before after <<<"${engine[$i]}"
    g="not measured"
    if [ ${#gnu[@]} -gt $i ]; then
      read -r gsize gbefore gafter <<<"${gnu[$i]}"
      if [ "$gsize" = skipped ]; then g=${gnu[$i]#skipped }; else g=$(left "$gafter" "$gbefore"); fi
    fi
    echo "| $(label $kind) | $(bytes $size) | $(left "$after" "$before") | $g |"
  done
done

# A file with a second name: its content is the other name's too, so the
# engine leaves it as it is, under both names.
hard_link() {
  local img=$work/disk.img
  rm -f "$img"
  zt_image_make ext4 "$img" >/dev/null 2>&1 && zt_image_mount ext4 "$img" "$mnt" ||
    { echo "Hard link: not measured ($ZT_IMAGE_REFUSED)"; return; }
  mkdir "$mnt/chosen" "$mnt/elsewhere"
  zt_marked_file "$mnt/chosen/secret.dat" 600 "$(marker link)"
  ln "$mnt/chosen/secret.dat" "$mnt/elsewhere/other-name.dat"
  shred_engine "$mnt/chosen/secret.dat"
  local other=$mnt/elsewhere/other-name.dat
  if [ -e "$mnt/chosen/secret.dat" ] && cmp -s "$mnt/chosen/secret.dat" "$other"; then
    echo "Hard link (ext4): a 600-byte file with a second name is left whole under both names," \
         "$(zt_marker_count "$other" "$(marker link)") marker copies in the other name, $(stat -c %s "$other") bytes long"
  else
    echo "Hard link (ext4): a 600-byte file with a second name was not left as it was:" \
         "chosen name $( [ -e "$mnt/chosen/secret.dat" ] && echo there || echo gone)," \
         "other name $( [ -e "$other" ] && echo "$(stat -c %s "$other") bytes" || echo gone)"
  fi
  zt_image_unmount "$mnt"
  zt_image_release
}
echo
hard_link
