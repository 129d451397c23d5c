#!/usr/bin/env bash
# Installs what building and testing needs on Debian 12, when it is missing.
# Quiet and quick when everything is already there.
#   setup.sh [extra packages]   (scripts that need more than the tests name theirs)
set -euo pipefail

need=()
have() { dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q 'install ok installed'; }
for pkg in g++-mingw-w64-i686-posix binutils-mingw-w64-i686 mingw-w64-i686-dev \
           cmake ninja-build doctest-dev wine wine32:i386 fonts-wine xvfb xauth python3 e2fsprogs ntfs-3g "$@"; do
  have "$pkg" || need+=("$pkg")
done
[ ${#need[@]} -eq 0 ] && exit 0

SUDO=""
[ "$(id -u)" -eq 0 ] || SUDO="sudo"
echo "setup: installing ${need[*]}" >&2
if ! dpkg --print-foreign-architectures | grep -qx i386; then
  $SUDO dpkg --add-architecture i386
fi
$SUDO apt-get update -qq
DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${need[@]}" >/dev/null
