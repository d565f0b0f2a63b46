#!/usr/bin/env bash
# The layering check on small trees made for it: a tree whose includes point
# down passes; an upward include and two subfolders that include each other
# each fail it, named in its output, and so does the engine reaching up to
# the framework or the screen.
set -euo pipefail
check="$1/tools/check-layering.sh"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

failures=0
# case name, expected status, text its output must hold, then the tree as
# "file:included header" pairs.
run_case() {
  local name="$1" expected="$2" needle="$3"
  shift 3
  local root="$work/$name"
  for pair in "$@"; do
    local file="${pair%%:*}" target="${pair#*:}"
    mkdir -p "$root/$(dirname "$file")" "$root/$(dirname "$target")"
    touch "$root/$target"
    echo "#include \"$target\"" >>"$root/$file"
  done
  local output status=0
  output=$("$check" "$root" 2>&1) || status=$?
  if [ "$status" -ne "$expected" ] || [[ "$output" != *"$needle"* ]]; then
    echo "FAIL $name: status $status (want $expected), output: $output"
    failures=$((failures + 1))
  fi
}

run_case down 0 "every include points down" \
  "engine/Engine.cpp:measure/Source.h" "shell/Frame.cpp:ui/View.h" \
  "ui/View.cpp:platform/window/WinUser.h" \
  "platform/window/Paint.cpp:platform/gdi/Gdi.h"
run_case upward 1 'platform/ may not include "engine/App.h"' \
  "platform/kernel/Kernel.cpp:engine/App.h"
run_case engine-framework 1 'engine/ may not include "platform/afx/CWinApp.h"' \
  "engine/Engine.cpp:platform/afx/CWinApp.h" "engine/Engine.h:platform/kernel/Kernel.h"
run_case engine-screen 1 'engine/ may not include "ui/View.h"' \
  "engine/Engine.cpp:ui/View.h"
run_case subfolder-loop 1 $'loop:\n  platform/gdi\n  platform/window' \
  "platform/gdi/Gdi.h:platform/window/WindowRect.h" \
  "platform/window/WinUser.h:platform/gdi/Gdi.h"

exit $((failures > 0))
