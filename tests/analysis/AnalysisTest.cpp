#include "engine/analysis/Analysis.h"

#include <bit>
#include <cstdint>
#include <gtest/gtest.h>
#include <random>
#include <string>
#include <vector>

namespace {

// The double nearest 1/44100, written out so the test does not lean on the header's constant.
constexpr double kSecondsPerSample = 2.2675736961451248e-05;

struct Pulse {
    int nIndex;
    int16_t nValue;
};

struct ChannelSpec {
    int16_t nFill;
    std::vector<Pulse> pulses;
};

std::vector<int16_t> MakeHistory(const ChannelSpec& spec) {
    std::vector<int16_t> history(kHistorySamples, spec.nFill);
    for (const Pulse& pulse : spec.pulses) {
        history[static_cast<size_t>(pulse.nIndex)] = pulse.nValue;
    }
    return history;
}

ImpulseResult Analyse(const ChannelSpec& measured, const ChannelSpec& reference) {
    const std::vector<int16_t> ch1 = MakeHistory(measured);
    const std::vector<int16_t> ch2 = MakeHistory(reference);
    return AnalyseImpulse(ch1.data(), ch2.data());
}

// Bitwise comparison: the lag must be exactly the product, not merely close to it.
void ExpectLag(const ImpulseResult& result, int nSamples) {
    EXPECT_TRUE(result.found);
    const double expected = static_cast<double>(nSamples) * kSecondsPerSample;
    EXPECT_EQ(std::bit_cast<uint64_t>(result.lagSeconds), std::bit_cast<uint64_t>(expected))
        << result.lagSeconds << " vs " << expected;
}

void ExpectNotFound(const ImpulseResult& result) {
    EXPECT_FALSE(result.found);
    EXPECT_EQ(std::bit_cast<uint64_t>(result.lagSeconds), std::bit_cast<uint64_t>(0.0));
}

const ChannelSpec kSilent = {0, {}};

ChannelSpec PulseAt(int nIndex, int16_t nValue = 1000) {
    return {0, {{nIndex, nValue}}};
}

struct Case {
    std::string name;
    ChannelSpec measured;
    ChannelSpec reference;
    int nLagSamples; // 0: not found
};

} // namespace

TEST(AnalyseImpulse, ArrivalsAndLags) {
    // A reference that arrives at the first examined index, for the cases about the measured
    // channel's own arrival: the lag is then that arrival less one.
    const ChannelSpec kRefFirst = PulseAt(1);
    const Case cases[] = {
        {"all zero", kSilent, kSilent, 0},
        {"equal arrivals", PulseAt(500), PulseAt(500, 20000), 0},
        {"measured before reference", PulseAt(100), PulseAt(541), 0},
        {"measured silent", kSilent, PulseAt(541), 0},
        // Without a reference arrival there is nothing to measure from.
        {"reference silent", PulseAt(441), kSilent, 0},
        {"reference silent, measured late", PulseAt(9084), kSilent, 0},
        {"both arrive", PulseAt(541, 3000), PulseAt(100, 30000), 441},
        {"largest lag", PulseAt(kHistorySamples - 1), kRefFirst, kHistorySamples - 2},
        {"arrival at first examined index", PulseAt(300), PulseAt(1), 299},
        // Peak 1 gives threshold 0: the first positive sample arrives.
        {"peak of one", {0, {{700, 1}, {900, 1}}}, kRefFirst, 699},
        // Equal to the threshold is not above it.
        {"threshold is strict", {0, {{100, 500}, {200, 501}, {300, 1000}}}, kRefFirst, 199},
        // 7 / 2 truncates to 3, so 4 arrives; rounding to 4 would pick the peak at 300.
        {"odd peak truncates", {0, {{100, 3}, {200, 4}, {300, 7}}}, kRefFirst, 199},
        // Index 0 is never an arrival, on either channel.
        {"index 0 alone above threshold", {0, {{0, 1000}, {300, 400}}}, kRefFirst, 0},
        {"reference above only at index 0", PulseAt(200), {0, {{0, 1000}}}, 0},
        {"index 0 peak duplicated later", {0, {{0, 1000}, {500, 1000}}}, kRefFirst, 499},
        {"noise burst before click", {0, {{50, 600}, {441, 1000}}}, PulseAt(10), 40},
        // Compared signed and unrectified: the deep dip neither sets the peak nor arrives.
        {"negative dip before click", {0, {{100, -20000}, {441, 1000}}}, kRefFirst, 440},
        // A negative peak halves toward zero, above every sample: no arrival.
        {"all negative measured", {-3, {}}, kRefFirst, 0},
        {"all negative reference", PulseAt(441), {-3, {{900, -1}}}, 0},
        // Lag 15 is a case where n * (1/44100) and n / 44100 differ in the last bit.
        {"product not division", PulseAt(115), PulseAt(100), 15},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ImpulseResult result = Analyse(c.measured, c.reference);
        if (c.nLagSamples == 0) {
            ExpectNotFound(result);
        } else {
            ExpectLag(result, c.nLagSamples);
        }
    }
}

TEST(AnalyseImpulse, LagIsProductNotQuotient) {
    EXPECT_NE(15.0 * kSecondsPerSample, 15.0 / 44100.0);
    EXPECT_EQ(kInvSampleRate, kSecondsPerSample);
    const ImpulseResult result = Analyse(PulseAt(115), PulseAt(100));
    EXPECT_NE(result.lagSeconds, 15.0 / 44100.0);
}

// The search works on blocks of samples, so arrivals on and around block edges, in the short
// final stretch, and two candidates in one block must all resolve to the first sample.
TEST(AnalyseImpulse, ArrivalAnywhereInHistory) {
    const int positions[] = {1,    2,     63,    64,    65,    66,    127,   128,  129,
                             1000, 22050, 44032, 44095, 44096, 44097, 44098, 44099};
    constexpr int kLast = kHistorySamples - 1;
    for (int nIndex : positions) {
        SCOPED_TRACE(nIndex);
        // On the measured channel against a reference at index 1, and on the reference against
        // a measured arrival at the last index.
        // A second, stronger sample later in the same stretch must not win.
        const ChannelSpec twoInOneStretch = {0, {{nIndex, 600}, {nIndex + 1, 1000}}};
        if (nIndex > 1) {
            ExpectLag(Analyse(PulseAt(nIndex), PulseAt(1)), nIndex - 1);
            if (nIndex < kLast) {
                ExpectLag(Analyse(twoInOneStretch, PulseAt(1)), nIndex - 1);
            }
        }
        if (nIndex < kLast) {
            ExpectLag(Analyse(PulseAt(kLast), PulseAt(nIndex)), kLast - nIndex);
            ExpectLag(Analyse(PulseAt(kLast), twoInOneStretch), kLast - nIndex);
        }
    }
}

TEST(AnalyseImpulse, SpanOverloadMatchesPointer) {
    const std::vector<int16_t> ch1 = MakeHistory(PulseAt(541));
    const std::vector<int16_t> ch2 = MakeHistory(PulseAt(100));
    const ImpulseResult result = AnalyseImpulse(std::span<const int16_t, kHistorySamples>(ch1),
                                                std::span<const int16_t, kHistorySamples>(ch2));
    ExpectLag(result, 441);
}

namespace {

// The arrival rule exactly as stated, one sample at a time, to check the fast form against.
int ReferenceArrival(const std::vector<int16_t>& history) {
    int nPeak = 0;
    for (int k = 1; k < kHistorySamples; ++k) {
        if (history[k] > history[nPeak]) {
            nPeak = k;
        }
    }
    const int nThreshold = history[nPeak] / 2;
    int nArrival = 0;
    for (int j = 1; j < kHistorySamples; ++j) {
        if (nArrival == 0 && history[j] > nThreshold) {
            nArrival = j;
        }
    }
    return nArrival;
}

// Noise floor, an occasional burst, and a click (fast rise, slow decay) at a random place.
std::vector<int16_t> RandomHistory(std::mt19937& rng) {
    std::uniform_int_distribution<int> noiseLevel(0, 400);
    const int nNoise = noiseLevel(rng);
    std::uniform_int_distribution<int> noise(-nNoise, nNoise);
    std::vector<int16_t> history(kHistorySamples);
    for (int16_t& nSample : history) {
        nSample = static_cast<int16_t>(noise(rng));
    }
    std::uniform_int_distribution<int> place(0, kHistorySamples - 1);
    if (rng() % 3 == 0) {
        std::uniform_int_distribution<int> burst(-32768, 32767);
        history[static_cast<size_t>(place(rng))] = static_cast<int16_t>(burst(rng));
    }
    if (rng() % 4 != 0) {
        std::uniform_int_distribution<int> clickPeak(1, 32767);
        const int nStart = place(rng);
        const int nPeak = clickPeak(rng);
        for (int i = 0; i < 300 && nStart + i < kHistorySamples; ++i) {
            const int nValue = i < 10 ? nPeak * (i + 1) / 10 : nPeak - (i - 10) * nPeak / 400;
            history[static_cast<size_t>(nStart + i)] = static_cast<int16_t>(nValue);
        }
    }
    return history;
}

} // namespace

TEST(AnalyseImpulse, MatchesSampleBySampleRuleOnRandomHistories) {
    std::mt19937 rng(20240517);
    for (int nTrial = 0; nTrial < 300; ++nTrial) {
        SCOPED_TRACE(nTrial);
        const std::vector<int16_t> ch1 = RandomHistory(rng);
        const std::vector<int16_t> ch2 = RandomHistory(rng);
        const int nArrival1 = ReferenceArrival(ch1);
        const int nArrival2 = ReferenceArrival(ch2);
        const ImpulseResult result = AnalyseImpulse(ch1.data(), ch2.data());
        if (nArrival2 != 0 && nArrival1 > nArrival2) {
            ExpectLag(result, nArrival1 - nArrival2);
        } else {
            ExpectNotFound(result);
        }
    }
}
