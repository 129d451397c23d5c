#!/usr/bin/env bash
# The real zentrill.exe under Wine with a job held where it waits for the
# user, however fast the disk: its list is a small file, a program that runs
# (a copy of the driver holding its own file) and a folder of three files, so
# the job shreds the first, asks whether to end the program and waits there.
#   held.sh exit|sight|sight-desktop BUILD_DIR ZENTRILL_EXE DRIVER_EXE
# exit:  Exit during the job, Yes: the result tells the stop and what was not
#        reached, a record saved from it is true against the disk, and the
#        program ends once the result is answered.
# sight: Stop stays on the screen after a hand-over, an activation of the
#        main window and a click on it during the job, and Stop's question
#        after a click while it is open: a capture of the screen where it
#        stands, against the one with its window in front; sight-desktop the
#        same in Wine's virtual desktop.
set -uo pipefail

zt_check_tag=held
. "$(dirname "$0")/scenario.sh" "$@"
same_sum() { [ "$(sha256sum <"$1" 2>/dev/null)" = "$2" ]; }
# import cuts the screen; xdotool clicks as the mouse does.
bash "$root/scripts/setup.sh" imagemagick xdotool >/dev/null || exit 1

"$run" --prefix "$prefix" --unmanaged "$driver" ready >/dev/null 2>&1
rm -rf "$work"
mkdir -p "$work/bin" "$work/job/rest"
cp "$exe" "$work/bin/zentrill.exe"
program="$win\\bin\\zentrill.exe"
head -c 3000 /dev/urandom >"$work/job/first.txt"
cp "$driver" "$work/job/viewer.exe"
viewer_sum=$(sha256sum <"$work/job/viewer.exe")
for f in a b c; do head -c 2000 /dev/urandom >"$work/job/rest/$f.txt"; done
rest_sums=$(cd "$work/job/rest" && sha256sum ./*)
head -c 500 /dev/urandom >"$work/later.txt"
later_sum=$(sha256sum <"$work/later.txt")
job=("$win\\job\\first.txt" "$win\\job\\viewer.exe" "$win\\job\\rest")

desktop_pid="" viewer_pid=""
end_helpers() {
  for pid in $desktop_pid $viewer_pid; do kill -0 "$pid" 2>/dev/null && kill -- "-$pid" 2>/dev/null; done
  desktop_pid="" viewer_pid=""
}
trap 'end_helpers; cleanup' EXIT

# The program that runs, holding its own file as a viewer holds its document.
setsid "$run" --prefix "$prefix" --unmanaged "$work/job/viewer.exe" holdfile "$win\\job\\viewer.exe" >/dev/null 2>&1 &
viewer_pid=$!
# Started with the job's entries on its command line, in this order.
if [ "$scenario" = sight-desktop ]; then
  export ZT_DESKTOP=zt
  setsid "$run" --prefix "$prefix" --unmanaged explorer /desktop=zt,1024x768 "$program" "${job[@]}" >"$work.log" 2>&1 &
  desktop_pid=$!
else
  setsid "$run" --prefix "$prefix" --unmanaged "$work/bin/zentrill.exe" "${job[@]}" >"$work.log" 2>&1 &
  zpid=$!
fi
drive() { "$run" --prefix "$prefix" --unmanaged "$driver" "$@"; }

check "the list holds exactly the job's entries, in order" drive listed "$program" -- "${job[@]}"
check "the job shreds the first file and waits in its question about the running program" drive held "$program"

case $scenario in
exit)
  record="$work/record.txt"
  check "Exit, Yes: the result tells the stop and the files not reached, Save Record... writes the record, the program ends after OK" \
    drive exitheld "$program" "$win\\record.txt"
  for _ in $(seq 100); do kill -0 "$zpid" 2>/dev/null || break; sleep 0.1; done
  kill -0 "$zpid" 2>/dev/null || zpid=""
  check "zentrill.exe ended" [ -z "$zpid" ]
  check "the first file is gone" [ ! -e "$work/job/first.txt" ]
  check "the running program's file is whole" same_sum "$work/job/viewer.exe" "$viewer_sum"
  check "the files not reached are whole" [ "$(cd "$work/job/rest" && sha256sum ./* 2>/dev/null)" = "$rest_sums" ]
  # The record, as lines without the byte-order mark and the line ends.
  lines=$(sed -e '1s/^\xEF\xBB\xBF//' -e 's/\r$//' "$record" 2>/dev/null)
  has() { grep -qxF -- "$1" <<<"$lines"; }
  check "the record was written" [ -s "$record" ]
  [ -n "${ZT_SHOW_RECORD:-}" ] && printf "%s\n" "$lines" >&2
  check "it says the first file was shredded, and it is gone" \
    eval 'has "  ${job[0]}: shredded" && [ ! -e "$work/job/first.txt" ]'
  check "it says the running program was left, and it is there" \
    eval 'has "  ${job[1]}: left: a program runs it and was left running" && has "  ${job[1]}: a program runs it and was left running" && [ -e "$work/job/viewer.exe" ]'
  check "it says the folder was not finished, and its files are there" \
    eval 'has "  ${job[2]}: not finished: the job was stopped; 3 files still there" && [ "$(ls "$work/job/rest" | wc -l)" -eq 3 ]'
  check "its totals: the one file gone shredded, the one left left" has "  2 files met, 1 shredded, 1 left"
  check "it says how many files were not reached" has "  3 files not reached, still there as they were"
  check "it says the job was stopped" has "  The job was stopped before its end."
  ;;
sight | sight-desktop)
  # The screen's pixels in the places given as "x y w h" lines, one after another.
  shot() {
    local x y w h
    : >"$1"
    while read -r x y w h; do
      import -window root -crop "${w}x${h}+${x}+${y}" +repage -depth 8 rgb:- 2>/dev/null >>"$1" || return 1
    done <<<"$places"
  }
  places=$(drive sight "$program" front | sed -n 's/^AREA //p')
  check "the driver found where Stop stands" [ "$(wc -w <<<"$places")" -eq 4 ]
  shot "$work.front"
  # Stop's caption, drawn over a face of one colour: more than one colour.
  check "the capture with the progress window in front shows Stop's caption" \
    python3 -c 'import sys; d=open(sys.argv[1],"rb").read(); sys.exit(len({d[i:i+3] for i in range(0,len(d),3)}) < 2)' "$work.front"
  # The same pixels as with the window in front, once the screen has taken
  # what the program asked for (a few tries, for the X server).
  stop_in_sight() {
    for _ in 1 2 3 4 5 6 7 8 9 10; do
      shot "$work.now" && cmp -s "$work.front" "$work.now" && return 0
      sleep 0.2
    done
    return 1
  }
  check "a second start hands a path over during the job" drive sight "$program" handover "$win\\later.txt"
  check "after the hand-over Stop is on the screen" stop_in_sight
  check "the progress window is brought to the front" drive sight "$program" front
  check "the main window is activated during the job" drive sight "$program" activate
  check "after the activation Stop is on the screen" stop_in_sight
  check "the progress window is brought to the front" drive sight "$program" front
  # A click on row Row of the main window's list, as the mouse makes it.
  click_row() {
    local point
    point=($(drive sight "$program" clickpoint "$1" | sed -n 's/^POINT //p'))
    [ "${#point[@]}" -eq 2 ] && xdotool mousemove "${point[0]}" "${point[1]}" click 1 &&
      drive sight "$program" clicked "$1"
  }
  check "a click on the main window's list during the job" click_row 0
  check "after the click Stop is on the screen" stop_in_sight
  # Stop's question open over the progress window: the question's No, and
  # the progress window below it.
  places=$(drive sight "$program" ask | sed -n 's/^AREA //p; s/^BELOW //p')
  check "Stop asks its question" [ "$(wc -w <<<"$places")" -eq 8 ]
  shot "$work.front"
  check "a click on the main window's list while the question is open" click_row 1
  check "after the click the question and the progress window below it are on the screen" stop_in_sight
  check "the question answered No: the job goes on" drive resume "$program"
  rm -f "$work.front" "$work.now"
  # The job goes on: the program is left running, the folder shredded.
  check "the question about the running program answered No: the job goes on" drive keep "$program"
  check "the job's result answered" drive ok "$program"
  check "the list holds the running program left and the path handed over during the job" \
    drive listed "$program" -- "${job[1]}" "$win\\later.txt"
  check "the driver closed the program" drive quit "$program"
  check "the files of the folder are gone" [ ! -e "$work/job/rest/a.txt" -a ! -e "$work/job/rest/c.txt" ]
  check "the path handed over during the job is untouched" same_sum "$work/later.txt" "$later_sum"
  ;;
*)
  echo "held: unknown scenario $scenario" >&2
  exit 2
  ;;
esac
end_helpers

if [ "$failures" -ne 0 ]; then
  echo "held: $failures check(s) failed; the program's output:"
  cat "$work.log" 2>/dev/null
fi
rm -f "$work.log" "$work.front" "$work.now"
[ "$failures" -eq 0 ]
