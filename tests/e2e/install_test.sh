#!/usr/bin/env bash
# cmake --install into a scratch prefix: the program, a desktop entry that
# desktop-file-validate accepts, and the icon in the hicolor theme.
set -euo pipefail
build=$1
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
cmake --install "$build" --prefix "$prefix" >/dev/null
test -x "$prefix/bin/tarvo" || { echo "FAIL: no program"; exit 1; }
desktop-file-validate "$prefix/share/applications/tarvo.desktop"
for size in 48 64 128 256; do
    test -f "$prefix/share/icons/hicolor/${size}x${size}/apps/tarvo.png" ||
        { echo "FAIL: no ${size}px icon"; exit 1; }
done
"$prefix/bin/tarvo" --version
