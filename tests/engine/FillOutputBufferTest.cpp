/*
 * Tests the fill callback that the engine registers for its output. While not measuring, each
 * buffer is zeroed; while measuring, the click is copied from m_clickPos into both channels of
 * each stereo frame until the click ends, and zeros follow. Each test builds a fresh engine, sets
 * m_bMeasuring and m_clickPos through EngineProbe, and calls CClickPlayer::FillOutputBuffer
 * directly with the engine's player as context.
 */
#include "engine/MeasureEngine.h"
#include "tests/support/EngineProbe.h"

#include <gtest/gtest.h>
#include <memory>
#include <vector>

namespace {

constexpr int kFrames = 2000;

struct Frames {
    // The samples start as a nonzero pattern, so any sample the fill leaves untouched fails the
    // zero and click comparisons.
    std::vector<int16_t> samples = std::vector<int16_t>(2 * kFrames, 0x5555);
    // Each frame is 4 bytes (two 16-bit channels), so 2000 frames make 8000 bytes; the tests
    // expect the fill to leave m_nSize at that value.
    OutputBuffer buffer{reinterpret_cast<BYTE*>(samples.data()), 4 * kFrames};
};

class FillOutputBufferTest : public ::testing::Test {
protected:
    std::unique_ptr<CMeasureEngine> m_pEngine = std::make_unique<CMeasureEngine>();
    EngineProbe m_engine{*m_pEngine};
};

TEST_F(FillOutputBufferTest, ConstructionRegistersTheFillAndRendersTheClick) {
    EXPECT_EQ(m_engine.m_waveOut.FillProc(), &CClickPlayer::FillOutputBuffer);
    EXPECT_EQ(m_engine.m_waveOut.FillContext(), &m_engine.m_player);
    EXPECT_EQ(m_engine.m_click[0], 3200);
    EXPECT_EQ(m_engine.m_click[21], 32000);
    EXPECT_EQ(m_engine.m_click[63], 31958);
    EXPECT_EQ(m_pEngine->LastResult(), nullptr);
    EXPECT_EQ(m_pEngine->LagSeconds(), 0.0);
}

TEST_F(FillOutputBufferTest, SilenceWhileNotMeasuringWhateverThePosition) {
    for (int nPos : {0, 17, 64}) {
        Frames f;
        m_engine.m_clickPos = nPos;
        CClickPlayer::FillOutputBuffer(&f.buffer, &m_engine.m_player);
        EXPECT_EQ(f.samples, std::vector<int16_t>(2 * kFrames, 0)) << nPos;
        EXPECT_EQ(f.buffer.m_nSize, 8000);
        // Silence must not advance the click, so a later measurement still starts from the same
        // position.
        EXPECT_EQ(m_engine.m_clickPos, nPos);
    }
}

TEST_F(FillOutputBufferTest, FirstBufferOfAMeasurementCarriesTheWholeClickOnBothChannels) {
    m_engine.m_bMeasuring = true;
    m_engine.m_clickPos = 0;
    Frames first, second;
    CClickPlayer::FillOutputBuffer(&first.buffer, &m_engine.m_player);
    CClickPlayer::FillOutputBuffer(&second.buffer, &m_engine.m_player);
    for (int i = 0; i < kFrames; ++i) {
        // Frames past the click's length must be zero, not left at the 0x5555 pattern.
        const int16_t expected = i < kClickSamples ? m_engine.m_click[i] : 0;
        ASSERT_EQ(first.samples[2 * i], expected) << i;
        ASSERT_EQ(first.samples[2 * i + 1], expected) << i;
    }
    EXPECT_EQ(second.samples, std::vector<int16_t>(2 * kFrames, 0));
    // The position stops at kClickSamples, which is why the second buffer holds no click at all.
    EXPECT_EQ(m_engine.m_clickPos, kClickSamples);
    EXPECT_EQ(first.buffer.m_nSize, 8000);
}

TEST_F(FillOutputBufferTest, ResumesTheClickWhereItStopped) {
    m_engine.m_bMeasuring = true;
    m_engine.m_clickPos = 60;
    Frames f;
    CClickPlayer::FillOutputBuffer(&f.buffer, &m_engine.m_player);
    // Starting at 60 with a 64-sample click (the position ends at 64), only four frames carry
    // click samples.
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(f.samples[2 * i], m_engine.m_click[60 + i]);
        EXPECT_EQ(f.samples[2 * i + 1], m_engine.m_click[60 + i]);
    }
    EXPECT_EQ(std::vector<int16_t>(f.samples.begin() + 8, f.samples.end()),
              std::vector<int16_t>(2 * kFrames - 8, 0));
    EXPECT_EQ(m_engine.m_clickPos, 64);
}

TEST_F(FillOutputBufferTest, AShortOrEmptyBufferIsNotOverrun) {
    m_engine.m_bMeasuring = true;
    // Ten stereo frames plus two guard samples that the fill must not reach, because the buffer
    // declares only 40 bytes.
    std::vector<int16_t> samples(2 * 10 + 2, 0x5555);
    OutputBuffer shortBuffer(reinterpret_cast<BYTE*>(samples.data()), 4 * 10);
    CClickPlayer::FillOutputBuffer(&shortBuffer, &m_engine.m_player);
    // Index 19 is the right channel of frame 9, the last frame that fits.
    EXPECT_EQ(samples[19], m_engine.m_click[9]);
    EXPECT_EQ(samples[20], 0x5555);
    EXPECT_EQ(samples[21], 0x5555);
    EXPECT_EQ(m_engine.m_clickPos, 10);
    // A null buffer of size zero must leave the position unchanged.
    OutputBuffer empty(nullptr, 0);
    CClickPlayer::FillOutputBuffer(&empty, &m_engine.m_player);
    EXPECT_EQ(m_engine.m_clickPos, 10);
}

} // namespace
