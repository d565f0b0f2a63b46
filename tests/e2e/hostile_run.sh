#!/usr/bin/env bash
# The program under hostile surroundings: each row is refused in one line
# with its exit code and within a bound, and nothing that stood at a path
# it was given is removed. Usage: hostile_run.sh tarvo testcard.conf
# The bounds are loose (a few seconds, where a refusal takes well under one
# and the faults they catch hung for a minute or for ever) so that a loaded
# machine, or a sanitizer build, does not fail them.
set -uo pipefail
tarvo=$1
conf=$2
work=$(mktemp -d)
pids=()
cleanup() {
    for p in "${pids[@]}"; do kill -CONT "$p" 2>/dev/null; kill -KILL "$p" 2>/dev/null; done
    rm -rf "$work"
}
trap cleanup EXIT
mkdir -p "$work/inst"
export TARVO_INSTANCE_DIR=$work/inst TARVO_DISPLAY=headless TARVO_SCREENSHOT=$work/screen.png
fail() { echo "FAIL: $*"; exit 1; }
now_ms() { echo $(($(date +%s%N) / 1000000)); }

# A test card definition with one extra field line.
card() {
    sed -n '/^pcm_type.tarvotest/p' "$conf"
    printf 'pcm.testcard { type tarvotest card "testcard" %s }\n' "$1"
    printf 'pcm.badlib { type nolib }\npcm_type.nolib { lib "%s/none.so" }\n' "$work"
}
card "formats [ U8 ]" >"$work/u8.conf"
card "channels 0" >"$work/ch0.conf"
card "bogus 1" >"$work/bogus.conf"
card "" >"$work/ok.conf"
printf '</dev/zero>\n' >"$work/include.conf"
printf 'pcm.x { @func refer file "%s/fifo" name "pcm.y" }\n' "$work" >"$work/refer.conf"
head -c $((2 << 20)) /dev/zero | tr '\0' '#' >"$work/huge.conf"
# Nesting that overflowed alsa-lib's stack, well inside the size bound.
yes 'a{' | head -n 60000 | tr -d '\n' >"$work/deep.conf"
{ printf a; yes .a | head -n 200000 | tr -d '\n'; } >"$work/dotted.conf"
mkdir "$work/folder"
mkfifo "$work/fifo"
long=$(head -c 100000 /dev/zero | tr '\0' x)
nl=$(printf 'a\nb')

# expected code | line prefix | environment (one word each) [| argument]
rows=(
    "2|tarvo: TARVO_ALSA_CONFIG='$work/folder': not a regular|TARVO_ALSA_CONFIG=$work/folder TARVO_INPUT=alsa:x"
    "2|tarvo: TARVO_ALSA_CONFIG='$work/folder': not a regular|TARVO_ALSA_CONFIG=$work/folder|--list-devices"
    "2|tarvo: TARVO_ALSA_CONFIG='/dev/zero': not a regular|TARVO_ALSA_CONFIG=/dev/zero TARVO_INPUT=alsa:x"
    "2|tarvo: TARVO_ALSA_CONFIG='$work/fifo': not a regular|TARVO_ALSA_CONFIG=$work/fifo TARVO_INPUT=alsa:x"
    "2|tarvo: TARVO_ALSA_CONFIG='$work/huge.conf': larger than 1048576 bytes|TARVO_ALSA_CONFIG=$work/huge.conf TARVO_OUTPUT=alsa:x"
    "2|tarvo: TARVO_ALSA_CONFIG='/dev/zero': not a regular|TARVO_ALSA_CONFIG=/dev/zero"
    "2|tarvo: TARVO_ALSA_CONFIG='/dev/zero': not a regular|TARVO_ALSA_CONFIG=/dev/zero|--measure"
    "2|tarvo: TARVO_ALSA_CONFIG='$work/deep.conf': ALSA configuration nests deeper than 100 at byte 201|TARVO_ALSA_CONFIG=$work/deep.conf TARVO_INPUT=alsa:testcard"
    "2|tarvo: TARVO_ALSA_CONFIG='$work/deep.conf': ALSA configuration nests deeper than 100|TARVO_ALSA_CONFIG=$work/deep.conf|--list-devices"
    "2|tarvo: TARVO_ALSA_CONFIG='$work/dotted.conf': ALSA configuration nests deeper than 100|TARVO_ALSA_CONFIG=$work/dotted.conf TARVO_OUTPUT=alsa:testcard"
    "2|tarvo: TARVO_ALSA_CONFIG='$work/include.conf': ALSA configuration includes|TARVO_ALSA_CONFIG=$work/include.conf TARVO_INPUT=alsa:x"
    "2|tarvo: TARVO_ALSA_CONFIG='$work/refer.conf': ALSA configuration uses a function|TARVO_ALSA_CONFIG=$work/refer.conf TARVO_OUTPUT=alsa:x"
    "2|tarvo: TARVO_OUTPUT: PCM 'testcard': ALSA refuses|TARVO_ALSA_CONFIG=$work/u8.conf TARVO_OUTPUT=alsa:testcard"
    "2|tarvo: TARVO_INPUT: PCM 'testcard': ALSA refuses|TARVO_ALSA_CONFIG=$work/ch0.conf TARVO_INPUT=alsa:testcard"
    "2|tarvo: TARVO_INPUT: PCM 'testcard': ALSA refuses|TARVO_ALSA_CONFIG=$work/bogus.conf TARVO_INPUT=alsa:testcard"
    "2|tarvo: TARVO_OUTPUT: PCM 'badlib': ALSA cannot load|TARVO_ALSA_CONFIG=$work/ok.conf TARVO_OUTPUT=alsa:badlib"
    "2|tarvo: TARVO_INPUT: ALSA knows no PCM named 'xxxx|TARVO_ALSA_CONFIG=$work/ok.conf TARVO_INPUT=alsa:$long"
    "4|tarvo: cannot write '$work/folder': exists and is not|TARVO_SCREENSHOT=$work/folder"
    "4|tarvo: cannot write '$work/fifo': exists and is not|TARVO_SCREENSHOT=$work/fifo"
)
if [ "$(id -u)" = 0 ]; then # a device node of our own, as root only
    mknod "$work/device" c 1 3
    rows+=("4|tarvo: cannot write '$work/device': exists and is not|TARVO_SCREENSHOT=$work/device")
fi
for row in "${rows[@]}"; do
    IFS='|' read -r code prefix envs arg <<<"$row"
    start=$(now_ms)
    # shellcheck disable=SC2086 # the environment words are split on purpose
    err=$(env $envs timeout 10 "$tarvo" $arg 2>&1 >/dev/null)
    rc=$?
    took=$(($(now_ms) - start))
    [ "$rc" -eq "$code" ] || fail "$envs $arg: ended with $rc, not $code: ${err:0:300}"
    [ "$(printf '%s\n' "$err" | wc -l)" -eq 1 ] || fail "$envs: not one line: ${err:0:300}"
    [ "${#err}" -lt 400 ] || fail "$envs: a line of ${#err} bytes"
    [[ "$err" == "$prefix"* ]] || fail "$envs: said: $err"
    [ "$took" -lt 8000 ] || fail "$envs: took $took ms"
done
[ -d "$work/folder" ] && [ -p "$work/fifo" ] || fail "a refused screenshot target was removed"
[ "$(id -u)" != 0 ] || [ -c "$work/device" ] || fail "the device node was removed"
[ "$(ls "$work" | grep -c tmp)" -eq 0 ] || fail "a temporary file was left: $(ls "$work")"

# A path with a newline is printed escaped, on one line.
out=$(TARVO_SCREENSHOT="$work/$nl.png" "$tarvo")
out=${out%%$'\n'*}
[ "$out" = "'$work/a\\x0ab.png'" ] || fail "a newline in the path printed: $out"
[ -f "$work/$nl.png" ] || fail "the screenshot with a newline in its name was not written"

# A screenshot that cannot be written has its own status; the screen's
# lines still come.
out=$(TARVO_SCREENSHOT="$work/folder" "$tarvo" 2>/dev/null)
rc=$?
[ "$rc" -eq 4 ] || fail "a failed screenshot ended with $rc, not 4"
[ "${out%%$'\n'*}" = "Done" ] || fail "a failed screenshot hid the status line: $out"

# A write that fails part way names its cause (the file size limit stands
# in for a full disk).
err=$(trap '' XFSZ; ulimit -f 1; TARVO_SCREENSHOT="$work/small.png" "$tarvo" 2>&1 >/dev/null)
rc=$?
[ "$rc" -eq 4 ] || fail "a screenshot past the size limit ended with $rc"
[ "$err" = "tarvo: cannot write '$work/small.png': cannot write: File too large" ] ||
    fail "a screenshot past the size limit said: $err"
# The same for the default name made for the run: the empty file it made is
# removed again.
mkdir "$work/emptied"
err=$(trap '' XFSZ; ulimit -f 1
      env -u TARVO_SCREENSHOT -u XDG_RUNTIME_DIR TMPDIR="$work/emptied" "$tarvo" 2>&1 >/dev/null)
rc=$?
[ "$rc" -eq 4 ] || fail "a default screenshot past the size limit ended with $rc: $err"
[ -z "$(ls -A "$work/emptied")" ] || fail "a failed default screenshot left $(ls -A "$work/emptied")"

# A replaced screenshot keeps its mode; a name of 247 bytes has room for the
# new file's name beside it.
printf old >"$work/private.png"
chmod 600 "$work/private.png"
long247=$(head -c 243 /dev/zero | tr '\0' n).png
for name in private.png "$long247"; do
    TARVO_SCREENSHOT="$work/$name" "$tarvo" >/dev/null 2>&1 || fail "screenshot $name: exit $?"
    [ "$(head -c 4 "$work/$name" | tail -c 3)" = PNG ] || fail "screenshot $name not written"
done
[ "$(stat -c %a "$work/private.png")" = 600 ] ||
    fail "the replaced screenshot's mode became $(stat -c %a "$work/private.png")"

# The default screenshot: the user's private runtime folder, or a fresh name
# in a shared one, where another user's file at the old fixed name changes
# nothing.
mkdir -m 700 "$work/xdg"
mkdir -m 1777 "$work/shared"
mkdir "$work/shared/tarvo-screen-$(id -u).png"
out=$(env -u TARVO_SCREENSHOT XDG_RUNTIME_DIR="$work/xdg" "$tarvo" 2>&1)
[ "${out%%$'\n'*}" = "$work/xdg/tarvo-screen.png" ] || fail "the private default: $out"
out=$(env -u TARVO_SCREENSHOT -u XDG_RUNTIME_DIR TMPDIR="$work/shared" "$tarvo" 2>&1)
rc=$?
shot=${out%%$'\n'*}
[ "$rc" -eq 0 ] || fail "the default in a shared folder: exit $rc: $out"
[[ "$shot" == "$work/shared/tarvo-screen-"??????.png ]] || fail "the default in a shared folder: $out"
[ "$(stat -c %a "$shot")" = 600 ] || fail "the default screenshot is $(stat -c %a "$shot")"

# The single-instance folder from the environment is quoted and cut like
# every other value: escape sequences, line ends and 120 kB stay one short
# line, and the run goes on without single instance.
for dir in "$(printf '%s/\033[2J\r\nforged' "$work")" "$work/$(head -c 120000 /dev/zero | tr '\0' d)"; do
    err=$(TARVO_INSTANCE_DIR=$dir "$tarvo" 2>&1 >/dev/null)
    rc=$?
    [ "$rc" -eq 0 ] || fail "an unusable instance folder: exit $rc"
    [ "$(printf '%s\n' "$err" | wc -l)" -eq 1 ] && [ "${#err}" -lt 400 ] ||
        fail "an unusable instance folder: ${err:0:300}"
    [[ "$err" == "tarvo: single instance off: cannot create '"* ]] || fail "said: ${err:0:300}"
    [[ "$err" != *$'\033'* && "$err" != *$'\r'* ]] || fail "a control character was echoed"
done

# Out of memory ends in one line and its own status, not an abort. (An
# AddressSanitizer or ThreadSanitizer build reserves far more address space
# than the limit.)
# Under tighter or looser limits other allocations fail first: each is
# said in a line of its own, and none aborts.
if ! grep -qE "__(asan|tsan)_init" "$tarvo"; then
    err=$(ulimit -v 40000; "$tarvo" 2>&1 >/dev/null)
    rc=$?
    [ "$rc" -eq 5 ] || fail "out of memory: exit $rc: ${err:0:300}"
    [ "${err##*$'\n'}" = "tarvo: out of memory" ] || fail "out of memory said: ${err:0:300}"
    for limit in 30000 40000 50000 60000; do
        for args in "" "--measure"; do
            # shellcheck disable=SC2086 # no argument, or one
            err=$(ulimit -v "$limit"; "$tarvo" $args 2>&1 >/dev/null)
            rc=$?
            [ "$rc" -lt 128 ] || fail "under $limit kB ($args): exit $rc: ${err:0:300}"
            [[ "$err" != *terminate* && "$err" != *bad_alloc* && "$err" != *WAVEOUT* ]] ||
                fail "under $limit kB ($args): ${err:0:300}"
        done
    done
fi

# A measurement without a window holds the devices: a headless run and a
# second measurement started beside it say so, naming it, and end with 1.
"$tarvo" --measure --count 6 >/dev/null 2>&1 &
meas=$!
pids+=("$meas")
for _ in $(seq 50); do
    [ -S "$work/inst/tarvo-$(id -u)/tarvo.sock" ] && break
    sleep 0.1
done
for args in "" "--measure"; do
    # shellcheck disable=SC2086 # no argument, or one
    err=$(timeout 10 "$tarvo" $args 2>&1 >/dev/null)
    rc=$?
    [ "$rc" -eq 1 ] || fail "beside a measurement ($args): exit $rc: $err"
    [ "$err" = "tarvo: tarvo --measure (pid $meas) holds the devices: wait for it to end, or end it" ] ||
        fail "beside a measurement ($args) said: $err"
done
# A window as well, where a display can be had (Xvfb).
if xvfb-run -a -s "-screen 0 800x700x24" true >/dev/null 2>&1; then
    err=$(timeout 20 xvfb-run -a -s "-screen 0 800x700x24" env TARVO_DISPLAY=sdl "$tarvo" 2>&1 >/dev/null)
    rc=$?
    [ "$rc" -eq 1 ] || fail "a window beside a measurement: exit $rc: $err"
    [ "$err" = "tarvo: tarvo --measure (pid $meas) holds the devices: wait for it to end, or end it" ] ||
        fail "a window beside a measurement said: $err"
fi
wait "$meas" || fail "the measurement beside them ended with $?"
pids=()

# Signals end a headless run as Exit does, also while it measures. A shell
# starts background jobs with SIGINT ignored, so each run starts with every
# signal at its default, as a foreground run does.
for sig in TERM:143 INT:130 HUP:129; do
    for after in 0.05 0.6; do
        env --default-signal "$tarvo" >/dev/null 2>&1 &
        pid=$!
        sleep "$after"
        start=$(now_ms)
        kill -"${sig%%:*}" "$pid"
        wait "$pid"
        rc=$?
        [ "$rc" -eq "${sig##*:}" ] || fail "SIG${sig%%:*} after $after s: exit $rc"
        [ $(($(now_ms) - start)) -lt 5000 ] || fail "SIG${sig%%:*} took $(($(now_ms) - start)) ms"
        [ -z "$(find "$work/inst" -name tarvo.sock 2>/dev/null)" ] ||
            fail "SIG${sig%%:*} left the socket"
    done
done

# A signal ignored at the start stays ignored: under nohup a hangup, here
# in the middle of the measurement, does not end the run.
nohup "$tarvo" >/dev/null 2>&1 &
pid=$!
sleep 0.6
kill -HUP "$pid" || fail "the run under nohup ended before its hangup"
wait "$pid"
rc=$?
[ "$rc" -eq 0 ] || fail "SIGHUP under nohup: exit $rc"

# A first instance that stops answering: later starts say so by its pid,
# however many, and a signal ends one at once.
"$tarvo" >/dev/null 2>&1 &
first=$!
pids+=("$first")
for _ in $(seq 50); do
    sock=$(find "$work/inst" -name tarvo.sock 2>/dev/null)
    [ -n "$sock" ] && break
    sleep 0.1
done
kill -STOP "$first"
for i in $(seq 8); do
    start=$(now_ms)
    err=$(timeout 10 "$tarvo" 2>&1 >/dev/null)
    rc=$?
    [ "$rc" -eq 1 ] || fail "start $i beside a stopped one: exit $rc: $err"
    [ "$err" = "tarvo: another Tarvo (pid $first) is running but not answering; end it or wait for it" ] ||
        fail "start $i said: $err"
    [ $(($(now_ms) - start)) -lt 5000 ] || fail "start $i took $(($(now_ms) - start)) ms"
done
timeout 10 "$tarvo" >/dev/null 2>&1 &
second=$!
sleep 0.3
kill -TERM "$second"
wait "$second"
[ $? -eq 143 ] || fail "a waiting second start did not end on SIGTERM"
kill -CONT "$first"
# Stopped in the middle of its measurement, it lost blocks and rightly
# finds no lag (1); stopped before or after it, it ends with its lag (0).
wait "$first"
rc=$?
[ "$rc" -eq 0 ] || [ "$rc" -eq 1 ] || fail "the first instance, continued, ended with $rc"
echo ok
