# Sourced by the end-to-end scenario scripts (e2e.sh, given.sh) with their
# arguments, SCENARIO BUILD_DIR ZENTRILL_EXE DRIVER_EXE, once they have set
# zt_check_tag; sets scenario, build, exe, driver, root and run (the Wine
# runner). The program's windows take
# the foreground as they show, so each scenario gets a prefix and a display
# of its own, away from the other tests (isolation.sh); its files live on the
# prefix's C: drive under a folder of its own (work, win for its Windows
# name); the checks (checks.sh); and a cleanup at exit that ends a program
# left running (its process group in zpid), removes the folder and stops Wine.
scenario=$1
build=$(cd "$2" && pwd)
exe=$3
driver=$4
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
run=$root/scripts/wine-run.sh

. "$root/tests/support/isolation.sh"
zt_isolate "$build" "$zt_check_tag-$scenario"
prefix=$WINEPREFIX

name=zt-$zt_check_tag-$scenario-$$
work=$prefix/drive_c/$name
win="C:\\$name"
zpid=""

cleanup() {
  if [ -n "$zpid" ] && kill -0 "$zpid" 2>/dev/null; then
    echo "$zt_check_tag: zentrill.exe is still running; ending it"
    kill -- "-$zpid" 2>/dev/null
  fi
  rm -rf "$work"
  # The prefix's Wine processes go before the display they are drawn on;
  # after a failure a program may wait for ever on a driver that gave up.
  if [ "$failures" -ne 0 ]; then wineserver -k; else wineserver -w; fi
  [ -n "$zt_xvfb_pid" ] && kill "$zt_xvfb_pid" 2>/dev/null
  true
}
trap cleanup EXIT

. "$root/tests/support/checks.sh"
