#!/usr/bin/env bash
# Checks the Debian package as Debian's own tools see it: lintian on the
# package, and the AppStream metadata and the menu entry as the package
# ships them. Fails on any error or warning.
# Usage: scripts/check-package.sh [ordavo_<version>_<arch>.deb]
set -euo pipefail
cd "$(dirname "$0")/.."

deb=${1:-}
if [ -z "$deb" ]; then
    debs=(ordavo_*.deb)
    if [ ${#debs[@]} -ne 1 ] || [ ! -f "${debs[0]}" ]; then
        echo "Expected one ordavo_*.deb in $(pwd) (make package), found: ${debs[*]}" >&2
        exit 1
    fi
    deb=${debs[0]}
fi

unpacked=$(mktemp -d)
trap 'rm -rf "$unpacked"' EXIT
dpkg-deb -x "$deb" "$unpacked"

status=0
step() {
    echo "== $*"
    "$@" || status=1
}

# Overrides shipped in the package are honoured; infos are shown but only
# errors and warnings fail.
step lintian --fail-on error,warning --display-info "$deb"

for file in usr/bin/ordavo usr/share/applications/ordavo.desktop \
    usr/share/icons/hicolor/scalable/apps/ordavo.svg \
    usr/share/icons/hicolor/48x48/apps/ordavo.png \
    usr/share/metainfo/de.tamsel.ordavo.metainfo.xml \
    usr/share/doc/ordavo/copyright usr/share/doc/ordavo/changelog.gz; do
    if [ ! -f "$unpacked/$file" ]; then
        echo "Missing from the package: /$file" >&2
        status=1
    fi
done

step appstreamcli validate --no-net --pedantic "$unpacked"/usr/share/metainfo/*.metainfo.xml

# desktop-file-validate exits 0 on warnings and hints; any output counts here.
desktop_check() {
    local out
    out=$(desktop-file-validate "$@" 2>&1) || { echo "$out"; return 1; }
    [ -z "$out" ] || { echo "$out"; return 1; }
    echo "$* is valid"
}
step desktop_check "$unpacked"/usr/share/applications/*.desktop

if [ $status -eq 0 ]; then
    echo "Package check passed: $deb"
else
    echo "Package check FAILED: $deb" >&2
fi
exit $status
