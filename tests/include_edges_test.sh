#!/usr/bin/env bash
# The build itself holds the layers: each case preprocesses one header with
# the include path a target compiles with, and expects the header to be
# found ("sees") or not found ("refused"). A header that is not in the
# source tree fails the case, so that a moved file cannot pass as refused.
#
# Usage: include_edges_test.sh <source root> <compiler> <case>...
#   case: <target>|<header>|sees or refused|<include dirs, ':'-separated>
set -uo pipefail
root="$1"
cxx="$2"
shift 2

failures=0
for case in "$@"; do
  IFS='|' read -r target header expected dirs <<<"$case"
  if [ ! -f "$root/$header" ]; then
    echo "FAIL $target: $header is not in the source tree"
    failures=$((failures + 1))
    continue
  fi
  flags=()
  IFS=':' read -r -a list <<<"$dirs"
  for dir in "${list[@]}"; do
    [ -n "$dir" ] && flags+=("-I$dir")
  done
  output=$(printf '#include "%s"\n' "$header" |
    "$cxx" -std=c++20 -E -x c++ "${flags[@]}" -o /dev/null - 2>&1)
  status=$?
  if [ "$expected" = sees ] && [ "$status" -eq 0 ]; then
    echo "ok   $target sees $header"
  elif [ "$expected" = refused ] && [ "$status" -ne 0 ] &&
    missing=$(grep '^<stdin>:1:' <<<"$output" | grep -F "$header"); then
    # Not found at the include itself: a header found whose own includes
    # then fail is no proof.
    echo "ok   $target cannot include $header: $missing"
  else
    echo "FAIL $target, $header: expected $expected, compiler exited $status:"
    echo "$output" | head -n 5
    failures=$((failures + 1))
  fi
done
[ "$failures" -eq 0 ]
