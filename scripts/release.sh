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
mkdir -p "$work/src" "$work/stage"
# The commit's own files, not the working tree's: what is built is what anyone can check out.
git archive --format=tar "$commit" | tar -x -C "$work/src"

# -s: no symbol table (it names the object files); the linker takes the PE time stamp from SOURCE_DATE_EPOCH.
cmake -S "$work/src" -B "$work/build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
      -DCMAKE_EXE_LINKER_FLAGS=-s >/dev/null
cmake --build "$work/build" --target zentrill >/dev/null
version=$(sed -n 's/^#define ZT_VERSION_TEXT "\(.*\)"$/\1/p' "$work/build/generated/ZentrillVersion.h")
[ -n "$version" ] || { echo "release: no version in the build" >&2; exit 1; }

stage=$work/stage
cp "$work/build/zentrill.exe" "$stage/zentrill.exe"
# Windows line ends, for every editor there.
sed -e "s/@VERSION@/$version/g" -e 's/$/\r/' "$work/src/release/README.txt.in" >"$stage/README.txt"
touch -d "@$SOURCE_DATE_EPOCH" "$stage/zentrill.exe" "$stage/README.txt"

rm -rf dist
mkdir -p dist
zip=zentrill-$version-portable.zip
setup=zentrill-$version-setup.exe

# Entries in a fixed order, with the commit's time and fixed attributes.
python3 - "$stage" "dist/$zip" <<'PY'
import os, sys, time, zipfile
stage, out = sys.argv[1], sys.argv[2]
when = time.gmtime(max(int(os.environ["SOURCE_DATE_EPOCH"]), 315532800))[:6]
with zipfile.ZipFile(out, "w") as z:
    for name in ("zentrill.exe", "README.txt"):
        info = zipfile.ZipInfo(name, date_time=when)
        info.compress_type = zipfile.ZIP_DEFLATED
        info.create_system = 0          # MS-DOS: attributes as Windows reads them
        info.external_attr = 0x20       # archive
        with open(os.path.join(stage, name), "rb") as f:
            z.writestr(info, f.read(), compresslevel=9)
PY

makensis -V2 -NOCD \
  "-DZT_STAGE=$stage" "-DZT_OUTFILE=$root/dist/$setup" "-DZT_ICON=$work/src/resources/app/zentrill.ico" \
  "-DZT_PRODUCT=$work/build/generated/Product.nsh" "$work/src/release/installer.nsi" >"$work/makensis.log" ||
  { cat "$work/makensis.log" >&2; exit 1; }

(cd dist && sha256sum "$zip" "$setup" >SHA256SUMS)
echo "release: built $version from $commit"
(cd dist && ls -l "$zip" "$setup" SHA256SUMS && cat SHA256SUMS)
