#!/usr/bin/env bash
# Runs every libFuzzer target for a bounded time each, in a clang build of
# its own (build-fuzz), starting from the seed corpora in tests/fuzz/corpus.
# New inputs go to a working corpus in the build directory, never into the
# repository; a crash leaves its input there and fails the run.
#
# Usage: tools/run-fuzz.sh [seconds per target, default 60]
set -euo pipefail
cd "$(dirname "$0")/.."

SECONDS_EACH="${1:-60}"
BUILD_DIR="${FUZZ_BUILD:-build-fuzz}"
TARGETS=(device_record driver_config sim_control draw_text instance_request alsa_config)

if [ ! -f "$BUILD_DIR/build.ninja" ]; then
  CXX=clang++ cmake -S . -B "$BUILD_DIR" -G Ninja -DTARVO_FUZZ=ON -DTARVO_BUILD_BENCH=OFF >/dev/null
fi
cmake --build "$BUILD_DIR" --target fuzzers

status=0
for name in "${TARGETS[@]}"; do
  work="$BUILD_DIR/fuzz-corpus/$name"
  artifacts="$BUILD_DIR/fuzz-artifacts/$name/"
  mkdir -p "$work" "$artifacts"
  log="$BUILD_DIR/fuzz-$name.log"
  # The ALSA configuration fuzzer takes inputs as large as the program
  # accepts (1 MiB): deep nesting needs room to show.
  max_len=()
  [ "$name" != alsa_config ] || max_len=(-max_len=1048576)
  if LSAN_OPTIONS=suppressions=tools/lsan-alsa.supp \
      "$BUILD_DIR/tests/fuzz/fuzz_$name" -max_total_time="$SECONDS_EACH" -timeout=10 "${max_len[@]}" \
      -rss_limit_mb=2048 -print_final_stats=1 -artifact_prefix="$artifacts" \
      "$work" tests/fuzz/corpus/"$name" >"$log" 2>&1; then
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
    corpus=$(ls "$work" | wc -l)
    echo "fuzz: $name: $runs executions in ${SECONDS_EACH} s, no finding ($corpus inputs in its working corpus)"
  else
    echo "fuzz: $name: FINDING, see $log and $artifacts"
    tail -n 40 "$log"
    status=1
  fi
done
exit $status
