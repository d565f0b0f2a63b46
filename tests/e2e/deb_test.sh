#!/usr/bin/env bash
# The Debian package, built from the build tree as `make deb` builds it and
# unpacked with dpkg-deb -x into a scratch folder: what it holds, the
# dependencies dpkg-shlibdeps found, and the program starting from the
# unpacked tree.
#
# Usage: deb_test.sh <build dir> <source dir>
set -euo pipefail
build=$(cd "$1" && pwd)
source=$(cd "$2" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

cpack --config "$build/CPackConfig.cmake" -G DEB -B "$work/out" >"$work/cpack.log" 2>&1 ||
    { cat "$work/cpack.log"; fail "cpack"; }
arch=$(dpkg --print-architecture)
debs=("$work"/out/tarvo_*_"$arch".deb)
[ ${#debs[@]} -eq 1 ] && [ -f "${debs[0]}" ] || fail "no tarvo_<version>_$arch.deb: $(ls "$work/out")"
deb=${debs[0]}

field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = tarvo ] || fail "package name $(field Package)"
[ "$(field Section)" = sound ] || fail "section $(field Section)"
[ -n "$(field Maintainer)" ] || fail "no maintainer"
[ "$(basename "$deb")" = "tarvo_$(field Version)_$arch.deb" ] || fail "file name $(basename "$deb")"
for lib in libc6 libsdl2 libasound2 libfontconfig1 libfreetype6 libpng16; do
    grep -q "$lib" <<<"$(field Depends)" || fail "Depends lacks $lib: $(field Depends)"
done

root=$work/root
dpkg-deb -x "$deb" "$root"
for file in usr/bin/tarvo usr/share/applications/org.tarvo.Tarvo.desktop \
    usr/share/metainfo/org.tarvo.Tarvo.metainfo.xml usr/share/man/man1/tarvo.1.gz \
    usr/share/doc/tarvo/copyright usr/share/doc/tarvo/changelog.gz; do
    test -f "$root/$file" || fail "no $file"
done
for size in 48 64 128 256; do
    test -f "$root/usr/share/icons/hicolor/${size}x${size}/apps/tarvo.png" || fail "no ${size}px icon"
done
gzip -t "$root/usr/share/man/man1/tarvo.1.gz" || fail "the manual page is not gzip"
# Stripped, as Debian wants: no debugging sections in the program.
if grep -q '\.debug_info' <<<"$(readelf -S "$root/usr/bin/tarvo")"; then fail "the program is not stripped"; fi

grep -q "^tarvo $(field Version)$" <<<"$("$root/usr/bin/tarvo" --version)" ||
    fail "--version: $("$root/usr/bin/tarvo" --version)"
# The version is written by hand in several places besides the build's
# own: each must say what the program says.
version=$("$root/usr/bin/tarvo" --version | sed -n '1s/^tarvo //p')
man_version=$(zcat "$root/usr/share/man/man1/tarvo.1.gz" |
    sed -n 's/^\.TH .*"Tarvo \([^"]*\)".*/\1/p')
[ "$man_version" = "$version" ] || fail "the manual page says version '$man_version', not $version"
changelog_version=$(zcat "$root/usr/share/doc/tarvo/changelog.gz" |
    sed -n '1s/^tarvo (\([^)]*\)).*/\1/p')
[ "$changelog_version" = "$version" ] ||
    fail "the changelog's newest entry is '$changelog_version', not $version"
# The newest release comes first.
metainfo_version=$(grep -o '<release version="[^"]*"' \
    "$root/usr/share/metainfo/org.tarvo.Tarvo.metainfo.xml" | head -1 | cut -d'"' -f2)
[ "$metainfo_version" = "$version" ] ||
    fail "the metainfo's newest release is '$metainfo_version', not $version"
# The version record's strings, beside the numbers --version prints.
for name in FileVersion ProductVersion; do
    string=$(sed -n "s/.*u\"$name\", u\"\([^\"]*\)\".*/\1/p" "$source/res/TarvoResources.cpp")
    [ "$string" = "$version" ] || fail "the resources' $name is '$string', not $version"
done
grep -q -- "--version" <<<"$("$root/usr/bin/tarvo" --help)" || fail "--help: $("$root/usr/bin/tarvo" --help)"
