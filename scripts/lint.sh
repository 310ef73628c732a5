#!/usr/bin/env bash
# Runs clang-tidy (.clang-tidy) over every C++ source of the tree that the
# build compiles, with the build's compile_commands.json; any finding fails.
#   scripts/lint.sh [BUILD_DIR]   (default: build-lint, configured if missing)
# Generated files (moc, D-Bus proxies and adaptors) are not checked.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
dir=${1:-$root/build-lint}
if [ ! -f "$dir/compile_commands.json" ]; then
    "$root/scripts/build.sh" "$dir"
fi
# The generated headers the sources include must exist before they are read.
cmake --build "$dir" --parallel "$(nproc)"

jobs=$(nproc)
if [ "$jobs" -gt 8 ]; then
    jobs=8
fi
echo "== clang-tidy over $dir ($jobs jobs)"
cd "$root"
set +e
# Only the sources this build compiles: the fuzz targets are built apart, by
# clang with their own flags, and have no compile line here.
git ls-files '*.cpp' | sed "s|^|$root/|" |
    while read -r file; do
        grep -qF "\"file\": \"$file\"" "$dir/compile_commands.json" && echo "$file"
    done |
    xargs -P "$jobs" -n 4 clang-tidy -p "$dir" --quiet --header-filter="^($root/(src|tests)|$dir/include)/" 2>&1 |
    grep -v -E '^[0-9]+ warnings? generated\.$'
status=("${PIPESTATUS[@]}")
set -e
if [ "${status[3]}" -ne 0 ]; then
    echo "== clang-tidy: findings above (or clang-tidy failed)" >&2
    exit 1
fi
echo "== clang-tidy: no findings"
