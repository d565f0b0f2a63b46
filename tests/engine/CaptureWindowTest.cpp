// A measurement's capture window decides whether its histories may be
// analysed at all: only an unbroken run of blocks read during the window
// itself can give a lag. Every case here would otherwise show "Done" with a
// wrong value.
#include "CaptureFixture.h"
#include "measure/ResultText.h"
#include "tests/support/Eventually.h"

#include <functional>
#include <string>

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
    ImpulseResult Analyse() { return m_pApp->AnalyseCaptureWindow(true); }

    // Not found, for this reason, and kept as the screen's last result.
    void ExpectNotFound(const ImpulseResult& r, MeasureReason reason) {
        EXPECT_FALSE(r.found);
        EXPECT_EQ(r.lagSeconds, 0.0);
        EXPECT_EQ(r.reason, reason) << ReasonWord(r.reason);
        EXPECT_EQ(Engine().m_lagSeconds, 0.0);
        ASSERT_NE(m_pApp->LastResult(), nullptr);
        EXPECT_EQ(m_pApp->LastResult()->reason, reason);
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
    EXPECT_EQ(Engine().m_lagSeconds, (kBlockSamples + 100) * kInvSampleRate);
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
    }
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
    ExpectNotFound(m_pApp->AnalyseCaptureWindow(false), MeasureReason::NoOutput);
    RemoveDevice();
    Engine().m_capture.Begin();
    Engine().m_capture.End();
    ExpectNotFound(m_pApp->AnalyseCaptureWindow(false), MeasureReason::NoAnalyser);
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

} // namespace
