#!/usr/bin/env bash
# Lays out the Windows program with everything it loads next to it, stripped,
# with the licences of all it ships and a short German README, and zips the
# folder: Ordavo-<version>-win64.zip in the build folder. The folder itself
# (Ordavo-<version>-win64/) is what the installer packs.
# Usage: windows-zip.sh <build> <qt-mingw> <version> [<exiv2-mingw archive>]
set -euo pipefail

build=$(realpath "$1")
qt=$(realpath "$2")
version=$3
exiv2_archive=${4:-}
here=$(cd "$(dirname "$0")/.." && pwd)
gcc_dlls=/usr/lib/gcc/x86_64-w64-mingw32/12-posix
mingw_dlls=/usr/x86_64-w64-mingw32/lib
name=Ordavo-$version-win64
out="$build/$name"

rm -rf "$out" "$build/$name.zip"
mkdir -p "$out"/{platforms,styles,imageformats,iconengines,translations,licenses}
cp "$build/app/ordavo.exe" "$out/"
cp "$qt/plugins/platforms/qwindows.dll" "$out/platforms/"
cp "$qt/plugins/styles/qwindowsvistastyle.dll" "$out/styles/"
cp "$qt/plugins/imageformats/qsvg.dll" "$out/imageformats/"
cp "$qt/plugins/iconengines/qsvgicon.dll" "$out/iconengines/"

# Where the DLLs the program and its plugins import come from. exiv2's, when
# the build links it, from the folder CMake found it in, else unpacked from
# its archive.
exiv2_bin=""
exiv2_dir=$(sed -n 's/^exiv2_DIR:[A-Z]*=//p' "$build/CMakeCache.txt" 2>/dev/null || true)
if [ -n "$exiv2_dir" ] && [ -f "$exiv2_dir/../../../bin/libexiv2.dll" ]; then
    exiv2_bin=$(realpath "$exiv2_dir/../../../bin")
elif [ -f "$build/exiv2-mingw/bin/libexiv2.dll" ]; then
    exiv2_bin="$build/exiv2-mingw/bin"
fi
search=("$qt/bin" "$gcc_dlls" "$mingw_dlls")
[ -n "$exiv2_bin" ] && search+=("$exiv2_bin")

imports() {
    x86_64-w64-mingw32-objdump -p "$1" | sed -n 's/^[[:space:]]*DLL Name: //p'
}
# The DLLs beside the program: every import found in the folders above,
# and theirs in turn; the rest are Windows' own.
pending=("$out/ordavo.exe" "$out"/*/*.dll)
while [ ${#pending[@]} -gt 0 ]; do
    file=${pending[0]}
    pending=("${pending[@]:1}")
    while read -r dll; do
        [ -f "$out/$dll" ] && continue
        found=""
        for dir in "${search[@]}"; do
            [ -f "$dir/$dll" ] && { found="$dir/$dll"; break; }
        done
        if [ -z "$found" ] && [ "${dll,,}" = libexiv2.dll ] && [ -n "$exiv2_archive" ]; then
            tar -xJf "$exiv2_archive" -C "$build" exiv2-mingw
            exiv2_bin="$build/exiv2-mingw/bin"
            found="$exiv2_bin/$dll"
        fi
        if [ -z "$found" ]; then
            case "${dll,,}" in
            lib*.dll | qt6*.dll)
                echo "$dll, which $(basename "$file") loads, was not found in ${search[*]}" >&2
                exit 1
                ;;
            esac
            continue
        fi
        cp "$found" "$out/"
        pending+=("$out/$dll")
    done < <(imports "$file")
done

# The build keeps its own copies with their symbols for debugging; what is
# shipped carries none (libstdc++ alone shrinks from 24 to 2 MB).
find "$out" -name '*.exe' -exec x86_64-w64-mingw32-strip --strip-all {} +
find "$out" -name '*.dll' -exec x86_64-w64-mingw32-strip --strip-unneeded {} +

# The German texts of Qt's own dialogs, from the same Qt version on Linux.
cp /usr/share/qt6/translations/qtbase_de.qm "$out/translations/"
# Qt looks for its translations (and plugins) relative to the program.
printf '[Paths]\r\nPrefix = .\r\nPlugins = .\r\nTranslations = translations\r\n' >"$out/qt.conf"

# Windows editors want CRLF line ends; the German texts start with a UTF-8
# byte order mark so that every editor reads their umlauts.
crlf() { sed 's/\r*$/\r/' "$1"; }
bom() { printf '\xef\xbb\xbf'; }
{ bom; crlf "$here/packaging/windows/README.txt" | sed "s/@VERSION@/$version/g"; } >"$out/README.txt"

# The licences of Ordavo and of everything shipped beside it. Qt, the GCC
# runtime and mingw-w64 are Debian's builds of the same sources: their
# Debian copyright files name every part and its licence, Qt's bundled
# third-party code (zlib, PCRE2, HarfBuzz, FreeType, libpng, ...) included.
lic="$out/licenses"
{
    bom
    crlf "$here/packaging/windows/licenses.txt"
    if [ -f "$out/libexiv2.dll" ]; then
        crlf "$here/packaging/windows/exiv2-licence.txt"
    fi
} >"$lic/LIESMICH.txt"
crlf "$here/LICENSE" >"$lic/GPL-3.0.txt"
crlf /usr/share/common-licenses/LGPL-3 >"$lic/LGPL-3.0.txt"
crlf /usr/share/doc/libqt6core6/copyright >"$lic/Qt-qtbase-Drittanbieter.txt"
crlf /usr/share/doc/libqt6svg6/copyright >"$lic/Qt-qtsvg-Drittanbieter.txt"
crlf /usr/share/doc/qt6-translations-l10n/copyright >"$lic/Qt-Uebersetzungen.txt"
crlf /usr/share/doc/gcc-mingw-w64-base/copyright >"$lic/GCC-Laufzeitbibliotheken.txt"
crlf /usr/share/doc/mingw-w64-common/copyright >"$lic/mingw-w64-winpthreads.txt"
# xxHash is compiled in from its header, whose first comment is its licence.
sed -n '1,/\*\//p' "${ORDAVO_XXHASH_HEADER:-/usr/include/xxhash.h}" | crlf /dev/stdin \
    >"$lic/xxHash-BSD-2-Clause.txt"
if [ -f "$out/libexiv2.dll" ]; then
    crlf "$exiv2_bin/../COPYING" >"$lic/exiv2-GPL-2.0-or-later.txt"
fi

(cd "$build" && zip -qr -X "$name.zip" "$name")
echo "$build/$name.zip ($(du -sk "$out" | cut -f1) KB unpacked, $(($(stat -c %s "$build/$name.zip") / 1024)) KB zipped):"
unzip -l "$build/$name.zip" | tail -n +4 | head -n -2 | awk '{print "  " $4}'
