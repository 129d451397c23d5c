#!/usr/bin/env bash
# The installer as a new user meets it, in a fresh Wine prefix of its own:
# setup.exe /S puts the files, the shortcuts, the Explorer entries and the
# uninstall entry in place; the Explorer entries' command lines, as
# registered, start the installed program with a file and a folder, which one
# window lists; the uninstall entry's quiet command takes everything back,
# and a listing of the prefix's files and registry after it is the one from
# before the installer, but for what is named below.
#   installer.sh BUILD_DIR ZENTRILL_EXE DRIVER_EXE
set -uo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=$(cd "$1" && pwd)
exe=$2
driver=$3
run=$root/scripts/wine-run.sh
state() { python3 "$root/tests/installer/prefix_state.py" "$@"; }
# No menu entries or file associations on the Linux desktop from the shortcuts made here.
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
export WINEDEBUG=-all

zt_check_tag=installer
. "$root/tests/support/checks.sh"

# The installer of this build, made as scripts/release.sh makes it.
pkg=$build/installer-test
version=$(bash "$root/scripts/package.sh" "$root" "$build" "$pkg") || { echo "installer: cannot make the installer"; exit 1; }
setup=$pkg/zentrill-$version-setup.exe
[ -f "$setup" ] || { echo "installer: no $setup"; exit 1; }

# A fresh prefix: the build's, once made, copied (its first start takes long).
"$run" --prefix "$build/wineprefix" --unmanaged cmd /c exit >/dev/null 2>&1
prefix=$build/wineprefix-installer-$$
rm -rf "$prefix"
cp -a "$build/wineprefix" "$prefix"
export WINEPREFIX=$prefix
unset DISPLAY
. "$root/scripts/xvfb.sh"
zt_need_display
files=$prefix/drive_c/zt-installer-files

cleanup() {
  if [ "$failures" -ne 0 ]; then wineserver -k; else wineserver -w; fi
  rm -rf "$prefix" "$pkg"
  [ -n "$zt_xvfb_pid" ] && kill "$zt_xvfb_pid" 2>/dev/null
  true
}
trap cleanup EXIT
wine_() { "$run" --prefix "$prefix" --unmanaged "$@"; }
settle() { wineserver -w; }

# Files only: another test's first Wine start may make the empty folders meanwhile.
desktop_state() { find "$HOME/.local/share/applications" "$HOME/.local/share/mime" "$HOME/.config/menus" \
                    "$HOME/.local/share/icons" "$HOME/Desktop" -type f -newer "$prefix.before" 2>/dev/null; }

# The test's own files live outside the listing, and are made before it.
mkdir -p "$files/a folder"
head -c 2000 /dev/urandom >"$files/right click.txt"
head -c 100 /dev/urandom >"$files/a folder/inside.bin"
wine_ "$driver" ready >/dev/null 2>&1
settle
state snapshot "$prefix" | grep -v "drive_c/zt-installer-files" >"$prefix.before"

wine_ "$setup" /S
rc=$?
settle
check "setup.exe /S ends with exit code 0 (got $rc)" [ "$rc" -eq 0 ]

inst="$prefix/drive_c/Program Files/Zentrill"
check "zentrill.exe is installed, the build's own" cmp -s "$inst/zentrill.exe" "$exe"
major_minor=${version%%.*}.$(cut -d. -f2 <<<"$version.0")
wine_ "$driver" version 'C:\Program Files\Zentrill\zentrill.exe' 2>/dev/null | tr -d '\r' >"$prefix.version"
while IFS='|' read -r name want; do
  check "its version resource's $name is $want" grep -qxF "$name=$want" "$prefix.version"
done <<EOV
FILEVERSION|$major_minor.0.0
PRODUCTVERSION|$major_minor.0.0
FileVersion|$version
ProductVersion|$version
ProductName|Zentrill
FileDescription|Zentrill file shredder
LegalCopyright|Copyright (C) 2026 Zentrill developers
OriginalFilename|zentrill.exe
EOV
rm -f "$prefix.version"
check "README.txt is installed" grep -q "Zentrill $version" "$inst/README.txt"
check "the uninstaller is installed" [ -f "$inst/uninstall.exe" ]
target='C:\Program Files\Zentrill\zentrill.exe'
startmenu="$prefix/drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs/Zentrill.lnk"
sendto=$(ls "$prefix"/drive_c/users/*/AppData/Roaming/Microsoft/Windows/SendTo/Zentrill.lnk 2>/dev/null | head -n1)
check "the Start menu shortcut starts zentrill.exe" [ "$(state link "$startmenu" 2>/dev/null)" = "$target" ]
check "the Send to shortcut starts zentrill.exe" [ "$(state link "$sendto" 2>/dev/null)" = "$target" ]

uninstall='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\Zentrill'
is_value() { [ "$(state value "$prefix" "$1" "$2")" = "$3" ]; }
while IFS='|' read -r name want; do
  check "the uninstall entry's $name is $want" is_value "$uninstall" "$name" "$want"
done <<EOV
DisplayName|Zentrill
DisplayVersion|$version
Publisher|Zentrill developers
DisplayIcon|"C:\\Program Files\\Zentrill\\zentrill.exe",0
InstallLocation|C:\\Program Files\\Zentrill
UninstallString|"C:\\Program Files\\Zentrill\\uninstall.exe"
QuietUninstallString|"C:\\Program Files\\Zentrill\\uninstall.exe" /S
NoModify|1
NoRepair|1
EOV
size_kb=$(state value "$prefix" "$uninstall" EstimatedSize)
files_kb=$(( ($(stat -c %s "$inst/zentrill.exe") + $(stat -c %s "$inst/README.txt")) / 1024 ))
check "the uninstall entry's size ($size_kb KB) is the installed files' ($files_kb KB)" \
  [ -n "$size_kb" ] && [ "$size_kb" -ge "$files_kb" ] && [ "$size_kb" -le $((files_kb + 4)) ]

for verb in 'HKLM\Software\Classes\*\shell\Zentrill' 'HKLM\Software\Classes\Directory\shell\Zentrill'; do
  check "$verb reads \"Shred with Zentrill\"" is_value "$verb" "" "Shred with Zentrill"
  check "$verb quotes %1 in its command line" \
    is_value "$verb\\command" "" '"C:\Program Files\Zentrill\zentrill.exe" "%1"'
done

bin_verb='HKLM\Software\Classes\CLSID\{645FF040-5081-101B-9F08-08002B30309D}\shell\Zentrill'
check "the Recycle Bin's $bin_verb reads \"Shred with Zentrill\"" is_value "$bin_verb" "" "Shred with Zentrill"
check "its command line names the switch that lists the bin" \
  is_value "$bin_verb\\command" "" '"C:\Program Files\Zentrill\zentrill.exe" /RecycleBin'

# Right-clicks on a file, then on a folder, then on the Recycle Bin, as Explorer starts them.
program='C:\Program Files\Zentrill\zentrill.exe'
file_command=$(state value "$prefix" 'HKLM\Software\Classes\*\shell\Zentrill\command' "")
folder_command=$(state value "$prefix" 'HKLM\Software\Classes\Directory\shell\Zentrill\command' "")
check "the file entry's command line starts the program with the file" \
  wine_ "$driver" launch "${file_command//%1/C:\\zt-installer-files\\right click.txt}"
check "which lists the file" wine_ "$driver" listed "$program" -- 'C:\zt-installer-files\right click.txt'
check "the folder entry's command line starts it with the folder" \
  wine_ "$driver" launch "${folder_command//%1/C:\\zt-installer-files\\a folder}"
check "which the running window lists after the file" \
  wine_ "$driver" listed "$program" -- 'C:\zt-installer-files\right click.txt' 'C:\zt-installer-files\a folder'
bin_command=$(state value "$prefix" "$bin_verb\\command" "")
check "the Recycle Bin's entry starts it with the bin" wine_ "$driver" launch "$bin_command"
# This prefix's bin holds nothing: one row of no items.
check "which the running window lists as one row after them" \
  wine_ "$driver" listed "$program" -- 'C:\zt-installer-files\right click.txt' 'C:\zt-installer-files\a folder' '0 items'
check "the program closes" wine_ "$driver" quit "$program"
settle
check "nothing was shredded" [ -f "$files/right click.txt" -a -f "$files/a folder/inside.bin" ]

quiet=$(state value "$prefix" "$uninstall" QuietUninstallString)
check "the quiet uninstall command starts" wine_ "$driver" launch "$quiet"
settle
check "the installation folder is gone" [ ! -e "$inst" ]
check "the Start menu shortcut is gone" [ ! -e "$startmenu" ]
check "the Send to shortcut is gone" [ ! -e "$sendto" ]
no_key() { ! state has "$prefix" "$1"; }
for key in "$uninstall" 'HKLM\Software\Classes\*\shell\Zentrill' 'HKLM\Software\Classes\Directory\shell\Zentrill' "$bin_verb"; do
  check "$key is gone" no_key "$key"
done

# The uninstaller ran from a copy of itself in %TEMP%, which the system
# removes at the next restart: restarted, as the user's machine would be.
wine_ wineboot -r
settle
state snapshot "$prefix" | grep -v "drive_c/zt-installer-files" >"$prefix.after"
# What may differ, and why:
# - HKCU\Software\Zentrill: the program's own settings key, written when it
#   ran; it is kept (the README says so);
# - users\*\Temp\~nsu*.tmp: the folder of that copy, which Wine's restart
#   tries to remove before the copy inside it (Windows removes both);
# - the display adapter's DriverDate and DriverDateData (the day it started
#   on), the display adapters' and monitors' class names and the monitor's
#   properties (its screen's size), which Wine writes anew whenever its
#   desktop starts on another day or display, or for the first time in a
#   prefix copied before any window was shown in it;
# - HKLM\...\CurrentVersion "Users", which Wine's shell writes the first time
#   a program asks it for a folder of all users (the common Start menu).
allowed='^[<>] (key  HKCU\\software\\zentrill|reg  HKCU\\software\\zentrill ::|dir  drive_c/users/[^/]+/Temp/~nsu[^/]*\.tmp$'
allowed+='|reg  HKLM\\software\\microsoft\\windows\\currentversion :: users = '
allowed+='|reg  HKLM\\system\\currentcontrolset\\control\\class\\\{4d36e968-e325-11ce-bfc1-08002be10318\}\\0000 :: driverdate(data)? = '
allowed+='|reg  HKLM\\system\\currentcontrolset\\control\\class\\\{4d36e96[8e]-e325-11ce-bfc1-08002be10318\} ::  = '
allowed+='|reg  HKLM\\system\\currentcontrolset\\enum\\display\\default_monitor\\[^ ]*\\properties\\[^ ]* :: )'
changes=$(diff "$prefix.before" "$prefix.after" | grep '^[<>]' | grep -Ev "$allowed")
check "nothing else in the prefix's files or registry differs from before the installer" [ -z "$changes" ]
[ -n "$changes" ] && { echo "installer: what differs:"; head -n 40 <<<"$changes"; }
desk=$(desktop_state)
check "Wine made nothing on the Linux desktop" [ -z "$desk" ]
[ -n "$desk" ] && echo "$desk"
rm -f "$prefix.before" "$prefix.after"

[ "$failures" -eq 0 ]
