#!/usr/bin/env bash
# What the disks themselves allow, as a measure for the engine: for each
# target at the same time, the card's files read (cat), written as one file
# and flushed (dd conv=fsync), then read back past the cache (dd iflag=direct).
#   plain-copy.sh <card folder> <target folder> [<second target folder> ...]
set -euo pipefail
src=$1
shift
one() {
    mkdir -p "$1"
    cat "$src"/* | dd of="$1/plain.bin" bs=1M conv=fsync status=none
    dd if="$1/plain.bin" of=/dev/null bs=1M iflag=direct status=none
}
pids=()
for target in "$@"; do
    one "$target" &
    pids+=($!)
done
for pid in "${pids[@]}"; do wait "$pid"; done
