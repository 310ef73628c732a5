#!/usr/bin/env bash
# Builds the two Debian packages, qelt-api-tester and qelt-pc-sim, with CPack
# into build-package/ (or the directory given): a Release build of just the two
# programs, with Debian's hardening flags and warnings not treated as errors
# (a packager's newer compiler may know warnings ours does not).
#   scripts/package.sh [BUILD_DIR]
# Then checks both with lintian when it is installed (errors fail).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
dir=${1:-$root/build-package}
"$root/scripts/install-deps.sh"

# Debian's flags with every hardening feature; CMake reads CXXFLAGS and
# LDFLAGS but not CPPFLAGS, so the preprocessor's (fortify) go in with them.
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
eval "$(dpkg-buildflags --export=sh)"
export CXXFLAGS="$CPPFLAGS $CXXFLAGS"
cmake -S "$root" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr \
    -DQELT_WARNINGS_AS_ERRORS=OFF -DQELT_BUILD_TESTS=OFF >/dev/null
cmake --build "$dir" --parallel "$(nproc)" --target qelt-api-tester qelt-pc-sim qelt_data
rm -f "$dir"/*.deb
(cd "$dir" && cpack -G DEB >/dev/null)
debs=("$dir"/*.deb)
for deb in "${debs[@]}"; do
    echo "== $deb"
    dpkg-deb --field "$deb" Package Version Depends Recommends
done
if command -v lintian >/dev/null; then
    echo "== lintian"
    lintian --fail-on error --tag-display-limit 0 "${debs[@]}"
fi
