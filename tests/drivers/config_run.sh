#!/usr/bin/env bash
# The devices chosen as a desktop user would: once, in the user's file,
# then every start without variables measures through them; an option or
# a variable outranks the file for one run; a bad file is one line naming
# its line; --save-config writes the file the next start reads; --input
# auto takes the one interface with a hw: name, and only one.
set -uo pipefail
tarvo=$1
conf=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/inst" "$work/cfg/tarvo"
unset TARVO_INPUT TARVO_OUTPUT
export TARVO_INSTANCE_DIR=$work/inst TARVO_DISPLAY=headless TARVO_SCREENSHOT=$work/screen.png
export XDG_CONFIG_HOME=$work/cfg TARVO_ALSA_CONFIG=$conf
# The simulated room gives another lag than the card, so each run shows
# which device it measured through.
export TARVO_SIM=ref=1ms,meas=31ms
file=$work/cfg/tarvo/tarvo.conf
fail() { echo "FAIL: $*"; exit 1; }

lag_of() { # exit code|the screen's milliseconds line|standard error
    local out
    out=$("$tarvo" "$@" 2>"$work/err")
    echo "$?|$(sed -n 3p <<<"$out")|$(head -c 300 "$work/err")"
}

printf '# mine\ninput = alsa:testcard\noutput = alsa:testcard\n' >"$file"
expect() { # what lag_of printed, what it should have, for which run
    [ "$1" = "$2" ] || fail "$3: $1"
}
expect "$(lag_of)" "0|Milliseconds: 10.0|" "the file's card"
expect "$(lag_of -i sim -o sim)" "0|Milliseconds: 30.0|" "the options outrank the file"
expect "$(TARVO_INPUT=sim TARVO_OUTPUT=sim lag_of)" "0|Milliseconds: 30.0|" \
    "the variables outrank the file"

printf 'input = alsa:testcard\nspeed = fast\n' >"$file"
expect "$(lag_of)" "2||tarvo: $file:2: unknown key 'speed' (input and output are known)" \
    "a bad key"

# A name ALSA does not know is named by where it was given.
printf '\n# the desk\ninput = alsa:nosuch\n' >"$file"
expect "$(lag_of)" "2||tarvo: $file:3: input: ALSA knows no PCM named 'nosuch' (see tarvo --list-devices)" \
    "the file's unknown input"
expect "$(lag_of -i sim -o alsa:nosuch)" \
    "2||tarvo: --output: ALSA knows no PCM named 'nosuch' (see tarvo --list-devices)" \
    "an unknown --output"

# Saved once, read from then on; the user's comment stays.
printf '# mine\ninput = none\n' >"$file"
"$tarvo" --input alsa:testcard --output alsa:testcard --save-config 2>"$work/err" ||
    fail "--save-config: $(cat "$work/err")"
[ "$(cat "$file")" = "# mine
input = alsa:testcard
output = alsa:testcard" ] || fail "the saved file: $(cat "$file")"
expect "$(lag_of)" "0|Milliseconds: 10.0|" "after --save-config"

# The test card has no hw: name: auto takes nothing, says so and lists it.
"$tarvo" --input auto >/dev/null 2>"$work/err"
[ $? -eq 2 ] || fail "--input auto without a hw: interface did not exit 2"
grep -q "^  alsa:testcard  not a hw: name$" "$work/err" || fail "--input auto said: $(cat "$work/err")"
cp "$file" "$work/before"
"$tarvo" --list-devices --save-config >/dev/null 2>"$work/err"
[ $? -eq 2 ] && cmp -s "$file" "$work/before" || fail "auto's failure saved something"

# An interface by a hw: name: the test card behind pcm.hw's arguments, and
# an entry that only makes the listing name it, as the system's hints do.
hw_card() { # name: the entry that lists hw:CARD=<name>,DEV=0
    echo "pcm.\"hw:CARD=$1,DEV=0\" { type null }"
}
{
    cat "$conf"
    echo 'pcm.hw { @args [ CARD DEV ] @args.CARD { type string } @args.DEV { type integer default 0 }'
    echo '  type tarvotest card $CARD reference_ms 1 measured_ms 11 }'
    hw_card USBTest
} >"$work/one.conf"
rm -f "$file"
export TARVO_ALSA_CONFIG=$work/one.conf
expect "$(lag_of --input auto)" \
    "0|Milliseconds: 10.0|tarvo: --input auto: measuring through hw:CARD=USBTest,DEV=0" \
    "--input auto, input and output on the one interface"
"$tarvo" --list-devices --save-config >/dev/null 2>"$work/err" || fail "save: $(cat "$work/err")"
grep -qx "input = alsa:hw:CARD=USBTest,DEV=0" "$file" &&
    grep -qx "output = alsa:hw:CARD=USBTest,DEV=0" "$file" || fail "auto saved: $(cat "$file")"
expect "$(lag_of)" "0|Milliseconds: 10.0|" "a plain start after --list-devices --save-config"

{ cat "$work/one.conf"; hw_card Second; } >"$work/two.conf"
TARVO_ALSA_CONFIG=$work/two.conf "$tarvo" --input auto >/dev/null 2>"$work/err"
code=$?
[ $code -eq 2 ] && grep -q "^tarvo: --input auto: 2 interfaces can serve; choose one with --input:$" \
    "$work/err" && grep -q "^  --input alsa:hw:CARD=Second,DEV=0" "$work/err" ||
    fail "two interfaces: $code, $(cat "$work/err")"

# A list that cannot be written is said, not taken for a success.
"$tarvo" --list-devices >/dev/full 2>"$work/err"
code=$?
[ $code -eq 74 ] && grep -q "^tarvo: cannot write to standard output: No space left on device$" "$work/err" ||
    fail "--list-devices into a full device: $code, $(cat "$work/err")"
echo ok
