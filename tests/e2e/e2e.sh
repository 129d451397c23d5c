#!/usr/bin/env bash
# One end-to-end scenario of the real program: starts zentrill.exe under Wine,
# lets zt_driver play the user from another process, then checks the disk
# from the Linux side.
#   e2e.sh shred|stop BUILD_DIR ZENTRILL_EXE DRIVER_EXE
set -uo pipefail

zt_check_tag=e2e
. "$(dirname "$0")/scenario.sh" "$@"
absent() { [ ! -e "$1" ]; }
no_leftovers() { [ -z "$(find "$work" -name '1070E08F*' -print -quit)" ]; }

# The prefix's first start on this display, before anything is timed.
"$run" --prefix "$prefix" --unmanaged "$driver" ready >/dev/null 2>&1

rm -rf "$work"
mkdir -p "$work/bin"
# A copy of its own: the driver tells this program's windows from those of
# the other scenarios, run at the same time, by the path of its image.
cp "$exe" "$work/bin/zentrill.exe"
program="$win\\bin\\zentrill.exe"
case $scenario in
shred)
  mkdir -p "$work/files" "$work/outer/tree/sub/deeper"
  head -c 5000 /dev/urandom >"$work/files/keep.txt"
  head -c 200000 /dev/urandom >"$work/files/gone.bin"
  head -c 70000 /dev/urandom >"$work/outer/tree/a.bin"
  head -c 1 /dev/urandom >"$work/outer/tree/sub/b.txt"
  head -c 9000 /dev/urandom >"$work/outer/tree/sub/deeper/c.dat"
  keep_sum=$(sha256sum <"$work/files/keep.txt")
  args=(shred "$program" "$win\\files" keep.txt gone.bin "$win\\outer\\tree")
  ;;
stop)
  # Big enough that the job is still on its first file when the user acts.
  yes 'zentrill end-to-end test data' | head -c 314572800 >"$work/big.bin"
  big_sum=$(tail -c 1048576 "$work/big.bin" | sha256sum)
  args=("$scenario" "$program" "$win\\big.bin")
  ;;
*)
  echo "e2e: unknown scenario $scenario" >&2
  exit 2
  ;;
esac

started=$(date +%s.%N)
# A process group of its own, so that a hung program can be ended with all of Wine's helpers for it.
setsid "$run" --prefix "$prefix" --unmanaged "$work/bin/zentrill.exe" >"$work.log" 2>&1 &
zpid=$!

# The driver has a time-out for every step; this one is for the driver itself.
setsid "$run" --prefix "$prefix" --unmanaged "$driver" "${args[@]}" &
dpid=$!
for _ in $(seq 1200); do kill -0 "$dpid" 2>/dev/null || break; sleep 0.1; done
if kill -0 "$dpid" 2>/dev/null; then
  echo "e2e: the driver did not finish within 120 s; ending it"
  kill -- "-$dpid" 2>/dev/null
fi
wait "$dpid"
drc=$?
check "the driver played the whole scenario (exit code $drc)" [ "$drc" -eq 0 ]

# The driver has closed the program (or it closed itself); it must end.
for _ in $(seq 150); do kill -0 "$zpid" 2>/dev/null || break; sleep 0.1; done
if kill -0 "$zpid" 2>/dev/null; then
  check "zentrill.exe ended" false
else
  wait "$zpid"
  zrc=$?
  zpid=""
  check "zentrill.exe ended with exit code 0 (got $zrc)" [ "$zrc" -eq 0 ]
fi

case $scenario in
shred)
  check "the unticked file is untouched" [ "$(sha256sum <"$work/files/keep.txt" 2>/dev/null)" = "$keep_sum" ]
  check "the ticked file is gone" absent "$work/files/gone.bin"
  for f in outer/tree/a.bin outer/tree/sub/b.txt outer/tree/sub/deeper/c.dat; do
    check "$f is gone" absent "$work/$f"
  done
  for d in outer/tree/sub/deeper outer/tree/sub outer/tree; do
    check "the emptied folder $d is gone" absent "$work/$d"
  done
  # The folder that holds a chosen folder was not chosen: it stays, empty.
  check "the folder holding the chosen folder stays" [ -d "$work/outer" ]
  check "the folder of the unticked file stays" [ -d "$work/files" ]
  ;;
stop)
  check "the big file is still there under its own name" [ -f "$work/big.bin" ]
  # Each pass writes whole chunks of 8091 bytes, one more than the pass
  # before: a job stopped within pass 1 leaves the length the file had, one
  # stopped later the length the last pass it finished gave it (38880 or
  # 38881 chunks); how far it gets before the stop depends on the load.
  size=$(stat -c %s "$work/big.bin" 2>/dev/null)
  check "with its whole length (got $size)" grep -qxE "314572800|$((38880 * 8091))|$((38881 * 8091))" <<<"$size"
  if [ "$(tail -c 1048576 "$work/big.bin" 2>/dev/null | sha256sum)" = "$big_sum" ]; then
    echo "e2e: note - its last MiB still holds the old data: the job stopped within the first pass"
  else
    echo "e2e: note - its last MiB was overwritten: the job stopped after the first pass"
  fi
  ;;
esac
check "no renamed file is left behind" no_leftovers
echo "e2e: scenario $scenario took $(awk -v a="$started" -v b="$(date +%s.%N)" 'BEGIN { printf "%.1f", b - a }') s"

if [ "$failures" -ne 0 ]; then
  echo "e2e: $failures check(s) failed; the program's output:"
  cat "$work.log" 2>/dev/null
fi
rm -f "$work.log"
[ "$failures" -eq 0 ]
