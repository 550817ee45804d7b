#!/usr/bin/env bash
# Installs every Debian package the builds, the program and the tests need.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config googletest clang libclang-rt-14-dev
  nlohmann-json3-dev libbrotli-dev
  libx11-dev libxi-dev libxtst-dev libgtk-3-dev libwebkit2gtk-4.1-dev libayatana-appindicator3-dev
  xvfb xdotool x11-utils webkit2gtk-driver dbus libglib2.0-bin chromium imagemagick python3 openbox
  fonts-inter fonts-dejavu-core
  g++-mingw-w64-x86-64 wine64 wine
)
# Node.js comes with the machine; Debian's own is the fallback.
command -v node >/dev/null 2>&1 || packages+=(nodejs npm)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

if ((${#missing[@]})); then
  sudo_cmd=()
  [ "$(id -u)" = 0 ] || sudo_cmd=(sudo)
  echo "Installing: ${missing[*]}"
  "${sudo_cmd[@]}" apt-get update -q
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -q --no-install-recommends \
    "${missing[@]}"
fi
