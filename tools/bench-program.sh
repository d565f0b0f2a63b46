#!/usr/bin/env bash
# The program's own figures: start to first frame and tap to result drawn
# (headless, the median of five runs), start to the first whole frame on
# the screen in a real window under Xvfb (the median of five), peak RSS
# (headless and in a real window), and CPU while the window stands idle for
# 30 s under Xvfb.
#
# Usage: tools/bench-program.sh [build dir]   (make bench-program)
set -euo pipefail
build=${1:-build}
tarvo=$build/app/tarvo
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/inst"
export TARVO_INSTANCE_DIR=$work/inst

first=() result=()
for i in 1 2 3 4 5; do
    TARVO_DISPLAY=headless TARVO_TIMINGS=1 TARVO_SCREENSHOT=$work/s.png \
        "$tarvo" >/dev/null 2>"$work/t.txt" &
    pid=$!
    hwm=0
    while kill -0 $pid 2>/dev/null; do
        h=$(awk '/VmHWM/ {print $2}' /proc/$pid/status 2>/dev/null || echo 0)
        [ "${h:-0}" -gt "$hwm" ] && hwm=$h
        sleep 0.05
    done
    wait $pid
    first+=("$(sed -n 's/.*first frame \([0-9.]*\) ms.*/\1/p' "$work/t.txt")")
    result+=("$(sed -n 's/.*result drawn \([0-9.]*\) ms.*/\1/p' "$work/t.txt")")
done
median() { printf '%s\n' "$@" | sort -n | sed -n 3p; }
echo "headless: start -> first whole frame $(median "${first[@]}") ms (goal <= 100)"
echo "headless: tap -> result drawn       $(median "${result[@]}") ms (goal <= 1150)"
echo "headless: peak RSS                  $((hwm / 1024)) MB (goal <= 30)"

if ! xvfb-run -a true 2>/dev/null; then
    echo "window: skipped, Xvfb cannot start here"
    exit 0
fi
# In the window: the time from the exec to the first shown frame that
# equals the steady idle screen, from the frames bench/frames logs. Xvfb
# runs with -noreset: without it, it resets whenever its last client
# leaves, and each start waits for that, which a desktop's server never
# makes it do.
frames=$build/bench/frames/libtarvo_frame_log.so
if [ -f "$frames" ]; then
    cat >"$work/first.sh" <<'FIRST'
#!/usr/bin/env bash
tarvo=$1 frames=$2 log=$3
for i in 1 2 3 4 5; do
    start=$(date +%s%N)
    LD_PRELOAD=$frames TARVO_FRAME_LOG=$log.$i TARVO_DISPLAY=sdl "$tarvo" >/dev/null 2>&1 &
    pid=$!
    sleep 1.5
    kill $pid; wait $pid 2>/dev/null || true
    awk -v start="$start" '{ t[NR] = $1; h[NR] = $2 } END {
        for (i = 1; i <= NR; ++i) if (h[i] == h[NR]) { printf "%.1f\n", (t[i] - start) / 1e6; exit } }' "$log.$i"
done | sort -n | sed -n 3p
FIRST
    chmod +x "$work/first.sh"
    echo "window: start -> first whole frame  $(xvfb-run -a -s "-screen 0 800x700x24 -noreset" \
        "$work/first.sh" "$tarvo" "$frames" "$work/frames") ms (goal <= 100)"
else
    echo "window: start -> first whole frame skipped, $frames is not built"
fi

cat >"$work/idle.sh" <<'IDLE'
#!/usr/bin/env bash
TARVO_DISPLAY=sdl "$1" >/dev/null 2>&1 &
pid=$!
sleep 3
ticks() { awk '{print $14 + $15}' /proc/$pid/stat; }
hz=$(getconf CLK_TCK)
t0=$(ticks); s0=$(date +%s.%N)
sleep 30
t1=$(ticks); s1=$(date +%s.%N)
rss=$(awk '/VmHWM/ {print $2}' /proc/$pid/status)
kill $pid; wait $pid 2>/dev/null
cpu=$(awk -v t="$((t1 - t0))" -v hz="$hz" -v s0="$s0" -v s1="$s1" 'BEGIN { printf "%.2f", 100 * t / hz / (s1 - s0) }')
echo "window: idle CPU over 30 s $cpu % of a core (goal <= 0.5)"
echo "window: peak RSS $((rss / 1024)) MB (goal <= 30)"
IDLE
chmod +x "$work/idle.sh"
xvfb-run -a -s "-screen 0 800x700x24" "$work/idle.sh" "$tarvo"
