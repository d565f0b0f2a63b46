/*
 * Exercises the simulated analyser as the program reaches it: installed with InstallAnalyser,
 * opened as the KTX1: device and driven only through DeviceIoControl codes from the protocol. The
 * fixture builds an identifiable scene and an analyser over it before SetUp installs it and opens
 * a handle; TearDown closes the handle, removes the analyser and puts the clock back to normal
 * speed, since some tests change it. Each block read is placed on the scene's timeline with
 * FindBlock, which is how pacing, backlog and alignment are checked. Block reads need a capture
 * format first, so most tests set one before anything else.
 */
#include "drivers/sim/SimAnalyser.h"

#include "SimTestSupport.h"
#include "device/protocol/Protocol.h"
#include "drivers/analyser/AnalyserFile.h"
#include "drivers/sim/SceneSource.h"
#include "platform/clock/Clock.h"
#include "platform/devio/DevIo.h"

#include <array>
#include <cstring>
#include <future>
#include <gtest/gtest.h>
#include <vector>

namespace {

// Discards the returned byte count and passes no OVERLAPPED, so each call is synchronous and only
// the BOOL and GetLastError report the result.
BOOL Control(HANDLE h, DWORD dwCode, void* pIn, DWORD nIn, void* pOut, DWORD nOut) {
    DWORD nReturned = 0;
    return DeviceIoControl(h, dwCode, pIn, nIn, pOut, nOut, &nReturned, nullptr);
}

// Both channel settings are 1 and only the block length varies; tests alter a built payload to
// probe the format checks.
Ktx::CaptureFormatPayload FormatPayload(int32_t nBlock) {
    Ktx::DeviceSettings settings;
    settings.m_nChannel1Setting = 1;
    settings.m_nChannel2Setting = 1;
    settings.m_nBlockSamples = nBlock;
    return Ktx::BuildCaptureFormat(settings);
}

BOOL SetFormat(HANDLE h, int32_t nBlock) {
    auto payload = FormatPayload(nBlock);
    return Control(h, Ktx::kCodeSetCaptureFormat, payload.data(), Ktx::kCaptureFormatBytes, nullptr,
                   0);
}

BOOL WriteRegister(HANDLE h, int nIndex, uint16_t nValue) {
    // Register values travel as two little-endian bytes, low byte first.
    BYTE value[2] = {static_cast<BYTE>(nValue & 0xFF), static_cast<BYTE>(nValue >> 8)};
    // RegisterWriteCode's result is dereferenced directly, so nIndex must be one the protocol has
    // a code for.
    return Control(h, *Ktx::RegisterWriteCode(nIndex), value, 2, nullptr, 0);
}

uint16_t ReadRegister(HANDLE h, int nIndex) {
    // Prefilled with 0xEE, so a read that succeeds without writing shows as 0xEEEE rather than 0.
    BYTE value[2] = {0xEE, 0xEE};
    EXPECT_TRUE(Control(h, *Ktx::RegisterReadCode(nIndex), nullptr, 0, value, 2));
    return static_cast<uint16_t>(value[0] | value[1] << 8);
}

// Reads the nIndex-th 32-bit word of a byte buffer through memcpy, assuming no alignment.
uint32_t Word(const BYTE* p, size_t nIndex) {
    uint32_t nValue = 0;
    std::memcpy(&nValue, p + 4 * nIndex, 4);
    return nValue;
}

class SimAnalyser : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(InstallAnalyser(m_pAnalyser));
        m_hDevice = CreateFileW(u"KTX1:", GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
        ASSERT_NE(m_hDevice, INVALID_HANDLE_VALUE);
    }
    void TearDown() override {
        if (m_hDevice != INVALID_HANDLE_VALUE) {
            CloseHandle(m_hDevice);
        }
        RemoveAnalyser(m_pAnalyser);
        PlatformClock::SetSpeed(1.0);
    }

    // Reads one block of nBlock samples and finds it on the timeline.
    int64_t ReadAndLocate(int32_t nBlock) {
        // Channel 1 is passed as the input buffer and channel 2 as the output, each exactly 2
        // bytes per sample, as the size checks require.
        std::vector<int16_t> channel1(static_cast<size_t>(nBlock)), channel2(channel1.size());
        const DWORD nBytes = 2 * static_cast<DWORD>(nBlock);
        EXPECT_TRUE(Control(m_hDevice, Ktx::kCodeReadBlock, channel1.data(), nBytes,
                            channel2.data(), nBytes));
        const int64_t nNow = CAcousticScene::SampleNow();
        // FindBlock gives the block's index on the scene's timeline, or -1 when the samples match
        // no aligned block.
        const int64_t nBlockIndex = FindBlock(*m_pScene, channel1, channel2, nNow);
        // Delivered only once complete.
        EXPECT_LE((nBlockIndex + 1) * nBlock, nNow);
        return nBlockIndex;
    }

    std::shared_ptr<CAcousticScene> m_pScene =
        std::make_shared<CAcousticScene>(IdentifiableScene());
    // Declared after m_pScene, so the scene exists when the analyser is made over it.
    std::shared_ptr<CAnalyserDriver> m_pAnalyser = MakeSimAnalyser(m_pScene);
    HANDLE m_hDevice = INVALID_HANDLE_VALUE;
};

TEST_F(SimAnalyser, BlocksArriveAtRealTimePaceBothChannelsFromTheSameInstants) {
    // 4410 samples at the analyser's 44100 per second make a 100 ms block.
    constexpr int32_t kBlock = 4410;
    ASSERT_TRUE(SetFormat(m_hDevice, kBlock));
    const int64_t nStartNs = PlatformClock::NowNs();
    const int64_t nBlockAtStart = CAcousticScene::SampleNow() / kBlock;
    constexpr int kReads = 5;
    std::vector<int64_t> blocks;
    for (int i = 0; i < kReads; ++i) {
        blocks.push_back(ReadAndLocate(kBlock));
    }
    const int64_t nElapsedNs = PlatformClock::NowNs() - nStartNs;

    // The first read brings no past: the block being filled when it was
    // asked for (or a later one, if this thread was held up); then
    // consecutive blocks, each matched on both channels at one position.
    ASSERT_NE(blocks[0], -1);
    EXPECT_GE(blocks[0], nBlockAtStart);
    for (int i = 1; i < kReads; ++i) {
        EXPECT_EQ(blocks[static_cast<size_t>(i)], blocks[0] + i);
    }
    // Each read after the first waits for one more block to complete, so five reads take at least
    // four block lengths.
    EXPECT_GE(nElapsedNs, (kReads - 1) * PlatformClock::MsToNs(100));
}

TEST_F(SimAnalyser, ASlowReaderCatchesUpFromAtMostFourBlocksBack) {
    // Full blocks at real speed: a block lasts 100 ms, far longer than it
    // takes to read and locate one, so the reads after the pause are served
    // from the backlog however slow the machine.
    constexpr int32_t kBlock = 4410;
    ASSERT_TRUE(SetFormat(m_hDevice, kBlock));
    const int64_t nFirst = ReadAndLocate(kBlock);
    ASSERT_NE(nFirst, -1);
    PlatformClock::SleepForNs(PlatformClock::MsToNs(1000)); // ten blocks
    const int64_t nCurrent = CAcousticScene::SampleNow() / kBlock;
    const int64_t nResumed = ReadAndLocate(kBlock);
    // Whole surplus blocks were skipped, keeping at most four behind.
    EXPECT_GE(nResumed, nCurrent - Ktx::kBacklogBlocks);
    // Without skipping, the read after the first would give nFirst + 1; this shows the pause moved
    // the reader forward.
    EXPECT_GT(nResumed, nFirst + 5);
    // The rest of the backlog follows in order.
    EXPECT_EQ(ReadAndLocate(kBlock), nResumed + 1);
    EXPECT_EQ(ReadAndLocate(kBlock), nResumed + 2);
}

TEST_F(SimAnalyser, RequestsOfTheWrongSizeFailAndTouchNoBuffer) {
    constexpr int32_t kBlock = 100;
    ASSERT_TRUE(SetFormat(m_hDevice, kBlock));
    // Read before the bad calls, to show afterwards that no wrong-sized write changed the port.
    const uint16_t nPort = ReadRegister(m_hDevice, 1);
    struct Case {
        const char* what;
        DWORD dwCode;
        DWORD nIn;
        DWORD nOut;
    };
    const DWORD kWrite1 = *Ktx::RegisterWriteCode(1);
    const DWORD kRead1 = *Ktx::RegisterReadCode(1);
    // Each case misses the accepted shape by a byte or by an unexpected buffer: 512 output bytes
    // for the text, 52 for the block, 2 input bytes for a write, 2 output bytes for a read, 12
    // input bytes for a format, and equal 200-byte buffers for a 100-sample block read.
    const Case cases[] = {
        {"text short", Ktx::kCodeInformationText, 0, 510},
        {"text long", Ktx::kCodeInformationText, 0, 514},
        {"text with input", Ktx::kCodeInformationText, 2, 512},
        {"block short", Ktx::kCodeInformationBlock, 0, 51},
        {"block long", Ktx::kCodeInformationBlock, 0, 53},
        {"write short", kWrite1, 1, 0},
        {"write long", kWrite1, 3, 0},
        {"write with output", kWrite1, 2, 2},
        {"read short", kRead1, 0, 1},
        {"read with input", kRead1, 2, 2},
        {"format short", Ktx::kCodeSetCaptureFormat, 11, 0},
        {"format long", Ktx::kCodeSetCaptureFormat, 13, 0},
        {"format with output", Ktx::kCodeSetCaptureFormat, 12, 2},
        {"read block, input off", Ktx::kCodeReadBlock, 198, 200},
        {"read block, output off", Ktx::kCodeReadBlock, 200, 202},
        {"read block, no output", Ktx::kCodeReadBlock, 200, 0},
    };
    // Marker bytes catch any write into either buffer on a rejected call.
    std::vector<BYTE> in(1024, 0xAB), out(1024, 0xCD);
    for (const Case& c : cases) {
        SetLastError(ERROR_SUCCESS);
        EXPECT_FALSE(Control(m_hDevice, c.dwCode, in.data(), c.nIn, out.data(), c.nOut)) << c.what;
        EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER) << c.what;
        EXPECT_EQ(in, std::vector<BYTE>(1024, 0xAB)) << c.what;
        EXPECT_EQ(out, std::vector<BYTE>(1024, 0xCD)) << c.what;
    }
    EXPECT_EQ(ReadRegister(m_hDevice, 1), nPort); // no write got through

    EXPECT_FALSE(Control(m_hDevice, 0x80002434, nullptr, 0, nullptr, 0)); // past the last slot
    // An unknown code fails with ERROR_NOT_SUPPORTED, unlike the size errors above.
    EXPECT_EQ(GetLastError(), ERROR_NOT_SUPPORTED);
}

TEST_F(SimAnalyser, CaptureFormatIsCheckedAndBlockReadsNeedOne) {
    std::array<int16_t, 100> first{}, second{};
    // With no format set, a block read fails even with empty buffers.
    EXPECT_FALSE(Control(m_hDevice, Ktx::kCodeReadBlock, first.data(), 0, second.data(), 0));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);

    ASSERT_TRUE(SetFormat(m_hDevice, 100));
    for (int32_t nBad : {0, -1, CAnalyserHardware::kMaxBlockSamples + 1}) {
        EXPECT_FALSE(SetFormat(m_hDevice, nBad)) << nBad;
    }
    auto unknownFlag = FormatPayload(100);
    // Only the first byte changes, giving a payload of the right size with a flag value the check
    // refuses.
    unknownFlag[0] = 3;
    EXPECT_FALSE(
        Control(m_hDevice, Ktx::kCodeSetCaptureFormat, unknownFlag.data(), 12, nullptr, 0));
    // The accepted format stands.
    EXPECT_TRUE(Control(m_hDevice, Ktx::kCodeReadBlock, first.data(), 200, second.data(), 200));
}

TEST_F(SimAnalyser, RegistersReadBackAndAResetClearsThemAll) {
    ASSERT_TRUE(SetFormat(m_hDevice, 100));
    using H = CAnalyserHardware;
    // Register 12 is a plain store: what is written reads back.
    EXPECT_TRUE(WriteRegister(m_hDevice, 12, 0xBEEF));
    EXPECT_EQ(ReadRegister(m_hDevice, 12), 0xBEEF);
    EXPECT_EQ(ReadRegister(m_hDevice, 9), H::kStatusRunning | H::kStatusFormatSet);

    // Mode 3's channel-1 word goes to hardware register 2 and swaps the
    // channels; later words for other hardware registers leave it so.
    EXPECT_TRUE(WriteRegister(m_hDevice, 1, 0x04BF));
    EXPECT_TRUE(WriteRegister(m_hDevice, 1, 0x1C32));
    // Register 1 reads back the last word written.
    EXPECT_EQ(ReadRegister(m_hDevice, 1), 0x1C32);
    EXPECT_EQ(ReadRegister(m_hDevice, 9),
              H::kStatusRunning | H::kStatusFormatSet | H::kStatusSwapped);
    EXPECT_TRUE(WriteRegister(m_hDevice, 9, 0)); // status is read-only
    // The swap bit set by mode 3 survives the write to the status register.
    EXPECT_TRUE(ReadRegister(m_hDevice, 9) & H::kStatusSwapped);
    EXPECT_TRUE(WriteRegister(m_hDevice, 1, 0x043F)); // mode 4's word
    EXPECT_FALSE(ReadRegister(m_hDevice, 9) & H::kStatusSwapped);

    EXPECT_TRUE(WriteRegister(m_hDevice, 1, 0x048F));
    EXPECT_TRUE(WriteRegister(m_hDevice, 10, Ktx::kWatchdogMarker));
    // The reset clears every listed register, including the port and the watchdog marker just
    // written, while the status still reports running and format set, so the capture format
    // outlives it.
    m_pAnalyser->ResetHardware();
    for (int nIndex : {0, 1, 2, 3, 6, 7, 8, 10, 12, 13, 14, 15}) {
        EXPECT_EQ(ReadRegister(m_hDevice, nIndex), 0) << nIndex;
    }
    EXPECT_EQ(ReadRegister(m_hDevice, 9), H::kStatusRunning | H::kStatusFormatSet);
}

TEST_F(SimAnalyser, InformationTextAndBlockDescribeTheAnalyser) {
    ASSERT_TRUE(SetFormat(m_hDevice, 4410));
    std::array<BYTE, 512> text;
    text.fill(0xFF);
    ASSERT_TRUE(Control(m_hDevice, Ktx::kCodeInformationText, nullptr, 0, text.data(), 512));
    std::u16string str;
    // Decodes little-endian UTF-16 up to the first zero character; the 0xFF fill means unwritten
    // bytes never pass for a terminator.
    for (size_t i = 0; i + 1 < text.size() && (text[i] | text[i + 1]) != 0; i += 2) {
        str += static_cast<char16_t>(text[i] | text[i + 1] << 8);
    }
    // rfind from position 0 can match only at the start, so this is a prefix check.
    EXPECT_EQ(str.rfind(u"Tarvo simulated analyser", 0), 0u);
    EXPECT_EQ(text[511], 0);

    std::array<BYTE, 52> block{};
    ASSERT_TRUE(Control(m_hDevice, Ktx::kCodeInformationBlock, nullptr, 0, block.data(), 52));
    // Word 0 holds the block's own size in bytes, and word 5 echoes the 4410-sample block set
    // above.
    EXPECT_EQ(Word(block.data(), 0), 52u);
    EXPECT_EQ(Word(block.data(), 2), 44100u);
    EXPECT_EQ(Word(block.data(), 3), 2u);
    EXPECT_EQ(Word(block.data(), 5), 4410u);
}

TEST_F(SimAnalyser, CancellingTheFileEndsABlockedRead) {
    // Uses the hardware and file objects directly, without the installed driver, with a format at
    // the largest block length.
    auto pHardware = std::make_shared<CAnalyserHardware>();
    const Ktx::CaptureFormat second = {1, 1, 1, CAnalyserHardware::kMaxBlockSamples};
    ASSERT_TRUE(pHardware->SetCaptureFormat(second));
    CAnalyserFile file(pHardware, std::make_unique<CSceneSource>(m_pScene));
    // Slowed so far that the block would take hours to complete: only the
    // cancel can end the read.
    PlatformClock::SetSpeed(0.0001);
    std::vector<BYTE> first(2 * second.m_nBlockSamples, 0x5A), other(first);
    // GetLastError is read on the reading thread, because the last error is kept per thread.
    auto read = std::async(std::launch::async, [&] {
        const BOOL bResult =
            file.IoControl(Ktx::kCodeReadBlock, first.data(), static_cast<DWORD>(first.size()),
                           other.data(), static_cast<DWORD>(other.size()), nullptr);
        return std::make_pair(bResult, GetLastError());
    });
    // Still pending after 50 ms shows the read is blocked before the cancel.
    EXPECT_EQ(read.wait_for(std::chrono::milliseconds(50)), std::future_status::timeout);
    file.Cancel();
    const auto [bResult, dwError] = read.get();
    EXPECT_FALSE(bResult);
    EXPECT_EQ(dwError, ERROR_OPERATION_ABORTED);
    // The aborted read leaves the input buffer as filled.
    EXPECT_EQ(first, std::vector<BYTE>(first.size(), 0x5A));
}

TEST(SimAnalyserInstall, OneAtATimeAndOnlyWhatWasInstalledIsRemoved) {
    auto pScene = std::make_shared<CAcousticScene>(SceneParams{});
    const auto pFirst = MakeSimAnalyser(pScene);
    const auto pSecond = MakeSimAnalyser(pScene);
    EXPECT_EQ(MakeSimAnalyser(nullptr), nullptr);
    EXPECT_FALSE(InstallAnalyser(nullptr));
    EXPECT_FALSE(RemoveAnalyser(pFirst)); // not installed yet
    ASSERT_TRUE(InstallAnalyser(pFirst));
    // Only one analyser may be installed at a time.
    EXPECT_FALSE(InstallAnalyser(pSecond));
    EXPECT_FALSE(RemoveAnalyser(pSecond)); // another's stays in
    EXPECT_TRUE(RemoveAnalyser(pFirst));
    // After removal the device name no longer opens.
    EXPECT_EQ(CreateFileW(u"KTX1:", GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr),
              INVALID_HANDLE_VALUE);
}

} // namespace
