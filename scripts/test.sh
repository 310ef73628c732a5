#!/usr/bin/env bash
# Installs what is missing, checks the formatting (.clang-format), then builds
# and runs every test twice: a normal build, then clang-tidy (scripts/lint.sh)
# over it, and a build with AddressSanitizer and UndefinedBehaviorSanitizer.
# GUI tests run offscreen; end-to-end tests on private session buses.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh"

jobs=$(nproc)
run_suite() {
    local dir=$1
    shift
    echo "== building $dir"
    "$root/scripts/build.sh" "$dir" "$@"
    echo "== testing $dir"
    ctest --test-dir "$dir" --output-on-failure --parallel "$jobs" --timeout 300
}

echo "== checking the formatting"
(cd "$root" && git ls-files -z '*.cpp' '*.h' | xargs -0 clang-format --dry-run --Werror)

run_suite "$root/build-tests"
"$root/scripts/lint.sh" "$root/build-tests"
run_suite "$root/build-sanitize" -DQELT_SANITIZE=ON
