#!/usr/bin/env bash
# Builds the picture tool and draws the main window offscreen into docs/screenshot-main.png.
set -euo pipefail
cd "$(dirname "$0")/.."
tools/install-deps.sh
cmake -S . -B build
cmake --build build -j2 --target varkolen_screenshot
mkdir -p docs
./build/varkolen_screenshot docs/screenshot-main.png
echo "docs/screenshot-main.png"
