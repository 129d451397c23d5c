#!/usr/bin/env bash
# The README's run command as a new user meets it: scripts/run.sh, with a Wine
# prefix that does not exist yet (made here and thrown away after, never
# ~/.wine) and a display of its own, must start build/zentrill.exe and show its
# main window; once zt_driver has closed that window, the script must end with
# exit code 0.
#   run_command.sh BUILD_DIR DRIVER_EXE
set -uo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=$(cd "$1" && pwd)
driver=$2

unset DISPLAY
. "$root/scripts/xvfb.sh"
zt_need_display
prefix=$(mktemp -d "$build/wineprefix-run.XXXXXX")
rmdir "$prefix"
export WINEPREFIX=$prefix
log=$prefix.log
rpid=""

cleanup() {
  if [ -n "$rpid" ] && kill -0 "$rpid" 2>/dev/null; then
    echo "run: scripts/run.sh is still running; ending it"
    kill -- "-$rpid" 2>/dev/null
  fi
  # The prefix's Wine processes go before the prefix and the display.
  [ -d "$prefix" ] && wineserver -w
  rm -rf "$prefix" "$prefix.lock" "$log"
  [ -n "$zt_xvfb_pid" ] && kill "$zt_xvfb_pid" 2>/dev/null
  true
}
trap cleanup EXIT

zt_check_tag=run
. "$root/tests/support/checks.sh"
fail_now() {
  check "$1" false
  echo "run: the output of scripts/run.sh:"
  cat "$log"
  exit 1
}

# A process group of its own, so that a hung program goes with all of Wine's helpers for it.
ZT_BUILD_DIR=$build setsid bash "$root/scripts/run.sh" >"$log" 2>&1 &
rpid=$!

# It sets up and builds first; the build is up to date, so this is short.
for _ in $(seq 1200); do
  grep -q '^Starting ' "$log" && break
  kill -0 "$rpid" 2>/dev/null || break
  sleep 0.1
done
grep -q '^Starting ' "$log" || fail_now "scripts/run.sh said it was starting the program"
check "scripts/run.sh starts build/zentrill.exe" grep -qF "Starting $build/zentrill.exe (Wine prefix $prefix)" "$log"

# The window is told from any other copy's by the path of its program, as Wine names it.
program="Z:${build//\//\\}\\zentrill.exe"
# The driver waits for the prefix to be made (scripts/wine-run.sh serialises that),
# then for the main window, and closes it with its close box.
"$root/scripts/wine-run.sh" --prefix "$prefix" "$driver" quit "$program" &
dpid=$!
for _ in $(seq 1800); do kill -0 "$dpid" 2>/dev/null || break; sleep 0.1; done
if kill -0 "$dpid" 2>/dev/null; then
  echo "run: the driver did not finish within 180 s; ending it"
  kill "$dpid" 2>/dev/null
fi
wait "$dpid"
drc=$?
check "the main window appeared and closed with its close box (driver exit code $drc)" [ "$drc" -eq 0 ]

for _ in $(seq 300); do kill -0 "$rpid" 2>/dev/null || break; sleep 0.1; done
if kill -0 "$rpid" 2>/dev/null; then
  fail_now "scripts/run.sh ended once the window was closed"
fi
wait "$rpid"
rrc=$?
rpid=""
check "scripts/run.sh ended with exit code 0 (got $rrc)" [ "$rrc" -eq 0 ]
check "the program ran in the prefix it was given" [ -f "$prefix/system.reg" ]

if [ "$failures" -ne 0 ]; then
  echo "run: $failures check(s) failed; the output of scripts/run.sh:"
  cat "$log"
fi
[ "$failures" -eq 0 ]
