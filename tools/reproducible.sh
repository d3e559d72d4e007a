#!/usr/bin/env bash
# SPDX-FileCopyrightText: The Varkolen developers
# SPDX-License-Identifier: GPL-3.0-or-later
# Proves the package reproducible: builds the committed HEAD twice with dpkg-buildpackage, in two
# folders of different names and lengths, one after the other, and compares the .deb files byte
# for byte. Prints their checksums; on a difference, diffoscope's report where it is installed.
# Usage: tools/reproducible.sh   (the tests are left out of both builds: they do not go in a package)
set -euo pipefail
cd "$(dirname "$0")/.."
tools/install-deps.sh
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
build() {
  mkdir -p "$1/varkolen"
  git archive HEAD | tar -xf - -C "$1/varkolen"
  (cd "$1/varkolen" && DEB_BUILD_OPTIONS="nocheck parallel=$(nproc)" dpkg-buildpackage -us -uc -b -Pnocheck) \
    >"$1/build.log" 2>&1 || { tail -n 40 "$1/build.log"; echo "build in $1 failed"; exit 1; }
}
build "$work/first"
build "$work/second-build-in-a-longer-folder"
status=0
for deb in "$work"/first/*.deb; do
  name=${deb##*/}
  other=$work/second-build-in-a-longer-folder/$name
  sha256sum "$deb" "$other" | sed "s|$work/||"
  if ! cmp -s "$deb" "$other"; then
    status=1
    echo "DIFFERENT: $name"
    if command -v diffoscope >/dev/null; then diffoscope "$deb" "$other" || true; fi
  fi
done
[ "$status" -eq 0 ] && echo "reproducible: every .deb is byte-identical across the two builds"
exit "$status"
