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
