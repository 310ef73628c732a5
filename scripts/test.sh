#!/usr/bin/env bash
# Installs what is missing, then builds and runs every test twice: a normal
# build, and a build with AddressSanitizer and UndefinedBehaviorSanitizer.
# GUI tests run offscreen; end-to-end tests on private session buses. With
# clang++ present it then builds the libFuzzer targets and runs each for a
# short while on a copy of its seed corpus; a finding fails the run.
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

run_suite "$root/build-tests"
run_suite "$root/build-sanitize" -DQELT_SANITIZE=ON

run_fuzzers() {
    if ! command -v clang++ >/dev/null; then
        echo "== fuzzing skipped: no clang++"
        return 0
    fi
    local dir=$root/build-fuzz
    echo "== building $dir"
    cmake -S "$root" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ \
        -DQELT_FUZZ=ON -DQELT_BUILD_TESTS=OFF >/dev/null
    cmake --build "$dir" --parallel "$jobs" --target qelt_fuzzers
    echo "== fuzzing"
    local failed=0 corpus target work runs options
    for corpus in "$root"/tests/fuzz/corpus/*/; do
        target=$(basename "$corpus")
        # A copy, so that the run does not grow the corpus in the tree.
        work=$(mktemp -d)
        cp -r "$corpus" "$work/corpus"
        options=()
        # QSettings keeps every file it has read in a cache of its own, so after almost every input
        # there is more memory in use than before and libFuzzer would look for leaks each time,
        # at a fifth of the speed. Leaks are still looked for when the run ends.
        if [ "$target" = fuzz_simconfig ]; then
            options=(-detect_leaks=0)
        fi
        if (cd "$work" && ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 \
            LSAN_OPTIONS=suppressions=$root/tests/lsan.supp:print_suppressions=0 \
            UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
            "$dir/tests/fuzz/$target" -max_total_time=20 -timeout=10 -print_final_stats=1 \
            "${options[@]}" -artifact_prefix="$work/" corpus >"$work/log" 2>&1); then
            runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$work/log")
            echo "$target: passed, ${runs:-?} inputs in 20 s"
        else
            failed=1
            mkdir -p "$dir/findings/$target"
            cp "$work"/crash-* "$work"/leak-* "$work"/timeout-* "$work"/oom-* "$dir/findings/$target/" \
                2>/dev/null || true
            tail -n 40 "$work/log"
            echo "$target: FAILED, the input is kept in $dir/findings/$target"
        fi
        rm -rf "$work"
    done
    return $failed
}

run_fuzzers
