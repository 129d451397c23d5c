# Sourced by test scripts whose windows must not meet those of the other
# tests. One wineserver has one foreground window and one X display one input
# focus, so a test that shows and activates windows would take the focus from
# the window tests running beside it. zt_isolate gives the caller the
# isolated Wine prefix (copied once from the build's) and a display of its
# own, for itself and every program it starts. Tests that use it take the
# CTest resource lock zt-isolated, so they run one after another.
#   zt_isolate BUILD_DIR [NAME] -> exports WINEPREFIX=BUILD_DIR/wineprefix-NAME (NAME
#                                  "isolated" when not given) and DISPLAY
zt_isolate() {
  local build=$1
  local root
  root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
  local base=$build/wineprefix
  local prefix=$build/wineprefix-${2:-isolated}
  if [ ! -f "$prefix/.zt-ready" ]; then
    (
      flock 9
      if [ ! -f "$prefix/.zt-ready" ]; then
        # The build's prefix made (its first start takes long), then copied whole.
        "$root/scripts/wine-run.sh" --prefix "$base" --unmanaged cmd /c exit >/dev/null 2>&1
        rm -rf "$prefix" "$prefix.tmp"
        cp -a "$base" "$prefix.tmp" && mv "$prefix.tmp" "$prefix"
      fi
    ) 9>"$prefix.lock"
  fi
  export WINEPREFIX=$prefix
  unset DISPLAY
  . "$root/scripts/xvfb.sh"
  zt_need_display
}
