# Sourced by the scripts that need a display. zt_need_display starts a
# private Xvfb on a free display when DISPLAY is unset, exports DISPLAY, and
# stops that Xvfb when the sourcing script exits.
zt_xvfb_pid=""

zt_need_display() {
  [ -n "${DISPLAY:-}" ] && return 0
  local dfile
  dfile=$(mktemp)
  # -displayfd lets Xvfb pick a free display and write its number to us.
  Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$dfile" >/dev/null 2>&1 &
  zt_xvfb_pid=$!
  for _ in $(seq 100); do [ -s "$dfile" ] && break; sleep 0.05; done
  export DISPLAY=":$(head -n1 "$dfile")"
  rm -f "$dfile"
  trap '[ -n "$zt_xvfb_pid" ] && kill "$zt_xvfb_pid" 2>/dev/null; true' EXIT
}
