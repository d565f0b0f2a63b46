#!/usr/bin/env bash
# tarvo --measure as a script sees it: each format on standard output,
# nothing on standard error when that is no terminal, exit code 0 when
# every measurement found its lag and 1 when one did not, and one line and
# exit code 1 when another Tarvo holds the devices. Output is delivered or
# its loss said (a full device, a closed descriptor, a reader gone, a
# signal), and --save keeps each window.
set -uo pipefail
tarvo=$1
work=$(mktemp -d)
pids=()
trap 'for p in "${pids[@]}"; do kill "$p" 2>/dev/null; done; rm -rf "$work"' EXIT
mkdir -p "$work/inst"
export TARVO_INSTANCE_DIR=$work/inst
unset TARVO_INPUT TARVO_OUTPUT TARVO_SIM TARVO_DISPLAY
fail() { echo "FAIL: $*"; exit 1; }

"$tarvo" --measure --count 2 >"$work/text" 2>"$work/err" || fail "text run ended with $?"
[ ! -s "$work/err" ] || fail "standard error is no terminal, yet: $(cat "$work/err")"
[ "$(head -1 "$work/text")" = "input: simulated analyser; output: simulated output" ] ||
    fail "text devices: $(head -1 "$work/text")"
grep -q '^1: 441 samples, 10.0 ms, 11.32 ft, 3.45 m$' "$work/text" || fail "text: $(cat "$work/text")"
grep -q '^2: 441 samples' "$work/text" || fail "text: $(cat "$work/text")"
grep -q '^found 2 of 2; lag in samples: mean 441.0, median 441.0, min 441, max 441, spread 0$' "$work/text" ||
    fail "text summary: $(cat "$work/text")"
tail -1 "$work/text" | grep -q '^lag in ms: mean 10.000, median 10.000, min 10.000, max 10.000, spread 0.000$' ||
    fail "text summary in ms: $(tail -1 "$work/text")"

out=$("$tarvo" --measure --count 2 --format csv) || fail "csv run ended with $?"
[ "$(printf '%s\n' "$out" | wc -l)" -eq 3 ] || fail "csv: $out"
head -1 <<<"$out" | grep -q '^measurement,found,reason,' || fail "csv header: $out"
tail -1 <<<"$out" | grep -q '^2,true,none,none,441,10.000,11.317,3.450,' || fail "csv row: $out"
tail -1 <<<"$out" | grep -q ',simulated analyser,simulated output,$' || fail "csv devices: $out"

out=$("$tarvo" --measure --format=json) || fail "json run ended with $?"
grep -q '"lag_samples": 441,' <<<"$out" || fail "json: $out"
grep -q '"lag_ms": 10.000,' <<<"$out" || fail "json precision: $out"
grep -q '"input_device": "simulated analyser",' <<<"$out" || fail "json devices: $out"
if command -v python3 >/dev/null; then
    printf '%s\n' "$out" | python3 -c 'import json,sys; d=json.load(sys.stdin); assert d["measurements"][0]["found"]' ||
        fail "json does not parse: $out"
fi

out=$(TARVO_OUTPUT=null "$tarvo" --measure --format csv)
rc=$?
[ $rc -eq 1 ] || fail "no output ended with $rc, not 1"
tail -1 <<<"$out" | grep -q '^1,false,no_output,' || fail "no output: $out"

# A measurement in progress holds the devices: a second one says so.
"$tarvo" --measure --count 4 >"$work/first" 2>&1 &
pids+=($!)
for _ in $(seq 100); do
    grep -q '^1:' "$work/first" && break
    sleep 0.1
done
grep -q '^1:' "$work/first" || fail "the first measurement did not get going: $(cat "$work/first")"
err=$("$tarvo" --measure 2>&1 >/dev/null)
rc=$?
[ $rc -eq 1 ] || fail "beside a running Tarvo: exit $rc, not 1"
[ "$err" = "tarvo: tarvo --measure (pid ${pids[0]}) holds the devices: wait for it to end, or end it" ] ||
    fail "beside a running Tarvo: $err"
wait "${pids[0]}" || fail "the first measurement ended with $?"
pids=()

no_socket() { # what left it
    [ -z "$(find "$work/inst" -type s 2>/dev/null)" ] || fail "$1 left the socket"
}

# Output that cannot be written is said in one line and exit status 74, by
# every mode that prints: a full device, and standard output closed at start
# (which is then held by /dev/null, so that the lock file does not take its
# place and receive the results).
modes=("--measure" "--measure --format json" "--measure --format csv" "--help" "--version"
    "--list-devices" "headless")
for mode in "${modes[@]}"; do
    args=($mode)
    [ "$mode" = headless ] && args=()
    for target in full closed; do
        if [ "$target" = full ]; then
            err=$(TARVO_DISPLAY=headless TARVO_SCREENSHOT="$work/screen.png" \
                "$tarvo" "${args[@]}" 2>&1 >/dev/full)
            rc=$?
            want="tarvo: cannot write to standard output: No space left on device"
        else
            err=$(TARVO_DISPLAY=headless TARVO_SCREENSHOT="$work/screen.png" \
                "$tarvo" "${args[@]}" 2>&1 >&-)
            rc=$?
            want="tarvo: cannot write to standard output: Bad file descriptor"
        fi
        [ $rc -eq 74 ] || fail "$mode to a $target stdout: exit $rc, not 74 ($err)"
        [ "$err" = "$want" ] || fail "$mode to a $target stdout said: $err"
        if grep -rqs 'samples\|Milliseconds\|Usage\|tarvo ' "$work/inst"; then
            fail "$mode with stdout $target wrote into the instance folder"
        fi
    done
done
no_socket "a failed output"

# A reader that leaves ends the run as it ends other tools, at the first
# write it misses: the head line goes, the first measurement's does not, and
# the windows kept show that no other measurement was made.
mkdir "$work/left"
"$tarvo" --measure --count 5 --save "$work/left" 2>"$work/err" | head -c 20 >/dev/null
rc=${PIPESTATUS[0]}
[ $rc -eq 141 ] || fail "| head -c 20: exit $rc, not 141"
[ ! -s "$work/err" ] || fail "| head -c 20 said: $(cat "$work/err")"
[ "$(find "$work/left" -name '*.wav' | wc -l)" -eq 1 ] || fail "| head -c 20 kept measuring: $(ls "$work/left")"
no_socket "| head -c 20"

# A signal ends the run after the measurement under way: what was measured
# is printed and closed (the JSON document parses, with its summary), the
# socket is released, and the status is 128 + the signal. Each run starts
# with every signal at its default, as a foreground run does.
for case in TERM:143:json INT:130:text HUP:129:csv; do
    IFS=: read -r sig code format <<<"$case"
    env --default-signal "$tarvo" --measure --count 20 --format "$format" >"$work/sig" 2>&1 &
    pid=$!
    for _ in $(seq 100); do
        grep -q '"measurement": 2\|^2[:,]' "$work/sig" && break
        sleep 0.1
    done
    kill -"$sig" "$pid"
    wait "$pid"
    rc=$?
    [ $rc -eq "$code" ] || fail "SIG$sig: exit $rc, not $code: $(cat "$work/sig")"
    no_socket "SIG$sig"
    case $format in
    json)
        python3 -c 'import json,sys; d=json.load(open(sys.argv[1])); n=len(d["measurements"]); assert 2 <= n < 20, n; assert d["summary"]["count"] == n' "$work/sig" ||
            fail "SIG$sig: the document is not whole: $(cat "$work/sig")"
        ;;
    text)
        grep -q '^found [0-9]* of [0-9]*; lag in samples' "$work/sig" || fail "SIG$sig: no summary: $(cat "$work/sig")"
        ;;
    csv)
        [ "$(tail -c 1 "$work/sig" | od -An -c | tr -d ' ')" = '\n' ] || fail "SIG$sig: a row cut short"
        ;;
    esac
done

# --save keeps each window as a two-channel 44.1 kHz WAV with its entry
# beside it, and names it in the output.
mkdir "$work/saved"
out=$("$tarvo" --measure --count 2 --format json --save "$work/saved") || fail "--save ended with $?"
python3 - "$work/saved" "$out" <<'PY' || fail "--save: $(ls -l "$work/saved"): $out"
import json, os, sys, wave
folder, doc = sys.argv[1], json.loads(sys.argv[2])
names = sorted(os.listdir(folder))
assert len(names) == 4, names
for entry in doc["measurements"]:
    name = entry["window_file"]
    with wave.open(os.path.join(folder, name)) as w:
        assert (w.getnchannels(), w.getframerate(), w.getsampwidth(), w.getnframes()) == (2, 44100, 2, 44100)
        frames = w.readframes(44100)
    # The file is the window the arrivals were found in, input 1 first: each
    # channel first rises above half its peak at its input's arrival.
    for channel, key in ((0, "input1"), (1, "input2")):
        samples = [abs(int.from_bytes(frames[4 * i + 2 * channel:4 * i + 2 * channel + 2], "little", signed=True))
                   for i in range(44100)]
        half = max(samples) // 2
        first = next(i for i, v in enumerate(samples) if v > half)
        assert first == entry[key]["arrival_sample"], (key, first, entry[key])
    beside = json.load(open(os.path.join(folder, name[:-4] + ".json")))
    assert beside["lag_samples"] == entry["lag_samples"] == 441, beside
PY
err=$("$tarvo" --measure --save "$work/missing" 2>&1 >/dev/null)
rc=$?
[ $rc -eq 2 ] || fail "--save into a missing folder: exit $rc"
[ "$err" = "tarvo: cannot save into '$work/missing': No such file or directory" ] ||
    fail "--save into a missing folder said: $err"
echo ok
