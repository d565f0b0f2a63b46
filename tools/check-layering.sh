#!/usr/bin/env bash
# Fails, naming each offending line, when a source file includes a folder
# that its own folder may not depend on. Dependencies point down only:
# product -> platform -> system libraries; only app/ wires drivers to the
# product, and the engine to the framework (the application object). Within
# the product the shell holds the screen (ui/); the measurement engine
# (engine/) knows neither of them nor the framework, and they reach it only
# through the interface beside the result record (measure/).
#
# Usage: tools/check-layering.sh [source root]   (default: the repository)
set -euo pipefail
root="${1:-$(cd "$(dirname "$0")/.." && pwd)}"
cd "$root"

# Folder -> the include prefixes its files may use (besides their own folder
# and system headers in angle brackets).
declare -A allowed=(
  [platform]=""
  [measure]=""
  [res]="platform/ measure/"
  [signal]="platform/"
  [device]="platform/"
  [audio]="platform/"
  [ui]="platform/ res/ measure/"
  [shell]="platform/ ui/ res/ measure/"
  [engine]="platform/ signal/ device/ audio/ measure/"
  [drivers]="platform/ device/protocol/ res/ measure/"
)
# Folder -> include prefixes taken back out of what it is allowed above.
declare -A denied=(
  [engine]="platform/afx/"
)
# Project folders whose headers a quoted include can name; anything else in
# quotes (a folder-local header) is not a layer crossing.
layers="platform res measure signal device audio ui engine shell drivers app tests bench tools"

status=0
for folder in "${!allowed[@]}"; do
  [ -d "$folder" ] || continue
  while IFS= read -r -d '' file; do
    lineno=0
    while IFS= read -r line || [ -n "$line" ]; do
      lineno=$((lineno + 1))
      [[ "$line" =~ ^[[:space:]]*#[[:space:]]*include[[:space:]]*\"([^\"]+)\" ]] || continue
      target="${BASH_REMATCH[1]}"
      top="${target%%/*}"
      [ "$top" != "$target" ] || continue
      [[ " $layers " == *" $top "* ]] || continue
      [ "$top" = "$folder" ] && continue
      ok=0
      for prefix in ${allowed[$folder]}; do
        if [[ "$target" == "$prefix"* ]]; then ok=1; break; fi
      done
      for prefix in ${denied[$folder]:-}; do
        if [[ "$target" == "$prefix"* ]]; then ok=0; break; fi
      done
      if [ "$ok" -eq 0 ]; then
        echo "$file:$lineno: $folder/ may not include \"$target\": $line" >&2
        status=1
      fi
    done <"$file"
  done < <(find "$folder" -type f \( -name '*.h' -o -name '*.hpp' -o -name '*.cpp' -o -name '*.c' -o -name '*.inc' \) -print0)
done

# The rules above see only top-level folders; subfolders (platform/gdi,
# platform/window, drivers/alsa...) may still include each other in a
# loop. Each include between two folders that exist is an edge, and tsort
# names the folders of any loop.
folder_edges() {
  local present=()
  for folder in $layers; do
    [ -d "$folder" ] && present+=("$folder")
  done
  [ "${#present[@]}" -gt 0 ] || return 0
  find "${present[@]}" \
    -type f \( -name '*.h' -o -name '*.hpp' -o -name '*.cpp' -o -name '*.c' -o -name '*.inc' \) \
    -exec grep -sHE '^[[:space:]]*#[[:space:]]*include[[:space:]]*"[^"]+/[^"]+"' {} + |
    sed -E 's|^([^:]*)/[^/:]*:[^"]*"([^"]*)/[^/"]*".*$|\1 \2|' |
    while read -r from to; do
      [ "$from" != "$to" ] && [ -d "$to" ] && echo "$from $to"
    done | sort -u
}
loops=$(folder_edges | tsort 2>&1 >/dev/null || true)
if [ -n "$loops" ]; then
  echo "folders that include each other in a loop:" >&2
  echo "$loops" | sed -nE 's/^tsort: ([^:]+)$/  \1/p' >&2
  status=1
fi

if [ "$status" -eq 0 ]; then
  echo "layering: every include points down, and no folders include each other in a loop"
fi
exit "$status"
