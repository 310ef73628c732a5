#!/usr/bin/env bash
# Installs what is missing, builds the console and the simulator (not the
# tests or the benchmark), and starts the console. Its Run Program button
# starts the softphone simulator built beside it.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh"
cmake -S "$root" -B "$root/build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$root/build" --parallel "$(nproc)" --target qelt-api-tester qelt-pc-sim
exec "$root/build/qelt-api-tester" "$@"
