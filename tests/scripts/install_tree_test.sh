#!/usr/bin/env bash
# SPDX-FileCopyrightText: The Varkolen developers
# SPDX-License-Identifier: GPL-3.0-or-later
# cmake --install into a temporary DESTDIR lays out the freedesktop tree: the program, a valid
# desktop entry, the icons, valid AppStream metadata and the manual page where freedesktop.org
# desktops and man look for them, each naming the project's one version.
# Usage: install_tree_test.sh BUILD_DIR APP_ID VERSION
set -euo pipefail
build=$1
id=$2
version=$3
. "$(dirname "$0")/cannot_run.sh"
need desktop-file-validate appstreamcli file
root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
DESTDIR=$root cmake --install "$build" --prefix /usr >/dev/null
usr=$root/usr

[ -x "$usr/bin/varkolen" ] || fail "no program at usr/bin/varkolen"
grep -q ELF <<<"$(file -b "$usr/bin/varkolen")" || fail "usr/bin/varkolen is not a program"

entry=$usr/share/applications/$id.desktop
[ -f "$entry" ] || fail "no desktop entry at usr/share/applications/$id.desktop"
# Hints are advice; an error or a warning is a fault.
report=$(desktop-file-validate "$entry" 2>&1) || fail "desktop-file-validate: $report"
if grep -E ': (error|warning):' <<<"$report"; then fail "desktop entry is not clean"; fi
[ -n "$report" ] && echo "desktop-file-validate: $report"
grep -qx 'Exec=varkolen' "$entry" || fail "the entry does not start varkolen"
grep -qx "Icon=$id" "$entry" || fail "the entry does not name the icon $id"
grep -qx 'Categories=Utility;Development;' "$entry" || fail "categories"
grep -q '^Name\[pl\]=' "$entry" && grep -q '^Comment\[pl\]=' "$entry" || fail "no Polish name and comment"

svg=$usr/share/icons/hicolor/scalable/apps/$id.svg
png=$usr/share/icons/hicolor/48x48/apps/$id.png
grep -q SVG <<<"$(file -b "$svg")" || fail "no SVG icon at ${svg#"$root"}"
grep -q 'PNG image data, 48 x 48' <<<"$(file -b "$png")" || fail "no 48 px PNG icon at ${png#"$root"}"

meta=$usr/share/metainfo/$id.metainfo.xml
[ -f "$meta" ] || fail "no AppStream metadata at usr/share/metainfo/$id.metainfo.xml"
appstreamcli validate --pedantic --no-net "$meta" || fail "appstreamcli validate"
grep -q "<launchable type=\"desktop-id\">$id.desktop</launchable>" "$meta" || fail "metadata does not launch the entry"
grep -q '<project_license>GPL-3.0-or-later</project_license>' "$meta" || fail "metadata names no GPL-3.0-or-later"
grep -qE "<release version=\"$version\" date=\"[0-9]{4}-[0-9]{2}-[0-9]{2}\"/>" "$meta" ||
  fail "metadata's newest release is not $version"

page=$usr/share/man/man1/varkolen.1
[ -f "$page" ] || fail "no manual page at usr/share/man/man1/varkolen.1"
grep -qE "^\.TH VARKOLEN 1 \"[A-Z][a-z]+ [0-9]{4}\" \"Varkolen $version\"" "$page" ||
  fail "the manual page does not name version $version: $(head -1 "$page")"
if grep -q '@' "$page" "$meta"; then fail "a placeholder was left unfilled"; fi
echo "install tree at $usr is complete"
