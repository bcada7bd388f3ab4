#!/usr/bin/env bash
# Packs the laid-out Windows program (make windows-zip) into an NSIS
# installer: Ordavo-<version>-setup.exe in the build folder.
# Usage: windows-installer.sh <build> <version>
set -euo pipefail

build=$(realpath "$1")
version=$2
here=$(cd "$(dirname "$0")/.." && pwd)
source="$build/Ordavo-$version-win64"
out="$build/Ordavo-$version-setup.exe"
lists="$build/installer"
[ -f "$source/ordavo.exe" ] || { echo "No laid-out program in $source (make windows-zip)" >&2; exit 1; }

# What the installer copies and what its uninstaller removes: exactly the
# files of the program folder, so that nothing else in the folder is touched.
mkdir -p "$lists"
windows_path() { printf '%s' "$1" | tr / '\\'; }
relative() { sed 's#^\./##; s#^\.$##'; }
{
    while read -r dir; do
        rel=$(windows_path "$dir")
        echo "SetOutPath \"\$INSTDIR${rel:+\\$rel}\""
        find "$source${dir:+/$dir}" -maxdepth 1 -type f | sort | while read -r file; do
            echo "File \"$file\""
        done
    done < <(cd "$source" && find . -type d | relative | sort)
} >"$lists/install.nsh"
{
    (cd "$source" && find . -type f | relative | sort) | while read -r file; do
        echo "Delete \"\$INSTDIR\\$(windows_path "$file")\""
    done
    # Deepest folders first; the program folder itself last, by the script.
    (cd "$source" && find . -mindepth 1 -type d | relative | sort -r) | while read -r dir; do
        echo "RMDir \"\$INSTDIR\\$(windows_path "$dir")\""
    done
} >"$lists/uninstall.nsh"

rm -f "$out"
makensis -V2 -INPUTCHARSET UTF8 \
    "-DVERSION=$version" "-DOUTFILE=$out" "-DICON=$here/app/resources/ordavo.ico" \
    "-DFILES_INSTALL=$lists/install.nsh" "-DFILES_UNINSTALL=$lists/uninstall.nsh" \
    "$here/packaging/windows/ordavo.nsi"
echo "$out ($(($(stat -c %s "$out") / 1024)) KB)"
