#!/usr/bin/env bash
# Redraws the committed pictures (needs the qrencode tool: apt-get install -y qrencode).
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${BUILD_DIR:-$root/build}
url=${MAKER_URL:-https://pelmora.example/}
cmake --build "$build" --target draw-pictures
qr=$(mktemp --suffix=.png)
qrencode -m 1 -s 4 -o "$qr" "$url"
QT_QPA_PLATFORM=offscreen "$build/resources/draw-pictures" "$root/resources" "$qr"
rm -f "$qr"
"$root/resources/tools/pack_icon.py" "$root/resources/icon.ico" \
    "$root"/resources/icon_{16,24,32,48,64,128}.png
