#!/usr/bin/env bash
# Installs what is missing, builds, and starts the console. Its Run Program
# button starts the softphone simulator built beside it.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh"
"$root/scripts/build.sh" "$root/build"
exec "$root/build/qelt-api-tester" "$@"
