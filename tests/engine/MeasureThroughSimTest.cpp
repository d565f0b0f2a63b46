// Whole measurements through the simulated analyser and output: the click
// that the engine plays is heard by the simulated microphones, and the lag
// measured must be the scene's to the sample.
#include "drivers/null/NullWaveOut.h"
#include "drivers/scene/AcousticScene.h"
#include "drivers/sim/SimAnalyser.h"
#include "drivers/sim/SimWaveOut.h"
#include "engine/MeasureEngine.h"
#include "measure/ResultText.h"
#include "platform/afx/AfxMessageBox.h"
#include "platform/clock/Clock.h"
#include "platform/waveout/WaveOutBackend.h"
#include "tests/support/fault/FaultWaveOut.h"

#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

class MeasureThroughSim : public ::testing::Test {
protected:
    void Start(const SceneParams& params) {
        m_pScene = std::make_shared<CAcousticScene>(params);
        ASSERT_TRUE(RegisterSimWaveOut(m_pScene));
        ASSERT_TRUE(SelectWaveOutBackend(kSimWaveOutName));
        m_pAnalyser = MakeSimAnalyser(m_pScene);
        ASSERT_TRUE(InstallAnalyser(m_pAnalyser));
        m_pEngine = std::make_unique<CMeasureEngine>();
        ASSERT_TRUE(m_pEngine->StartCaptureThread());
        // Until the capture thread has sent its settings to the open device
        // (they take effect before its next read).
        ASSERT_TRUE(m_pEngine->WaitForCaptureSetUp(10000));
    }

    void TearDown() override {
        if (m_pEngine) {
            m_pEngine->Shutdown();
            m_pEngine.reset();
        }
        RemoveAnalyser(m_pAnalyser);
    }

    static double Expected(const SceneParams& p) {
        return static_cast<double>(p.MeasDelaySamples() - p.RefDelaySamples()) * kInvSampleRate;
    }

    std::shared_ptr<CAcousticScene> m_pScene;
    std::shared_ptr<CAnalyserDriver> m_pAnalyser;
    std::unique_ptr<CMeasureEngine> m_pEngine;
};

class MeasureLagTable : public MeasureThroughSim, public ::testing::WithParamInterface<double> {};

TEST_P(MeasureLagTable, MeasuresTheScenesLagToTheSample) {
    SceneParams p;
    p.dRefDelayMs = 2.0;
    p.dMeasDelayMs = 2.0 + GetParam();
    Start(p);
    const ImpulseResult r = m_pEngine->MeasureLag();
    EXPECT_TRUE(r.found);
    EXPECT_EQ(r.lagSeconds, Expected(p));
    EXPECT_EQ(m_pEngine->LagSeconds(), Expected(p));
}

INSTANTIATE_TEST_SUITE_P(Lags, MeasureLagTable, ::testing::Values(0.5, 10.0, 100.0, 500.0));

// The simulated output on a loaded machine: each buffer reaches the device
// a fifth of a second after it was handed over, as when the threads that
// carry it wait for a core. The click then leaves that much later, and the
// output runs dry between buffers.
class CLateStream final : public CWaveOutStream {
public:
    explicit CLateStream(std::unique_ptr<CWaveOutStream> pInner) : m_pInner(std::move(pInner)) {}
    MMRESULT Prepare(WAVEHDR& header) override { return m_pInner->Prepare(header); }
    MMRESULT Unprepare(WAVEHDR& header) override { return m_pInner->Unprepare(header); }
    MMRESULT Write(const WAVEHDR& header) override {
        PlatformClock::SleepForNs(PlatformClock::MsToNs(kLateMs));
        return m_pInner->Write(header);
    }
    MMRESULT PlayedFrames(int64_t& nPlayed) override { return m_pInner->PlayedFrames(nPlayed); }
    void WaitForPlayed(int64_t nFrame) override { m_pInner->WaitForPlayed(nFrame); }
    void Interrupt() override { m_pInner->Interrupt(); }
    bool FrameTimeNs(int64_t nFrame, int64_t& nNs) override {
        return m_pInner->FrameTimeNs(nFrame, nNs);
    }
    MMRESULT Close() override { return m_pInner->Close(); }

    static constexpr int64_t kLateMs = 200;

private:
    const std::unique_ptr<CWaveOutStream> m_pInner;
};

class CLateBackend final : public CWaveOutBackend {
public:
    explicit CLateBackend(std::shared_ptr<CAcousticScene> pScene) : m_inner(std::move(pScene)) {}
    MMRESULT CheckFormat(const WAVEFORMATEX& format) const override {
        return m_inner.CheckFormat(format);
    }
    MMRESULT Open(const WAVEFORMATEX& format, std::unique_ptr<CWaveOutStream>& pStream) override {
        std::unique_ptr<CWaveOutStream> pInner;
        const MMRESULT result = m_inner.Open(format, pInner);
        if (result == MMSYSERR_NOERROR) {
            pStream = std::make_unique<CLateStream>(std::move(pInner));
        }
        return result;
    }

private:
    CSimWaveOutBackend m_inner;
};

// The longest lag is the same however late the output plays the click: the
// window is counted from the click's departure, not from its hand-over,
// whose latency used to pass inside the window (a lag of 850 ms was then
// "heard no click" 7 times in 10 on a loaded machine). Just past the
// window, the click is beyond it, not unheard.
TEST_F(MeasureThroughSim, TheLongestLagHoldsWhenTheOutputIsLate) {
    SceneParams p;
    p.dRefDelayMs = 1.0;
    Start(p);
    RegisterWaveOutBackend("late", std::make_shared<CLateBackend>(m_pScene));
    ASSERT_TRUE(SelectWaveOutBackend("late"));
    const int nRef = p.RefDelaySamples();
    // The reference's arrival is its click's half-way crossing, 10 samples
    // into the click's rise.
    constexpr int kRise = 10;
    const int nLongest = kHistorySamples - kPreClickSamples - kClickSamples - nRef - kRise;
    for (const int nLag : {37485, nLongest}) { // 850 ms, and the longest
        SCOPED_TRACE(nLag);
        p.dMeasDelayMs = (nRef + nLag) * 1000.0 / kSampleRate;
        m_pScene->SetParams(p);
        ASSERT_EQ(p.MeasDelaySamples() - nRef, nLag);
        const ImpulseResult r = m_pEngine->MeasureLag();
        ASSERT_TRUE(r.found) << ReasonWord(r.reason);
        EXPECT_EQ(r.lagSamples, nLag);
        EXPECT_EQ(r.longestLagSamples, nLongest);
    }
    p.dMeasDelayMs = (nRef + nLongest + 2000) * 1000.0 / kSampleRate;
    m_pScene->SetParams(p);
    const ImpulseResult r = m_pEngine->MeasureLag();
    EXPECT_FALSE(r.found);
    EXPECT_EQ(r.reason, MeasureReason::BeyondWindow) << ReasonWord(r.reason);
    UnregisterWaveOutBackend("late");
}

TEST_F(MeasureThroughSim, TwoMeasurementsInARowBothGiveTheLag) {
    SceneParams p; // the default scene: 10 ms
    Start(p);
    for (int i = 0; i < 2; ++i) {
        const ImpulseResult r = m_pEngine->MeasureLag();
        EXPECT_TRUE(r.found) << i;
        EXPECT_EQ(r.lagSeconds, 441 * kInvSampleRate) << i;
    }
}

// A tap right after a measurement, while the output still hands back the
// last click's buffers: waiting for them must not eat into the new window,
// or the window outgrows the history and is refused.
TEST_F(MeasureThroughSim, AMeasurementWhileTheLastClickPlaysOutGivesTheLag) {
    SceneParams p;
    Start(p);
    const auto pOutput = RegisterFaultWaveOut(std::make_shared<CSimWaveOutBackend>(m_pScene));
    ASSERT_TRUE(SelectWaveOutBackend(kFaultWaveOutName));
    pOutput->HoldPlayed(true);
    EXPECT_TRUE(m_pEngine->MeasureLag().found);
    // The device hands the buffers back a third of a second later.
    std::thread slowDevice([&pOutput] {
        Sleep(300);
        pOutput->HoldPlayed(false);
    });
    const ImpulseResult r = m_pEngine->MeasureLag();
    slowDevice.join();
    EXPECT_TRUE(r.found);
    EXPECT_EQ(r.lagSeconds, 441 * kInvSampleRate);
}

TEST_F(MeasureThroughSim, ASilentSceneIsNotFound) {
    SceneParams p;
    p.dLevelDb = -120.0; // the click does not reach the microphones
    p.bNoise = false;
    Start(p);
    const ImpulseResult r = m_pEngine->MeasureLag();
    EXPECT_FALSE(r.found);
    EXPECT_EQ(r.reason, MeasureReason::NoClick2) << ReasonWord(r.reason);
    EXPECT_EQ(m_pEngine->LagSeconds(), 0.0);
}

// Each way a room can go wrong gives its own reason, so that the screen
// can say what to mend.
TEST_F(MeasureThroughSim, EachFaultyRoomGivesItsOwnReason) {
    struct Room {
        const char* pName;
        double dRefDelayMs;
        double dMeasDelayMs;
        MeasureReason reason;
    };
    const Room rooms[] = {
        {"microphones swapped", 11.0, 1.0, MeasureReason::Swapped},
        {"both microphones at the same distance", 5.0, 5.0, MeasureReason::SameSignal},
    };
    SceneParams p;
    Start(p);
    for (const Room& room : rooms) {
        SCOPED_TRACE(room.pName);
        p.dRefDelayMs = room.dRefDelayMs;
        p.dMeasDelayMs = room.dMeasDelayMs;
        m_pScene->SetParams(p);
        const ImpulseResult r = m_pEngine->MeasureLag();
        EXPECT_FALSE(r.found);
        EXPECT_EQ(r.reason, room.reason) << ReasonWord(r.reason);
        ASSERT_NE(m_pEngine->LastResult(), nullptr);
        EXPECT_EQ(m_pEngine->LastResult()->reason, room.reason);
    }
}

// Boxes from the output's failures go to a list instead of standard error.
class CBoxList : public CMessageBoxPresenter {
public:
    int Show(const CString& strText, UINT, UINT) override {
        m_texts.push_back(strText.ToUtf8());
        return IDOK;
    }
    std::vector<std::string> m_texts;
};

// Without a click the window holds nothing to measure; the microphones are
// not to blame, and whatever the room's noise does, no lag is made up.
TEST_F(MeasureThroughSim, AClickThatCouldNotBePlayedIsNoOutput) {
    SceneParams p;
    Start(p);
    CBoxList boxes;
    (void)AfxSetMessageBoxPresenter(&boxes);
    RegisterNullWaveOut(); // plays at a device's pace, where nothing hears it
    ASSERT_TRUE(SelectWaveOutBackend(kNullWaveOutName));
    ImpulseResult r = m_pEngine->MeasureLag();
    EXPECT_FALSE(r.found);
    EXPECT_EQ(r.reason, MeasureReason::NoOutput) << ReasonWord(r.reason);
    // An output that cannot be opened at all: start says so in its box.
    const auto pOutput = RegisterFaultWaveOut(std::make_shared<CSimWaveOutBackend>(m_pScene));
    ASSERT_TRUE(SelectWaveOutBackend(kFaultWaveOutName));
    pOutput->FailCall(WaveOutOp::Open, MMSYSERR_ALLOCATED);
    r = m_pEngine->MeasureLag();
    EXPECT_EQ(r.reason, MeasureReason::NoOutput) << ReasonWord(r.reason);
    EXPECT_EQ(boxes.m_texts.size(), 1u);
    // Through the same output working again, the lag is back.
    r = m_pEngine->MeasureLag();
    EXPECT_TRUE(r.found);
    EXPECT_EQ(r.reason, MeasureReason::None);
    (void)AfxSetMessageBoxPresenter(nullptr);
}

} // namespace

namespace {

// The reference click arrives after the window: channel 2 never crosses,
// which must not turn the measured channel's own position into a lag.
TEST_F(MeasureThroughSim, AReferenceThatNeverArrivesIsNotFound) {
    SceneParams p;
    p.dRefDelayMs = 950.0;
    p.dMeasDelayMs = 100.0;
    Start(p);
    const ImpulseResult r = m_pEngine->MeasureLag();
    EXPECT_FALSE(r.found);
    EXPECT_EQ(r.reason, MeasureReason::NoClick2) << ReasonWord(r.reason);
    EXPECT_EQ(m_pEngine->LagSeconds(), 0.0);
}

TEST_F(MeasureThroughSim, AnAnalyserGoneAfterAGoodMeasurementIsNotFound) {
    SceneParams p; // the default scene: 10 ms
    Start(p);
    ASSERT_TRUE(m_pEngine->MeasureLag().found);
    ASSERT_TRUE(RemoveAnalyser(m_pAnalyser));
    const ImpulseResult r = m_pEngine->MeasureLag();
    EXPECT_FALSE(r.found);
    EXPECT_EQ(r.reason, MeasureReason::NoAnalyser) << ReasonWord(r.reason);
    EXPECT_EQ(m_pEngine->LagSeconds(), 0.0);
}

} // namespace
