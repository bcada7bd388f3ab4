#!/usr/bin/env bash
# Transfer engine against cp and mv over the same data, the contenders
# alternating round by round (compare.py). Before every timed run: dirty pages
# written, caches dropped, then every program of the run started once with a
# no-op, so the data's metadata is cold for all of them while loading the
# programs (QtCore for the engine) is not measured.
#   bench/transfer/run.sh <build folder> [runs]
set -euo pipefail
build=$(cd "${1:-build}" && pwd)
runs=${2:-5}
engine="$build/bench/transfer/transfer_bench"
[ -x "$engine" ] || cmake --build "$build" --target transfer_bench

disk_root=${ORDAVO_BENCH_DISK:-$(cd "$(dirname "$0")/../.." && pwd)/bench-transfer-data}
mem_root=${ORDAVO_BENCH_MEMORY:-/dev/shm/ordavo-bench-transfer}
cleanup() { rm -rf "$disk_root" "$mem_root"; }
trap cleanup EXIT
rm -rf "$disk_root" "$mem_root"
mkdir -p "$disk_root" "$mem_root"

if [ "$(stat -c %d "$disk_root")" = "$(stat -c %d "$mem_root")" ]; then
    echo "$disk_root and $mem_root are on one filesystem; set ORDAVO_BENCH_DISK/ORDAVO_BENCH_MEMORY"; exit 1
fi
# At most 2 GiB lie on the disk at any time.
free_kb=$(df -Pk "$disk_root" | awk 'NR==2 {print $4}')
[ "$free_kb" -gt $((3 * 1024 * 1024)) ] || { echo "less than 3 GB free under $disk_root"; exit 1; }

warm="$engine --noop && cp --version && mv --version && rm --version && sync --version && mkdir --version"
if [ -w /proc/sys/vm/drop_caches ]; then
    settle="sync && echo 3 > /proc/sys/vm/drop_caches && { $warm; } >/dev/null"
    echo "Before every run: sync, caches dropped, then each program warmed by one no-op run"
    echo "($(basename "$engine") --noop, cp/mv/rm/sync/mkdir --version): the data's metadata is cold"
    echo "for both sides, program loading is not measured."
else
    settle="sync && { $warm; } >/dev/null"
    echo "(caches cannot be dropped here; both sides run with warm caches)"
fi
echo "Disk side: $(findmnt -no FSTYPE,SOURCE -T "$disk_root" | head -1)   memory side: $(findmnt -no FSTYPE -T "$mem_root" | head -1)   runs: $runs"
echo

# compare TITLE TARGET (NAME PREPARE COMMAND)...
# Alternates the contenders round by round and prints medians and the first
# contender's median as a multiple of each other one's.
compare() {
    local title=$1 target=$2
    shift 2
    local args=()
    while [ $# -gt 0 ]; do
        args+=(--contender "$1" "$2" "$3")
        shift 3
    done
    python3 "$(dirname "$0")/compare.py" --title "$title" --target "$target" --runs "$runs" \
        --settle "$settle" "${args[@]}"
}

# 1. Copy 2 GiB in 200 files (10 MiB each) from memory (a fast card) to the disk.
#    The engine makes every file durable before it takes its name (fsync);
#    plain cp leaves the data in the page cache, cp + sync writes it out.
src="$mem_root/copy-src"
mkdir -p "$src"
for i in $(seq -w 1 200); do head -c $((10 * 1024 * 1024)) /dev/urandom > "$src/MVI_$i.MOV"; done
dest="$disk_root/copy-dest"
compare "copy 200 files, 2 GiB, memory -> disk (engine fsyncs every file, plain cp does not)" \
    "engine <= 1.3x (cp + sync) with every copy read back; without, <= 1.0x" \
    "engine" "rm -rf $dest" "$engine copy $src $dest" \
    "cp + sync" "rm -rf $dest" "mkdir -p $dest && cp -p $src/* $dest/ && sync" \
    "engine --no-verify" "rm -rf $dest" "$engine copy $src $dest --no-verify" \
    "cp" "rm -rf $dest" "mkdir -p $dest && cp -p $src/* $dest/"
rm -rf "$dest" "$src"

# 2. Move 10,000 small files within the disk.
pristine="$disk_root/small-pristine"
mkdir -p "$pristine"
python3 - "$pristine" <<'PY'
import os, sys
for i in range(10000):
    with open(os.path.join(sys.argv[1], f"IMG_{i:05d}.JPG"), "wb") as f:
        f.write(os.urandom(4096))
PY
src="$disk_root/small-src"
dest="$disk_root/small-dest"
compare "move 10,000 files of 4 KiB within one filesystem (renames)" \
    "engine <= 1.2x mv" \
    "engine" "rm -rf $src $dest && cp -a $pristine $src" "$engine move $src $dest" \
    "mv" "rm -rf $src $dest && cp -a $pristine $src" "mkdir -p $dest && mv $src/* $dest/"
rm -rf "$pristine" "$src" "$dest"

# 3. Move 200 files (5 MiB each, 1 GiB) from memory to the disk, durably.
pristine="$mem_root/move-pristine"
mkdir -p "$pristine"
for i in $(seq -w 1 200); do head -c $((5 * 1024 * 1024)) /dev/urandom > "$pristine/IMG_$i.JPG"; done
src="$mem_root/move-src"
dest="$disk_root/move-dest"
compare "move 200 files, 1 GiB, memory -> disk (across filesystems, originals removed once durable)" \
    "engine <= 1.3x (cp + sync + rm) with every copy read back; without, <= 1.0x" \
    "engine" "rm -rf $src $dest && cp -a $pristine $src" "$engine move $src $dest" \
    "cp + sync + rm" "rm -rf $src $dest && cp -a $pristine $src" "mkdir -p $dest && cp -p $src/* $dest/ && sync && rm -rf $src" \
    "engine --no-verify" "rm -rf $src $dest && cp -a $pristine $src" "$engine move $src $dest --no-verify"
