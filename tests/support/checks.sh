# Sourced by the shell tests. check DESCRIPTION COMMAND... runs COMMAND and
# prints "TAG: ok" or "TAG: FAIL" with the description (TAG is zt_check_tag);
# failures counts the checks that failed.
zt_check_tag=${zt_check_tag:-check}
failures=0

check() {
  local what=$1
  shift
  if "$@"; then
    echo "$zt_check_tag: ok   - $what"
  else
    echo "$zt_check_tag: FAIL - $what"
    failures=$((failures + 1))
  fi
}
