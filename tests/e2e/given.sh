#!/usr/bin/env bash
# Paths given to the real zentrill.exe under Wine: on its command line, and
# handed over by a second start to the window that runs.
#   given.sh paths|job|exact BUILD_DIR ZENTRILL_EXE DRIVER_EXE
# paths: a start with paths (spaces, non-ASCII, relative, a folder, a drive
#        root, a missing one) lists exactly the accepted ones and names the
#        others; a second start hands its paths over and ends; a process that
#        forges a hand-over is refused; nothing is shredded.
# exact: started with exact command lines: a quoted path ending in a
#        backslash, names no path can be, a relative path handed over, and
#        a command line past 32 767 characters; nothing is listed that was
#        not typed, and nothing is shredded.
# job:   a second start during a job: its paths are listed and the job does
#        not take them. The job is held in its stop question (answered No
#        after), so that it is surely under way, however fast the disk.
set -uo pipefail
# Non-ASCII arguments reach Wine through the locale's character set.
export LC_ALL=C.UTF-8

zt_check_tag=given
. "$(dirname "$0")/scenario.sh" "$@"
drive() { "$run" --prefix "$prefix" --unmanaged "$driver" "$@"; }
same_sum() { [ "$(sha256sum <"$1" 2>/dev/null)" = "$2" ]; }

"$run" --prefix "$prefix" --unmanaged "$driver" ready >/dev/null 2>&1
rm -rf "$work"
mkdir -p "$work/bin"
cp "$exe" "$work/bin/zentrill.exe"
program="$win\\bin\\zentrill.exe"

# The first start, from the scenario's folder so that relative paths are taken against it.
start_first() {
  (cd "$work" && exec setsid "$run" --prefix "$prefix" --unmanaged "$program" "$@") >"$work.log" 2>&1 &
  zpid=$!
}

# A second start: it must hand its paths over and end with 0 within a few seconds.
second_start() {
  local t0 rc
  t0=$(date +%s%N)
  (cd "$work" && timeout 30 "$run" --prefix "$prefix" --unmanaged "$program" "$@")
  rc=$?
  local ms=$((($(date +%s%N) - t0) / 1000000))
  check "the second start ended with exit code 0 (got $rc) within 10 s (took $ms ms)" [ "$rc" -eq 0 -a "$ms" -lt 10000 ]
}

end_program() {
  check "the driver closed the program" drive quit "$program"
  for _ in $(seq 100); do kill -0 "$zpid" 2>/dev/null || break; sleep 0.1; done
  if ! kill -0 "$zpid" 2>/dev/null; then zpid=""; fi
  check "zentrill.exe ended" [ -z "$zpid" ]
}

refused="\"C:\\\" cannot be shredded: it is a drive or share root, a system folder or a folder that holds one."
case $scenario in
paths)
  mkdir -p "$work/with space" "$work/folder/inner" "$work/later"
  head -c 3000 /dev/urandom >"$work/with space/a b.txt"
  head -c 5000 /dev/urandom >"$work/Ünïcødé 文件.bin"
  head -c 100 /dev/urandom >"$work/folder/inner/c.dat"
  head -c 200 /dev/urandom >"$work/later/d.txt"
  head -c 300 /dev/urandom >"$work/later/e f.txt"
  before=$(cd "$work" && find . -path ./bin -prune -o -type f -print0 | sort -z | xargs -0 sha256sum)

  # Quoted with a space, relative with "..", non-ASCII, a folder, a root, a missing file.
  start_first "$win\\with space\\a b.txt" "folder\\..\\Ünïcødé 文件.bin" "$win\\folder" 'C:\' "missing file.txt"
  check "the list holds exactly the existing paths, in order, after the refusal and the missing-path message" \
    drive listed "$program" --box "$refused" \
      --box "This path does not exist and was not listed:"$'\n'"\"$win\\missing file.txt\"" \
      -- "$win\\with space\\a b.txt" "$win\\Ünïcødé 文件.bin" "$win\\folder"

  second_start "later\\d.txt" "$win\\later\\e f.txt" "$win\\nowhere" "$win\\neither"
  check "the running window lists the second start's paths after its own, and names the missing ones" \
    drive listed "$program" \
      --box "These paths do not exist and were not listed:"$'\n'"\"$win\\nowhere\""$'\n'"\"$win\\neither\"" \
      -- "$win\\with space\\a b.txt" "$win\\Ünïcødé 文件.bin" "$win\\folder" "$win\\later\\d.txt" "$win\\later\\e f.txt"

  second_start
  check "a start without paths leaves the list as it was, with one window" \
    drive listed "$program" -- "$win\\with space\\a b.txt" "$win\\Ünïcødé 文件.bin" "$win\\folder" \
      "$win\\later\\d.txt" "$win\\later\\e f.txt"

  check "a hand-over that names a window which did not send it is refused" drive forge "$program" "$win\\later\\d.txt"
  end_program
  after=$(cd "$work" && find . -path ./bin -prune -o -type f -print0 | sort -z | xargs -0 sha256sum)
  check "nothing was shredded: every file is there with its bytes" [ "$before" = "$after" ]
  ;;
job)
  mkdir -p "$work/job" "$work/later"
  yes 'zentrill hand-over test data' | head -c 314572800 >"$work/job/big.bin"
  head -c 4000 /dev/urandom >"$work/later/g.txt"
  head -c 6000 /dev/urandom >"$work/later/h.txt"
  g_sum=$(sha256sum <"$work/later/g.txt")
  h_sum=$(sha256sum <"$work/later/h.txt")

  start_first "$win\\job\\big.bin"
  check "the command line's file is listed" drive listed "$program" -- "$win\\job\\big.bin"
  check "the job is under way on it, held in its stop question" drive hold "$program" "$win\\job" big.bin
  second_start "$win\\later\\g.txt" "$win\\later\\h.txt"
  check "during the job the running window lists the second start's paths" \
    drive listed "$program" --asking -- "$win\\job\\big.bin" "$win\\later\\g.txt" "$win\\later\\h.txt"
  check "the job goes on (No to the question)" drive resume "$program"
  check "the job ends as a job of that one file; the paths handed over stay listed" \
    drive finish "$program" "Successfully shred all the files" "$win\\later\\g.txt" "$win\\later\\h.txt"
  end_program
  check "the job's file is gone" [ ! -e "$work/job/big.bin" ]
  check "the files handed over during the job are untouched" same_sum "$work/later/g.txt" "$g_sum"
  check "both of them" same_sum "$work/later/h.txt" "$h_sum"
  ;;
exact)
  # Started by a process with exact command lines, as the shell starts a verb's command.
  mkdir -p "$work/dir" "$work/cl/sub"
  head -c 300 /dev/urandom >"$work/dir/f.txt"
  head -c 400 /dev/urandom >"$work/cl/sub/other.txt"
  before=$(cd "$work" && find . -path ./bin -prune -o -type f -print0 | sort -z | xargs -0 sha256sum)
  line="$work.line"
  # Windows' own splitting reads each \" here as a quote inside the argument.
  printf '"%s" "C:\\" "%s\\dir\\" "\\\\zt-no-such-server\\share\\x.txt" "%s\\*.txt"' "$program" "$win" "$win" >"$line"
  check "the driver starts the program with that exact command line" drive launchfile "$line"
  check "a quoted path ending in a backslash is the path typed; a wildcard and a share the system cannot find are named, not listed" \
    drive listed "$program" --box "$refused" \
      --box "These paths do not exist and were not listed:"$'\n'"\"\\\\zt-no-such-server\\share\\x.txt\""$'\n'"\"$win\\*.txt\"" \
      -- "$win\\dir\\"
  check "a relative path in a hand-over is named, not listed" drive handover "$program" 'dir\f.txt'
  check "the list is as it was after the hand-over" \
    drive listed "$program" --box "This path does not exist and was not listed:"$'\n'"\"dir\\f.txt\"" -- "$win\\dir\\"
  end_program

  # Past 32 767 characters: Wine passes the line on cut, inside one of its paths.
  {
    printf '"%s"' "$program"
    for _ in $(seq 2000); do printf ' %s\\cl\\sub\\other.txt' "$win"; done
  } >"$line"
  check "the long command line is longer than Windows allows" [ "$(wc -c <"$line")" -gt 32767 ]
  check "the driver starts the program with the long command line" drive launchfile "$line"
  check "a command line longer than Windows allows is not read: the message says so and nothing is listed" \
    drive listed "$program" --box "The command line is longer than Windows allows (32 767 characters), so it was not read: no path was listed." --
  end_program
  rm -f "$line"
  after=$(cd "$work" && find . -path ./bin -prune -o -type f -print0 | sort -z | xargs -0 sha256sum)
  check "nothing was shredded: every file is there with its bytes" [ "$before" = "$after" ]
  ;;
*)
  echo "given: unknown scenario $scenario" >&2
  exit 2
  ;;
esac

if [ "$failures" -ne 0 ]; then
  echo "given: $failures check(s) failed; the program's output:"
  cat "$work.log" 2>/dev/null
fi
rm -f "$work.log"
[ "$failures" -eq 0 ]
