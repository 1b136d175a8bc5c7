#!/usr/bin/env bash
# Checks a Debian package made by cpack from this source tree:
#   - its version is the newest versioned section of CHANGELOG.md, and both of
#     its programs print that version with --version;
#   - it holds the Debian files: copyright, changelog.gz, the gzip'd manual
#     pages and the lintian override of the static link;
#   - lintian reports no error and no warning (its other notes are shown);
#   - a second build of the same source, in another build tree, gives a
#     package of the same bytes.
#
#   tools/check_package.sh DEB
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
deb="$(realpath "$1")"
work="$(mktemp -d "${TMPDIR:-/tmp}/check_package.XXXXXX")"
trap 'rm -rf "$work"' EXIT

# The version: the package's, CHANGELOG.md's newest and --version's.
version="$(dpkg-deb -f "$deb" Version)"
newest="$(sed -n 's/^## \[\([0-9][0-9.]*\)\] - .*/\1/p' "$root/CHANGELOG.md" | head -n 1)"
if [ "$version" != "$newest" ]; then
    echo "the package is version $version, the newest section of CHANGELOG.md $newest"
    exit 1
fi
dpkg-deb -x "$deb" "$work/root"
usr="$work/root/usr"
for program in ripplegen powerspec; do
    printed="$("$usr/bin/$program" --version)"
    if [ "$printed" != "$program $version" ]; then
        echo "$program --version prints \"$printed\", not \"$program $version\""
        exit 1
    fi
done
echo "version $version: the package, the newest section of CHANGELOG.md, --version of both programs"

doc="share/doc/ripple-spectrum"
for file in "$doc/copyright" "$doc/changelog.gz" share/man/man1/powerspec.1.gz \
    share/man/man1/ripplegen.1.gz share/man/ja/man1/powerspec.1.gz share/man/ja/man1/ripplegen.1.gz \
    share/lintian/overrides/ripple-spectrum; do
    test -s "$usr/$file" || { echo "the package lacks /usr/$file"; exit 1; }
done
grep -q "^License: Expat" "$usr/$doc/copyright"
zcat "$usr/$doc/changelog.gz" | head -n 1 | grep -q "^ripple-spectrum ($version) "
echo "Debian files: copyright, changelog.gz (newest entry $version), gzip'd manual pages, the lintian override"

# lintian: any error or warning fails; infos and pedantic notes are shown.
command -v lintian >/dev/null || { echo "lintian is not installed (Debian package lintian)"; exit 1; }
status=0
lintian --fail-on error,warning --display-info --pedantic "$deb" >"$work/lintian.out" 2>&1 || status=$?
grep -v '^running with root privileges is not recommended!$' "$work/lintian.out" || true
if ((status)); then
    echo "lintian failed (status $status)"
    exit 1
fi
echo "lintian: no error, no warning (--display-info --pedantic: $(grep -c '^[IP]:' "$work/lintian.out" || true) notes)"

# The same source built again in another tree: the same bytes. The files' times come from
# SOURCE_DATE_EPOCH or the commit's date (cmake/cpack_project_config.cmake).
cmake -S "$root" -B "$work/second" -G Ninja -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF \
    -DCMAKE_DISABLE_FIND_PACKAGE_benchmark=ON >/dev/null
cmake --build "$work/second" >/dev/null
(cd "$work/second" && cpack -B "$work/second-package" >/dev/null)
if ! cmp "$deb" "$work/second-package/$(basename "$deb")"; then
    echo "a second build of the same source gives a package of other bytes"
    exit 1
fi
echo "a second build in another tree: the same bytes ($(wc -c <"$deb") bytes)"
