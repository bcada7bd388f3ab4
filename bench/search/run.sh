#!/usr/bin/env bash
# Search benchmark: builds a card tree of 100,000 files, then measures the
# search, the search with the list model and GNU find, and the peak memory
# of a list of 100,000 entries. Usage: run.sh <build dir>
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
