#!/usr/bin/env bash
# Checks what the compiler does not: every tracked C++ file is formatted by the
# project's .clang-format, and no lower folder includes a higher one. Exits
# non-zero and names the offending files on any finding.
set -euo pipefail
cd "$(dirname "$0")/.."

# clang-format comes with the build dependencies; this installs only what is
# missing, so the check also runs first on a fresh machine.
bash scripts/install-deps.sh

failed=0

# (a) Formatting.
mapfile -d '' sources < <(git ls-files -z -- '*.cpp' '*.h')
unformatted=()
for f in "${sources[@]}"; do
    [ -f "$f" ] || continue
    if ! clang-format --dry-run -Werror "$f" >/dev/null 2>&1; then
        unformatted+=("$f")
    fi
done
if [ ${#unformatted[@]} -gt 0 ]; then
    echo "Not formatted by clang-format (fix with clang-format -i):"
    printf '  %s\n' "${unformatted[@]}"
    failed=1
fi

# (b) Layers: a folder may include its own and lower folders only.
#   platform/                              -> nothing above it
#   settings/, discovery/, metadata/, transfer/, core/, history/ -> never app/ or shell/
check_layer() {
    local folder=$1
    shift
    local pattern
    pattern=$(printf '%s|' "$@")
    pattern="^[[:space:]]*#[[:space:]]*include[[:space:]]*[\"<](${pattern%|})/"
    local hits
    hits=$(git ls-files -- "$folder/*.cpp" "$folder/*.h" | xargs -r grep -nE "$pattern" || true)
    if [ -n "$hits" ]; then
        echo "$folder/ includes a higher folder:"
        printf '%s\n' "$hits" | sed 's/^/  /'
        failed=1
    fi
}
check_layer platform settings discovery metadata transfer core app shell
for folder in settings discovery metadata transfer core history thumbnails; do
    check_layer "$folder" app shell
done

if [ $failed -ne 0 ]; then
    exit 1
fi
echo "Style check passed: ${#sources[@]} C++ files formatted, no folder includes a higher one."
