#!/usr/bin/env bash
# Installs the two packages into a fresh Debian 12 root and tries them there:
# --version of both, the simulator and the console under a virtual X server on
# a private session bus (Run Program pressed, so the installed console must
# find the installed simulator), then removes them and checks nothing is left.
# Needs root (debootstrap, chroot) and the Debian mirror apt uses; takes some
# minutes. Not run by test.sh.
#   scripts/try-install.sh [WORK_DIR]      (default: /var/tmp/qelt-try-install)
# Everything it makes as root goes into WORK_DIR, outside the source tree by
# default: the package build (WORK_DIR/package, not the tree's build-package/,
# which a later package.sh run by the user must be able to replace), the
# Debian root and the logs.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
work=${1:-/var/tmp/qelt-try-install}
[ "$(id -u)" -eq 0 ] || { echo "try-install.sh: run it as root (debootstrap, chroot)" >&2; exit 1; }
packages=$work/package

"$root/scripts/package.sh" "$packages"
if ! command -v debootstrap >/dev/null; then
    DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends debootstrap
fi

# The mirror apt uses for Debian 12 itself (not the security archive).
mirror=$(
    { cat /etc/apt/sources.list 2>/dev/null | awk '$1 == "deb" && $3 == "bookworm" { print $2; exit }'
      cat /etc/apt/sources.list.d/*.sources 2>/dev/null | awk '
          /^URIs:/ { uri = $2 } /^Suites:/ { for (i = 2; i <= NF; i++) if ($i == "bookworm") { print uri; exit } }'
    } | head -1)
[ -n "$mirror" ] || { echo "try-install.sh: no Debian 12 mirror in apt's sources" >&2; exit 1; }

target=$work/root
mounts=()
cleanup() {
    for ((i = ${#mounts[@]} - 1; i >= 0; i--)); do umount -l "${mounts[i]}" 2>/dev/null || true; done
}
trap cleanup EXIT
rm -rf "$target"
mkdir -p "$work"
echo "== debootstrap bookworm from apt's mirror into $target"
debootstrap --variant=minbase bookworm "$target" "$mirror" >"$work/debootstrap.log" 2>&1 ||
    { tail -20 "$work/debootstrap.log"; exit 1; }
for m in proc sys dev dev/pts; do
    mount --bind "/$m" "$target/$m"
    mounts+=("$target/$m")
done
cp /etc/resolv.conf "$target/etc/resolv.conf" 2>/dev/null || true
cp "$packages"/*.deb "$target/tmp/"
mkdir -m 700 -p "$target/run/user/0"
in_root() {
    chroot "$target" /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root LANG=C.UTF-8 \
        XDG_RUNTIME_DIR=/run/user/0 "$@"
}

echo "== installing the packages (and xvfb, xdotool to try the console)"
debs=()
for deb in "$target"/tmp/*.deb; do debs+=("/tmp/${deb##*/}"); done
in_root apt-get install -y -q --no-install-recommends "${debs[@]}" xvfb xauth xdotool >"$work/install.log" 2>&1 || { tail -30 "$work/install.log"; exit 1; }
in_root dpkg-query -W qelt-api-tester qelt-pc-sim

echo "== --version, with no display"
in_root qelt-api-tester --version
in_root qelt-pc-sim --version

echo "== the simulator and the console under Xvfb, on a private session bus"
cat >"$target/tmp/try.sh" <<'TRY'
set -eu
has_sim() {
    dbus-send --session --print-reply --dest=org.freedesktop.DBus / org.freedesktop.DBus.NameHasOwner \
        string:org.qelt.QeltPc | grep -q "boolean true"
}
wait_for() { for _ in $(seq 100); do "$@" && return 0; sleep 0.1; done; return 1; }
# The simulator started by hand, then ended again.
qelt-pc-sim & sim=$!
wait_for has_sim && echo "qelt-pc-sim owns org.qelt.QeltPc"
kill "$sim"; wait "$sim" && echo "qelt-pc-sim ended with 0 on SIGTERM"
# The console; Run Program starts the installed simulator beside it.
qelt-api-tester & console=$!
window=
for _ in $(seq 100); do window=$(xdotool search --name '^QELT API Tester$' 2>/dev/null | head -1) && [ -n "$window" ] && break; sleep 0.1; done
[ -n "$window" ] && echo "qelt-api-tester shows its window"
xdotool mousemove --window "$window" 186 35 click 1
wait_for has_sim && echo "Run Program started the installed qelt-pc-sim"
kill "$console"; wait "$console" || true
dbus-send --session --print-reply --dest=org.qelt.QeltPc /org/qelt/QeltPc org.qelt.QeltPc1.ExitProgram >/dev/null
wait_for sh -c '! dbus-send --session --print-reply --dest=org.freedesktop.DBus / org.freedesktop.DBus.NameHasOwner string:org.qelt.QeltPc | grep -q "boolean true"'
echo "the simulator ended on ExitProgram"
TRY
in_root dbus-run-session -- xvfb-run -a -s "-screen 0 1280x1024x24" sh /tmp/try.sh

echo "== removing them"
in_root apt-get purge -y -q qelt-api-tester qelt-pc-sim >"$work/remove.log" 2>&1 || { tail -20 "$work/remove.log"; exit 1; }
left=$(cd "$target" && find usr etc -path '*qelt*' 2>/dev/null || true)
if [ -n "$left" ]; then
    echo "left behind:"; echo "$left"; exit 1
fi
echo "both removed, nothing left behind"
cleanup
mounts=()
rm -rf "$target"
echo "try-install: all good"
