#!/usr/bin/env bash
# The program as a script sees it: a headless run's five lines and its
# PNG and exit code 0; without a lag, a sixth line with the reason and exit
# code 1; --version; a bad argument, a bad TARVO_DISPLAY and an SDL window
# without a display each one line on standard error and exit code 2.
set -uo pipefail
tarvo=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/inst"
export TARVO_INSTANCE_DIR=$work/inst
fail() { echo "FAIL: $*"; exit 1; }

out=$(TARVO_DISPLAY=headless TARVO_SCREENSHOT="$work/screen.png" "$tarvo") || fail "headless run: $?"
expected="$work/screen.png
Done
Milliseconds: 10.0
Feet: 11.32
Meters: 3.45"
[ "$out" = "$expected" ] || fail "headless run printed: $out"
[ "$(head -c 8 "$work/screen.png" | od -An -c | tr -d ' ')" = "211PNG\r\n032\n" ] || fail "no PNG"

# Without a lag: the four lines, then the reason line, and exit code 1.
check_no_lag() { # expected reason line, then the environment
    local reason=$1
    shift
    out=$(env TARVO_DISPLAY=headless TARVO_SCREENSHOT="$work/s2.png" "$@" "$tarvo")
    local rc=$?
    [ $rc -eq 1 ] || fail "$* ended with $rc, not 1"
    [ "$(printf '%s\n' "$out" | tail -5)" = "Error - Increase Volume
Milliseconds: 0.0
Feet: 0.00
Meters: 0.00
$reason" ] || fail "$* printed: $out"
}
check_no_lag "The click could not be played: check the audio output" TARVO_OUTPUT=null
check_no_lag "No analyser: plug in the audio interface" TARVO_INPUT=none
check_no_lag "Input 2 must hear the click first: swap the microphones" TARVO_SIM=ref=11ms,meas=1ms

version=$("$tarvo" --version)
[ "${version%%$'\n'*}" = "tarvo 1.0.0.1" ] || fail "--version"

check_refused() { # expected message prefix, then the command
    local prefix=$1
    shift
    err=$("$@" 2>&1 >/dev/null)
    local rc=$?
    [ $rc -eq 2 ] || fail "$* ended with $rc, not 2"
    [ "$(printf '%s\n' "$err" | grep -c '^tarvo: ')" -eq 1 ] || fail "$*: $err"
    grep -q "^$prefix" <<<"$err" || fail "$*: $err"
}
check_refused "tarvo: unrecognized option '--frobnicate'" "$tarvo" --frobnicate
check_refused "tarvo: unexpected argument 'now'" "$tarvo" now
check_refused "tarvo: --count goes with --measure" "$tarvo" --count 3
check_refused "tarvo: TARVO_DISPLAY='x11'" env TARVO_DISPLAY=x11 "$tarvo"
check_refused "tarvo: cannot open a window: neither \$DISPLAY nor \$WAYLAND_DISPLAY" \
    env -u DISPLAY -u WAYLAND_DISPLAY TARVO_DISPLAY=sdl "$tarvo"
# A display that does not answer: the one line names the variable that led
# there, and nothing the display libraries print on their search follows it.
check_stale_display() { # expected line, then the environment
    local expected=$1
    shift
    err=$(env "$@" TARVO_DISPLAY=sdl "$tarvo" 2>&1 >/dev/null)
    local rc=$?
    [ $rc -eq 2 ] || fail "$* ended with $rc, not 2"
    [ "$err" = "$expected" ] || fail "$* said: $err"
}
check_stale_display "tarvo: cannot open a window: no display answers at \$DISPLAY (:987); check \
the variable, or unset it to measure without a window" -u WAYLAND_DISPLAY DISPLAY=:987
check_stale_display "tarvo: cannot open a window: no display answers at \$WAYLAND_DISPLAY \
(tarvo-none-987); check the variable, or unset it to measure without a window" \
    -u DISPLAY WAYLAND_DISPLAY=tarvo-none-987 XDG_RUNTIME_DIR=/nonexistent
echo ok
