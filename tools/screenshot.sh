#!/usr/bin/env bash
# SPDX-FileCopyrightText: The Varkolen developers
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds the picture tool and draws the main window, the line parameters dialog and the program
# information window offscreen into docs/.
set -euo pipefail
cd "$(dirname "$0")/.."
tools/install-deps.sh
cmake -S . -B build
cmake --build build -j2 --target varkolen_screenshot
mkdir -p docs
./build/varkolen_screenshot docs
ls docs/screenshot-*.png
