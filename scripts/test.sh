#!/usr/bin/env bash
# Installs what is missing, checks the formatting (.clang-format), then builds
# and runs every test twice: a normal build, clang-tidy (scripts/lint.sh) over
# it, and a build with AddressSanitizer and UndefinedBehaviorSanitizer.
# GUI tests run offscreen; end-to-end tests on private session buses.
# Then checks the desktop entries, AppStream data and man pages, and builds
# the two Debian packages and checks them with lintian (scripts/package.sh).
# With clang++ present it last builds the libFuzzer targets and runs each for
# a short while on a copy of its seed corpus; a finding fails the run.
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

echo "== building $root/build-tests"
"$root/scripts/build.sh" "$root/build-tests"
# clang-tidy runs beside the tests and the sanitizer build, at the lowest
# priority: the tests mostly wait on timers and buses, and their idle time is
# most of what it needs; it gives way whenever they or the build have work.
# In a process group of its own, so that a failed run ends it with its
# clang-tidy runs; not in a session of its own, since the scheduler shares the
# processors between sessions equally, whatever their processes' priority.
python3 -c 'import os, sys; os.setpgid(0, 0); os.execvp(sys.argv[1], sys.argv[1:])' \
    nice -n 19 "$root/scripts/lint.sh" "$root/build-tests" --built &
lint=$!
trap '[ -z "$lint" ] || kill -- "-$lint" 2>/dev/null || true' EXIT
echo "== testing $root/build-tests"
ctest --test-dir "$root/build-tests" --output-on-failure --parallel "$jobs" --timeout 300
run_suite "$root/build-sanitize" -DQELT_SANITIZE=ON
echo "== waiting for clang-tidy"
status=0
wait "$lint" || status=$?
lint=
[ "$status" -eq 0 ] || exit "$status"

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
        if [ "$target" = fuzz_simconfig ] || [ "$target" = fuzz_inistore ]; then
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


# Desktop entries, AppStream data and man pages as installed (from the
# normal build's configured copies); a warning of groff fails too.
echo "== checking desktop entries, AppStream data and man pages"
data=$root/build-tests/data
version=$(sed -n 's/^#define QELT_VERSION "\(.*\)"$/\1/p' "$root/build-tests/generated/qeltversion.h")
desktop-file-validate "$root"/data/*.desktop
for file in "$data"/*.metainfo.xml; do
    appstreamcli validate --no-net "$file"
    grep -q "<release version=\"$version\"" "$file" || { echo "$file: no release $version"; exit 1; }
done
head -1 "$root/packaging/changelog" | grep -qF "($version)" || { echo "packaging/changelog: not at $version"; exit 1; }
for page in "$data"/man/*.1; do
    warnings=$(groff -ww -man -z "$page" 2>&1)
    if [ -n "$warnings" ]; then
        echo "$page:"
        echo "$warnings"
        exit 1
    fi
done

echo "== packages"
"$root/scripts/package.sh"

run_fuzzers
