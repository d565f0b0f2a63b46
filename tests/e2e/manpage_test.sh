#!/usr/bin/env bash
# The manual page formats without a single groff warning, has every section
# a reader looks for, and documents every variable the program reads and
# every option its --help names.
#
# Usage: manpage_test.sh <page> <program>
set -euo pipefail
page=$1
tarvo=$2
fail() { echo "FAIL: $*"; exit 1; }
warnings=$(groff -man -ww -z "$page" 2>&1)
[ -z "$warnings" ] || fail "groff warns: $warnings"
for section in NAME SYNOPSIS DESCRIPTION OPTIONS ENVIRONMENT KEYS "EXIT STATUS" FILES EXAMPLES; do
    grep -q "^\.SH \"\?$section\"\?$" "$page" || fail "no section $section"
done
for variable in TARVO_DISPLAY TARVO_INPUT TARVO_OUTPUT TARVO_ALSA_CONFIG TARVO_SIM \
    TARVO_SCREENSHOT TARVO_TIMINGS TARVO_INSTANCE_DIR; do
    grep -q "^\.B $variable$" "$page" || fail "no entry for $variable"
done
# The page writes a hyphen in an option as \-.
options=$("$tarvo" --help | grep -o -- '--[a-z][a-z-]*' | sort -u)
[ -n "$options" ] || fail "--help names no option"
for option in $options; do
    grep -qF -- "${option//-/\\-}" "$page" || fail "$option is not in the page"
done
