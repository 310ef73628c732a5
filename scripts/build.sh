#!/usr/bin/env bash
# Configures and builds the project into the given directory.
#   scripts/build.sh BUILD_DIR [extra cmake options]
# Warnings are errors unless the options say -DQELT_WARNINGS_AS_ERRORS=OFF.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
dir=$1
shift
cmake -S "$root" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQELT_WARNINGS_AS_ERRORS=ON "$@" >/dev/null
cmake --build "$dir" --parallel "$(nproc)"
