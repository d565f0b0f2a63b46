#!/usr/bin/env bash
# The program measuring through ALSA as a user would run it: its input and
# output on the test sound card, brought by a configuration file, and the
# lag the card's own delays give. A second card with other delays shows the
# figure comes from the card and not from the simulator.
set -uo pipefail
tarvo=$1
conf=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/inst"
export TARVO_INSTANCE_DIR=$work/inst TARVO_DISPLAY=headless TARVO_SCREENSHOT=$work/screen.png
fail() { echo "FAIL: $*"; exit 1; }

measure() { # configuration file; prints the four result lines
    TARVO_ALSA_CONFIG=$1 TARVO_INPUT=alsa:testcard TARVO_OUTPUT=alsa:testcard "$tarvo" | tail -4
}

out=$(measure "$conf") || fail "run: $?"
[ "$out" = "Done
Milliseconds: 10.0
Feet: 11.32
Meters: 3.45" ] || fail "the test card printed: $out"

sed 's/measured_ms 11/measured_ms 21/' "$conf" >"$work/far.conf"
out=$(measure "$work/far.conf") || fail "run: $?"
[ "$(head -2 <<<"$out")" = "Done
Milliseconds: 20.0" ] || fail "the card with the measured microphone 21 ms away printed: $out"

grep -q '^  \* TARVO_INPUT=alsa:testcard ' <<<"$(TARVO_ALSA_CONFIG=$conf "$tarvo" --list-devices)" ||
    fail "--list-devices does not offer the card's capture"
echo ok
