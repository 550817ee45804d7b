#!/usr/bin/env bash
# Renders icons/icon.svg into the PNG sizes and the Windows icon file icons/icon.ico (seven
# 32-bit images, 16 to 256 pixels). The results are committed; run this again after changing
# the drawing. Needs rsvg-convert and icotool, installed here when missing.
set -euo pipefail
cd "$(dirname "$0")/.."

if ! command -v rsvg-convert >/dev/null || ! command -v icotool >/dev/null; then
  sudo_cmd=()
  [ "$(id -u)" = 0 ] || sudo_cmd=(sudo)
  "${sudo_cmd[@]}" apt-get update -q
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -q --no-install-recommends \
    librsvg2-bin icoutils
fi

sizes=(16 24 32 48 64 128 256)
pngs=()
for size in "${sizes[@]}"; do
  out="icons/${size}x${size}.png"
  rsvg-convert --width "$size" --height "$size" --format png --output "$out" icons/icon.svg
  pngs+=("$out")
done
# Every size as a 32-bit image with alpha; the 256-pixel one stored as PNG, as Windows expects.
icotool --create --output icons/icon.ico --raw=icons/256x256.png \
  icons/16x16.png icons/24x24.png icons/32x32.png icons/48x48.png icons/64x64.png \
  icons/128x128.png
icotool --list icons/icon.ico
