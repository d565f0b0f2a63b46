// The capture loop's work on one block pair (rectify, slide, append, both
// channels) beside a plain copy of the same bytes, the floor it cannot beat.
#include "engine/CaptureStep.h"

#include <benchmark/benchmark.h>
#include <cstring>

namespace {

int16_t g_history1[kHistorySamples];
int16_t g_history2[kHistorySamples];
int16_t g_block1[kBlockSamples];
int16_t g_block2[kBlockSamples];

constexpr int64_t kBytesPerStep = 2 * int64_t{kHistorySamples} * sizeof(int16_t);

void Fill() {
    for (int i = 0; i < kBlockSamples; ++i) {
        g_block1[i] = static_cast<int16_t>((i * 7919) % 65536 - 32768);
        g_block2[i] = static_cast<int16_t>((i * 104729) % 65536 - 32768);
    }
}

void BM_RectifySlideAppend(benchmark::State& state) {
    Fill();
    for (auto _ : state) {
        RectifySlideAppend(g_history1, g_block1);
        RectifySlideAppend(g_history2, g_block2);
        benchmark::DoNotOptimize(g_history1);
        benchmark::DoNotOptimize(g_history2);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * kBytesPerStep);
}
BENCHMARK(BM_RectifySlideAppend);

// The same bytes moved without the rectification: the memory floor.
void BM_PlainCopy(benchmark::State& state) {
    Fill();
    constexpr int kKept = kHistorySamples - kBlockSamples;
    for (auto _ : state) {
        std::memmove(g_history1, g_history1 + kBlockSamples, kKept * sizeof(int16_t));
        std::memcpy(g_history1 + kKept, g_block1, sizeof g_block1);
        std::memmove(g_history2, g_history2 + kBlockSamples, kKept * sizeof(int16_t));
        std::memcpy(g_history2 + kKept, g_block2, sizeof g_block2);
        benchmark::DoNotOptimize(g_history1);
        benchmark::DoNotOptimize(g_history2);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * kBytesPerStep);
}
BENCHMARK(BM_PlainCopy);

} // namespace
