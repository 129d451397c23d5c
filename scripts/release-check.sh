#!/usr/bin/env bash
# Shows that the release files can be made again byte for byte: clones the
# checked-out commit twice, into two folders of different names, runs
# scripts/release.sh in each and compares the files of their dist/. Prints
# each file's size and SHA-256; ends with 0 only when both sets are the same.
#   bash scripts/release-check.sh [WORK_DIR]   (clones under WORK_DIR, removed after)
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
commit=$(git -C "$root" rev-parse HEAD)
base=${1:-${TMPDIR:-/tmp}}
mkdir -p "$base"
work=$(mktemp -d "$base/zentrill-release-check.XXXXXX")
trap 'rm -rf "$work"' EXIT

status=0
for clone in one "second clone"; do
  dir=$work/$clone
  git clone -q --no-local "$root" "$dir" && git -C "$dir" checkout -q --detach "$commit" || exit 1
  if ! (cd "$dir" && bash scripts/release.sh >"$work/$clone.log" 2>&1); then
    echo "release-check: scripts/release.sh failed in the clone \"$clone\":"
    cat "$work/$clone.log"
    exit 1
  fi
done

echo "release-check: commit $commit"
for f in $(cd "$work/one/dist" && ls); do
  a=$work/one/dist/$f
  b="$work/second clone/dist/$f"
  if cmp -s "$a" "$b"; then
    echo "release-check: same   $f  $(stat -c %s "$a") bytes  sha256 $(sha256sum <"$a" | cut -d' ' -f1)"
  else
    echo "release-check: DIFFER $f  $(stat -c %s "$a") / $(stat -c %s "$b") bytes"
    status=1
  fi
done
[ "$(cd "$work/one/dist" && ls)" = "$(cd "$work/second clone/dist" && ls)" ] || { echo "release-check: the two dist/ folders hold different files"; status=1; }
exit $status
