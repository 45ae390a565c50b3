#!/usr/bin/env bash
# Installs what building Velmora needs on Debian 12 or 13 and is missing, then
# builds it into build/. With --test, also what the tests need.
#
#   scripts/setup.sh [--test]
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

build_packages=(
    cmake ninja-build g++ pkg-config
    qt6-base-dev qt6-base-dev-tools qt6-qpa-plugins libqt6svg6 libxcb1-dev
    fonts-arphic-uming xfonts-wqy fonts-dejavu-core
)
test_packages=(
    xvfb xauth openbox tint2 xdotool x11-utils x11-xserver-utils xclip imagemagick
    faketime dbus dbus-x11 at-spi2-core python3 python3-gi python3-pyatspi python3-xlib tzdata
    strace procps psmisc librsvg2-bin
    haskell-status-notifier-item-utils haskell-gtk-sni-tray-utils
    desktop-file-utils appstream dpkg-dev hicolor-icon-theme weston qt6-wayland
    xwayland sway waybar grim lintian libglib2.0-bin
)

packages=("${build_packages[@]}")
if [[ ${1:-} == --test ]]; then
    packages+=("${test_packages[@]}")
fi

missing=()
for p in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
        missing+=("$p")
    fi
done

if ((${#missing[@]})); then
    echo "setup: installing ${missing[*]}"
    sudo=()
    if [[ $(id -u) -ne 0 ]]; then
        sudo=(sudo)
    fi
    export DEBIAN_FRONTEND=noninteractive
    "${sudo[@]}" apt-get -o DPkg::Lock::Timeout=300 update -q
    "${sudo[@]}" apt-get -o DPkg::Lock::Timeout=300 install -y -q --no-install-recommends "${missing[@]}"
fi

cmake -S "$root" -B "$root/build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build "$root/build" --parallel "$(nproc)"
