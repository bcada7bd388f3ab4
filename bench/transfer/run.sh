#!/usr/bin/env bash
# Transfer engine against cp and mv over the same data, caches dropped and
# dirty pages written before every run on both sides.
#   bench/transfer/run.sh <build folder> [runs]
set -euo pipefail
build=$(cd "${1:-build}" && pwd)
runs=${2:-3}
engine="$build/bench/transfer/transfer_bench"
[ -x "$engine" ] || cmake --build "$build" --target transfer_bench
command -v hyperfine >/dev/null || { echo "hyperfine is missing (apt-get install hyperfine)"; exit 1; }

disk_root=${ORDAVO_BENCH_DISK:-$(cd "$(dirname "$0")/../.." && pwd)/bench-transfer-data}
mem_root=${ORDAVO_BENCH_MEMORY:-/dev/shm/ordavo-bench-transfer}
cleanup() { rm -rf "$disk_root" "$mem_root"; }
trap cleanup EXIT
cleanup
mkdir -p "$disk_root" "$mem_root"

if [ "$(stat -c %d "$disk_root")" = "$(stat -c %d "$mem_root")" ]; then
    echo "$disk_root and $mem_root are on one filesystem; set ORDAVO_BENCH_DISK/ORDAVO_BENCH_MEMORY"; exit 1
fi
free_kb=$(df -Pk "$disk_root" | awk 'NR==2 {print $4}')
[ "$free_kb" -gt $((3 * 1024 * 1024)) ] || { echo "less than 3 GB free under $disk_root"; exit 1; }

if [ -w /proc/sys/vm/drop_caches ]; then
    settle='sync; echo 3 > /proc/sys/vm/drop_caches'
else
    settle='sync'
    echo "(caches cannot be dropped here; both sides run with warm caches)"
fi

json_dir=$(mktemp -d)
trap 'cleanup; rm -rf "$json_dir"' EXIT

# hyperfine NAME PREPARE ENGINE-COMMAND REFERENCE-COMMAND...
compare() {
    local name=$1 prepare=$2
    shift 2
    hyperfine --runs "$runs" --style basic --prepare "$prepare; $settle" \
        --export-json "$json_dir/$name.json" "$@" >/dev/null
    python3 - "$json_dir/$name.json" "$name" <<'PY'
import json, sys
results = json.load(open(sys.argv[1]))["results"]
engine = results[0]["median"]
print(f"{sys.argv[2]}")
for r in results:
    print(f"  {r['command'][:60]:60s} median {r['median']:7.3f} s   ratio {engine / r['median']:.2f}x")
PY
}

# 1. Copy about 2 GB in 200 files (10 MiB each) from memory (a fast card) to the disk.
src="$mem_root/copy-src"
mkdir -p "$src"
for i in $(seq -w 1 200); do head -c $((10 * 1024 * 1024)) /dev/urandom > "$src/MVI_$i.MOV"; done
dest="$disk_root/copy-dest"
compare "copy 200 files, 2 GB (engine fsyncs every file; cp does not)" "rm -rf $dest" \
    "$engine copy $src $dest" \
    "mkdir -p $dest && cp $src/* $dest/" \
    "mkdir -p $dest && cp $src/* $dest/ && sync"
rm -rf "$dest"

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
compare "move 10,000 small files within one filesystem" "rm -rf $src $dest && cp -a $pristine $src" \
    "$engine move $src $dest" \
    "mkdir -p $dest && mv $src/* $dest/"
rm -rf "$pristine" "$src" "$dest"

# 3. Move 200 files (5 MiB each, 1 GB) from memory to the disk, durably.
rm -rf "$mem_root/copy-src"
pristine="$mem_root/move-pristine"
mkdir -p "$pristine"
for i in $(seq -w 1 200); do head -c $((5 * 1024 * 1024)) /dev/urandom > "$pristine/IMG_$i.JPG"; done
src="$mem_root/move-src"
dest="$disk_root/move-dest"
compare "move 200 files across filesystems, 1 GB" "rm -rf $src $dest && cp -a $pristine $src" \
    "$engine move $src $dest" \
    "mkdir -p $dest && cp $src/* $dest/ && sync && rm -rf $src"
