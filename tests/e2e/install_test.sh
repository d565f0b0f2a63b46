#!/usr/bin/env bash
# cmake --install into a scratch prefix: the program, a desktop entry that
# desktop-file-validate accepts, its icon in the hicolor theme, AppStream
# metainfo that appstreamcli accepts for that entry, and a manual page that
# man finds.
set -euo pipefail
build=$1
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
fail() { echo "FAIL: $*"; exit 1; }
id=org.tarvo.Tarvo
cmake --install "$build" --prefix "$prefix" >/dev/null
test -x "$prefix/bin/tarvo" || fail "no program"
desktop-file-validate "$prefix/share/applications/$id.desktop"
for size in 48 64 128 256; do
    test -f "$prefix/share/icons/hicolor/${size}x${size}/apps/tarvo.png" || fail "no ${size}px icon"
done
metainfo=$prefix/share/metainfo/$id.metainfo.xml
appstreamcli validate --no-net "$metainfo"
grep -q "<launchable type=\"desktop-id\">$id.desktop</launchable>" "$metainfo" ||
    fail "the metainfo does not launch $id.desktop"
MANPATH=$prefix/share/man man -w tarvo | grep -q "^$prefix/share/man/man1/tarvo.1.gz$" ||
    fail "man does not find the installed page"
"$prefix/bin/tarvo" --version
