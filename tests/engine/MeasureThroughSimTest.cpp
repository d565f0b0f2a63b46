// Whole measurements through the simulated analyser and output: the click
// that the engine plays is heard by the simulated microphones, and the lag
// measured must be the scene's to the sample.
#include "drivers/fault/FaultWaveOut.h"
#include "drivers/scene/AcousticScene.h"
#include "drivers/sim/SimAnalyser.h"
#include "drivers/sim/SimWaveOut.h"
#include "engine/TarvoApp.h"

#include <gtest/gtest.h>
#include <memory>
#include <thread>

namespace {

class MeasureThroughSim : public ::testing::Test {
protected:
    void Start(const SceneParams& params) {
        m_pScene = std::make_shared<CAcousticScene>(params);
        ASSERT_TRUE(RegisterSimWaveOut(m_pScene));
        ASSERT_TRUE(SelectWaveOutBackend(kSimWaveOutName));
        ASSERT_TRUE(InstallSimAnalyser(m_pScene));
        m_pApp = std::make_unique<CTarvoApp>();
        ASSERT_TRUE(m_pApp->StartCaptureThread());
        // Until the capture thread has sent its settings to the open device
        // (they take effect before its next read).
        ASSERT_TRUE(m_pApp->WaitForCaptureSetUp(10000));
    }

    void TearDown() override {
        if (m_pApp) {
            m_pApp->ExitInstance();
            m_pApp.reset();
        }
        RemoveSimAnalyser();
    }

    static double Expected(const SceneParams& p) {
        return static_cast<double>(p.MeasDelaySamples() - p.RefDelaySamples()) * kInvSampleRate;
    }

    std::shared_ptr<CAcousticScene> m_pScene;
    std::unique_ptr<CTarvoApp> m_pApp;
};

class MeasureLagTable : public MeasureThroughSim, public ::testing::WithParamInterface<double> {};

TEST_P(MeasureLagTable, MeasuresTheScenesLagToTheSample) {
    SceneParams p;
    p.dRefDelayMs = 2.0;
    p.dMeasDelayMs = 2.0 + GetParam();
    Start(p);
    const ImpulseResult r = m_pApp->MeasureLag();
    EXPECT_TRUE(r.found);
    EXPECT_EQ(r.lagSeconds, Expected(p));
    EXPECT_EQ(m_pApp->m_lagSeconds, Expected(p));
}

INSTANTIATE_TEST_SUITE_P(Lags, MeasureLagTable, ::testing::Values(0.5, 10.0, 100.0, 500.0));

TEST_F(MeasureThroughSim, TwoMeasurementsInARowBothGiveTheLag) {
    SceneParams p; // the default scene: 10 ms
    Start(p);
    for (int i = 0; i < 2; ++i) {
        const ImpulseResult r = m_pApp->MeasureLag();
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
    EXPECT_TRUE(m_pApp->MeasureLag().found);
    // The device hands the buffers back a third of a second later.
    std::thread slowDevice([&pOutput] {
        Sleep(300);
        pOutput->HoldPlayed(false);
    });
    const ImpulseResult r = m_pApp->MeasureLag();
    slowDevice.join();
    EXPECT_TRUE(r.found);
    EXPECT_EQ(r.lagSeconds, 441 * kInvSampleRate);
}

TEST_F(MeasureThroughSim, ASilentSceneIsNotFound) {
    SceneParams p;
    p.dLevelDb = -120.0; // the click does not reach the microphones
    p.bNoise = false;
    Start(p);
    const ImpulseResult r = m_pApp->MeasureLag();
    EXPECT_FALSE(r.found);
    EXPECT_EQ(m_pApp->m_lagSeconds, 0.0);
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
    const ImpulseResult r = m_pApp->MeasureLag();
    EXPECT_FALSE(r.found);
    EXPECT_EQ(m_pApp->m_lagSeconds, 0.0);
}

TEST_F(MeasureThroughSim, AnAnalyserGoneAfterAGoodMeasurementIsNotFound) {
    SceneParams p; // the default scene: 10 ms
    Start(p);
    ASSERT_TRUE(m_pApp->MeasureLag().found);
    ASSERT_TRUE(RemoveSimAnalyser());
    const ImpulseResult r = m_pApp->MeasureLag();
    EXPECT_FALSE(r.found);
    EXPECT_EQ(m_pApp->m_lagSeconds, 0.0);
}

} // namespace
