#include "SimTestSupport.h"
#include "device/KtxInputDevice.h"
#include "device/protocol/Protocol.h"
#include "drivers/sim/SimAnalyser.h"
#include "platform/clock/Clock.h"
#include "tests/support/Eventually.h"

#include <array>
#include <chrono>
#include <gtest/gtest.h>
#include <thread>
#include <vector>

namespace {

constexpr int32_t kBlock = 4410;

int64_t FirstAbove(const std::vector<int16_t>& samples, int16_t nThreshold) {
    for (size_t i = 0; i < samples.size(); ++i) {
        if (samples[i] > nThreshold) {
            return static_cast<int64_t>(i);
        }
    }
    return -1;
}

// The program's view: whatever the mode, its first buffer is the measured
// channel 1 and its second the reference channel 2.
class SimEndToEnd : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(InstallAnalyser(m_pAnalyser));
        ASSERT_TRUE(m_device.Open());
        ASSERT_TRUE(Eventually([&] { return m_device.IsOpen(); }));
        // What the capture thread does once the driver is open.
        m_device.SetInputMode(4, true);
        m_device.SetGains(20, 20);
        m_device.SetCaptureFormat(false, 1, 1, kBlock);
    }
    void TearDown() override {
        m_device.Close();
        RemoveAnalyser(m_pAnalyser);
        PlatformClock::SetSpeed(1.0);
    }

    // Plays a click onto the scene ahead of the reader, reads the blocks
    // that hold it, and returns where each channel first rises above half
    // the click's level, counted from the click's own start.
    void CaptureClick(int64_t* pDelay1, int64_t* pDelay2) {
        std::array<int16_t, kBlock> first{}, second{};
        m_device.ReadBlocks(first.data(), second.data(), 2 * kBlock);
        const int64_t nLast = FindBlock(*m_pScene, first, second, CAcousticScene::SampleNow());
        ASSERT_NE(nLast, -1) << "the block is not the scene's, or not aligned";
        // Into a block not read yet: blocks are rendered when read.
        const int64_t nClick = (nLast + 2) * kBlock + 1000;
        const std::vector<int16_t> click(64, 16000);
        m_pScene->Emit(nClick, click.data(), click.size(), 1);

        std::vector<int16_t> channel1, channel2;
        int64_t nStart = -1;
        for (int i = 0; i < 4; ++i) {
            m_device.ReadBlocks(first.data(), second.data(), 2 * kBlock);
            if (i == 0) {
                const int64_t k = FindBlock(*m_pScene, first, second, CAcousticScene::SampleNow());
                ASSERT_NE(k, -1) << "the block is not the scene's, or not aligned";
                nStart = k * kBlock;
            }
            channel1.insert(channel1.end(), first.begin(), first.end());
            channel2.insert(channel2.end(), second.begin(), second.end());
        }
        ASSERT_LE(nStart, nClick);
        const int16_t nHalf = 16000 / 2 / 2; // half the click at the scene's -6 dB
        *pDelay1 = nStart + FirstAbove(channel1, nHalf) - nClick;
        *pDelay2 = nStart + FirstAbove(channel2, nHalf) - nClick;
    }

    std::shared_ptr<CAcousticScene> m_pScene =
        std::make_shared<CAcousticScene>(IdentifiableScene());
    std::shared_ptr<CAnalyserDriver> m_pAnalyser = MakeSimAnalyser(m_pScene);
    CKtxInputDevice m_device;
};

TEST_F(SimEndToEnd, AClickReachesEachChannelAfterItsDelayInEveryMode) {
    const int64_t nMeas = m_pScene->Params().MeasDelaySamples();
    const int64_t nRef = m_pScene->Params().RefDelaySamples();
    int64_t nDelay1 = -1, nDelay2 = -1;
    CaptureClick(&nDelay1, &nDelay2);
    EXPECT_EQ(nDelay1, nMeas);
    EXPECT_EQ(nDelay2, nRef);
    EXPECT_FALSE(m_device.ReadStatusRegister() & CAnalyserHardware::kStatusSwapped);

    // In mode 3 the driver hands the channels over the other way round and
    // the device object swaps them back.
    m_device.SetInputMode(3, false);
    EXPECT_TRUE(m_device.ReadStatusRegister() & CAnalyserHardware::kStatusSwapped);
    CaptureClick(&nDelay1, &nDelay2);
    EXPECT_EQ(nDelay1, nMeas);
    EXPECT_EQ(nDelay2, nRef);

    m_device.SetInputMode(4, true);
    EXPECT_FALSE(m_device.ReadStatusRegister() & CAnalyserHardware::kStatusSwapped);
    CaptureClick(&nDelay1, &nDelay2);
    EXPECT_EQ(nDelay1, nMeas);
}

TEST_F(SimEndToEnd, AHardwareResetIsNoticedAndTheSetUpSentAgain) {
    PlatformClock::SetSpeed(10.0); // 50 ms real per watchdog period
    m_device.SetInputMode(3, false);
    uint16_t nMarker = 0;
    ASSERT_TRUE(m_device.ReadRegister(Ktx::kRegisterWatchdog, &nMarker));
    ASSERT_EQ(nMarker, Ktx::kWatchdogMarker);

    m_pAnalyser->ResetHardware();
    // Everything the set-up wrote comes back: the marker, the last hardware
    // control word on the port, and mode 3's channel order.
    EXPECT_TRUE(Eventually([&] {
        uint16_t nWatchdog = 0, nPort = 0;
        return m_device.ReadRegister(Ktx::kRegisterWatchdog, &nWatchdog) &&
               nWatchdog == Ktx::kWatchdogMarker &&
               m_device.ReadRegister(Ktx::kRegisterControlPort, &nPort) &&
               nPort == Ktx::kHardwareControlWords.back() &&
               (m_device.ReadStatusRegister() & CAnalyserHardware::kStatusSwapped) != 0;
    }));
}

TEST_F(SimEndToEnd, RemovalAndReturnOfTheSimulatorReopensTheDevice) {
    ASSERT_TRUE(RemoveAnalyser(m_pAnalyser));
    ASSERT_TRUE(Eventually([&] { return !m_device.IsOpen(); }));
    ASSERT_TRUE(InstallAnalyser(m_pAnalyser));
    ASSERT_TRUE(Eventually([&] { return m_device.IsOpen(); }));
    // The new hardware got the stored format: block reads deliver again.
    int64_t nDelay1 = -1, nDelay2 = -1;
    CaptureClick(&nDelay1, &nDelay2);
    EXPECT_EQ(nDelay1, m_pScene->Params().MeasDelaySamples());
}

} // namespace
