#!/usr/bin/env bash
# What reading the capture dates costs a transfer: 1,000 JPEGs and 100 videos
# copied from memory (a fast card) to the disk by the engine into one folder,
# and into folders named from each file's capture date, alternating round by
# round (../transfer/compare.py), with the reading of the dates alone and
# cp + sync as the reference tool. Before
# every run: dirty pages written, caches dropped where allowed.
#   bench/capture_date/run.sh <build folder> [runs]
set -euo pipefail
build=$(cd "${1:-build}" && pwd)
runs=${2:-5}
here=$(cd "$(dirname "$0")" && pwd)
bench="$build/bench/capture_date/capture_date_bench"
[ -x "$bench" ] || cmake --build "$build" --target capture_date_bench

disk_root=${ORDAVO_BENCH_DISK:-$here/../../bench-capture-date-data}
card=${ORDAVO_BENCH_MEMORY:-/dev/shm/ordavo-bench-capture-date}
cleanup() { rm -rf "$disk_root" "$card"; }
trap cleanup EXIT
rm -rf "$disk_root" "$card"
mkdir -p "$disk_root" "$card"

# JPEGs of 1 MiB: a photo's EXIF header (made with exiftool), then random
# data; videos of 10 MiB with the movie box at the end, as cameras write them.
# Five days of shooting.
python3 - "$card" "$here/../../tests/metadata/fixtures/original.jpg" <<'PY'
import os, struct, sys, datetime
card, fixture = sys.argv[1], sys.argv[2]
head = open(fixture, "rb").read()
date = b"2024:05:17 21:14:03"
for i in range(1000):
    day = datetime.datetime(2024, 5, 17, 9, 0, 0) + datetime.timedelta(days=i % 5, seconds=i * 7)
    data = head.replace(date, day.strftime("%Y:%m:%d %H:%M:%S").encode())
    with open(os.path.join(card, f"IMG_{i:04d}.JPG"), "wb") as f:
        f.write(data + os.urandom((1 << 20) - len(data)))
def box(kind, body):
    return struct.pack(">I", 8 + len(body)) + kind + body
for i in range(100):
    seconds = int(datetime.datetime(2024, 5, 17 + i % 5, 12, 0, 0, tzinfo=datetime.timezone.utc).timestamp()) + 2082844800
    mvhd = box(b"mvhd", struct.pack(">IIIII", 0, seconds, seconds, 600, 6000) + bytes(80))
    with open(os.path.join(card, f"MVI_{i:04d}.MP4"), "wb") as f:
        f.write(box(b"ftyp", b"mp42" + struct.pack(">I", 0) + b"mp42isom"))
        f.write(box(b"mdat", os.urandom((10 << 20) - 200)))
        f.write(box(b"moov", mvhd))
PY
echo "Card: $(ls "$card" | wc -l) files, $(du -sh "$card" | cut -f1) in memory; archive on $(findmnt -no FSTYPE,SOURCE -T "$disk_root" | head -1)"

warm="$bench --noop; cp --version && sync --version && mkdir --version"
if [ -w /proc/sys/vm/drop_caches ]; then
    settle="sync && echo 3 > /proc/sys/vm/drop_caches && { $warm; } >/dev/null"
else
    settle="sync && { $warm; } >/dev/null"
fi

dest="$disk_root/archive"
python3 "$here/../transfer/compare.py" --title "copy 1,000 JPEGs (1 MiB) and 100 videos (10 MiB), memory -> disk" \
    --target "folders from capture dates <= 1.1x one folder" --runs "$runs" --settle "$settle" \
    --contender "engine, folders from capture dates" "rm -rf $dest" "$bench copy-dated $card $dest" \
    --contender "engine, one folder" "rm -rf $dest" "$bench copy $card $dest" \
    --contender "capture dates alone" "true" "$bench dates $card" \
    --contender "cp + sync" "rm -rf $dest" "mkdir -p $dest/x && cp -p $card/* $dest/x/ && sync"
