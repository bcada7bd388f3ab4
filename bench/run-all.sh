#!/usr/bin/env bash
# Runs every benchmark script under bench/*/run.sh with the build folder.
set -euo pipefail
build=${1:-build}
here=$(cd "$(dirname "$0")" && pwd)
for script in "$here"/*/run.sh; do
    [ -e "$script" ] || continue
    echo "== $(basename "$(dirname "$script")")"
    bash "$script" "$build"
done
