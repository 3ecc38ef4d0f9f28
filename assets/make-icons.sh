#!/usr/bin/env bash
# Renders the application logo (assets/static/favicon.svg) as PNG icons:
#   build/public/icons/icon-192.png, icon-512.png, icon-maskable-512.png  (web edition)
#   build/icons/host/icon-{16,24,32,48,64,128,256}.png                    (desktop window and install)
# Fast when nothing changed: an icon newer than the logo is kept.
set -euo pipefail
cd "$(dirname "$0")/.."

logo=assets/static/favicon.svg
web=build/public/icons
host=build/icons/host
mkdir -p "$web" "$host"

fresh() { [ -s "$1" ] && [ "$1" -nt "$logo" ] && [ "$1" -nt "$0" ]; }

render() {  # render <size> <output>
  fresh "$2" || rsvg-convert --width "$1" --height "$1" --keep-aspect-ratio --format png --output "$2" "$logo"
}

render 192 "$web/icon-192.png"
render 512 "$web/icon-512.png"
# Maskable: the logo inside the central safe zone (a circle of 40 % radius) on the
# page background, so a launcher may cut any shape out of it.
if ! fresh "$web/icon-maskable-512.png"; then
  rsvg-convert --width 360 --height 360 --keep-aspect-ratio --page-width 512 --page-height 512 \
    --left 76 --top 76 --background-color '#0b1220' --format png --output "$web/icon-maskable-512.png" "$logo"
fi
for size in 16 24 32 48 64 128 256; do
  render "$size" "$host/icon-$size.png"
done
