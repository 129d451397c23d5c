#!/usr/bin/env bash
# The free-space run's speed against a plain loop writing the same number of
# bytes in 1 MiB writes with a flush, on the same loop image, alternating,
# several rounds; medians and the ratio of speeds (target: at least 0.9).
# Needs root; makes, mounts and removes its own image (sparse, but filled
# whole by every round: SIZE of this machine's disk for a while).
#   sudo bash bench/freespace_bench.sh [--build DIR] [--kind ext4|ntfs] [--size 3G] [--rounds 5]
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$root/build kind=ext4 size=3G rounds=5
while [ $# -gt 0 ]; do
  case "$1" in
    --build) build=$2; shift 2 ;;
    --kind) kind=$2; shift 2 ;;
    --size) size=$2; shift 2 ;;
    --rounds) rounds=$2; shift 2 ;;
    *) echo "unknown argument $1" >&2; exit 64 ;;
  esac
done
. "$root/scripts/disk-image.sh"
[ "$(id -u)" = 0 ] || { echo "needs root to mount a loop image"; exit 1; }
bench=$build/bench/zt_freespace_bench.exe
[ -f "$bench" ] || { echo "build first: $bench is missing"; exit 1; }

zt_image_workdir zt-freespace-bench
img=$ZT_WORK/disk.img mnt=$ZT_MNT
truncate -s "$size" "$img"
case $kind in
  ext4) mkfs.ext4 -q -F -m 0 -E lazy_itable_init=0,lazy_journal_init=0 "$img" ;;
  ntfs) mkntfs -q -F -f -p 0 -S 63 -H 255 "$img" >/dev/null 2>&1 ;;
esac
zt_image_mount $kind "$img" "$mnt" || { echo "$ZT_IMAGE_REFUSED"; exit 1; }
mkdir -p "$mnt/chosen"
zt_image_holds "$mnt" "$mnt/chosen" || { echo "the folder is not on the image; nothing run"; exit 1; }
image_bytes=$(stat -c %s "$img")
win="Z:$(echo "$mnt/chosen" | tr / '\\')"

run() { "$root/scripts/wine-run.sh" --prefix "$build/wineprefix" "$bench" "$@" | tr -d '\r'; }
field() { sed -n "s/^$1=//p"; }
# Once unmeasured: the first fill of a sparse image also allocates its file.
run plain "$win" "$image_bytes" "$(df --output=avail -B1 "$mnt" | tail -1 | tr -d ' ')" >/dev/null
plain_speeds=() wipe_speeds=()
for round in $(seq 1 "$rounds"); do
  free=$(df --output=avail -B1 "$mnt" | tail -1 | tr -d ' ')
  zt_image_holds "$mnt" "$mnt/chosen" || exit 1
  out=$(run plain "$win" "$image_bytes" "$free")
  ps=$(echo "$out" | field seconds) pb=$(echo "$out" | field bytes)
  zt_image_holds "$mnt" "$mnt/chosen" || exit 1
  out=$(run wipe "$win" "$image_bytes") || { echo "the run failed: $out"; exit 1; }
  ws=$(echo "$out" | field seconds) wb=$(echo "$out" | field bytes)
  pspeed=$(python3 -c "print($pb / $ps / 2**20)") wspeed=$(python3 -c "print($wb / $ws / 2**20)")
  printf 'round %d: plain %.0f MiB in %.2f s (%.0f MiB/s), run %.0f MiB in %.2f s (%.0f MiB/s), records %s\n' \
    "$round" "$(python3 -c "print($pb/2**20)")" "$ps" "$pspeed" "$(python3 -c "print($wb/2**20)")" "$ws" "$wspeed" \
    "$(echo "$out" | field records)"
  plain_speeds+=("$pspeed") wipe_speeds+=("$wspeed")
done
python3 - "${plain_speeds[*]}" "${wipe_speeds[*]}" "$kind" "$size" <<'PY'
import statistics, sys
plain = [float(x) for x in sys.argv[1].split()]
wipe = [float(x) for x in sys.argv[2].split()]
p, w = statistics.median(plain), statistics.median(wipe)
# Each round's run against the plain loop just before it, on the same image.
r = statistics.median(b / a for a, b in zip(plain, wipe))
print(f"{sys.argv[3]} image of {sys.argv[4]}: plain loop {p:.0f} MiB/s, free-space run {w:.0f} MiB/s (medians)")
print(f"ratio {r:.3f} of the plain loop's speed, median of the rounds (target >= 0.9): {'ok' if r >= 0.9 else 'BELOW TARGET'}")
PY
