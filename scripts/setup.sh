#!/usr/bin/env bash
# Installs what building and testing needs on Debian 12, when it is missing.
# Quiet and quick when everything is already there.
#   setup.sh [extra packages]   (scripts that need more than the tests name theirs)
set -euo pipefail

have() { dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q 'install ok installed'; }
missing() {
  need=()
  for pkg in g++-mingw-w64-i686-posix binutils-mingw-w64-i686 mingw-w64-i686-dev \
             cmake ninja-build doctest-dev wine wine32:i386 fonts-wine xvfb xauth python3 e2fsprogs ntfs-3g git "$@"; do
    have "$pkg" || need+=("$pkg")
  done
}
missing "$@"
[ ${#need[@]} -eq 0 ] && exit 0
# Tests that need a package of their own may ask for it at the same time: one
# installs, the others wait and then find it there.
exec 9>"${TMPDIR:-/tmp}/zentrill-setup.lock"
flock 9
missing "$@"
[ ${#need[@]} -eq 0 ] && exit 0

SUDO=""
[ "$(id -u)" -eq 0 ] || SUDO="sudo"
echo "setup: installing ${need[*]}" >&2
if ! dpkg --print-foreign-architectures | grep -qx i386; then
  $SUDO dpkg --add-architecture i386
fi
$SUDO apt-get update -qq
DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq -o DPkg::Lock::Timeout=600 --no-install-recommends "${need[@]}" >/dev/null
