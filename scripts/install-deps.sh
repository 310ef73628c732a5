#!/usr/bin/env bash
# Installs the Debian packages needed to build, run and test the project.
# Packages already present are skipped; nothing is downloaded outside apt.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config clang-format clang-tidy
  qt6-base-dev qt6-base-dev-tools qt6-qpa-plugins qt6-httpserver-dev libqt6httpserver6 qt6-websockets-dev
  libsodium-dev libgl-dev libxkbcommon-dev
  dbus dbus-daemon dbus-bin libdbus-1-dev linux-perf python3 python3-dbus libglib2.0-bin
  xvfb xauth xdotool libxcb1-dev at-spi2-core fonts-dejavu-core fonts-liberation2 openssl
  desktop-file-utils appstream groff-base librsvg2-bin dpkg-dev lintian
  clang libclang-rt-14-dev
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then
  sudo_cmd=(sudo)
fi

echo "Installing: ${missing[*]}"
# Set for apt itself: sudo resets the environment, so an exported variable
# would not reach it (and a package that asks a question would prompt).
apt_env=(env DEBIAN_FRONTEND=noninteractive)
"${sudo_cmd[@]}" "${apt_env[@]}" apt-get update -q
"${sudo_cmd[@]}" "${apt_env[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
