#!/usr/bin/env bash
# Builds the release files from the commit that is checked out and writes
# them to dist/:
#   zentrill-VERSION-portable.zip   zentrill.exe and README.txt
#   zentrill-VERSION-setup.exe      the installer (NSIS)
#   SHA256SUMS                      of both
# Nothing of the machine, the folder or the time of the build is in them: two
# runs from the same commit, in two clones, give the same bytes
# (scripts/release-check.sh shows it).
#   bash scripts/release.sh
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

# The toolchain, and NSIS for the installer, on a fresh machine.
bash scripts/setup.sh nsis

if ! git diff --quiet HEAD --; then
  echo "release: the working tree has changes that are not committed; the release is built from the commit alone" >&2
  exit 1
fi
commit=$(git rev-parse HEAD)
# Every time inside the files is the commit's.
export SOURCE_DATE_EPOCH=$(git log -1 --format=%ct "$commit")
export TZ=UTC LC_ALL=C

work=$root/build-release
rm -rf "$work"
mkdir -p "$work/src"
# The commit's own files, not the working tree's: what is built is what anyone can check out.
git archive --format=tar "$commit" | tar -x -C "$work/src"

# -s: no symbol table (it names the object files); the linker takes the PE time stamp from SOURCE_DATE_EPOCH.
cmake -S "$work/src" -B "$work/build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
      -DCMAKE_EXE_LINKER_FLAGS=-s >/dev/null
cmake --build "$work/build" --target zentrill >/dev/null
rm -rf dist
version=$(bash "$work/src/scripts/package.sh" "$work/src" "$work/build" dist)
zip=zentrill-$version-portable.zip
setup=zentrill-$version-setup.exe

(cd dist && sha256sum "$zip" "$setup" >SHA256SUMS)
echo "release: built $version from $commit"
(cd dist && ls -l "$zip" "$setup" SHA256SUMS && cat SHA256SUMS)
