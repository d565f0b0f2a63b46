// The wave-out thread playing into the simulated room: what the fill
// callback writes is what the microphones hear, whole and in order.
#include "audio/WaveOutThread.h"
#include "drivers/scene/AcousticScene.h"
#include "drivers/sim/SimWaveOut.h"
#include "platform/waveout/PacedWaveOutStream.h"
#include "tests/audio/WaveOutTestSupport.h"
#include "tests/support/WaveOutChoice.h"

#include <gtest/gtest.h>
#include <memory>
#include <vector>

namespace {

constexpr int kFrames = 2000;
constexpr int kPlayed = 6; // the seventh fill ends streaming

// Every frame played is unique: buffer n (from 1), frame i.
int16_t Value(int nCall, int nFrame) {
    return static_cast<int16_t>((nCall - 1) * kFrames + nFrame + 1);
}

TEST(WaveOutThreadSim, WhatIsPlayedArrivesOnTheSceneWholeAndInOrder) {
    SceneParams params; // reference 1 ms, measured 11 ms
    params.dLevelDb = 0.0;
    params.bNoise = false;
    auto pScene = std::make_shared<CAcousticScene>(params);
    ASSERT_TRUE(RegisterSimWaveOut(pScene));
    ASSERT_TRUE(SelectWaveOutBackend(kSimWaveOutName));
    CBoxRecorder boxes;
    AfxSetMessageBoxPresenter(&boxes);

    CFillRecorder fills;
    fills.m_pfnValue = &Value;
    fills.m_nEndOnCall = kPlayed + 1;
    const int64_t nFrom = CAcousticScene::SampleNow();
    {
        CWaveOutThread thread;
        thread.SetFill(&CFillRecorder::Fill, &fills);
        ASSERT_TRUE(thread.start(nullptr));
        ASSERT_TRUE(thread.WaitUntilIdle(kWaitMs));
    }
    AfxSetMessageBoxPresenter(nullptr);
    EXPECT_TRUE(boxes.Texts().empty());

    const size_t nWindow = CAcousticScene::kSampleRate * 2;
    std::vector<int16_t> measured(nWindow), reference(nWindow);
    pScene->Render(nFrom, measured.data(), reference.data(), nWindow);

    // Where each buffer's first frame is heard on the reference channel.
    std::vector<size_t> starts;
    size_t nHeard = 0;
    for (size_t i = 0; i < nWindow; ++i) {
        if (reference[i] != 0) {
            ++nHeard;
            if ((reference[i] - 1) % kFrames == 0) {
                starts.push_back(i);
            }
        }
    }
    ASSERT_EQ(starts.size(), static_cast<size_t>(kPlayed));
    EXPECT_EQ(nHeard, static_cast<size_t>(kPlayed * kFrames)) << "nothing else, nothing lost";
    const int64_t nLead = CAcousticScene::kSampleRate * CPacedWaveOutStream::kStartLeadMs / 1000;
    EXPECT_GE(static_cast<int64_t>(starts[0]), params.RefDelaySamples() + nLead)
        << "heard no earlier than the output could have played it";
    for (int n = 0; n < kPlayed; ++n) {
        const size_t nStart = starts[static_cast<size_t>(n)];
        ASSERT_LE(nStart + kFrames, nWindow);
        for (int i = 0; i < kFrames; ++i) {
            ASSERT_EQ(reference[nStart + static_cast<size_t>(i)], Value(n + 1, i))
                << "buffer " << n << " frame " << i;
        }
        if (n > 0) {
            EXPECT_GE(nStart, starts[static_cast<size_t>(n) - 1] + kFrames) << "in order";
        }
    }
    // The measured microphone hears the same, later by the difference.
    const size_t nLag = static_cast<size_t>(params.MeasDelaySamples() - params.RefDelaySamples());
    EXPECT_EQ(measured[starts[0] + nLag], Value(1, 0));
    EXPECT_EQ(measured[starts[kPlayed - 1] + nLag + kFrames - 1], Value(kPlayed, kFrames - 1));
    EXPECT_EQ(OpenWaveOutDeviceCount(), 0);
}

} // namespace
