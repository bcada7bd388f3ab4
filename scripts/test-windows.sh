#!/usr/bin/env bash
# Runs the Windows build's test programs under wine, headless, in a wine
# prefix of their own inside the build folder. Each program gets the DLLs and
# plugins it loads copied next to it. Usage: test-windows.sh <build> <qt-mingw>
set -uo pipefail

build=$(realpath "$1")
qt=$(realpath "$2")
gcc_dlls=/usr/lib/gcc/x86_64-w64-mingw32/12-posix
mingw_dlls=/usr/x86_64-w64-mingw32/lib

# wine turns Unix file names into Windows ones (and back) through the locale
# it is started in: without a UTF-8 one every name outside ASCII is garbled.
# C.UTF-8 is there on every Debian, whatever the caller has set.
export LC_ALL=C.UTF-8
unset LANGUAGE

export WINEPREFIX="$build/wineprefix"
export WINEDEBUG=-all
export QT_QPA_PLATFORM=offscreen
# wine hands QT_* variables to Windows programs only under a WINE prefix.
export WINEQT_QPA_PLATFORM=offscreen
if [ ! -f "$WINEPREFIX/system.reg" ]; then
    echo "Making the wine prefix $WINEPREFIX"
    wineboot -i >/dev/null 2>&1
    wineserver -w
fi

# test_windows_core makes drive letters through wine's mount manager and
# removes them again; a letter left behind by an interrupted run would change
# what the next run finds. C: and Z: are the prefix's own.
find "$WINEPREFIX/dosdevices" -maxdepth 1 -type l -name '[abd-y]:' -delete

# A card with linked folders for the search, made with the host's links:
# wine itself makes none. C:\ordavo-links\card\anderswo leads to a folder
# beside the card, DCIM\zurueck back up into the card.
links="$WINEPREFIX/drive_c/ordavo-links"
rm -rf "$links"
mkdir -p "$links/card/DCIM" "$links/elsewhere"
echo photo >"$links/card/DCIM/IMG_0001.JPG"
echo photo >"$links/elsewhere/IMG_0002.JPG"
ln -s ../elsewhere "$links/card/anderswo"
ln -s .. "$links/card/DCIM/zurueck"

mapfile -t tests < <(find "$build/tests" -name 'test_*.exe' | sort)
if [ ${#tests[@]} -eq 0 ]; then
    echo "No test programs in $build/tests" >&2
    exit 1
fi

passed=()
failed=()
for exe in "${tests[@]}"; do
    dir=$(dirname "$exe")
    name=$(basename "$exe" .exe)
    cp -u "$qt"/bin/Qt6{Core,Gui,Widgets,Svg,Test}.dll "$dir"/
    cp -u "$gcc_dlls"/libgcc_s_seh-1.dll "$gcc_dlls"/libstdc++-6.dll "$mingw_dlls"/libwinpthread-1.dll "$dir"/
    cp -u "$build"/exiv2-mingw/bin/libexiv2.dll "$dir"/
    mkdir -p "$dir/platforms"
    cp -u "$qt"/plugins/platforms/qoffscreen.dll "$dir/platforms/"
    result="$dir/$name-result.txt"
    rm -f "$result"
    # Qt Test writes to a file reliably under wine; the console may lose lines.
    timeout 600 wine "$exe" -o "Z:${result//\//\\},txt" >/dev/null 2>&1
    rc=$?
    if [ $rc -eq 0 ]; then
        passed+=("$name")
        # Tests of Linux-only behaviour skip themselves here; say so.
        skipped=$(sed -n 's/^Totals: .*, \([0-9]*\) skipped.*/\1/p' "$result" 2>/dev/null)
        if [ "${skipped:-0}" -gt 0 ]; then
            echo "PASS  $name ($skipped skipped: $(grep -m1 '^SKIP' "$result" | sed 's/^[^)]*) //'))"
        else
            echo "PASS  $name"
        fi
    else
        failed+=("$name")
        echo "FAIL  $name (exit $rc)"
        [ -f "$result" ] && grep -E '^(FAIL|XPASS|QFATAL|QWARN)|Loc:' "$result" | head -20 | sed 's/^/      /'
    fi
done
echo "${#passed[@]} of ${#tests[@]} test programs passed under wine"
[ ${#failed[@]} -eq 0 ]
