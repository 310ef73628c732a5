#!/usr/bin/env bash
# Installs what is missing, builds (RelWithDebInfo, no sanitizers) and runs
# the benchmark program. Each figure is printed as
#   NAME project=<median> baseline=<median> ratio=<project/baseline> target=<target>
# Arguments go to qelt-bench, e.g. --only event-burst,clear-trace
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh"
"$root/scripts/build.sh" "$root/build-bench"
echo "qelt-bench on $(nproc) cores"
exec "$root/build-bench/tests/bench/qelt-bench" "$@"
