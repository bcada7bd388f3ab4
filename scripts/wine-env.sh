# Sourced by the scripts that run the Windows build under wine: a wine prefix,
# home and locale of the build's own. Needs $build (the Windows build folder).

# wine turns Unix file names into Windows ones (and back) through the locale
# it is started in: without a UTF-8 one every name outside ASCII is garbled.
# C.UTF-8 is there on every Debian, whatever the caller has set.
export LC_ALL=C.UTF-8
unset LANGUAGE

# wine writes menus, desktop files and MIME types into the home it is given and
# links the prefix's Desktop, Documents, ... into it: give it one of the
# build's own, so that nothing run under wine reaches the developer's files.
export HOME="$build/wine-home"
export XDG_CONFIG_HOME="$HOME/.config" XDG_DATA_HOME="$HOME/.local/share" XDG_CACHE_HOME="$HOME/.cache"
mkdir -p "$XDG_CONFIG_HOME" "$XDG_DATA_HOME" "$XDG_CACHE_HOME"
export WINEPREFIX="$build/wineprefix"
export WINEDEBUG=-all
if [ ! -f "$WINEPREFIX/system.reg" ]; then
    echo "Making the wine prefix $WINEPREFIX"
    wineboot -i >/dev/null 2>&1
    wineserver -w
fi
# The user's folders in the prefix as plain folders of its own, not links out
# of it (also in a prefix made before the home above).
for link in "$WINEPREFIX"/drive_c/users/*/*; do
    if [ -L "$link" ]; then
        rm "$link"
        mkdir "$link"
    fi
done
