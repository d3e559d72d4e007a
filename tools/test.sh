#!/usr/bin/env bash
# SPDX-FileCopyrightText: The Varkolen developers
# SPDX-License-Identifier: GPL-3.0-or-later
# Installs what is missing, builds everything, and runs every test; then lists each test that
# skipped, with its reason (in CI, with CI set, such a test fails instead).
set -euo pipefail
cd "$(dirname "$0")/.."
tools/install-deps.sh
cmake -S . -B build
cmake --build build -j"$(nproc)"
cd build
status=0
ctest --output-on-failure --no-tests=error -j"$(nproc)" || status=$?
# ctest names a skipped test but not why; the reason is in the test's output, kept in this log.
awk '/^[0-9]+\/[0-9]+ Test: / { sub(/^[0-9]+\/[0-9]+ Test: /, ""); name = $0; next }
     /^SKIP: / { reasons[name] = substr($0, 7); next }
     /: Skipped$/ { if ((getline line) > 0) reasons[name] = line }
     END { n = 0; for (t in reasons) n++
           if (n) { print "Skipped, and why:"; for (t in reasons) print "  " t ": " reasons[t] } }' \
  Testing/Temporary/LastTest.log
exit "$status"
