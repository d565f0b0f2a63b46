/*
 * Tests CAlsaAnalyser against a simulated ALSA card (CTestCard) and a fake hotplug monitor,
 * reading through CKtxInputDevice as the capture thread does. The fixture's card plays an
 * identifiable scene, so each read block can be located by its frame number in that scene. The
 * tests cover arrival, removal in the middle of a read and return; an unknown PCM name; a device
 * busy elsewhere; recovery after a suspend; and exclusive opening of the device.
 */
#include "drivers/alsa/AlsaAnalyser.h"

#include "AlsaSupport.h"
#include "TestCard.h"
#include "device/KtxInputDevice.h"
#include "device/protocol/Protocol.h"
#include "platform/clock/Clock.h"
#include "platform/devio/DevIo.h"
#include "tests/support/Eventually.h"

#include <array>
#include <future>
#include <gtest/gtest.h>

namespace {

// Frames per channel in one read.
constexpr int32_t kBlock = 4410;

// The input device object over "KTX1:" with an ALSA device behind it, as
// the capture thread uses it.
class AlsaAnalyser : public ::testing::Test {
protected:
    void SetUp() override {
        QuietAlsaErrors();
        TestCardSpec spec;
        spec.room = IdentifiableScene();
        // The name "card" is the one TestCardConfig and the analyser are given.
        m_pCard = CTestCard::Create("card", spec);
        auto pHotplug = std::make_unique<CFakeHotplug>();
        // A raw pointer is kept before ownership moves to the analyser, so tests can signal
        // hotplug events while the analyser lives.
        m_pHotplug = pHotplug.get();
        m_pAnalyser =
            std::make_unique<CAlsaAnalyser>("card", TestCardConfig({"card"}), std::move(pHotplug));
    }
    void TearDown() override {
        // Closes the device first, then stops the analyser, then resets the clock speed in case a
        // test changed it.
        m_device.Close();
        m_pAnalyser->Stop();
        PlatformClock::SetSpeed(1.0);
    }

    void SetUpLikeTheCaptureThread() {
        m_device.SetInputMode(4, true);
        m_device.SetGains(20, 20);
        m_device.SetCaptureFormat(false, 1, 1, kBlock);
    }
    // Reads one block; the room frame it starts at, or -1.
    int64_t ReadAndLocate() {
        std::array<int16_t, kBlock> first{}, second{};
        // Two channel buffers and a total of 2 * kBlock samples, kBlock in each. Failure maps to
        // -1.
        if (!m_device.ReadBlocks(first.data(), second.data(), 2 * kBlock)) {
            return -1;
        }
        return LocateInScene(m_pCard->Room(), first, second, CAcousticScene::SampleNow());
    }

    std::shared_ptr<CTestCard> m_pCard;
    CFakeHotplug* m_pHotplug = nullptr;
    std::unique_ptr<CAlsaAnalyser> m_pAnalyser;
    CKtxInputDevice m_device;
};

TEST_F(AlsaAnalyser, AnAbsentDeviceArrivesLeavesMidReadAndReturns) {
    m_pCard->SetPlugged(false);
    std::string error;
    // Start succeeds with the card unplugged, and the device object opens, but nothing is present
    // yet.
    ASSERT_TRUE(m_pAnalyser->Start(error)) << "absent is no error: " << error;
    ASSERT_TRUE(m_device.Open());
    EXPECT_FALSE(m_pAnalyser->IsPresent());

    // Arrival: plugged in, and the monitor says so.
    m_pCard->SetPlugged(true);
    // Plugging in alone is not enough; arrival waits for the monitor's signal.
    m_pHotplug->Signal();
    ASSERT_TRUE(Eventually([&] { return m_device.IsOpen(); }));
    SetUpLikeTheCaptureThread();
    const int64_t nFirst = ReadAndLocate();
    ASSERT_NE(nFirst, -1);
    // Consecutive reads are contiguous: the second block starts exactly kBlock frames after the
    // first.
    EXPECT_EQ(ReadAndLocate(), nFirst + kBlock);
    uint16_t nMarker = 0;
    EXPECT_TRUE(m_device.ReadRegister(Ktx::kRegisterWatchdog, &nMarker));
    EXPECT_EQ(nMarker, Ktx::kWatchdogMarker) << "set up at arrival";

    // Removal while a read waits for its block (stalled first, so that it
    // surely waits): the read fails after a short count, leaves the buffers
    // alone, and the device object sees the removal.
    std::array<int16_t, kBlock> first{}, second{};
    // A fill value that shows whether the failed read touched the buffer.
    first.fill(0x5A5);
    m_pCard->SetStalled(true);
    // A rise in PointerCalls past this baseline shows the read has started waiting for its block.
    const int nAsked = m_pCard->PointerCalls();
    auto read = std::async(std::launch::async, [&] {
        return m_device.ReadBlocks(first.data(), second.data(), 2 * kBlock);
    });
    ASSERT_TRUE(Eventually([&] { return m_pCard->PointerCalls() > nAsked; }));
    m_pCard->SetPlugged(false);
    // Unstalled after unplugging, so the waiting read runs on and meets the removal.
    m_pCard->SetStalled(false);
    EXPECT_FALSE(read.get());
    EXPECT_EQ(first[0], 0x5A5);
    ASSERT_TRUE(Eventually([&] { return !m_device.IsOpen(); }));
    EXPECT_FALSE(m_pAnalyser->IsPresent());
    // The PCM count returns to 0 once the removal has been handled.
    EXPECT_TRUE(Eventually([&] { return m_pCard->OpenCount() == 0; })) << "the PCM was closed";

    // Return: the stream starts afresh, with nothing stale from before.
    m_pCard->SetPlugged(true);
    m_pHotplug->Signal();
    ASSERT_TRUE(Eventually([&] { return m_device.IsOpen(); }));
    // A block located before this frame would be left over from before the removal.
    const int64_t nBeforeRead = CAcousticScene::SampleNow();
    const int64_t nBack = ReadAndLocate();
    ASSERT_NE(nBack, -1);
    EXPECT_GE(nBack, nBeforeRead) << "no stale block: the stream starts afresh";
}

TEST_F(AlsaAnalyser, AnUnknownNameIsAConfigurationMistake) {
    // A separate analyser with a name the card config does not know. Start fails at once, and its
    // error names both the variable TARVO_INPUT and the name.
    CAlsaAnalyser analyser("nosuchpcm", TestCardConfig({"card"}), std::make_unique<CFakeHotplug>());
    std::string error;
    EXPECT_FALSE(analyser.Start(error));
    EXPECT_NE(error.find("TARVO_INPUT"), std::string::npos) << error;
    EXPECT_NE(error.find("nosuchpcm"), std::string::npos) << error;
}

TEST_F(AlsaAnalyser, ADeviceInUseIsSaidSoAndTriedAgainUntilItIsFree) {
    m_pCard->SetBusy(true);
    std::string error;
    ASSERT_TRUE(m_pAnalyser->Start(error)) << error;
    ASSERT_TRUE(Eventually([&] { return !m_pAnalyser->LastProblem().empty(); }));
    EXPECT_NE(m_pAnalyser->LastProblem().find("in use by another program"), std::string::npos);
    // No hotplug signal is sent, so only the analyser's own retry can find the freed device.
    m_pCard->SetBusy(false); // no event: the retry finds it
    EXPECT_TRUE(Eventually([&] { return m_pAnalyser->IsPresent(); }));
}

TEST_F(AlsaAnalyser, AfterASuspendTheWatchdogSetsTheInterfaceUpAgain) {
    std::string error;
    ASSERT_TRUE(m_pAnalyser->Start(error)) << error;
    ASSERT_TRUE(m_device.Open());
    ASSERT_TRUE(Eventually([&] { return m_device.IsOpen(); }));
    SetUpLikeTheCaptureThread();
    ASSERT_NE(ReadAndLocate(), -1);

    m_pCard->InjectSuspend();
    EXPECT_NE(ReadAndLocate(), -1) << "the stream goes on after the suspend";
    // The analyser counted exactly one suspend.
    EXPECT_EQ(m_pAnalyser->Counters().nSuspends, 1);
    // The suspend cleared the registers as a power cycle would; the
    // watchdog notices and writes its marker (and everything else) again.
    EXPECT_TRUE(Eventually([&] {
        uint16_t nValue = 0;
        return m_device.ReadRegister(Ktx::kRegisterWatchdog, &nValue) &&
               nValue == Ktx::kWatchdogMarker;
    }));
    EXPECT_TRUE(m_pAnalyser->IsPresent());
}

TEST_F(AlsaAnalyser, ASecondReaderIsRefusedAsBusy) {
    std::string error;
    ASSERT_TRUE(m_pAnalyser->Start(error)) << error;
    ASSERT_TRUE(Eventually([&] { return m_pAnalyser->IsPresent(); }));
    // Share mode 0. While the first handle is open, a second open fails with ERROR_BUSY.
    const HANDLE hFirst =
        CreateFileW(Ktx::kDeviceName, GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(hFirst, INVALID_HANDLE_VALUE);
    const HANDLE hSecond =
        CreateFileW(Ktx::kDeviceName, GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    EXPECT_EQ(hSecond, INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), ERROR_BUSY);
    CloseHandle(hFirst);
    const HANDLE hAgain =
        CreateFileW(Ktx::kDeviceName, GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    EXPECT_NE(hAgain, INVALID_HANDLE_VALUE) << "free again once the first is closed";
    CloseHandle(hAgain);
}

} // namespace
