#!/usr/bin/env bash
# Runs clang-tidy (.clang-tidy) over every C++ source of the tree that the
# build compiles, with the build's compile_commands.json; any finding fails.
#   scripts/lint.sh [BUILD_DIR [--built]]   (default: build-lint, configured if missing)
# --built: the build is complete and is not touched (the test script runs the
# tests, which build in that directory, meanwhile).
# Generated files (moc, D-Bus proxies and adaptors) are not checked.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
dir=${1:-$root/build-lint}
if [ "${2:-}" != "--built" ]; then
    if [ ! -f "$dir/compile_commands.json" ]; then
        "$root/scripts/build.sh" "$dir"
    fi
    # The generated headers the sources include must exist before they are read.
    cmake --build "$dir" --parallel "$(nproc)"
fi
# Absolute, as the compile lines name the headers under it.
dir=$(cd "$dir" && pwd)

jobs=$(nproc)
if [ "$jobs" -gt 8 ]; then
    jobs=8
fi
cd "$root"
files=$(mktemp)
progress=$(mktemp)
commands=$(mktemp -d)
beat=
trap 'rm -f "$files" "$progress"; rm -rf "$commands"; [ -z "$beat" ] || kill "$beat" 2>/dev/null || true' EXIT
# The build's compile lines without its precompiled headers: clang cannot read
# GCC's (one left in would fail its file), and without them each source must
# include what it uses.
sed -E 's# -Winvalid-pch -include [^ ]*/cmake_pch\.hxx##g' "$dir/compile_commands.json" \
    >"$commands/compile_commands.json"
# Only the sources this build compiles: the fuzz targets are built apart, by
# clang with their own flags, and have no compile line here.
git ls-files '*.cpp' | sed "s|^|$root/|" |
    while read -r file; do
        if grep -qF "\"file\": \"$file\"" "$dir/compile_commands.json"; then
            echo "$file"
        fi
    done >"$files"
total=$(wc -l <"$files")
echo "== clang-tidy over $dir ($jobs jobs, $total files)"
# A word at least every minute while it runs: on a small machine clang-tidy
# takes many minutes, and a CI that ends silent jobs would end it.
(
    while sleep 50 >/dev/null 2>&1; do
        echo "== clang-tidy: $(wc -l <"$progress") of $total files checked"
    done
) &
beat=$!
set +e
# One file a run, each noted as done when its run ends.
# shellcheck disable=SC2016
xargs -a "$files" -P "$jobs" -n 1 sh -c \
    'clang-tidy -p "$1" --quiet --header-filter="$2" "$4"; status=$?; echo "$4" >>"$3"; exit $status' \
    lint "$commands" "^($root/(src|tests)|$dir/include)/" "$progress" 2>&1 |
    grep -v -E '^[0-9]+ warnings? generated\.$'
status=("${PIPESTATUS[@]}")
set -e
kill "$beat" 2>/dev/null || true
beat=
if [ "${status[0]}" -ne 0 ]; then
    echo "== clang-tidy: findings above (or clang-tidy failed)" >&2
    exit 1
fi
echo "== clang-tidy: no findings ($total files)"
