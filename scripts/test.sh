#!/usr/bin/env bash
# Installs what is missing, checks the formatting (.clang-format), then builds
# and runs every test twice: a normal build, then clang-tidy (scripts/lint.sh)
# over it, and a build with AddressSanitizer and UndefinedBehaviorSanitizer.
# GUI tests run offscreen; end-to-end tests on private session buses.
# Then checks the desktop entries, AppStream data and man pages, and builds
# the two Debian packages and checks them with lintian (scripts/package.sh).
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
