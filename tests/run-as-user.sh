#!/bin/sh
# Runs a test program as an ordinary user with a home of its own under /tmp.
# Root ignores file modes, so tests of what modes do must run as someone
# else: under root the program runs as nobody, otherwise as the caller.
#   run-as-user.sh PROGRAM [ARGS...]
set -eu
home=$(mktemp -d /tmp/qelt-as-user.XXXXXX)
trap 'rm -rf "$home"' EXIT INT TERM
mkdir -m 700 "$home/runtime" "$home/tmp"
export QELT_AS_USER=1 HOME="$home" TMPDIR="$home/tmp" XDG_RUNTIME_DIR="$home/runtime"
export XDG_CONFIG_HOME="$home/.config" XDG_DATA_HOME="$home/.local/share" XDG_CACHE_HOME="$home/.cache"
status=0
if [ "$(id -u)" -eq 0 ]; then
    chown -R nobody:nogroup "$home"
    setpriv --reuid=nobody --regid=nogroup --clear-groups -- "$@" || status=$?
else
    "$@" || status=$?
fi
exit "$status"
