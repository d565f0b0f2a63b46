#include "signal/SignalState.h"

#include <gtest/gtest.h>
#include <vector>

namespace {

constexpr int16_t kGuard = 0x7A5A;

// Frame values of a click from reset: ten rising steps, the peak held for one more frame,
// then the decay by 2 per frame.
int16_t ExpectedFrame(int nFrame) {
    if (nFrame < 10) {
        return static_cast<int16_t>(3200 * (nFrame + 1));
    }
    const int nValue = 32000 - 2 * (nFrame - 10);
    return static_cast<int16_t>(nValue < 0 ? 0 : nValue);
}

// Runs the generator into a buffer with one guard sample after the nCount the callee may use.
std::vector<int16_t> Generate(SignalState& state, bool bReset, int nCount) {
    std::vector<int16_t> buffer(static_cast<size_t>(nCount > 0 ? nCount : 0) + 1, kGuard);
    state.GenerateClick(bReset, buffer.data(), nCount);
    EXPECT_EQ(buffer.back(), kGuard) << "wrote past " << nCount << " samples";
    buffer.pop_back();
    return buffer;
}

} // namespace

TEST(SignalState, StartsIdleAndSilent) {
    SignalState state;
    EXPECT_EQ(state.ClickState(), SignalState::kStateIdle);
    EXPECT_EQ(state.ClickValue(), 0);
    for (int16_t nSample : Generate(state, false, 64)) {
        ASSERT_EQ(nSample, 0);
    }
    EXPECT_EQ(state.ClickState(), SignalState::kStateIdle);
}

TEST(SignalState, FirstBufferAfterResetIsRiseThenDecay) {
    SignalState state;
    const std::vector<int16_t> samples = Generate(state, true, 64);
    EXPECT_EQ(samples[0], 3200);
    EXPECT_EQ(samples[1], 3200);
    EXPECT_EQ(samples[16], 28800);
    for (int i = 18; i <= 21; ++i) {
        EXPECT_EQ(samples[i], 32000) << i;
    }
    EXPECT_EQ(samples[22], 31998);
    EXPECT_EQ(samples[62], 31958);
    EXPECT_EQ(samples[63], 31958);
    for (int nFrame = 0; nFrame < 32; ++nFrame) {
        EXPECT_EQ(samples[2 * nFrame], ExpectedFrame(nFrame)) << nFrame;
        EXPECT_EQ(samples[2 * nFrame + 1], samples[2 * nFrame]) << nFrame;
    }
    EXPECT_EQ(state.ClickState(), SignalState::kStateDecaying);
}

TEST(SignalState, NextCallWithoutResetContinuesDecay) {
    SignalState state;
    Generate(state, true, 64);
    const std::vector<int16_t> samples = Generate(state, false, 4);
    EXPECT_EQ(samples, (std::vector<int16_t>{31956, 31956, 31954, 31954}));
}

TEST(SignalState, DecaysToSilenceThenStaysIdleUntilReset) {
    SignalState state;
    // Frames 0..16010 are the click (frame 16010 is the first 0), then idle frames.
    const int nFrames = 16020;
    const std::vector<int16_t> samples = Generate(state, true, 2 * nFrames);
    for (int nFrame = 0; nFrame < nFrames; ++nFrame) {
        ASSERT_EQ(samples[2 * nFrame], ExpectedFrame(nFrame)) << nFrame;
        ASSERT_EQ(samples[2 * nFrame + 1], ExpectedFrame(nFrame)) << nFrame;
    }
    EXPECT_EQ(samples[2 * 16009], 2);
    EXPECT_EQ(samples[2 * 16010], 0);
    EXPECT_EQ(state.ClickState(), SignalState::kStateIdle);

    for (int16_t nSample : Generate(state, false, 10)) {
        ASSERT_EQ(nSample, 0);
    }
    EXPECT_EQ(Generate(state, true, 2), (std::vector<int16_t>{3200, 3200}));
}

TEST(SignalState, ReachesIdleOnTheFrameAfterZero) {
    SignalState state;
    Generate(state, true, 2 * 16011); // through frame 16010, the first 0
    EXPECT_EQ(state.ClickValue(), 0);
    EXPECT_EQ(state.ClickState(), SignalState::kStateDecaying);
    Generate(state, false, 2);
    EXPECT_EQ(state.ClickState(), SignalState::kStateIdle);
}

TEST(SignalState, ResetMidClickRestartsTheRise) {
    SignalState state;
    Generate(state, true, 200);
    EXPECT_EQ(Generate(state, true, 4), (std::vector<int16_t>{3200, 3200, 6400, 6400}));
}

// Odd and degenerate counts: Generate() checks the guard sample after nCount for each case.
TEST(SignalState, NeverWritesPastCount) {
    struct Case {
        int nCount;
        std::vector<int16_t> expected;
        int16_t nNextFrame; // left sample of the following call
    };
    const Case cases[] = {
        {0, {}, 3200},
        {-3, {}, 3200},
        {1, {3200}, 6400},
        {3, {3200, 3200, 6400}, 9600},
        {5, {3200, 3200, 6400, 6400, 9600}, 12800},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.nCount);
        SignalState state;
        EXPECT_EQ(Generate(state, true, c.nCount), c.expected);
        // The lone last sample used up its frame, so the stream resumes at the next one.
        EXPECT_EQ(Generate(state, false, 2)[0], c.nNextFrame);
    }
}

TEST(SignalState, OddCountWhileIdleWritesOnlyCount) {
    SignalState state;
    EXPECT_EQ(Generate(state, false, 3), (std::vector<int16_t>{0, 0, 0}));
}
