#!/usr/bin/env bash
# Pictures for the README, taken under wine on a virtual screen: the
# installer's first page, and the installed program started from its
# Start-menu link. Written to docs/.
# Usage: windows-screenshots.sh <build> <setup.exe>
set -euo pipefail

build=$(realpath "$1")
installer=$(realpath "$2")
docs=$(cd "$(dirname "$0")/.." && pwd)/docs
here=$(cd "$(dirname "$0")" && pwd)

if [ -z "${ORDAVO_ON_SCREEN:-}" ]; then
    bash "$here/install-deps.sh" --screenshots
    exec env ORDAVO_ON_SCREEN=1 xvfb-run -a -s "-screen 0 1280x900x24" bash "$0" "$@"
fi
source "$here/wine-env.sh"

# The window whose title holds the given text, as a picture.
shoot() {
    local title=$1 out=$2 id=""
    for _ in $(seq 60); do
        id=$(xwininfo -root -tree | grep -E "\"[^\"]*$title" | awk '{print $1}' | head -1 || true)
        [ -n "$id" ] && break
        sleep 1
    done
    [ -n "$id" ] || { echo "No window \"$title\"" >&2; return 1; }
    sleep 5 # until it has drawn itself
    import -window "$id" "$out"
    echo "$out"
}

wine "$installer" >/dev/null 2>&1 &
setup=$!
shoot "Ordavo" "$docs/screenshot-windows-installer.png"
kill "$setup"
wait "$setup" 2>/dev/null || true
wineserver -w

wine "$installer" /S
wineserver -w
link=$(echo "$WINEPREFIX"/drive_c/users/*/AppData/Roaming/Microsoft/Windows/"Start Menu"/Programs/Ordavo.lnk)
wine start /unix "$link" >/dev/null 2>&1 &
shoot "Ordavo" "$docs/screenshot-windows-installed.png"
wineserver -k
