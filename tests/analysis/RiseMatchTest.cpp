// A later path joining one input's rise raises its top and moves its half
// late: that input stood above its noise for longer before its half than the
// click's half rise, and its rise no longer has the other input's shape.

#include "TestWindows.h"
#include "engine/analysis/Analysis.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <vector>

namespace {

// One input: the played click at nAt, scaled, and a second path of it
// nJoin samples later at dJoin of its level (0: none).
std::vector<int16_t> Input(int nAt, double dLevel, int nJoin, double dJoin) {
    std::vector<int16_t> x(kHistorySamples, 0);
    const auto& click = testwindows::PlayedClick();
    for (int k = 0; k < kClickSamples; ++k) {
        const double d = dLevel * click[static_cast<size_t>(k)];
        x[static_cast<size_t>(nAt + k)] = static_cast<int16_t>(x[static_cast<size_t>(nAt + k)] + d);
        const size_t j = static_cast<size_t>(nAt + nJoin + k);
        x[j] = static_cast<int16_t>(x[j] + dJoin * d);
    }
    return x;
}

} // namespace

// A path joining the measured rise 12 samples in, at nearly the click's
// level: the half of the sum is 5 samples late, and is refused, not measured.
TEST(AnalyseImpulseRise, APathInsideTheRiseIsAnEchoNotALateLag) {
    const std::vector<int16_t> x1 = Input(30000, 0.3, 12, 0.9);
    const std::vector<int16_t> x2 = Input(28000, 0.8, 0, 0.0);
    const ImpulseResult r = AnalyseImpulse(x1.data(), x2.data());
    EXPECT_FALSE(r.found) << r.lagSamples;
    EXPECT_EQ(r.reason, MeasureReason::Echo1);
}

namespace {

// Gaussian noise of dRms under a window, rectified as the capture holds it.
void AddNoise(std::vector<int16_t>& x, double dRms, uint64_t nSeed) {
    testwindows::Rng rng(nSeed);
    const testwindows::Gaussian gauss;
    for (int16_t& v : x) {
        const double d = v + dRms * gauss(rng, static_cast<uint32_t>(rng.Next() >> 32));
        v = testwindows::Rectify(testwindows::RoundToInt(d));
    }
}

struct Path {
    int nJoin;    // samples after the direct sound
    double dJoin; // its level over the direct sound's
};

// Input 1 hears the direct sound 300 samples after input 2, and a later
// path; both hear noise the reference's top stands 60 times above. Every
// "Done" must be the direct sound's lag, whatever the noise does to the foot
// of a rise that a later path has joined.
void ExpectNoLateDone(const Path& path, double dDirect) {
    for (uint64_t nSeed = 1; nSeed <= 24; ++nSeed) {
        std::vector<int16_t> x1 = Input(30300, dDirect, path.nJoin, path.dJoin);
        std::vector<int16_t> x2 = Input(30000, 0.25, 0, 0.0);
        AddNoise(x1, 130.0, nSeed);
        AddNoise(x2, 130.0, nSeed + 1000);
        const ImpulseResult r = AnalyseImpulse(x1.data(), x2.data());
        if (r.found) {
            EXPECT_NEAR(r.lagSamples, 300, 3) << "seed " << nSeed;
        }
    }
}

} // namespace

// A path joining the rise within or just after it, at any level from under
// to over the direct sound's: the sum's half is late, and noise at the foot
// can hide the change of slope that the rise's shape would show.
TEST(AnalyseImpulseRise, APathJoiningANoisyRiseIsNeverMeasuredLate) {
    const Path paths[] = {{6, 0.6}, {8, 1.0}, {10, 1.5}, {12, 0.8}, {14, 1.2}, {16, 2.0}};
    for (const Path& p : paths) {
        SCOPED_TRACE(p.nJoin);
        ExpectNoLateDone(p, 0.25);
    }
}
