#!/usr/bin/env bash
# Lays out the Windows program with everything it loads next to it and zips
# the folder: Ordavo-<version>-win64.zip in the build folder.
# Usage: windows-zip.sh <build> <qt-mingw> <version>
set -euo pipefail

build=$(realpath "$1")
qt=$(realpath "$2")
version=$3
gcc_dlls=/usr/lib/gcc/x86_64-w64-mingw32/12-posix
mingw_dlls=/usr/x86_64-w64-mingw32/lib
name=Ordavo-$version-win64
out="$build/$name"

rm -rf "$out" "$build/$name.zip"
mkdir -p "$out"/{platforms,styles,imageformats,iconengines,translations}
cp "$build/app/ordavo.exe" "$out/"
x86_64-w64-mingw32-strip "$out/ordavo.exe"
cp "$qt"/bin/Qt6{Core,Gui,Widgets,Svg}.dll "$out/"
cp "$gcc_dlls"/libgcc_s_seh-1.dll "$gcc_dlls"/libstdc++-6.dll "$mingw_dlls"/libwinpthread-1.dll "$out/"
cp "$build"/exiv2-mingw/bin/libexiv2.dll "$out/"
cp "$qt/plugins/platforms/qwindows.dll" "$out/platforms/"
cp "$qt/plugins/styles/qwindowsvistastyle.dll" "$out/styles/"
cp "$qt/plugins/imageformats/qsvg.dll" "$out/imageformats/"
cp "$qt/plugins/iconengines/qsvgicon.dll" "$out/iconengines/"
# The German texts of Qt's own dialogs, from the same Qt version on Linux.
cp /usr/share/qt6/translations/qtbase_de.qm "$out/translations/"
# Qt looks for its translations (and plugins) relative to the program.
printf '[Paths]\r\nPrefix = .\r\nPlugins = .\r\nTranslations = translations\r\n' >"$out/qt.conf"

(cd "$build" && zip -qr -X "$name.zip" "$name")
echo "$build/$name.zip:"
unzip -l "$build/$name.zip" | tail -n +4 | head -n -2 | awk '{print "  " $4}'
