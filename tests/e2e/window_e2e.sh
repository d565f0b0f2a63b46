#!/usr/bin/env bash
# The real window under Xvfb with a window manager: a real click on the
# button, the window captured and compared with the headless rendering of
# the same state, a second start bringing the first forward, minimising
# ending the program, and Space and Ctrl+Q from the keyboard. Skips (exit 77) only where Xvfb cannot start.
#
# Usage: window_e2e.sh <tarvo binary> [<screenshot to keep>]
set -euo pipefail

tarvo=$1
keep=${2:-}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

if ! xvfb-run -a -s "-screen 0 800x700x24" true >"$work/xvfb.log" 2>&1; then
    echo "SKIP: Xvfb cannot start here: $(tail -1 "$work/xvfb.log")"
    exit 77
fi

# The reference: the same measurement rendered in memory.
mkdir -p "$work/inst-headless"
TARVO_DISPLAY=headless TARVO_INSTANCE_DIR="$work/inst-headless" \
    TARVO_SCREENSHOT="$work/headless.png" "$tarvo" >"$work/headless.out"

cat >"$work/session.sh" <<'SESSION'
#!/usr/bin/env bash
set -u
tarvo=$1
work=$2
fail() { echo "FAIL: $*"; exit 1; }
# Runs the given command (a click or a key on the window) up to three
# times, until the window, shot into the first argument, shows exactly what
# the headless run showed; false when it never does.
shows_headless_after() {
    local shot=$1
    shift
    for _ in 1 2 3; do
        sleep 1
        "$@"
        for _ in $(seq 40); do
            sleep 0.25
            import -window "$win" "$shot" 2>/dev/null || continue
            [ "$(compare -metric AE "$shot" "$work/headless.png" null: 2>&1)" = "0" ] && return 0
        done
    done
    return 1
}
# Starts the program in a window, its output in the first argument, and
# sets app and win; fails when no window appears.
start_window() {
    TARVO_DISPLAY=sdl "$tarvo" >"$1" 2>&1 &
    app=$!
    win=
    for _ in $(seq 100); do
        win=$(xdotool search --class tarvo 2>/dev/null | head -1) && [ -n "$win" ] && break
        sleep 0.1
    done
    [ -n "$win" ] || fail "no window appeared: $(cat "$1")"
    timeout 5 xdotool windowactivate --sync "$win" 2>/dev/null || true
}
# Gives the program up to 10 s to end.
wait_for_end() {
    for _ in $(seq 100); do kill -0 $app 2>/dev/null || break; sleep 0.1; done
}
# The window manager is ready once it runs its start-up command, after it
# has taken the screen and managed what was there. Its check property on
# the root window comes earlier: a window mapped in between is reparented
# while mapped, and the unmap that costs reads to SDL as a minimise, which
# ends the program.
openbox --startup "touch $work/wm-ready" >/dev/null 2>&1 &
wm=$!
# A failed check must not leave the program holding the session's output.
trap 'kill $wm ${app:-} 2>/dev/null' EXIT
for _ in $(seq 100); do
    [ -e "$work/wm-ready" ] && break
    sleep 0.1
done
[ -e "$work/wm-ready" ] || fail "the window manager did not start"
mkdir -p "$work/inst"
export TARVO_INSTANCE_DIR="$work/inst"
start_window "$work/window.out"
# The desktop entry finds the window by its class; the icon is icon 128's.
grep -q '"tarvo"' <<<"$(xprop -id "$win" WM_CLASS)" || fail "WM class: $(xprop -id "$win" WM_CLASS)"
grep -q 'Icon (32 x 32)' <<<"$(xprop -id "$win" _NET_WM_ICON)" || fail "no 32 x 32 window icon"
# The title names the analyser; the window manager offers no maximise (the
# Motif hints allow move, minimise and close only).
title=$(xprop -id "$win" _NET_WM_NAME)
[ "$title" = '_NET_WM_NAME(UTF8_STRING) = "Tarvo — simulated analyser"' ] || fail "title: $title"
hints=$(xprop -id "$win" _MOTIF_WM_HINTS)
[[ "$hints" == *" = 0x3, 0x2c, "* ]] || fail "maximise offered: $hints"
# The window matches the reference once the measurement (0.9 s) and the
# tick that shows it are done; on a loaded machine that takes longer, and a
# click before the analyser is set up shows the error, so it is clicked
# again after a while without a match.
matched=
shows_headless_after "$work/window.png" xdotool mousemove --window "$win" 76 480 click 1 && matched=1
[ -n "$matched" ] || echo "no match after three clicks"
# A second start brings the first forward and ends with code 0.
TARVO_DISPLAY=sdl timeout 10 "$tarvo" >"$work/second.out" 2>&1 || fail "second start: $?"
kill -0 $app 2>/dev/null || fail "the first instance ended"
xdotool windowminimize "$win"
wait_for_end
kill -0 $app 2>/dev/null && { kill $app; fail "minimising did not end the program"; }
wait $app || fail "the program ended with $?: $(cat "$work/window.out")"
# The keyboard: Space measures as the click did, Ctrl+Q ends the program.
start_window "$work/keys.out"
keyed=
shows_headless_after "$work/keys.png" xdotool key --window "$win" space && keyed=1
[ -n "$keyed" ] || fail "Space did not measure"
xdotool key --window "$win" ctrl+q
wait_for_end
kill -0 $app 2>/dev/null && { kill $app; fail "Ctrl+Q did not end the program"; }
wait $app || fail "after Ctrl+Q the program ended with $?: $(cat "$work/keys.out")"
echo ok
SESSION
chmod +x "$work/session.sh"
out=$(xvfb-run -a -s "-screen 0 800x700x24" "$work/session.sh" "$tarvo" "$work" 2>&1) || {
    echo "$out"
    exit 1
}
grep -qx ok <<<"$out" || { echo "$out"; exit 1; }

differ=$(compare -metric AE "$work/window.png" "$work/headless.png" "$work/diff.png" 2>&1 || true)
if [ "$differ" != "0" ]; then
    cp "$work/window.png" "$work/headless.png" "$work/diff.png" "${TMPDIR:-/tmp}/" 2>/dev/null || true
    echo "FAIL: the window differs from the headless rendering in $differ pixels" \
         "(window.png, headless.png, diff.png copied to ${TMPDIR:-/tmp})"
    exit 1
fi
if [ -n "$keep" ]; then
    cp "$work/window.png" "$keep"
fi
echo "window matches the headless rendering; minimise ended the program"
