#!/usr/bin/env bash
# Thumbnails of a card on the disk, caches dropped before each run: 1,000
# JPEGs of 12 MP with an EXIF thumbnail as cameras write it, 100 without one,
# 20 short videos. Ordavo (through its helper process, as the window asks,
# the shared thumbnail cache empty) against reading the first 256 KiB of every
# file and against decoding every picture in full; then the time to the first
# 40 thumbnails, cold and with the shared cache warm.
#   bench/thumbnails/run.sh <build folder> [runs] [photos]
# A smaller card for a quick look: photos (default 1,000; a tenth as many
# without a thumbnail, the 20 videos always).
set -euo pipefail
build=$(cd "${1:-build}" && pwd)
runs=${2:-5}
photos=${3:-1000}
here=$(cd "$(dirname "$0")" && pwd)
bench="$build/bench/thumbnails/thumbnails_bench"
[ -x "$bench" ] || cmake --build "$build" --target thumbnails_bench

card=${ORDAVO_BENCH_DISK:-$here/../../bench-thumbnails-data}/card
cache=$(mktemp -d)
cleanup() { rm -rf "$(dirname "$card")" "$cache"; }
trap cleanup EXIT
rm -rf "$card"
"$bench" make-card "$card" "$photos"
for i in $(seq -w 0 19); do
    ffmpeg -loglevel error -f lavfi -i "testsrc=duration=3:size=1280x720:rate=25" -pix_fmt yuv420p "$card/MVI_00$i.MP4"
done
echo "Card: $(ls "$card" | wc -l) files, $(du -sh "$card" | cut -f1) on $(findmnt -no FSTYPE,SOURCE -T "$card" | head -1)"

export XDG_CACHE_HOME=$cache
warm="$bench --noop"
if [ -w /proc/sys/vm/drop_caches ]; then
    settle="sync && echo 3 > /proc/sys/vm/drop_caches && { $warm; } >/dev/null"
else
    settle="sync && { $warm; } >/dev/null"
fi
compare="python3 $here/../transfer/compare.py"

$compare --title "thumbnails of a whole card ($(ls "$card" | wc -l) files), disk, shared cache empty" \
    --target "Ordavo <= 1.3x reading the first 256 KiB of every file" --runs "$runs" --settle "$settle" \
    --contender "Ordavo" "rm -rf $cache/thumbnails" "$bench ordavo $card" \
    --contender "first 256 KiB of every file" "true" "$bench head256 $card" \
    --contender "every picture decoded in full" "true" "$bench full $card"

$compare --title "the first 40 thumbnails, disk" \
    --target "<= 0.3 s cold, <= 0.1 s with the shared cache warm" --runs "$runs" --settle "$settle" \
    --contender "cold" "rm -rf $cache/thumbnails" "$bench first 40 $card" \
    --contender "shared cache warm" "rm -rf $cache/thumbnails && $bench first 40 $card" "$bench first 40 $card"
