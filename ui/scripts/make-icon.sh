#!/usr/bin/env bash
# Draws the application icon (256x256 PNG): a rounded teal tile with a
# serif "O". Run once; the result is committed.
set -euo pipefail
out="$(cd "$(dirname "$0")/.." && pwd)/src/assets/app-icon.png"
convert -size 256x256 xc:none \
  -fill '#1f5f5b' -draw 'roundrectangle 8,8 247,247 48,48' \
  -fill none -stroke '#f4efe6' -strokewidth 18 -draw 'ellipse 128,128 62,74 0,360' \
  -stroke none -fill '#c8a96a' -draw 'circle 128,128 128,146' \
  -strip "PNG32:$out"
echo "$out"
