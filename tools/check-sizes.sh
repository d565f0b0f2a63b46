#!/usr/bin/env bash
# Fails, naming each, when a product source file (not tests/, bench/ or
# tools/) is 500 lines or longer, or a function in one runs over 80 lines
# from its signature to its closing brace. Long files and functions are
# where a change costs most to read; split them by job.
#
# Functions are found by their braces: a brace opened at namespace or class
# level after a closing parenthesis starts one. Macros and odd layouts can
# fool it; clang-format's layout, which every file has, does not.
#
# Usage: tools/check-sizes.sh [source root]   (default: the repository)
# MAX_FILE and MAX_FN in the environment change the limits (to look for
# the next candidates to split).
set -euo pipefail
root="${1:-$(cd "$(dirname "$0")/.." && pwd)}"
cd "$root"

max_file_lines=${MAX_FILE:-500}
max_function_lines=${MAX_FN:-80}
product="app audio device drivers engine measure platform res shell signal ui"

present=()
for folder in $product; do
  [ -d "$folder" ] && present+=("$folder")
done
[ "${#present[@]}" -gt 0 ] || exit 0

status=0
find "${present[@]}" -type f \( -name '*.h' -o -name '*.cpp' -o -name '*.c' -o -name '*.inc' \) \
  -print0 | sort -z | xargs -0 awk -v maxFile="$max_file_lines" -v maxFn="$max_function_lines" '
function report(msg) { print msg > "/dev/stderr"; status = 1 }
function finish(   ) {
  if (file != "" && lines >= maxFile) report(file ": " lines " lines (the limit is under " maxFile ")")
}
FNR == 1 { finish(); file = FILENAME; lines = 0; depth = 0; inBlock = 0; pending = ""; pendingLine = 0 }
{
  lines++
  line = $0
  # Comments, strings and characters carry no braces that count.
  if (inBlock) {
    if (index(line, "*/") == 0) next
    line = substr(line, index(line, "*/") + 2); inBlock = 0
  }
  gsub(/\\\\/, "", line)
  gsub(/"([^"\\]|\\.)*"/, "\"\"", line)
  gsub(/\047([^\047\\]|\\.)*\047/, "0", line)
  gsub(/\/\*([^*]|\*+[^*\/])*\*+\//, " ", line)
  sub(/\/\/.*/, "", line)
  if (match(line, /\/\*/)) { line = substr(line, 1, RSTART - 1); inBlock = 1 }
  if (line ~ /^[ \t]*#/) next
  for (i = 1; i <= length(line); i++) {
    c = substr(line, i, 1)
    if (c == "{") {
      if (depth == 0 || kind[depth] == "scope") {
        if (pending ~ /(^|[^A-Za-z0-9_])(namespace|class|struct|union|enum)([^A-Za-z0-9_]|$)/ && pending !~ /\)/ ||
            pending ~ /extern[ \t]*""/ || pending ~ /^[ \t]*$/ && depth == 0) {
          k = "scope"
        } else if (pending ~ /\)/ && pending !~ /=[ \t]*$/) {
          k = "function"; start[depth + 1] = pendingLine ? pendingLine : FNR
          name[depth + 1] = pending
        } else {
          k = "block"
        }
      } else {
        k = "block"
      }
      kind[++depth] = k
      pending = ""; pendingLine = 0
    } else if (c == "}") {
      if (depth > 0 && kind[depth] == "function") {
        n = FNR - start[depth] + 1
        if (n > maxFn) {
          sig = name[depth]; gsub(/[ \t]+/, " ", sig); sub(/^ /, "", sig)
          if (length(sig) > 70) sig = substr(sig, 1, 70) "..."
          report(file ":" start[depth] ": " n " lines (the limit is " maxFn "): " sig)
        }
      }
      if (depth > 0) depth--
      pending = ""; pendingLine = 0
    } else if (c == ";") {
      pending = ""; pendingLine = 0
    } else {
      if (!pendingLine && c !~ /[ \t]/) pendingLine = FNR
      pending = pending c
    }
  }
  pending = pending " "
}
END {
  finish()
  if (!status) print "sizes: every product file under " maxFile " lines, every function at most " maxFn
  exit status
}
' || status=1
exit "$status"
