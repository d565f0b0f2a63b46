#!/usr/bin/env bash
# The size check on small trees made for it: functions at the limit, long
# tables, classes and braces in strings and comments pass; a function one
# line over (free or inside a class) and a file of 500 lines each fail it,
# named in its output; tests are not product files.
set -euo pipefail
check="$1/tools/check-sizes.sh"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

failures=0
# Prints a function of n lines from its signature to its closing brace.
function_of() {
  local name="$1" n="$2"
  echo "int $name(int a,"
  echo "        int b) {"
  for ((i = 0; i < n - 4; i++)); do echo "    a += b; // {"; done
  echo "    return a;"
  echo "}"
}
# case name, expected status, text its output must hold; the tree is made
# under $work/<name> beforehand.
run_case() {
  local name="$1" expected="$2" needle="$3"
  local output status=0
  output=$("$check" "$work/$name" 2>&1) || status=$?
  if [ "$status" -ne "$expected" ] || [[ "$output" != *"$needle"* ]]; then
    echo "FAIL $name: status $status (want $expected), output: $output"
    failures=$((failures + 1))
  fi
}

mkdir -p "$work/fits/ui" "$work/fits/tests"
{
  echo "namespace {"
  echo "constexpr int kTable[] = {"
  for ((i = 0; i < 120; i++)); do echo "    $i, // (a row)"; done
  echo "};"
  function_of Fits 80
  echo "const char* kBrace = \"}}}{\";"
  echo "/* } */"
  echo "} // namespace"
  echo "class CView {"
  echo "public:"
  echo "    void Paint() {"
  echo "        if (m_n > 0) {"
  echo "            m_n = 0;"
  echo "        }"
  echo "    }"
  echo "    int m_n = 0;"
  echo "};"
} >"$work/fits/ui/View.cpp"
for ((i = 0; i < 700; i++)); do echo "// $i"; done >"$work/fits/tests/LongTest.cpp"
run_case fits 0 "sizes: every product file"

mkdir -p "$work/long-function/engine"
{
  echo "#include <cstdio>"
  function_of TooLong 81
} >"$work/long-function/engine/Run.cpp"
run_case long-function 1 "engine/Run.cpp:2: 81 lines"

mkdir -p "$work/long-member/ui"
{
  echo "struct CPanel {"
  function_of Layout 90 | sed 's/^/    /'
  echo "};"
} >"$work/long-member/ui/Panel.h"
run_case long-member 1 "ui/Panel.h:2: 90 lines"

mkdir -p "$work/long-file/platform/gdi"
for ((i = 0; i < 500; i++)); do echo "// $i"; done >"$work/long-file/platform/gdi/Big.cpp"
run_case long-file 1 "platform/gdi/Big.cpp: 500 lines"

exit $((failures > 0))
