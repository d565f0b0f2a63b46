// A measurement's capture window decides whether its histories may be
// analysed at all: only an unbroken run of blocks read during the window
// itself can give a lag. Every case here would otherwise show "Done" with a
// wrong value.
#include "CaptureFixture.h"
#include "measure/ResultText.h"
#include "platform/clock/Clock.h"
#include "tests/support/Eventually.h"

#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <string>
#include <thread>

namespace {

constexpr int16_t kClick = 20000;

Block PulseAt(int nIndex) {
    Block b = Filled(0);
    b[static_cast<size_t>(nIndex)] = kClick;
    return b;
}

const Block kSilence = Filled(0);

class CaptureWindow : public CaptureFixture {
public:
    ImpulseResult Analyse() { return m_pEngine->AnalyseCaptureWindow(true); }
    CScriptedDriver& Driver() { return *m_pDriver; }

    // Not found, for this reason, and kept as the screen's last result.
    void ExpectNotFound(const ImpulseResult& r, MeasureReason reason) {
        EXPECT_FALSE(r.found);
        EXPECT_EQ(r.lagSeconds, 0.0);
        EXPECT_EQ(r.reason, reason) << ReasonWord(r.reason);
        EXPECT_EQ(m_pEngine->LagSeconds(), 0.0);
        ASSERT_NE(m_pEngine->LastResult(), nullptr);
        EXPECT_EQ(m_pEngine->LastResult()->reason, reason);
    }

    // The reference click in one block and the measured one in the next:
    // a lag of one block and 100 samples.
    void MeasureGoodWindow() {
        Measure({{kSilence, PulseAt(100)}, {PulseAt(200), kSilence}});
        const ImpulseResult r = Analyse();
        ASSERT_TRUE(r.found);
        ASSERT_EQ(r.lagSeconds, (kBlockSamples + 100) * kInvSampleRate);
    }

    void RemoveDevice() {
        ASSERT_TRUE(DeactivateStreamDevice(u"KTX1:"));
        ASSERT_TRUE(Eventually([&] { return !Engine().m_inputDevice.IsOpen(); }));
    }

    void RestoreDevice() {
        ASSERT_TRUE(ActivateStreamDevice(u"KTX1:", m_pDriver, DEVCLASS_STREAM_DRIVER));
        ASSERT_TRUE(Eventually([&] { return Engine().m_inputDevice.IsOpen(); }));
    }

    // Until at least one more read has returned without delivering.
    void FailOneRead() {
        const int nBefore = m_pDriver->ReadsReturned();
        m_pDriver->SetMode(CScriptedDriver::Mode::Fail);
        ASSERT_TRUE(Eventually([&] { return m_pDriver->ReadsReturned() > nBefore; }));
        m_pDriver->SetMode(CScriptedDriver::Mode::Deliver);
    }
};

TEST_F(CaptureWindow, AnUnbrokenWindowGivesTheLag) {
    MeasureGoodWindow();
    EXPECT_EQ(m_pEngine->LagSeconds(), (kBlockSamples + 100) * kInvSampleRate);
}

// The reference click arrives before the hole and the measured one after
// it: joined, the two blocks would give a lag short by the missing time.
TEST_F(CaptureWindow, AWindowWithAHoleIsNotFound) {
    struct Hole {
        std::string name;
        std::function<void(CaptureWindow&)> make;
    };
    const Hole holes[] = {
        {"a read that delivered nothing", [](CaptureWindow& t) { t.FailOneRead(); }},
        {"the device removed and back",
         [](CaptureWindow& t) {
             t.RemoveDevice();
             t.RestoreDevice();
         }},
        // Every read succeeds in these; only the frames' count shows the hole.
        {"frames skipped by a reader that fell behind",
         [](CaptureWindow& t) { t.Driver().SkipFrames(kBlockSamples); }},
        {"a few frames lost to a short read", [](CaptureWindow& t) { t.Driver().SkipFrames(1); }},
        {"the stream started again (an overrun, an I/O error, a suspend recovered)",
         [](CaptureWindow& t) { t.Driver().NewRun(t.Driver().NextFrame()); }},
        {"a block the driver cannot place", [](CaptureWindow& t) { t.Driver().SetStamped(false); }},
    };
    for (const Hole& hole : holes) {
        SCOPED_TRACE(hole.name);
        MeasureGoodWindow();
        Engine().m_capture.Begin();
        Feed({{kSilence, PulseAt(100)}});
        hole.make(*this);
        Feed({{PulseAt(200), kSilence}});
        Engine().m_capture.End();
        ExpectNotFound(Analyse(), MeasureReason::CaptureGap);
        m_pDriver->SetStamped(true);
    }
}

// A sound server sends silence before its stream really runs, and the
// click's start is lost in it: the first blocks of a stream are not the
// room's, whatever they hold.
TEST_F(CaptureWindow, AWindowOnAStreamThatHasOnlyJustStartedIsNotFound) {
    m_pDriver->NewRun(0);
    Measure({{kSilence, PulseAt(100)}, {PulseAt(200), kSilence}});
    ExpectNotFound(Analyse(), MeasureReason::CaptureGap);
    // The same stream a little later measures.
    Feed({{kSilence, kSilence}, {kSilence, kSilence}});
    MeasureGoodWindow();
}

// The last measurement's clicks sat in its last two blocks; this one hears
// nothing. Left in the histories, they would be its result.
TEST_F(CaptureWindow, NothingFromBeforeTheWindowIsTakenForItsClick) {
    std::vector<std::pair<Block, Block>> late(8, {kSilence, kSilence});
    late.push_back({kSilence, PulseAt(100)});
    late.push_back({PulseAt(200), kSilence});
    Measure(late);
    ASSERT_TRUE(Analyse().found);
    Measure(std::vector<std::pair<Block, Block>>(8, {kSilence, kSilence}));
    ExpectNotFound(Analyse(), MeasureReason::NoClick2);
}

// Kept open for eleven blocks, the window would push out its first one, in
// which the reference click began: what remains of that click starts at
// the front of the history and would be taken for its arrival.
TEST_F(CaptureWindow, AWindowLongerThanTheHistoryIsNotFound) {
    Block refStart = PulseAt(kBlockSamples - 10); // the click's rise
    Block refRest = PulseAt(1);
    refRest[0] = kClick; // its peak, then its decay
    refRest[1] = kClick - 1000;
    std::vector<std::pair<Block, Block>> blocks = {{kSilence, refStart}, {PulseAt(10), refRest}};
    blocks.resize(11, {kSilence, kSilence});
    Measure(blocks);
    ExpectNotFound(Analyse(), MeasureReason::CaptureGap);
    // Ten blocks still fit: the same clicks, one block fewer, give the lag.
    blocks.pop_back();
    Measure(blocks);
    const ImpulseResult r = Analyse();
    EXPECT_TRUE(r.found);
    EXPECT_EQ(r.lagSeconds, 20 * kInvSampleRate);
}

TEST_F(CaptureWindow, AnAbsentAnalyserAfterAGoodMeasurementIsNotFound) {
    MeasureGoodWindow();
    RemoveDevice();
    Engine().m_capture.Begin();
    Engine().m_capture.End();
    ExpectNotFound(Analyse(), MeasureReason::NoAnalyser);
    // And once it is back, the next window measures again.
    RestoreDevice();
    ASSERT_TRUE(m_pDriver->WaitForReads(0));
    MeasureGoodWindow();
}

// Present as the window opened, gone as it closed: the blocks it did get
// cannot be judged without the rest, and plugging the analyser back in is
// what to do, not tapping again.
TEST_F(CaptureWindow, AnAnalyserThatLeavesDuringTheWindowIsReportedMissing) {
    Engine().m_capture.Begin();
    Feed({{kSilence, PulseAt(100)}});
    RemoveDevice();
    Engine().m_capture.End();
    ExpectNotFound(Analyse(), MeasureReason::NoAnalyser);
}

// A window whose click could not be played gives no lag even when the
// histories hold something that looks like one; the analyser's absence
// comes first, since without it nothing can be measured at all.
TEST_F(CaptureWindow, AClickThatWasNotPlayedIsRefusedAfterAMissingAnalyser) {
    Measure({{kSilence, PulseAt(100)}, {PulseAt(200), kSilence}});
    ExpectNotFound(m_pEngine->AnalyseCaptureWindow(false), MeasureReason::NoOutput);
    RemoveDevice();
    Engine().m_capture.Begin();
    Engine().m_capture.End();
    ExpectNotFound(m_pEngine->AnalyseCaptureWindow(false), MeasureReason::NoAnalyser);
}

// Through the engine, a silent channel is named: the analysis's own reason
// reaches the result unchanged.
TEST_F(CaptureWindow, AChannelThatHeardNothingIsNamed) {
    Measure({{kSilence, PulseAt(100)}, {kSilence, kSilence}});
    ExpectNotFound(Analyse(), MeasureReason::NoClick1);
    Measure({{PulseAt(100), kSilence}, {kSilence, kSilence}});
    ExpectNotFound(Analyse(), MeasureReason::NoClick2);
}

// The analysis is told how much of the history the window filled, and what
// each channel showed is kept even when the window is refused.
TEST_F(CaptureWindow, TheResultCarriesTheWindowsLengthAndFigures) {
    Measure({{kSilence, PulseAt(100)}, {PulseAt(200), kSilence}, {kSilence, kSilence}});
    ImpulseResult r = Analyse();
    EXPECT_TRUE(r.found);
    EXPECT_EQ(r.windowSamples, 3 * kBlockSamples);
    EXPECT_EQ(r.channel2.peak, kClick);
    Engine().m_capture.Begin();
    Feed({{kSilence, PulseAt(100)}});
    FailOneRead();
    Engine().m_capture.End();
    r = Analyse();
    EXPECT_EQ(r.reason, MeasureReason::CaptureGap);
    EXPECT_EQ(r.windowSamples, kBlockSamples);
    EXPECT_EQ(r.channel2.peak, kClick);
}

// A window anchored at its click's departure: it slides over the capture
// for as long as the output takes to play the click, and ends once it holds
// kPreClickSamples before the departure, the rest of the history after it
// and the look-ahead.
class AnchoredWindow : public CaptureWindow {
public:
    // Opens a window, feeds nLatencyBlocks of silence (the output's
    // latency), anchors the click at the next block's frame nClickOffset,
    // and feeds blocks with a pulse on input 2 at nRef and on input 1 at
    // nMeas after the departure (negative: none) until the window is done.
    ImpulseResult MeasureAnchored(int nLatencyBlocks, int nClickOffset, int nRef, int nMeas) {
        Engine().m_capture.Begin();
        Feed(std::vector<std::pair<Block, Block>>(static_cast<size_t>(nLatencyBlocks),
                                                  {kSilence, kSilence}));
        const auto nClick = static_cast<int64_t>(m_pDriver->NextFrame()) + nClickOffset;
        Engine().m_capture.PlaceClick(PlatformClock::FramesToNs(nClick, kSampleRate));
        for (int nBlock = 0; nBlock < 20 && !Engine().m_capture.WaitUntilFilled(0); ++nBlock) {
            const auto nStart = static_cast<int64_t>(m_pDriver->NextFrame());
            Block b1 = kSilence;
            Block b2 = kSilence;
            PutPulse(b1, nStart, nMeas < 0 ? -1 : nClick + nMeas);
            PutPulse(b2, nStart, nClick + nRef);
            Feed({{b1, b2}});
        }
        Engine().m_capture.End();
        return Analyse();
    }

    static void PutPulse(Block& b, int64_t nBlockStart, int64_t nFrame) {
        if (nFrame >= nBlockStart && nFrame < nBlockStart + kBlockSamples) {
            b[static_cast<size_t>(nFrame - nBlockStart)] = kClick;
        }
    }
};

// However long the output takes to play the click (none, a loaded
// machine's fifth of a second, a sound server's 600 ms), the window holds
// the same span after it: a lag of 850 ms is found every time, where a
// window counted from the hand-over lost it to the latency.
TEST_F(AnchoredWindow, TheLongestLagIsTheSameWhateverTheOutputsLatency) {
    constexpr int kRef = 44; // 1 ms
    constexpr int kLongest = kHistorySamples - kPreClickSamples - kClickSamples - kRef;
    struct Case {
        int nLatencyBlocks;
        int nClickOffset;
    };
    for (const Case c : {Case{0, 300}, Case{2, 1234}, Case{6, 4000}, Case{9, 17}}) {
        SCOPED_TRACE(testing::Message() << c.nLatencyBlocks << " blocks + " << c.nClickOffset);
        for (const int nLag : {441, 37485, kLongest}) {
            SCOPED_TRACE(nLag);
            const ImpulseResult r =
                MeasureAnchored(c.nLatencyBlocks, c.nClickOffset, kRef, kRef + nLag);
            ASSERT_TRUE(r.found) << ReasonWord(r.reason);
            EXPECT_EQ(r.lagSamples, nLag);
            EXPECT_EQ(r.longestLagSamples, kLongest);
        }
    }
}

// Past the window, a click is one too late for it, not none: as long as
// the look-ahead hears it. A microphone that hears nothing at all is still
// named as such.
TEST_F(AnchoredWindow, AClickPastTheWindowIsBeyondItNotUnheard) {
    constexpr int kRef = 44;
    constexpr int kPastEnd = kHistorySamples - kPreClickSamples;
    for (const int nMeas : {kPastEnd - kClickSamples / 2, kPastEnd, kPastEnd + 2000,
                            kPastEnd + kLookAheadSamples - 1}) {
        SCOPED_TRACE(nMeas);
        ExpectNotFound(MeasureAnchored(1, 300, kRef, nMeas), MeasureReason::BeyondWindow);
    }
    ExpectNotFound(MeasureAnchored(1, 300, kRef, -1), MeasureReason::NoClick1);
}

// A capture that stops short of the span (a late or stalled read) leaves
// a window that does not hold what it promises: it is refused.
TEST_F(AnchoredWindow, AWindowTheCaptureDidNotFillIsRefused) {
    Engine().m_capture.Begin();
    const auto nClick = static_cast<int64_t>(m_pDriver->NextFrame()) + 100;
    Engine().m_capture.PlaceClick(PlatformClock::FramesToNs(nClick, kSampleRate));
    Feed({{kSilence, PulseAt(200)}, {PulseAt(300), kSilence}});
    EXPECT_FALSE(Engine().m_capture.WaitUntilFilled(0));
    Engine().m_capture.End();
    ExpectNotFound(Analyse(), MeasureReason::CaptureGap);
}

} // namespace

namespace {

// Before a click that follows another, the engine waits for the room to
// fall back to its noise floor: the last click's ringing would otherwise be
// taken for this one's noise. It wakes on the capture's blocks and gives up
// after its bound, so a room that never quietens is measured anyway.
class QuietWait : public CaptureWindow {
public:
    // Feeds one block of noise at nLevel on both inputs, read after the
    // wait began.
    void FeedNoise(int16_t nLevel) {
        Block b;
        for (size_t i = 0; i < b.size(); ++i) {
            b[i] = static_cast<int16_t>(i % 2 == 0 ? nLevel : -nLevel);
        }
        Feed({{b, b}});
    }
};

TEST_F(QuietWait, WaitsForABlockBackAtTheFloorAndNoLonger) {
    for (int i = 0; i < 5; ++i) {
        FeedNoise(10); // the room's floor
    }
    FeedNoise(3000); // the last click still ringing
    auto quiet =
        std::async(std::launch::async, [&] { return Engine().m_capture.WaitForQuiet(20000); });
    FeedNoise(1000);
    FeedNoise(100); // 20 dB over the floor: still ringing
    EXPECT_EQ(quiet.wait_for(std::chrono::milliseconds(200)), std::future_status::timeout);
    FeedNoise(19); // within 6 dB of the floor
    EXPECT_TRUE(quiet.get());
}

TEST_F(QuietWait, ARoomThatNeverQuietensIsWaitedForOnlyUntilTheBound) {
    for (int i = 0; i < 5; ++i) {
        FeedNoise(10);
    }
    FeedNoise(3000);
    auto quiet =
        std::async(std::launch::async, [&] { return Engine().m_capture.WaitForQuiet(300); });
    // Blocks keep coming while it waits, all loud: it ends at its bound all
    // the same.
    for (int i = 0; i < 10; ++i) {
        FeedNoise(3000);
        std::this_thread::sleep_for(std::chrono::milliseconds(40));
    }
    EXPECT_FALSE(quiet.get());
}

} // namespace
