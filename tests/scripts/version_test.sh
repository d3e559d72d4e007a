#!/usr/bin/env bash
# SPDX-FileCopyrightText: The Varkolen developers
# SPDX-License-Identifier: GPL-3.0-or-later
# The project's version is written once, in CMakeLists.txt; the Debian changelog's newest entry
# must be that version (the About box, the manual page and the AppStream release are made from it).
# Usage: version_test.sh SOURCE_DIR VERSION
set -euo pipefail
. "$(dirname "$0")/cannot_run.sh"
changelog=$1/debian/changelog
version=$2
newest=$(sed -n '1s/^varkolen (\([^)]*\)).*/\1/p' "$changelog")
[ "$newest" = "$version" ] || fail "debian/changelog's newest entry is '$newest', the project is $version"
echo "debian/changelog and the project agree on $version"
