#!/usr/bin/env bash
# Runs the Windows build's test programs under wine, headless, in a wine
# prefix of their own inside the build folder. Each program gets the DLLs and
# plugins it loads copied next to it; then, given the installer, installs,
# starts, upgrades and uninstalls the program silently.
# Usage: test-windows.sh <build> <qt-mingw> [<setup.exe>]
set -uo pipefail

build=$(realpath "$1")
qt=$(realpath "$2")
installer=${3:+$(realpath "$3")}
gcc_dlls=/usr/lib/gcc/x86_64-w64-mingw32/12-posix
mingw_dlls=/usr/x86_64-w64-mingw32/lib

source "$(dirname "$0")/wine-env.sh"
export QT_QPA_PLATFORM=offscreen
# wine hands QT_* variables to Windows programs only under a WINE prefix.
export WINEQT_QPA_PLATFORM=offscreen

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

# The DLLs and the offscreen platform a program of the build loads, beside it;
# exiv2's where the build links it.
exiv2_dir=$(sed -n 's/^exiv2_DIR:[A-Z]*=//p' "$build/CMakeCache.txt" 2>/dev/null)
give_dlls() {
    cp -u "$qt"/bin/Qt6{Core,Gui,Widgets,Svg,Test}.dll "$1"/
    cp -u "$gcc_dlls"/libgcc_s_seh-1.dll "$gcc_dlls"/libstdc++-6.dll "$mingw_dlls"/libwinpthread-1.dll "$1"/
    if [ -f "$build/exiv2-mingw/bin/libexiv2.dll" ]; then
        cp -u "$build/exiv2-mingw/bin/libexiv2.dll" "$1"/
    elif [ -n "$exiv2_dir" ] && [ -f "$exiv2_dir/../../../bin/libexiv2.dll" ]; then
        cp -u "$exiv2_dir/../../../bin/libexiv2.dll" "$1"/
    fi
    mkdir -p "$1/platforms"
    cp -u "$qt"/plugins/platforms/qoffscreen.dll "$1/platforms/"
}
# The program itself, which tests start, with Qt's German texts as shipped.
give_dlls "$build/app"
mkdir -p "$build/app/translations"
cp -u /usr/share/qt6/translations/qtbase_de.qm "$build/app/translations/"
printf '[Paths]\r\nPrefix = .\r\nPlugins = .\r\nTranslations = translations\r\n' >"$build/app/qt.conf"

# The installer, silent as administrators run it: the files, the Start-menu
# link and the uninstall entry; the installed program answers and runs and
# holds off a second installation while it does; the uninstaller takes all
# it installed and leaves the settings.
test_installer() {
    local user_dir programs start_menu key program settings
    user_dir=$(echo "$WINEPREFIX"/drive_c/users/*/AppData/Local | sed 's#/AppData/Local$##')
    programs="$user_dir/AppData/Local/Programs/Ordavo"
    start_menu="$user_dir/AppData/Roaming/Microsoft/Windows/Start Menu/Programs/Ordavo.lnk"
    key='HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\Ordavo'
    settings='HKCU\Software\Tamsel\Ordavo'
    local version
    version=$(basename "$installer" | sed -n 's/^Ordavo-\(.*\)-setup\.exe$/\1/p')
    local source="$build/Ordavo-$version-win64"
    local problems=()
    check() { "$@" >/dev/null 2>&1 || problems+=("$*"); }
    reg_value() { wine reg query "$key" /v "$1" 2>/dev/null | tr -d '\r' | awk -v n="$1" '$1 == n {$1 = ""; $2 = ""; sub(/^ +/, ""); print}'; }

    rm -rf "$programs" "$start_menu"
    wine reg delete "$key" /f >/dev/null 2>&1
    wine reg add "$settings" /v Quelle /t REG_SZ /d 'E:\' /f >/dev/null 2>&1

    check timeout 300 wine "$installer" /S
    wineserver -w
    check diff -r "$source" "$programs" -x uninstall.exe
    check test -f "$programs/uninstall.exe"
    check test -f "$start_menu"
    [ "$(reg_value DisplayName)" = Ordavo ] || problems+=("DisplayName: $(reg_value DisplayName)")
    [ "$(reg_value Publisher)" = Tamsel ] || problems+=("Publisher: $(reg_value Publisher)")
    [ "$(reg_value DisplayVersion)" = "$version" ] || problems+=("DisplayVersion: $(reg_value DisplayVersion)")
    [[ "$(reg_value DisplayIcon)" == *'\ordavo.exe,0' ]] || problems+=("DisplayIcon: $(reg_value DisplayIcon)")
    [[ "$(reg_value UninstallString)" == *'\uninstall.exe"' ]] || problems+=("UninstallString")
    [[ "$(reg_value EstimatedSize)" =~ ^0x[0-9a-f]+$ ]] || problems+=("EstimatedSize: $(reg_value EstimatedSize)")

    # The installed program answers in German, with its version and licence:
    # the build's test of that, pointed at it.
    program="$programs/ordavo.exe"
    local tester result="$build/installed-program-result.txt"
    tester=$(find "$build/tests" -name test_program_start.exe | head -1)
    rm -f "$result"
    ORDAVO_PROGRAM=$(winepath -w "$program") timeout 300 wine "$tester" helpIsGerman versionNamesLicence \
        -o "Z:${result//\//\\},txt" >/dev/null 2>&1 ||
        problems+=("the installed program's answers: $(grep -a -m1 '^FAIL' "$result" 2>/dev/null)")

    # Started (offscreen, the platform from the build), it runs; a second
    # installation meanwhile stops and changes nothing.
    WINEQT_QPA_PLATFORM_PLUGIN_PATH="Z:$(echo "$build/app/platforms" | tr / '\\')" \
        wine "$program" >/dev/null 2>&1 &
    local running=$!
    sleep 8
    check kill -0 "$running"
    timeout 120 wine "$installer" /S >/dev/null 2>&1
    [ $? -eq 2 ] || problems+=("installing over a running Ordavo did not stop with exit code 2")
    check diff -r "$source" "$programs" -x uninstall.exe
    kill "$running" 2>/dev/null
    wait "$running" 2>/dev/null
    wineserver -w

    # Over an installed copy: its files are replaced, the settings stay.
    echo damaged >"$programs/qt.conf"
    check timeout 300 wine "$installer" /S
    wineserver -w
    check diff -r "$source" "$programs" -x uninstall.exe
    check wine reg query "$settings" /v Quelle

    check timeout 300 wine "$programs/uninstall.exe" /S
    wineserver -w
    check test ! -e "$programs"
    check test ! -e "$start_menu"
    wine reg query "$key" >/dev/null 2>&1 && problems+=("uninstall key left behind")
    check wine reg query "$settings" /v Quelle

    if [ ${#problems[@]} -eq 0 ]; then
        echo "PASS  installer (silent install, start, install while running, upgrade, uninstall)"
    else
        failed+=(installer)
        echo "FAIL  installer"
        printf '      %s\n' "${problems[@]}"
    fi
}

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
    give_dlls "$dir"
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

[ -n "$installer" ] && test_installer
[ ${#failed[@]} -eq 0 ]
