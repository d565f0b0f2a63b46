#!/usr/bin/env bash
# tarvo --measure as a script sees it: each format on standard output,
# nothing on standard error when that is no terminal, exit code 0 when
# every measurement found its lag and 1 when one did not, and one line and
# exit code 1 when another Tarvo holds the devices.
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
grep -q '^1: 441 samples, 10.0 ms, 11.32 ft, 3.45 m$' "$work/text" || fail "text: $(cat "$work/text")"
grep -q '^2: 441 samples' "$work/text" || fail "text: $(cat "$work/text")"
tail -1 "$work/text" | grep -q '^found 2 of 2; lag in samples: mean 441.0, median 441.0, min 441, max 441, spread 0$' ||
    fail "text summary: $(tail -1 "$work/text")"

out=$("$tarvo" --measure --count 2 --format csv) || fail "csv run ended with $?"
[ "$(printf '%s\n' "$out" | wc -l)" -eq 3 ] || fail "csv: $out"
head -1 <<<"$out" | grep -q '^measurement,found,reason,' || fail "csv header: $out"
tail -1 <<<"$out" | grep -q '^2,true,none,none,441,10.000,11.317,3.450,' || fail "csv row: $out"

out=$("$tarvo" --measure --format=json) || fail "json run ended with $?"
grep -q '"lag_samples": 441,' <<<"$out" || fail "json: $out"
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
echo ok
