#include "engine/analysis/Analysis.h"

#include <benchmark/benchmark.h>
#include <cstdint>
#include <random>
#include <vector>

namespace {

constexpr int64_t kBytesPerCall = int64_t{2} * kHistorySamples * sizeof(int16_t);

// One second of both channels as a capture would hold them: a noise floor on each, the click
// reaching the reference channel first and the measured channel 10 ms later, attenuated.
struct Histories {
    std::vector<int16_t> measured = std::vector<int16_t>(kHistorySamples);
    std::vector<int16_t> reference = std::vector<int16_t>(kHistorySamples);

    Histories() {
        std::mt19937 rng(7);
        std::uniform_int_distribution<int> noise(-250, 250);
        for (int i = 0; i < kHistorySamples; ++i) {
            measured[i] = static_cast<int16_t>(noise(rng));
            reference[i] = static_cast<int16_t>(noise(rng));
        }
        AddClick(reference, 12000, 30000);
        AddClick(measured, 12441, 9000);
    }

    static void AddClick(std::vector<int16_t>& history, int nStart, int nPeak) {
        for (int i = 0; i < 2000; ++i) {
            const int nValue = i < 10 ? nPeak * (i + 1) / 10 : nPeak - (i - 10) * nPeak / 2000;
            history[static_cast<size_t>(nStart + i)] += static_cast<int16_t>(nValue);
        }
    }
};

const Histories& SharedHistories() {
    static const Histories histories;
    return histories;
}

// The memory-bound floor: read both histories once, doing as little as possible with them.
void BM_ReadBothOnce(benchmark::State& state) {
    const Histories& h = SharedHistories();
    for (auto _ : state) {
        uint16_t nBits = 0;
        for (int i = 0; i < kHistorySamples; ++i) {
            nBits |= static_cast<uint16_t>(h.measured[i]) | static_cast<uint16_t>(h.reference[i]);
        }
        benchmark::DoNotOptimize(nBits);
    }
    state.SetBytesProcessed(state.iterations() * kBytesPerCall);
}

void BM_AnalyseImpulse(benchmark::State& state) {
    const Histories& h = SharedHistories();
    if (!AnalyseImpulse(h.measured.data(), h.reference.data()).found) {
        state.SkipWithError("the sample histories should give a lag");
        return;
    }
    for (auto _ : state) {
        ImpulseResult result = AnalyseImpulse(h.measured.data(), h.reference.data());
        benchmark::DoNotOptimize(result);
    }
    state.SetBytesProcessed(state.iterations() * kBytesPerCall);
}

} // namespace

BENCHMARK(BM_ReadBothOnce);
BENCHMARK(BM_AnalyseImpulse);
