#!/usr/bin/env bash
# cmake --install into a temporary DESTDIR lays out the freedesktop tree: the program, a valid
# desktop entry, the icons and valid AppStream metadata where freedesktop.org desktops look for them.
# Usage: install_tree_test.sh BUILD_DIR APP_ID
set -euo pipefail
build=$1
id=$2
for tool in desktop-file-validate appstreamcli file; do
  command -v "$tool" >/dev/null || { echo "SKIP: $tool is not installed (tools/install-deps.sh installs it)"; exit 77; }
done
root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
DESTDIR=$root cmake --install "$build" --prefix /usr >/dev/null
usr=$root/usr
fail() { echo "FAIL: $*"; exit 1; }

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
appstreamcli validate --no-net "$meta" || fail "appstreamcli validate"
grep -q "<launchable type=\"desktop-id\">$id.desktop</launchable>" "$meta" || fail "metadata does not launch the entry"
echo "install tree at $usr is complete"
