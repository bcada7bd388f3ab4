#!/usr/bin/env bash
# Transfer engine against cp and mv over the same data. Before every timed run
# on both sides: dirty pages written, caches dropped, then every program of the
# run started once with a no-op, so the data's metadata is cold for all of
# them while loading the programs (QtCore for the engine) is not measured.
#   bench/transfer/run.sh <build folder> [runs]
set -euo pipefail
build=$(cd "${1:-build}" && pwd)
runs=${2:-5}
engine="$build/bench/transfer/transfer_bench"
[ -x "$engine" ] || cmake --build "$build" --target transfer_bench
command -v hyperfine >/dev/null || { echo "hyperfine is missing (apt-get install hyperfine)"; exit 1; }

disk_root=${ORDAVO_BENCH_DISK:-$(cd "$(dirname "$0")/../.." && pwd)/bench-transfer-data}
mem_root=${ORDAVO_BENCH_MEMORY:-/dev/shm/ordavo-bench-transfer}
json_dir=$(mktemp -d)
cleanup() { rm -rf "$disk_root" "$mem_root" "$json_dir"; }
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

# compare TITLE TARGET PREPARE ENGINE-COMMAND (NAME REFERENCE-COMMAND)...
# Prints each median and the engine's time as a multiple of each reference.
compare() {
    local title=$1 target=$2 prepare=$3 engine_command=$4
    shift 4
    local args=(-n engine "$engine_command")
    while [ $# -gt 0 ]; do
        args+=(-n "$1" "$2")
        shift 2
    done
    hyperfine --runs "$runs" --style none --prepare "$prepare && $settle" \
        --export-json "$json_dir/result.json" "${args[@]}" >/dev/null 2>"$json_dir/stderr" ||
        { cat "$json_dir/stderr"; exit 1; }
    python3 - "$json_dir/result.json" "$title" "$target" <<'PY'
import json, sys
results = json.load(open(sys.argv[1]))["results"]
engine = results[0]
print(sys.argv[2])
print(f"  {'engine':24s} median {engine['median']:6.3f} s  (min {engine['min']:6.3f}, max {engine['max']:6.3f})")
for r in results[1:]:
    print(f"  {r['command']:24s} median {r['median']:6.3f} s  (min {r['min']:6.3f}, max {r['max']:6.3f})"
          f"   engine / this = {engine['median'] / r['median']:.2f}x")
print(f"  target: {sys.argv[3]}")
print()
PY
}

# 1. Copy 2 GiB in 200 files (10 MiB each) from memory (a fast card) to the disk.
#    The engine makes every file durable before it takes its name (fsync);
#    plain cp leaves the data in the page cache, cp + sync writes it out.
src="$mem_root/copy-src"
mkdir -p "$src"
for i in $(seq -w 1 200); do head -c $((10 * 1024 * 1024)) /dev/urandom > "$src/MVI_$i.MOV"; done
dest="$disk_root/copy-dest"
compare "copy 200 files, 2 GiB, memory -> disk (engine fsyncs every file, plain cp does not)" \
    "engine <= 1.05x cp" "rm -rf $dest" \
    "$engine copy $src $dest" \
    "cp" "mkdir -p $dest && cp $src/* $dest/" \
    "cp + sync" "mkdir -p $dest && cp $src/* $dest/ && sync"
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
    "engine <= 1.2x mv" "rm -rf $src $dest && cp -a $pristine $src" \
    "$engine move $src $dest" \
    "mv" "mkdir -p $dest && mv $src/* $dest/"
rm -rf "$pristine" "$src" "$dest"

# 3. Move 200 files (5 MiB each, 1 GiB) from memory to the disk, durably.
pristine="$mem_root/move-pristine"
mkdir -p "$pristine"
for i in $(seq -w 1 200); do head -c $((5 * 1024 * 1024)) /dev/urandom > "$pristine/IMG_$i.JPG"; done
src="$mem_root/move-src"
dest="$disk_root/move-dest"
compare "move 200 files, 1 GiB, memory -> disk (across filesystems, originals removed once durable)" \
    "engine <= 1.1x (cp + sync + rm)" "rm -rf $src $dest && cp -a $pristine $src" \
    "$engine move $src $dest" \
    "cp + sync + rm" "mkdir -p $dest && cp $src/* $dest/ && sync && rm -rf $src"
