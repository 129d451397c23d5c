#!/usr/bin/env bash
# Makes the portable zip and the installer from a build, into OUT_DIR:
#   zentrill-VERSION-portable.zip, zentrill-VERSION-setup.exe
# scripts/release.sh runs it on its build of the commit; the installer test on
# the test build. With SOURCE_DATE_EPOCH set, every time inside is that one.
#   package.sh SOURCE_DIR BUILD_DIR OUT_DIR   (prints the version)
set -euo pipefail
src=$(cd "$1" && pwd)
build=$(cd "$2" && pwd)
out=$3
bash "$src/scripts/setup.sh" nsis
export SOURCE_DATE_EPOCH=${SOURCE_DATE_EPOCH:-$(date +%s)}
export TZ=UTC LC_ALL=C

version=$(sed -n 's/^#define ZT_VERSION_TEXT "\(.*\)"$/\1/p' "$build/generated/base/Version.h")
[ -n "$version" ] || { echo "package: no version in $build" >&2; exit 1; }

stage=$build/package-stage
rm -rf "$stage"
mkdir -p "$stage" "$out"
out=$(cd "$out" && pwd)
cp "$build/zentrill.exe" "$stage/zentrill.exe"
# Windows line ends, for every editor there.
sed -e "s/@VERSION@/$version/g" -e 's/$/\r/' "$src/release/README.txt.in" >"$stage/README.txt"
touch -d "@$SOURCE_DATE_EPOCH" "$stage/zentrill.exe" "$stage/README.txt"

zip=zentrill-$version-portable.zip
setup=zentrill-$version-setup.exe
rm -f "$out/$zip" "$out/$setup"

# Entries in a fixed order, with that time and fixed attributes.
python3 - "$stage" "$out/$zip" <<'PY'
import os, sys, time, zipfile
stage, out = sys.argv[1], sys.argv[2]
# A zip cannot hold a time before 1980.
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

if ! makensis -V2 -NOCD "-DZT_STAGE=$stage" "-DZT_OUTFILE=$out/$setup" "-DZT_ICON=$src/resources/app/zentrill.ico" \
     "-DZT_PRODUCT=$build/generated/Product.nsh" "$src/release/installer.nsi" >"$stage.log" 2>&1; then
  cat "$stage.log" >&2
  exit 1
fi
echo "$version"
