#!/usr/bin/env bash
# Makes every icon file from the one drawing: the hicolor PNG sizes, the scalable SVG and the
# Windows .ico (all sizes in one file). The build runs it; it needs rsvg-convert (librsvg2-bin)
# and icotool (icoutils), which scripts/setup.sh installs.
# Usage: scripts/make-icons.sh SOURCE.svg OUT_DIR NAME
set -euo pipefail
if (($# != 3)); then
  echo "usage: make-icons.sh SOURCE.svg OUT_DIR NAME" >&2
  exit 2
fi
source_svg=$1 out=$2 name=$3
for tool in rsvg-convert icotool; do
  command -v "$tool" >/dev/null ||
    { echo "make-icons: $tool is missing (scripts/setup.sh installs it)" >&2; exit 1; }
done

ico_sizes=(16 24 32 48 64 256)
rm -rf "$out/hicolor"
mkdir -p "$out/hicolor/scalable/apps"
cp "$source_svg" "$out/hicolor/scalable/apps/$name.svg"
for size in 16 22 24 32 48 64 128 256; do
  dir="$out/hicolor/${size}x${size}/apps"
  mkdir -p "$dir"
  rsvg-convert -w "$size" -h "$size" "$source_svg" -o "$dir/$name.png"
done
# 256 is stored as PNG inside the .ico (as Windows does), the rest as bitmaps.
ico_inputs=()
for size in "${ico_sizes[@]}"; do
  png="$out/hicolor/${size}x${size}/apps/$name.png"
  if ((size == 256)); then ico_inputs+=("--raw=$png"); else ico_inputs+=("$png"); fi
done
icotool -c -o "$out/$name.ico.part" "${ico_inputs[@]}"
mv "$out/$name.ico.part" "$out/$name.ico"
