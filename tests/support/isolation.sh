# Sourced by test scripts whose windows must not meet those of the other
# tests. One wineserver has one foreground window and one X display one input
# focus, so a test that shows and activates windows would take the focus from
# the window tests running beside it. zt_isolate gives the caller a Wine
# prefix of its own and a display of its own, for itself and every program it
# starts: tests with different names run side by side, each with its own
# wineserver. The prefix is a copy of a clean one made once per build and
# never run in, so that no copy catches another test's files half-written.
#   zt_isolate BUILD_DIR [NAME] -> exports WINEPREFIX=BUILD_DIR/wineprefix-NAME (NAME
#                                  "isolated" when not given) and DISPLAY
zt_isolate() {
  local build=$1
  local root
  root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
  local clean=$build/wineprefix-clean
  local prefix=$build/wineprefix-${2:-isolated}
  # Locks of their own: wine-run.sh takes PREFIX.lock while it makes a prefix.
  if [ ! -f "$clean/.zt-settled" ]; then
    (
      flock 9
      if [ ! -f "$clean/.zt-settled" ]; then
        # Its first start makes it (it takes long); its server gone, it is
        # left as it is on the disk.
        "$root/scripts/wine-run.sh" --prefix "$clean" --unmanaged cmd /c exit >/dev/null 2>&1
        WINEPREFIX=$clean wineserver -w
        touch "$clean/.zt-settled"
      fi
    ) 9>"$clean.settle-lock"
  fi
  if [ ! -f "$prefix/.zt-ready" ]; then
    (
      flock 9
      if [ ! -f "$prefix/.zt-ready" ]; then
        rm -rf "$prefix" "$prefix.tmp"
        cp -a "$clean" "$prefix.tmp" && rm -f "$prefix.tmp/.zt-settled" && mv "$prefix.tmp" "$prefix"
      fi
    ) 9>"$prefix.copy-lock"
  fi
  export WINEPREFIX=$prefix
  unset DISPLAY
  . "$root/scripts/xvfb.sh"
  zt_need_display
}
