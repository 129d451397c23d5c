#!/usr/bin/env bash
# Pictures of the real program in Wine's virtual desktop, which draws the
# title bars that plain Xvfb, without a window manager, would not:
#   main-start.png       the whole desktop while the start-up hint shows, for a look at the layout
#   main-window.png      the main window with a few files in its list
#   start-question.png   Start pressed: the question before anything is shredded
#   progress-window.png  the same window during a job, with the progress window on top
#   after-job-message.png a job that left files: its result message over the window
#   after-job.png        the list after it: each file left, with its reason in the Size column
#   exit-result.png      Exit during a job (held in its question about the running program), Yes:
#                        the stopped job's result, before the program closes
#   path-tip.png         a path its column cuts, read whole in the tip over its cell
#   free-space-run.png   a free-space run under way, on a loop image this script makes and
#                        mounts inside the program's folder (needs root; left out otherwise)
#   free-space-result.png the run's result message
# All but the first are cropped to the windows; with --readme they are also written
# to docs/, where the README shows them. Sets up and builds what is missing first.
#   bash tests/e2e/screenshots.sh [--readme] [BUILD_DIR]   -> BUILD_DIR/screenshots/*.png
set -uo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
readme=0
if [ "${1:-}" = --readme ]; then readme=1; shift; fi
build=${1:-$root/build}

# import and convert cut the pictures.
bash "$root/scripts/setup.sh" imagemagick || exit 1
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null || exit 1
cmake --build "$build" --target zentrill zt_driver >/dev/null || exit 1
build=$(cd "$build" && pwd)
out=$build/screenshots
mkdir -p "$out"
# The files' folder has a name for the pictures, not one per run: one run at a time.
exec 8>"$build/screenshots.lock"
flock 8

. "$root/tests/support/isolation.sh"
zt_isolate "$build"
run=$root/scripts/wine-run.sh
driver=$build/tests/e2e/zt_driver.exe
name="Old papers"
work=$WINEPREFIX/drive_c/$name
folder="C:\\$name"
program="$folder\\zentrill.exe"
# Third in the list and big: the job is still on it when the picture is taken,
# with a file before it and one after.
big="old laptop backup.zip"
files=("tax return 2023.pdf" "passwords.kdbx" "$big" "bank statements.xlsx")
rm -rf "$work"
mkdir -p "$work"
cp "$build/zentrill.exe" "$work/zentrill.exe"
head -c 188416 /dev/urandom >"$work/${files[0]}"
head -c 36864 /dev/urandom >"$work/${files[1]}"
yes 'zentrill screenshot data' | head -c 314572800 >"$work/$big"
head -c 94208 /dev/urandom >"$work/${files[3]}"
# A folder whose job leaves files behind: two plain ones that go, a document
# another program holds, a link, a name no Windows path can express, and a
# program that runs and holds its own file (a copy of the driver).
left=$work/holiday
mkdir -p "$left"
head -c 52000 /dev/urandom >"$left/beach.jpg"
head -c 18000 /dev/urandom >"$left/itinerary.pdf"
head -c 81000 /dev/urandom >"$left/passport scan.png"
head -c 3000 /dev/urandom >"$left/what?.txt"
head -c 9000 /dev/urandom >"$work/album.zip"
ln -s ../album.zip "$left/album.zip"
cp "$driver" "$left/viewer.exe"
# The free-space run's drive: a small ext4 image of its own, mounted inside
# the program's folder, so that the run can write over nothing else.
. "$root/scripts/disk-image.sh"
stick_name="usb stick"
stick=$work/$stick_name
stick_img=$build/screenshots-stick.img
stick_mounted=0
desktop_pid=""
holder_pids=()
cleanup() {
  # The program and the desktop were started in a process group of their own,
  # and so was each holder.
  [ -n "$desktop_pid" ] && kill -0 "$desktop_pid" 2>/dev/null && kill -- "-$desktop_pid" 2>/dev/null
  for pid in "${holder_pids[@]}"; do kill -0 "$pid" 2>/dev/null && kill -- "-$pid" 2>/dev/null; done
  if [ "$stick_mounted" = 1 ]; then
    wineserver -w
    zt_image_unmount "$stick"
    zt_image_release
  fi
  rm -f "$stick_img"
  mountpoint -q "$stick" 2>/dev/null || rm -rf "$work"
  wineserver -w
  [ -n "$zt_xvfb_pid" ] && kill "$zt_xvfb_pid" 2>/dev/null
  true
}
trap cleanup EXIT

desktop() {  # desktop FILE: the whole virtual desktop, as it is now
  import -window root -crop 1024x768+0+0 +repage "$1"
}
windows() {  # windows FILE: the windows alone, cut from the desktop's plain background
  local whole=$out/.desktop.png
  desktop "$whole"
  convert "$whole" -trim +repage -strip -define png:compression-level=9 "$1"
  rm -f "$whole"
}

"$run" --prefix "$WINEPREFIX" "$driver" ready >/dev/null 2>&1
setsid "$run" --prefix "$WINEPREFIX" explorer /desktop=zt,1024x768 "$program" >/dev/null 2>&1 &
desktop_pid=$!
export ZT_DESKTOP=zt
"$run" --prefix "$WINEPREFIX" "$driver" dump "$program" >/dev/null || exit 1
shown=$(date +%s.%N)
# The hint shows from the first tick (0.2 s) to the 24th (4.8 s).
sleep 1.5
desktop "$out/main-start.png"
"$run" --prefix "$WINEPREFIX" "$driver" add "$program" "$folder" "${files[@]}" || exit 1
# The list with its entries once the hint is over.
sleep "$(awk -v a="$shown" -v b="$(date +%s.%N)" 'BEGIN { d = a + 6 - b; print (d > 0 ? d : 0) }')"
windows "$out/main-window.png"
"$run" --prefix "$WINEPREFIX" "$driver" ask "$program" "$folder" "${files[@]}" || exit 1
windows "$out/start-question.png"
"$run" --prefix "$WINEPREFIX" "$driver" begin "$program" "$folder" "$big" "${files[@]:0:2}" "${files[3]}" || exit 1
windows "$out/progress-window.png"
"$run" --prefix "$WINEPREFIX" "$driver" quit "$program"
wait "$desktop_pid" 2>/dev/null
desktop_pid=""

# The job that leaves files, in a desktop of its own. The program is started
# by its Windows path, the name the job will know it by.
setsid "$run" --prefix "$WINEPREFIX" "$driver" holdfile "$folder\\holiday\\passport scan.png" >/dev/null 2>&1 &
holder_pids+=($!)
setsid "$run" --prefix "$WINEPREFIX" "$folder\\holiday\\viewer.exe" holdfile "$folder\\holiday\\viewer.exe" >/dev/null 2>&1 &
holder_pids+=($!)
setsid "$run" --prefix "$WINEPREFIX" explorer /desktop=zt,1024x768 "$program" >/dev/null 2>&1 &
desktop_pid=$!
"$run" --prefix "$WINEPREFIX" "$driver" dump "$program" >/dev/null || exit 1
# Past the start-up hint, and the holders holding.
sleep 6
"$run" --prefix "$WINEPREFIX" "$driver" leave "$program" "$name" holiday || exit 1
windows "$out/after-job-message.png"
"$run" --prefix "$WINEPREFIX" "$driver" leftlist "$program" || exit 1
windows "$out/after-job.png"
"$run" --prefix "$WINEPREFIX" "$driver" quit "$program"
wait "$desktop_pid" 2>/dev/null
desktop_pid=""

# Exit during a job, in a desktop of its own: a letter, the viewer that still
# runs, and a folder of letters, given on the command line; the job shreds the
# first, asks about the viewer and waits there when Exit is pressed.
mkdir -p "$work/letters"
head -c 24000 /dev/urandom >"$work/old letter.docx"
for f in "to the bank.docx" "contract.pdf" "notes.txt"; do head -c 15000 /dev/urandom >"$work/letters/$f"; done
exit_job=("$folder\\old letter.docx" "$folder\\holiday\\viewer.exe" "$folder\\letters")
setsid "$run" --prefix "$WINEPREFIX" explorer /desktop=zt,1024x768 "$program" "${exit_job[@]}" >/dev/null 2>&1 &
desktop_pid=$!
"$run" --prefix "$WINEPREFIX" "$driver" listed "$program" -- "${exit_job[@]}" || exit 1
sleep 5
"$run" --prefix "$WINEPREFIX" "$driver" held "$program" || exit 1
"$run" --prefix "$WINEPREFIX" "$driver" leaving "$program" || exit 1
windows "$out/exit-result.png"
"$run" --prefix "$WINEPREFIX" "$driver" ok "$program" || exit 1
# A path its column cuts, read whole in its tip, in a desktop of its own.
long="Letters from the lawyer about the sale of the house"
mkdir -p "$work/$long"
head -c 41000 /dev/urandom >"$work/$long/signed contract.pdf"
head -c 12000 /dev/urandom >"$work/$long/valuation.pdf"
setsid "$run" --prefix "$WINEPREFIX" explorer /desktop=zt,1024x768 "$program" >/dev/null 2>&1 &
desktop_pid=$!
"$run" --prefix "$WINEPREFIX" "$driver" dump "$program" >/dev/null || exit 1
sleep 6
"$run" --prefix "$WINEPREFIX" "$driver" add "$program" "$folder\\$long" "signed contract.pdf" "valuation.pdf" || exit 1
"$run" --prefix "$WINEPREFIX" "$driver" tip "$program" "$folder\\$long\\signed contract.pdf" || exit 1
windows "$out/path-tip.png"
"$run" --prefix "$WINEPREFIX" "$driver" quit "$program"
wait "$desktop_pid" 2>/dev/null
desktop_pid=""

# A free-space run under way, on the image only: the driver says Yes only to
# a question that names the image's folder as the drive.
if [ "$(id -u)" != 0 ] || [ -n "$(zt_image_missing_tool ext4)" ]; then
  echo "screenshots: no free-space picture (it needs root and mkfs.ext4 for its loop image)"
else
  mkdir -p "$stick"
  truncate -s 320M "$stick_img"
  mkfs.ext4 -q -F -m 0 -E lazy_itable_init=0,lazy_journal_init=0 "$stick_img"
  zt_image_mount ext4 "$stick_img" "$stick" || { echo "screenshots: $ZT_IMAGE_REFUSED"; exit 1; }
  stick_mounted=1
  zt_image_holds "$stick" "$stick" || { echo "screenshots: $stick is not on the image; nothing run"; exit 1; }
  setsid "$run" --prefix "$WINEPREFIX" explorer /desktop=zt,1024x768 "$program" >/dev/null 2>&1 &
  desktop_pid=$!
  "$run" --prefix "$WINEPREFIX" "$driver" dump "$program" >/dev/null || exit 1
  sleep 6
  "$run" --prefix "$WINEPREFIX" "$driver" freespace "$program" "$folder\\$stick_name\\" "$name" "$stick_name" || exit 1
  windows "$out/free-space-run.png"
  "$run" --prefix "$WINEPREFIX" "$driver" result "$program" || exit 1
  windows "$out/free-space-result.png"
  "$run" --prefix "$WINEPREFIX" "$driver" ok "$program" || exit 1
  "$run" --prefix "$WINEPREFIX" "$driver" quit "$program"
fi

if [ "$readme" = 1 ]; then
  mkdir -p "$root/docs"
  cp "$out/main-window.png" "$out/start-question.png" "$out/progress-window.png" "$out/exit-result.png" \
    "$out/after-job.png" "$out/path-tip.png" "$root/docs/"
  [ -f "$out/free-space-run.png" ] && cp "$out/free-space-run.png" "$root/docs/"
  ls -l "$root/docs/"*.png
fi
ls -l "$out"/*.png
