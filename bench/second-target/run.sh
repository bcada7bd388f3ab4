#!/usr/bin/env bash
# A second archive disk in the same transfer: 2 GiB copied from a card to two
# disks at once against the same copy to each disk alone, the contenders
# alternating round by round (../transfer/compare.py). The two disks are the
# project's disk and an ext4 image on a loop device kept in memory, so they
# are two devices that do not share their bandwidth; the disk is the slower.
# With "plain", the same bytes go through cat and dd as well (one file to
# each folder, flushed, read back past the cache: plain-copy.sh), in the same
# rounds: what the disks, the memory and the processors allow two disks at
# once against one, without the engine.
#   bench/second-target/run.sh <build folder> [runs] [plain]
set -euo pipefail
build=$(cd "${1:-build}" && pwd)
runs=${2:-5}
plain=${3:-}
here=$(cd "$(dirname "$0")" && pwd)
engine="$build/bench/transfer/transfer_bench"
[ -x "$engine" ] || cmake --build "$build" --target transfer_bench
[ "$(id -u)" = 0 ] || { echo "needs root to mount the loop image"; exit 1; }

disk_root=${ORDAVO_BENCH_DISK:-$here/../../bench-second-data}
mem_root=${ORDAVO_BENCH_MEMORY:-/dev/shm/ordavo-bench-second}
loop_mount="$mem_root/loop"
cleanup() {
    umount "$loop_mount" 2>/dev/null || true
    rm -rf "$disk_root" "$mem_root"
}
trap cleanup EXIT
cleanup
mkdir -p "$disk_root" "$mem_root/card" "$loop_mount"
free_kb=$(df -Pk "$disk_root" | awk 'NR==2 {print $4}')
[ "$free_kb" -gt $((3 * 1024 * 1024)) ] || { echo "less than 3 GB free under $disk_root"; exit 1; }

# The image's memory is taken whole and the file system made complete before
# the rounds: a real disk does not allocate memory where it is first written,
# and no file system thread is to work in the background while they run.
dd if=/dev/zero of="$mem_root/disk.img" bs=1M count=2600 status=none
mkfs.ext4 -q -F -E lazy_itable_init=0,lazy_journal_init=0 "$mem_root/disk.img"
mount -o loop "$mem_root/disk.img" "$loop_mount"

# The card lives in memory and both targets are emptied before every run, so
# no cache holds anything a run reads: before each, the two file systems are
# synced (and only they: a sync of every mount waits for any hung one on the
# machine) and the engine is warmed by one no-op run.
settle="sync -f $disk_root $loop_mount && { $engine --noop && sync --version && cat --version && dd --version; } >/dev/null"
echo "Before every run: both file systems synced, the engine warmed by one no-op run."
echo "Disk: $(findmnt -no FSTYPE,SOURCE -T "$disk_root" | head -1)   second disk: ext4 on $(findmnt -no SOURCE -T "$loop_mount")   runs: $runs"
echo

# 200 files of 10 MiB, as a camera's videos.
src="$mem_root/card"
for i in $(seq -w 1 200); do head -c $((10 * 1024 * 1024)) /dev/urandom > "$src/MVI_$i.MOV"; done
disk="$disk_root/2026-12-14"
loop="$loop_mount/2026-12-14"
reference=()
if [ "$plain" = plain ]; then
    reference=(--contender "plain, both disks" "rm -rf $disk $loop" "$here/plain-copy.sh $src $disk $loop"
        --contender "plain, disk alone" "rm -rf $disk $loop" "$here/plain-copy.sh $src $disk"
        --contender "plain, loop image alone" "rm -rf $disk $loop" "$here/plain-copy.sh $src $loop"
        --ratio "plain, both disks" "plain, disk alone")
fi
python3 "$here/../transfer/compare.py" \
    --title "copy 200 files, 2 GiB, memory -> two disks at once, every copy read back" \
    --target "both <= 1.2x the slower disk alone" --runs "$runs" --warmup 1 --rounds --settle "$settle" \
    --contender "engine, both disks" "rm -rf $disk $loop" "$engine copy $src $disk --second $loop" \
    --contender "engine, disk alone" "rm -rf $disk $loop" "$engine copy $src $disk" \
    --contender "engine, loop image alone" "rm -rf $disk $loop" "$engine copy $src $loop" \
    "${reference[@]}"
