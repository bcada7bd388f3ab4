#!/usr/bin/env bash
# Search benchmark: builds a card tree of 100,000 files, then measures the
# search, the search with the list model and GNU find, the peak memory of a
# list of 100,000 entries, and the refresh that sets apart the files of a
# record of 100,000 lines against the plain refresh. As root with ntfs-3g at
# hand, the same tree is also measured on an NTFS image mounted through
# ntfs-3g (in a mount namespace of its own), where the search reads each
# folder's hidden and system marks; NTFS=0 leaves that out.
# Usage: run.sh <build dir>
set -euo pipefail
build=$(cd "${1:-build}" && pwd)
cmake --build "$build" --target bench_search >/dev/null
bench="$build/bench/search/bench_search"

tree=$(mktemp -d)
trap 'rm -rf "$tree"' EXIT
"$bench" tree "$tree/card"

peak_kb() { /usr/bin/time -v "$@" 2>&1 >/dev/null | awk -F': ' '/Maximum resident set size/ {print $2}'; }
idle=$(peak_kb "$bench" idle)
full=$(peak_kb "$bench" memory "$tree/card")
echo "peak memory, process alone: $((idle / 1024)) MB"
echo "peak memory, 100,000 entries in the list model: $((full / 1024)) MB"

"$bench" measure "$tree/card" "${RUNS:-12}"
echo "-- files imported before set apart"
"$bench" imported "$tree/card" "${RUNS:-12}"

if [ "${NTFS:-1}" = 1 ] && [ "$(id -u)" = 0 ] && command -v ntfs-3g >/dev/null && command -v mkntfs >/dev/null &&
    [ -w /dev/fuse ]; then
    echo "-- on NTFS through ntfs-3g"
    truncate -s 1G "$tree/ntfs.img"
    mkntfs -F -q "$tree/ntfs.img" >/dev/null 2>&1
    mkdir "$tree/ntfs"
    unshare -m bash -c '
        set -e
        mount --make-rprivate /
        ntfs-3g "$1/ntfs.img" "$1/ntfs"
        trap "umount \"$1/ntfs\"" EXIT
        "$2" tree "$1/ntfs/card"
        "$2" measure "$1/ntfs/card" "$3"
    ' ntfs "$tree" "$bench" "${RUNS:-12}"
fi
