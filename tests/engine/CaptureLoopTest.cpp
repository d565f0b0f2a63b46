/*
 * Tests how the capture thread fills the two histories. Outside a capture window, blocks are read
 * and dropped. Inside one, each block is rectified and appended to the end of its channel's
 * history, shifting older samples toward the front, and each window starts from zeroed histories.
 * Failed reads add nothing and are paced rather than retried at once, and recording allocates
 * nothing on the capture thread. The last test checks RectifySlideAppend on its own.
 */
#include "CaptureFixture.h"
#include "engine/CaptureStep.h"
#include "tests/support/CountingAllocator.h"

namespace {

// The history expected after appending the given per-block values, oldest
// first, to an all-zero history: each block is a constant run.
std::vector<int16_t> RunsOf(const std::vector<int16_t>& blockValues) {
    std::vector<int16_t> h(kHistorySamples, 0);
    // The blocks occupy the tail, with the last value ending the history, so blockValues must fit
    // in the history or nFirst wraps around.
    const size_t nFirst = kHistorySamples - blockValues.size() * kBlockSamples;
    for (size_t b = 0; b < blockValues.size(); ++b) {
        std::fill_n(h.begin() + static_cast<long>(nFirst + b * kBlockSamples), kBlockSamples,
                    blockValues[b]);
    }
    return h;
}

using CaptureLoop = CaptureFixture;

TEST_F(CaptureLoop, HistoriesDoNotChangeWhileIdle) {
    // No window is open, so these blocks are read and dropped.
    Feed({{Filled(700), Filled(800)}, {Filled(-700), Filled(-800)}});
    EXPECT_EQ(History(1), std::vector<int16_t>(kHistorySamples, 0));
    EXPECT_EQ(History(2), std::vector<int16_t>(kHistorySamples, 0));
}

TEST_F(CaptureLoop, FirstMeasurementLeavesLeadingZerosAndChannelsMoveTogether) {
    Measure({{Filled(11), Filled(21)}, {Filled(-12), Filled(-22)}, {Filled(13), Filled(23)}});
    // 44100 - 3 * 4410 leading zeros; rectified blocks in order.
    EXPECT_EQ(History(1), RunsOf({11, 12, 13}));
    EXPECT_EQ(History(2), RunsOf({21, 22, 23}));
}

TEST_F(CaptureLoop, EachWindowStartsFromEmptyHistories) {
    Measure({{Filled(1), Filled(101)}, {Filled(2), Filled(102)}});
    Feed({{Filled(9), Filled(9)}}); // between measurements: discarded
    // Begin clears the histories, so neither the first window's blocks nor the discarded one leave
    // a trace.
    Measure({{Filled(3), Filled(103)}, {Filled(4), Filled(104)}, {Filled(5), Filled(105)}});
    EXPECT_EQ(History(1), RunsOf({3, 4, 5}));
    EXPECT_EQ(History(2), RunsOf({103, 104, 105}));
    // Ten more blocks push everything older out.
    std::vector<std::pair<Block, Block>> ten(10, {Filled(7), Filled(8)});
    Measure(ten);
    // Ten blocks of 4410 are exactly 44100 samples, the whole history.
    EXPECT_EQ(History(1), std::vector<int16_t>(kHistorySamples, 7));
}

TEST_F(CaptureLoop, RectifyKeepsMinus32768AndMakesTheRestNonNegative) {
    Block b1 = Filled(0);
    // -32768 has no positive int16 counterpart, so rectifying leaves it unchanged, while -32767
    // and -1 become 32767 and 1.
    b1[0] = -32768;
    b1[1] = -32767;
    b1[2] = -1;
    b1[3] = 32767;
    Measure({{b1, Filled(-32768)}});
    const auto h1 = History(1);
    const size_t n = kHistorySamples - kBlockSamples;
    EXPECT_EQ(h1[n + 0], -32768);
    EXPECT_EQ(h1[n + 1], 32767);
    EXPECT_EQ(h1[n + 2], 1);
    EXPECT_EQ(h1[n + 3], 32767);
    EXPECT_EQ(History(2)[n], -32768);
}

TEST_F(CaptureLoop, AReadThatDeliversNothingAppendsNothing) {
    Engine().m_capture.Begin();
    Feed({{Filled(40), Filled(50)}});
    const int nBefore = m_pDriver->ReadsReturned();
    m_pDriver->SetMode(CScriptedDriver::Mode::Fail);
    // Waits until five reads have failed inside the open window.
    while (m_pDriver->ReadsReturned() < nBefore + 5) {
        std::this_thread::yield();
    }
    m_pDriver->SetMode(CScriptedDriver::Mode::Deliver);
    // The window is closed through the flag instead of End, and the wait below returns at once
    // because five reads have already returned.
    Engine().m_bMeasuring = false;
    ASSERT_TRUE(m_pDriver->WaitForReads(nBefore + 5));
    // The block of 40 entered once; the failed reads did not repeat it.
    EXPECT_EQ(History(1), RunsOf({40}));
    EXPECT_EQ(History(2), RunsOf({50}));
}

TEST_F(CaptureLoop, ReadsThatFailAtOnceDuringAMeasurementArePaced) {
    Engine().m_bMeasuring = true;
    m_pDriver->SetMode(CScriptedDriver::Mode::Fail);
    const int nBefore = m_pDriver->ReadsReturned();
    // One second of reads that fail immediately.
    Sleep(1000);
    // Paced, about ten; a spinning loop makes hundreds of thousands. The
    // bound is loose so that a slow machine cannot fail it.
    EXPECT_LE(m_pDriver->ReadsReturned() - nBefore, 50);
    Engine().m_bMeasuring = false;
}

TEST_F(CaptureLoop, RecordingAllocatesNothing) {
    // Counting is limited to allocations for which OnCaptureThread holds.
    CountAllocationsWhere(&CScriptedDriver::OnCaptureThread);
    // The first window absorbs any one-time allocation, so the count taken afterwards covers only
    // steady recording.
    Measure({{Filled(1), Filled(1)}, {Filled(2), Filled(2)}}); // warm up
    const long nBefore = AllocationsWhere();
    std::vector<std::pair<Block, Block>> blocks(10, {Filled(3), Filled(4)});
    Measure(blocks);
    Feed({{Filled(5), Filled(5)}});
    EXPECT_EQ(AllocationsWhere(), nBefore);
    CountAllocationsWhere(nullptr);
    // The ten blocks of 3 fill the whole history, and the block of 5 fed after End is dropped.
    EXPECT_EQ(History(1), std::vector<int16_t>(kHistorySamples, 3));
}

TEST(CaptureStep, SlidesOneBlockAndAppendsTheRectifiedBlock) {
    static int16_t history[kHistorySamples];
    static int16_t block[kBlockSamples];
    for (int i = 0; i < kHistorySamples; ++i) {
        history[i] = static_cast<int16_t>(i % 1000);
    }
    for (int i = 0; i < kBlockSamples; ++i) {
        block[i] = static_cast<int16_t>(-i);
    }
    // Afterwards the old samples have moved left by one block, so history[i] equals the old
    // history[i + kBlockSamples]. The tail holds the block rectified back to 0, 1, 2 and onward.
    RectifySlideAppend(history, block);
    for (int i = 0; i < kHistorySamples - kBlockSamples; ++i) {
        ASSERT_EQ(history[i], (i + kBlockSamples) % 1000) << i;
    }
    for (int i = 0; i < kBlockSamples; ++i) {
        ASSERT_EQ(history[kHistorySamples - kBlockSamples + i], i) << i;
    }
}

} // namespace
