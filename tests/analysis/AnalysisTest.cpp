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

// A reference pulse with enough silence before it to judge it by.
constexpr int kRef = 200;

struct Case {
    std::string name;
    ChannelSpec measured;
    ChannelSpec reference;
    int nArrival1;
    int nArrival2;
    MeasureReason reason;
    int nLagSamples; // when the reason is None
};

} // namespace

// The arrival of each channel is the first sample after index 0 above half its peak, whatever
// is then made of it; a lag comes only from a pair of arrivals that can be trusted. A lone pulse
// in exact silence is a click (there is no noise to tell it from), two events are not.
TEST(AnalyseImpulse, ArrivalsAndLags) {
    using R = MeasureReason;
    const ChannelSpec kRefPulse = PulseAt(kRef);
    constexpr int kLast = kHistorySamples - 1;
    const Case cases[] = {
        {"all zero", kSilent, kSilent, 0, 0, R::NoClick2, 0},
        {"equal arrivals", PulseAt(500), PulseAt(500, 20000), 500, 500, R::Swapped, 0},
        {"measured before reference", PulseAt(100), PulseAt(541), 100, 541, R::Swapped, 0},
        {"measured silent", kSilent, PulseAt(541), 0, 541, R::NoClick1, 0},
        // Without a reference arrival there is nothing to measure from.
        {"reference silent", PulseAt(441), kSilent, 441, 0, R::NoClick2, 0},
        {"reference silent, measured late", PulseAt(9084), kSilent, 9084, 0, R::NoClick2, 0},
        {"both arrive", PulseAt(541, 3000), PulseAt(100, 30000), 541, 100, R::None, 441},
        // The click needs its length after the arrival inside the window.
        {"last sample", PulseAt(kLast), kRefPulse, kLast, kRef, R::BeyondWindow, 0},
        {"longest lag held", PulseAt(kHistorySamples - kClickSamples), kRefPulse,
         kHistorySamples - kClickSamples, kRef, R::None, kHistorySamples - kClickSamples - kRef},
        // Nothing before it to tell a click from a disturbance at the window's start.
        {"reference at first examined index", PulseAt(300), PulseAt(1), 300, 1, R::Noisy2, 0},
        // Peak 1 gives threshold 0: the first positive sample arrives; the second is a second
        // event, so neither is trusted.
        {"peak of one", {0, {{700, 1}, {900, 1}}}, kRefPulse, 700, kRef, R::Noisy1, 0},
        // Equal to the threshold is not above it.
        {"threshold is strict",
         {0, {{400, 500}, {500, 501}, {600, 1000}}},
         kRefPulse,
         500,
         kRef,
         R::Noisy1,
         0},
        // 7 / 2 truncates to 3, so 4 arrives; rounding to 4 would pick the peak at 600.
        {"odd peak truncates", {0, {{500, 4}, {600, 7}}}, kRefPulse, 500, kRef, R::Noisy1, 0},
        // Index 0 is never an arrival, on either channel.
        {"index 0 alone above threshold",
         {0, {{0, 1000}, {300, 400}}},
         kRefPulse,
         0,
         kRef,
         R::NoClick1,
         0},
        {"reference above only at index 0", PulseAt(200), {0, {{0, 1000}}}, 200, 0, R::NoClick2, 0},
        // Index 0 lies in the noise before the arrival and is as loud as the click.
        {"index 0 peak duplicated later",
         {0, {{0, 1000}, {500, 1000}}},
         kRefPulse,
         500,
         kRef,
         R::NoClick1,
         0},
        // The burst arrives first, then the click: which one the user meant cannot be told.
        {"noise burst before click",
         {0, {{300, 600}, {700, 1000}}},
         kRefPulse,
         300,
         kRef,
         R::Noisy1,
         0},
        // Compared signed: the deep dip neither sets the peak nor arrives, but it is noise,
        // loud enough to hide a click.
        {"negative dip before click",
         {0, {{300, -20000}, {641, 1000}}},
         kRefPulse,
         641,
         kRef,
         R::Noisy1,
         0},
        // A negative peak halves toward zero, above every sample: no arrival.
        {"all negative measured", {-3, {}}, kRefPulse, 0, kRef, R::NoClick1, 0},
        {"all negative reference", PulseAt(441), {-3, {{900, -1}}}, 441, 0, R::NoClick2, 0},
        // Lag 15 is a case where n * (1/44100) and n / 44100 differ in the last bit.
        {"product not division", PulseAt(115), PulseAt(100), 115, 100, R::None, 15},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ImpulseResult result = Analyse(c.measured, c.reference);
        EXPECT_EQ(result.channel1.arrival, c.nArrival1);
        EXPECT_EQ(result.channel2.arrival, c.nArrival2);
        EXPECT_EQ(result.reason, c.reason);
        if (c.reason == MeasureReason::None) {
            ExpectLag(result, c.nLagSamples);
            EXPECT_EQ(result.lagSamples, c.nLagSamples);
        } else {
            ExpectNotFound(result);
            EXPECT_EQ(result.lagSamples, 0);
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
        // A second, stronger sample later in the same stretch must not win.
        const ChannelSpec twoInOneStretch = {0, {{nIndex, 600}, {nIndex + 1, 1000}}};
        EXPECT_EQ(Analyse(PulseAt(nIndex), PulseAt(kLast)).channel1.arrival, nIndex);
        EXPECT_EQ(Analyse(PulseAt(kLast), PulseAt(nIndex)).channel2.arrival, nIndex);
        if (nIndex < kLast) {
            EXPECT_EQ(Analyse(twoInOneStretch, kSilent).channel1.arrival, nIndex);
            EXPECT_EQ(Analyse(kSilent, twoInOneStretch).channel2.arrival, nIndex);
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
        const ImpulseResult result = AnalyseImpulse(ch1.data(), ch2.data());
        EXPECT_EQ(result.channel1.arrival, ReferenceArrival(ch1));
        EXPECT_EQ(result.channel2.arrival, ReferenceArrival(ch2));
        if (result.found) {
            ExpectLag(result, result.channel1.arrival - result.channel2.arrival);
        } else {
            ExpectNotFound(result);
        }
    }
}
