#!/usr/bin/env bash
# Makes, from the Linux side, the folders that real disks hold and the Win32
# path layer mishandles: names it rewrites, device names, a path past 300
# characters, links, names no Win32 path can express, an immutable file.
# Wine cannot make most of these itself.
#   make_odd_trees.sh DIR [PROGRAM] (re)makes DIR; with PROGRAM (a Windows
#                                  executable) also DIR/programs/
#   make_odd_trees.sh --remove DIR removes it, immutable file included
#
#   DIR/odd/          ordinary and odd names, and a deep folder chain
#   DIR/links/        own.txt, filelink.txt -> ../outside/target.txt,
#                     dirlink -> ../outside/dir
#   DIR/namesake/     dot, and dot. -> dot (equal names once the dot is stripped);
#                     Case, and case -> Case (equal names when case is ignored)
#   DIR/unreachable/  own.txt, star*.txt, what?.txt, a line break and a tab
#                     in names, immutable.txt (chattr +i where allowed;
#                     DIR/immutable-made says it was)
#   DIR/outside/      what the links lead to
#   DIR/entrylink     -> outside/entrytarget, a list entry that is a link
#   DIR/emptylink     -> outside/empty, a list entry that is a link to an empty folder
#   DIR/driveroot/    an empty folder a test maps a drive letter to
#   DIR/escape/sel/   plain.txt and names that read as paths once joined to
#                     their folder: a folder "..\out" (holding inner.txt), a
#                     file "..\out\victim.txt", a file "col:on"
#   DIR/escape/far/   an empty folder named ..\ thirty times then "etc\apt": a walk
#                     that resolved it would be in the machine's own /etc/apt, so
#                     only walks that shred nothing are given this one
#   DIR/escape/out/   what "..\out" would reach: victim.txt, inner.txt, sub/deep.txt
#   DIR/shared/       files with other names: sel/one.txt and sel/two.txt, and
#                     single/only.txt, each a hard link to a file in shared/outside/
#   DIR/race/         for names swapped while a file is shredded, each case
#                     used once: race/outside/CASE.txt the files outside the
#                     choice; race/CASE/sel/ empty, for the test's own file;
#                     race/CASE/swap/a.txt, a hard link to (hard-*) or a link
#                     to (sym-*) race/outside/CASE.txt, in a folder the test
#                     puts in the place of sel (Wine renames a link's target)
#   DIR/unseen/       what a walk cannot see: plain.txt; beyond/ (a chain of
#                     folders past 4096 bytes, the file far.txt at its end);
#                     denied/ (mode 000, holding a.txt and sub/b.txt: unlistable
#                     to a process without the capability to override it);
#                     hiding/ (only a dangling link and a link loop, which Wine's
#                     listings leave out); mixed/ (own.txt beside a dangling link)
#   DIR/left/         what one job leaves: plain1.txt, plain2.txt, held.bin (for a
#                     test to hold), filelink.txt -> ../outside/target.txt, what?.txt
#   DIR/programs/     copies of PROGRAM: App.exe and app.exe (two files, which
#                     Wine cannot make side by side), immutable.exe (chattr +i
#                     where allowed; DIR/programs/immutable-made says it was)
#   DIR/many/         plain.txt and twelve names no path can reach, q?01.txt to q?12.txt
#   DIR/folder-race/  trees a test changes while a job works on them, and links
#                     to swap in (absolute, so that a rename keeps them pointing):
#                     walk/d1, walk/d2 (a file each), spare/walk-link -> out-walk
#                     (o1.txt, inner/o2.txt); remove/sub (a file),
#                     spare/empty-link -> out-empty (an empty folder);
#                     enter-same/sel/sub and enter-other/sel/sub (f1..f3.txt each),
#                     out-same (f1..f3.txt), out-other (g1..g3.txt), and
#                     spare/same-link, spare/other-link to them
set -euo pipefail

remove() {
  [ -e "$1" ] || return 0
  chmod -R u+rwx "$1" 2>/dev/null || true
  chattr -R -i "$1" 2>/dev/null || true
  rm -rf "$1"
}

if [ "${1:-}" = --remove ]; then
  remove "$2"
  exit 0
fi
dir=$1
program=${2:-}
remove "$dir"
mkdir -p "$dir"/odd "$dir"/links "$dir"/namesake "$dir"/unreachable "$dir"/outside/dir "$dir"/outside/entrytarget/sub "$dir"/outside/empty "$dir"/driveroot

# Content the engine never writes (its patterns are bytes 00 and 01).
content() { head -c "$2" /dev/zero | tr '\0' "$3" >"$1"; }

for name in plain.txt 'dot.' 'space ' con NUL.txt aux.log com1.dat '中文名.txt' '😀 emoji.txt' 'a&b %20.txt'; do
  content "$dir/odd/$name" 5000 'Q'
done
mkdir -p "$dir/odd/folder."
content "$dir/odd/folder./inner." 300 'R'
deep=$dir/odd
for i in 1 2 3 4 5 6; do deep=$deep/$(printf 'deep%.0s' $(seq 15))$i; done
mkdir -p "$deep"
content "$deep/at the end of a long path.txt" 7000 'S'

content "$dir/outside/target.txt" 4000 'T'
content "$dir/outside/dir/inside.txt" 4000 'U'
content "$dir/outside/entrytarget/one.txt" 4000 'V'
content "$dir/outside/entrytarget/sub/two.txt" 4000 'W'
content "$dir/links/own.txt" 2000 'X'
content "$dir/namesake/dot" 2000 'Y'
ln -s ../outside/target.txt "$dir/links/filelink.txt"
content "$dir/outside/readonly.txt" 3000 'O'
chmod 0444 "$dir/outside/readonly.txt"
mkdir -p "$dir/rolinks"
ln -s ../outside/readonly.txt "$dir/rolinks/readonlylink.txt"
ln -s ../outside/dir "$dir/links/dirlink"
ln -s dot "$dir/namesake/dot."
content "$dir/namesake/Case" 2000 'K'
ln -s Case "$dir/namesake/case"
ln -s outside/entrytarget "$dir/entrylink"
ln -s outside/empty "$dir/emptylink"

mkdir -p "$dir/escape/sel" "$dir/escape/out/sub" "$dir/escape/sel/..\\out"
content "$dir/escape/sel/plain.txt" 3000 'E'
content "$dir/escape/sel/..\\out/inner.txt" 3000 'F'
content "$dir/escape/sel/..\\out\\victim.txt" 3000 'G'
content "$dir/escape/sel/col:on" 3000 'H'
mkdir -p "$dir/escape/far/$(printf '..\\%.0s' $(seq 30))etc\\apt"
content "$dir/escape/out/victim.txt" 3000 'I'
content "$dir/escape/out/inner.txt" 3000 'J'
content "$dir/escape/out/sub/deep.txt" 3000 'L'

mkdir -p "$dir/shared/sel" "$dir/shared/single" "$dir/shared/outside"
content "$dir/shared/outside/one.txt" 3000 'a'
content "$dir/shared/outside/two.txt" 3000 'b'
content "$dir/shared/outside/only.txt" 3000 'c'
ln "$dir/shared/outside/one.txt" "$dir/shared/sel/one.txt"
ln "$dir/shared/outside/two.txt" "$dir/shared/sel/two.txt"
ln "$dir/shared/outside/only.txt" "$dir/shared/single/only.txt"

mkdir -p "$dir/race/outside"
fill=d
for case in hard-during hard-after sym-during sym-after; do
  mkdir -p "$dir/race/$case/sel" "$dir/race/$case/swap"
  content "$dir/race/outside/$case.txt" 30000 $fill
  case $case in
    hard-*) ln "$dir/race/outside/$case.txt" "$dir/race/$case/swap/a.txt" ;;
    sym-*) ln -s ../../outside/$case.txt "$dir/race/$case/swap/a.txt" ;;
  esac
  fill=$(echo $fill | tr 'a-y' 'b-z')
done

content "$dir/unreachable/own.txt" 2000 'Z'
for name in 'star*.txt' 'what?.txt' $'line\nbreak.txt' $'tab\there.txt'; do
  content "$dir/unreachable/$name" 1000 'q'
done
content "$dir/unreachable/immutable.txt" 1000 'r'
mkdir -p "$dir/unseen/denied/sub" "$dir/unseen/hiding" "$dir/unseen/mixed"
content "$dir/unseen/plain.txt" 2000 'P'
content "$dir/unseen/denied/a.txt" 2000 'D'
content "$dir/unseen/denied/sub/b.txt" 2000 'D'
chmod 000 "$dir/unseen/denied"
ln -s nowhere "$dir/unseen/hiding/dangling"
ln -s loop2 "$dir/unseen/hiding/loop1"
ln -s loop1 "$dir/unseen/hiding/loop2"
content "$dir/unseen/mixed/own.txt" 2000 'M'
ln -s nowhere "$dir/unseen/mixed/dangling"
mkdir -p "$dir/left" "$dir/many"
for name in plain1.txt plain2.txt held.bin 'what?.txt'; do content "$dir/left/$name" 2500 'A'; done
ln -s ../outside/target.txt "$dir/left/filelink.txt"
content "$dir/many/plain.txt" 1000 'N'
for i in $(seq -w 1 12); do content "$dir/many/q?$i.txt" 1000 'N'; done
# Made a step at a time: no single path the system is given here is that long.
(
  cd "$dir/unseen"
  mkdir beyond && cd beyond
  for i in $(seq 18); do
    name=$(printf 'b%.0s' $(seq 240))
    mkdir "$name" && cd "$name"
  done
  content far.txt 2000 'B'
)

if chattr +i "$dir/unreachable/immutable.txt" 2>/dev/null; then
  touch "$dir/immutable-made"
else
  echo "make_odd_trees: chattr +i refused here; the immutable file is an ordinary one"
fi

if [ -n "$program" ]; then
  mkdir -p "$dir/programs"
  for name in App.exe app.exe immutable.exe; do cp "$program" "$dir/programs/$name"; done
  if chattr +i "$dir/programs/immutable.exe" 2>/dev/null; then touch "$dir/programs/immutable-made"; fi
fi

race=$(cd "$dir" && pwd)/folder-race
mkdir -p "$race/walk/d1" "$race/walk/d2" "$race/out-walk/inner" "$race/remove/sub" "$race/out-empty" "$race/spare"
content "$race/walk/d1/f1.txt" 3000 'a'
content "$race/walk/d2/f2.txt" 3000 'b'
content "$race/out-walk/o1.txt" 3000 'M'
content "$race/out-walk/inner/o2.txt" 3000 'N'
content "$race/remove/sub/f.txt" 3000 'c'
ln -s "$race/out-walk" "$race/spare/walk-link"
ln -s "$race/out-empty" "$race/spare/empty-link"
mkdir -p "$race/enter-same/sel/sub" "$race/enter-other/sel/sub" "$race/out-same" "$race/out-other"
for i in 1 2 3; do
  content "$race/enter-same/sel/sub/f$i.txt" 3000 'c'
  content "$race/enter-other/sel/sub/f$i.txt" 3000 'c'
  content "$race/out-same/f$i.txt" 3000 'O'
  content "$race/out-other/g$i.txt" 3000 'O'
done
ln -s "$race/out-same" "$race/spare/same-link"
ln -s "$race/out-other" "$race/spare/other-link"
