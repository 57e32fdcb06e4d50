#!/usr/bin/env bash
# Remakes the committed sounds (resources/sounds/*.wav).
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${BUILD_DIR:-$root/build/release}
cmake --build "$build" --target make-sounds
"$build/resources/make-sounds" "$root/resources/sounds"
