#!/usr/bin/env bash
# SPDX-FileCopyrightText: The Varkolen developers
# SPDX-License-Identifier: GPL-3.0-or-later
# dpkg-buildpackage builds the binary package from a copy of the checkout (tracked and new files,
# as the next commit would have them): the program hardened, its symbols in a -dbgsym package
# beside it, its dependencies from dpkg-shlibdeps, the fonts and the Polish Qt translations
# recommended, and lintian --pedantic finds no error and no warning.
# The package's own run of the tests is left out (nocheck): this test runs in the same ctest as
# every other test, and the tests are not part of the package.
# Usage: debian_package_test.sh SOURCE_DIR
set -euo pipefail
source=$1
. "$(dirname "$0")/cannot_run.sh"
need git dpkg-buildpackage dh dpkg-deb lintian hardening-check
git -C "$source" rev-parse --git-dir >/dev/null 2>&1 || cannot_run "$source is not a git checkout"
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
mkdir "$out/varkolen"
(cd "$source" && git ls-files -z --cached --others --exclude-standard |
  while IFS= read -r -d '' f; do [ -e "$f" ] && printf '%s\0' "$f"; done |
  tar --null -T - -cf -) | tar -xf - -C "$out/varkolen"

started=$(date +%s)
(cd "$out/varkolen" &&
  DEB_BUILD_OPTIONS="nocheck parallel=$(nproc)" dpkg-buildpackage -us -uc -b -Pnocheck) \
  >"$out/build.log" 2>&1 || { tail -n 60 "$out/build.log"; fail "dpkg-buildpackage"; }
echo "dpkg-buildpackage took $(($(date +%s) - started)) s"
if grep -E '(^|[^a-z])warning:' "$out/build.log"; then fail "the build gives compiler warnings"; fi

version=$(dpkg-parsechangelog -l "$out/varkolen/debian/changelog" -S Version)
arch=$(dpkg-architecture -q DEB_HOST_ARCH)
deb=$out/varkolen_${version}_$arch.deb
dbgsym=$out/varkolen-dbgsym_${version}_$arch.deb
[ -f "$deb" ] || fail "no ${deb##*/}"
[ -f "$dbgsym" ] || fail "no ${dbgsym##*/} beside the package"

depends=$(dpkg-deb -f "$deb" Depends)
echo "Depends: $depends"
for lib in libqt6core6 libqt6gui6 libqt6widgets6; do
  grep -qE "(^|, )$lib( |,|$)" <<<"$depends" || fail "Depends lacks $lib"
done
recommends=$(dpkg-deb -f "$deb" Recommends)
for package in fonts-liberation2 qt6-translations-l10n; do
  grep -qE "(^|, )$package( |,|$)" <<<"$recommends" || fail "Recommends lacks $package"
done

dpkg-deb -c "$deb" >"$out/contents"
for path in usr/bin/varkolen usr/share/man/man1/varkolen.1.gz usr/share/doc/varkolen/copyright \
  usr/share/applications/io.github.varkolen.Varkolen.desktop \
  usr/share/metainfo/io.github.varkolen.Varkolen.metainfo.xml; do
  grep -q " \./$path\$" "$out/contents" || fail "the package has no $path"
done

dpkg-deb -x "$deb" "$out/root"
grep -q '^License: GPL-3+' "$out/root/usr/share/doc/varkolen/copyright" || fail "copyright names no GPL-3+"
# hardening-check's status counts checks beyond the four asked for here, and fortify.
report=$(hardening-check "$out/root/usr/bin/varkolen" || true)
echo "$report"
for check in 'Position Independent Executable' 'Stack protected' 'Read-only relocations' 'Immediate binding'; do
  grep -q "^ $check: yes" <<<"$report" || fail "hardening-check: $check is not yes"
done
grep -qE '^ Fortify Source functions: (yes|unknown, no protectable libc functions used)' <<<"$report" ||
  grep -q '^ Fortify Source functions: no, only unprotected functions found' <<<"$report" ||
  fail "hardening-check: fortify"

report=$(lintian --pedantic "$deb" 2>&1 | grep -v 'running with root privileges' || true)
echo "lintian --pedantic: ${report:-clean}"
if grep -qE '^[EW]:' <<<"$report"; then fail "lintian reports errors or warnings"; fi
echo "package ${deb##*/} and ${dbgsym##*/} are sound"
