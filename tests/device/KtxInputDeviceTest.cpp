/*
 * Tests CKtxInputDevice against a recording driver installed under a stream-device name. Open
 * starts a watcher that opens the driver when "KTX1:" arrives and sends a set-up sequence built
 * from the settings stored so far. Removal closes the driver, and a periodic watchdog read sets up
 * again after a reset. The driver's calls are compared as text lines with sequences built by
 * Write, Format and SetUpTail. Each test destroys the device before the fixture deactivates its
 * drivers and restores the kernel and clock switches.
 */
#include "device/KtxInputDevice.h"

#include "RecordingDriver.h"
#include "device/protocol/Protocol.h"
#include "platform/clock/Clock.h"
#include "platform/devio/DevIo.h"
#include "tests/support/DevIoTesting.h"
#include "tests/support/Eventually.h"
#include "tests/support/KernelTesting.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <thread>
#include <vector>

namespace {

using Lines = std::vector<std::string>;

// Exposes the stored settings that the protocol may change behind the
// caller's back (an invalid gain is reset to 0).
class CTestDevice final : public CKtxInputDevice {
public:
    // Read straight from the stored fields, so a test sees whether a gain was kept as given or
    // reset to 0.
    int32_t Gain1() const { return m_nGain1; }
    int32_t Gain2() const { return m_nGain2; }
};

// Two upper-case hex digits per byte, spaces between but none in front: {1, 0} gives "01 00". Four
// characters hold " XX" and the terminator.
std::string Hex(const std::vector<BYTE>& bytes) {
    std::string s;
    char text[4];
    for (size_t i = 0; i < bytes.size(); ++i) {
        std::snprintf(text, sizeof text, i == 0 ? "%02X" : " %02X", bytes[i]);
        s += text;
    }
    return s;
}

// The line a register write leaves: the 8-digit write code, then the 16-bit value low byte first,
// so Write(1, 0x043F) gives "... in[3F 04] out0". The code is dereferenced unchecked, so only
// indexes that have a write code may be passed.
std::string Write(int nIndex, uint16_t nValue) {
    char text[64];
    std::snprintf(text, sizeof text, "%08X in[%02X %02X] out0", *Ktx::RegisterWriteCode(nIndex),
                  nValue & 0xFF, nValue >> 8);
    return text;
}

// A 12-byte format payload: 1, three zeros, the two format bytes, two zeros, then the low 16 bits
// of the block count low byte first and two zeros. Format(1, 1, 4410) ends in "3A 11 00 00", as
// 4410 is 0x113A.
std::string Format(uint8_t nFirst, uint8_t nSecond, int32_t nBlock) {
    const std::vector<BYTE> payload = {1,
                                       0,
                                       0,
                                       0,
                                       nFirst,
                                       nSecond,
                                       0,
                                       0,
                                       static_cast<BYTE>(nBlock & 0xFF),
                                       static_cast<BYTE>(nBlock >> 8),
                                       0,
                                       0};
    return "80002800 in[" + Hex(payload) + "] out0";
}

// The set-up sequence after the five input-path writes.
Lines SetUpTail(uint8_t nFirst, uint8_t nSecond, int32_t nBlock) {
    // Eleven fixed words to register 1, the format request, then the watchdog marker to register
    // 10; the same for every set-up, only the format varying.
    Lines lines;
    for (uint16_t nWord :
         {0x0800, 0x0A00, 0x0DFE, 0x0E0A, 0x1020, 0x120F, 0x1583, 0x1600, 0x187C, 0x1A00, 0x1C32}) {
        lines.push_back(Write(1, nWord));
    }
    lines.push_back(Format(nFirst, nSecond, nBlock));
    lines.push_back(Write(10, Ktx::kWatchdogMarker));
    return lines;
}

// Takes the first list by value, so the caller's list is left as it was.
Lines Concat(Lines a, const Lines& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// The capture thread's set-up after its driver has arrived.
void SetUpLikeTheCaptureThread(CInputDevice& device) {
    // Mode 4 with its option, both gains 20, and a format of flag clear, bytes 1 and 1, 4410
    // samples per block.
    device.SetInputMode(4, true);
    device.SetGains(20, 20);
    device.SetCaptureFormat(false, 1, 1, 4410);
}

// The five input-path writes produced by the settings above; together with SetUpTail(1, 1, 4410)
// it is the full set-up those settings give.
const Lines kCaptureSetUpPath = {Write(1, 0x043F), Write(1, 0x06BF), Write(7, 1), Write(1, 0x01C7),
                                 Write(1, 0x03C7)};

// A raw record like DeviceDetailTest's, with the class GUID at offset 0. nSize must reach past
// DEVDETAIL_NAME_OFFSET, since the clipping subtraction is unsigned.
std::vector<BYTE> DetailRecord(const GUID& deviceClass, bool bAttached, int32_t cbName,
                               std::u16string_view name, size_t nSize) {
    std::vector<BYTE> record(nSize, 0);
    // The flag is written as a 4-byte BOOL, whatever the size of bool.
    const BOOL fAttached = bAttached ? TRUE : FALSE;
    std::memcpy(record.data(), &deviceClass, sizeof deviceClass);
    std::memcpy(record.data() + 20, &fAttached, 4);
    std::memcpy(record.data() + 24, &cbName, 4);
    std::memcpy(record.data() + 28, name.data(),
                std::min(name.size() * 2, nSize - DEVDETAIL_NAME_OFFSET));
    return record;
}

class KtxInputDevice : public ::testing::Test {
protected:
    // The device goes first so that its watcher has ended before the drivers it may be using are
    // deactivated.
    void TearDown() override {
        m_pDevice.reset(); // joins the watcher
        // Whatever a test installed goes; absent names simply fail.
        DeactivateStreamDevice(u"KTX1:");
        DeactivateStreamDevice(u"KTX2:");
        KernelTesting::FailThreadCreation(false);
        PlatformClock::SetSpeed(1.0);
    }

    // Registered in the stream-driver class, the one whose notifications the watcher reads; a
    // driver in another class is announced only by raw records.
    bool Arrive(const std::shared_ptr<CRecordingDriver>& pDriver, LPCWSTR pName = u"KTX1:") {
        return ActivateStreamDevice(pName, pDriver, DEVCLASS_STREAM_DRIVER);
    }

    // Driver present, device open and its first set-up done; calls cleared.
    void OpenWithDriver() {
        ASSERT_TRUE(Arrive(m_pDriver));
        ASSERT_TRUE(m_pDevice->Open());
        // Waiting for the arrival's set-up before clearing makes the lines a test sees afterwards
        // only its own.
        ASSERT_TRUE(m_pDriver->WaitForSetUps(1));
        ASSERT_TRUE(m_pDevice->IsOpen());
        m_pDriver->ClearCalls();
    }

    std::shared_ptr<CRecordingDriver> m_pDriver = std::make_shared<CRecordingDriver>();
    std::unique_ptr<CTestDevice> m_pDevice = std::make_unique<CTestDevice>();
};

// A fresh object holds only zeros, so its format payload is Format(0, 0, 0) and its first five
// lines are the zero-gain path.
TEST_F(KtxInputDevice, FirstArrivalOnAFreshObjectSendsAllZeroSettings) {
    ASSERT_TRUE(Arrive(m_pDriver));
    ASSERT_TRUE(m_pDevice->Open());
    ASSERT_TRUE(m_pDriver->WaitForSetUps(1));
    const Lines expected = {"80002404 in[0F 04] out0",
                            "80002404 in[0F 06] out0",
                            "80002414 in[00 00] out0",
                            "80002404 in[C3 01] out0",
                            "80002404 in[C3 03] out0",
                            "80002404 in[00 08] out0",
                            "80002404 in[00 0A] out0",
                            "80002404 in[FE 0D] out0",
                            "80002404 in[0A 0E] out0",
                            "80002404 in[20 10] out0",
                            "80002404 in[0F 12] out0",
                            "80002404 in[83 15] out0",
                            "80002404 in[00 16] out0",
                            "80002404 in[7C 18] out0",
                            "80002404 in[00 1A] out0",
                            "80002404 in[32 1C] out0",
                            "80002800 in[01 00 00 00 00 00 00 00 00 00 00 00] out0",
                            Write(10, Ktx::kWatchdogMarker)};
    EXPECT_EQ(m_pDriver->Lines(), expected);
    EXPECT_EQ(m_pDriver->OpenAttempts(), 1);
    EXPECT_TRUE(m_pDevice->IsOpen());
}

TEST_F(KtxInputDevice, CaptureThreadSetUpSendsTheseExactRequests) {
    OpenWithDriver();
    SetUpLikeTheCaptureThread(*m_pDevice);
    std::array<int16_t, 4410> first{}, second{};
    // 8820 bytes are the 4410 samples of each block; the read goes out with both sizes 8820, first
    // as input and second as output.
    EXPECT_TRUE(m_pDevice->ReadBlocks(first.data(), second.data(), 8820));
    const Lines expected = {
        // mode 4 with the option, gains still 0: no fine words
        "80002404 in[0F 04] out0", "80002404 in[8F 06] out0", "80002414 in[01 00] out0",
        // gains 20 and 20
        "80002404 in[3F 04] out0", "80002404 in[BF 06] out0", "80002414 in[01 00] out0",
        "80002404 in[C7 01] out0", "80002404 in[C7 03] out0",
        // flag clear, bytes 1 and 1, 4410 samples
        "80002800 in[01 00 00 00 01 01 00 00 3A 11 00 00] out0", "80002808 in8820 out8820 +n"};
    EXPECT_EQ(m_pDriver->Lines(), expected);
    const RecordedCall read = m_pDriver->Calls().back();
    EXPECT_EQ(read.pIn, reinterpret_cast<BYTE*>(first.data()));
    EXPECT_EQ(read.pOut, reinterpret_cast<BYTE*>(second.data()));
    // The driver's fills show which array it took as which buffer.
    EXPECT_EQ(first[0], CRecordingDriver::kInputFill);
    EXPECT_EQ(second[4409], CRecordingDriver::kOutputFill);
}

TEST_F(KtxInputDevice, SettingsMadeBeforeArrivalAreSentInTheSetUpSequence) {
    // With no driver yet, Open succeeds but the device is not open; the settings that follow are
    // only stored.
    ASSERT_TRUE(m_pDevice->Open());
    EXPECT_FALSE(m_pDevice->IsOpen());
    SetUpLikeTheCaptureThread(*m_pDevice);
    ASSERT_TRUE(Arrive(m_pDriver));
    ASSERT_TRUE(m_pDriver->WaitForSetUps(1));
    EXPECT_EQ(m_pDriver->Lines(), Concat(kCaptureSetUpPath, SetUpTail(1, 1, 4410)));
}

TEST_F(KtxInputDevice, Mode3ExchangesFormatBytesAndBlockBuffersUntilItIsLeft) {
    OpenWithDriver();
    m_pDevice->SetInputMode(4, true);
    m_pDevice->SetGains(20, 20);
    // Format bytes 1 and 2 differ here so that an exchange between them can be seen.
    m_pDevice->SetCaptureFormat(false, 1, 2, 4410);
    std::array<int16_t, 4410> first{}, second{};
    const auto* pFirst = reinterpret_cast<BYTE*>(first.data());
    const auto* pSecond = reinterpret_cast<BYTE*>(second.data());

    m_pDriver->ClearCalls();
    // In mode 3 the two format bytes go out swapped, as Format(2, 1, ...), and the read's buffers
    // are exchanged: second as input, first as output.
    m_pDevice->SetInputMode(3, false);
    m_pDevice->ReadBlocks(first.data(), second.data(), 8820);
    EXPECT_EQ(m_pDriver->Lines(), (Lines{Write(1, 0x04BF), Write(1, 0x06BF), Write(7, 0),
                                         Format(2, 1, 4410), "80002808 in8820 out8820 +n"}));
    EXPECT_EQ(m_pDriver->Calls().back().pIn, pSecond);
    EXPECT_EQ(m_pDriver->Calls().back().pOut, pFirst);
    EXPECT_EQ(first[0], CRecordingDriver::kOutputFill);

    m_pDriver->ClearCalls();
    // Leaving mode 3 sends the format again in its stored order and restores the buffers.
    m_pDevice->SetInputMode(4, true);
    m_pDevice->ReadBlocks(first.data(), second.data(), 8820);
    EXPECT_EQ(m_pDriver->Lines(), (Lines{Write(1, 0x043F), Write(1, 0x06BF), Write(7, 1),
                                         Format(1, 2, 4410), "80002808 in8820 out8820 +n"}));
    EXPECT_EQ(m_pDriver->Calls().back().pIn, pFirst);

    // Between two modes other than 3 the format is not sent again.
    m_pDriver->ClearCalls();
    m_pDevice->SetInputMode(5, true);
    EXPECT_EQ(m_pDriver->Lines(), (Lines{Write(1, 0x043F), Write(1, 0x06BF), Write(7, 3)}));
}

TEST_F(KtxInputDevice, SetGainsWritesBothChannelsAndResetsInvalidGains) {
    OpenWithDriver();
    m_pDevice->SetInputMode(4, true);

    m_pDriver->ClearCalls();
    // Gives the same five lines as 20 and 20, and Gain2 is stored as 20.
    m_pDevice->SetGains(20, -1); // a negative second gain repeats the first
    EXPECT_EQ(m_pDriver->Lines(), kCaptureSetUpPath);
    EXPECT_EQ(m_pDevice->Gain2(), 20);

    m_pDriver->ClearCalls();
    // Here the device is open; contrast the next test, where the same gains are set while it is
    // closed.
    m_pDevice->SetGains(13, 40); // both invalid: built for 0 and stored as 0 at once
    EXPECT_EQ(m_pDriver->Lines(), (Lines{Write(1, 0x040F), Write(1, 0x068F), Write(7, 1),
                                         Write(1, 0x01C3), Write(1, 0x03C3)}));
    EXPECT_EQ(m_pDevice->Gain1(), 0);
    EXPECT_EQ(m_pDevice->Gain2(), 0);
}

TEST_F(KtxInputDevice, InvalidGainsSetWhileClosedAreKeptUntilTheNextArrival) {
    ASSERT_TRUE(m_pDevice->Open());
    // While closed, the invalid values are stored as given and no driver is opened.
    m_pDevice->SetGains(13, 40);
    EXPECT_EQ(m_pDevice->Gain1(), 13);
    EXPECT_EQ(m_pDevice->Gain2(), 40);
    EXPECT_EQ(m_pDriver->OpenAttempts(), 0);

    ASSERT_TRUE(Arrive(m_pDriver));
    ASSERT_TRUE(m_pDriver->WaitForSetUps(1));
    // No input mode was set, so these are the five lines a fresh object sends; the gains read back
    // as 0 once the set-up has used them.
    const Lines zeroGains = {Write(1, 0x040F), Write(1, 0x060F), Write(7, 0), Write(1, 0x01C3),
                             Write(1, 0x03C3)};
    EXPECT_EQ(m_pDriver->Lines(), Concat(zeroGains, SetUpTail(0, 0, 0)));
    EXPECT_EQ(m_pDevice->Gain1(), 0);
    EXPECT_EQ(m_pDevice->Gain2(), 0);
}

TEST_F(KtxInputDevice, OnlyKtx1OpensWhateverTheLetterCase) {
    ASSERT_TRUE(m_pDevice->Open());
    auto pOther = std::make_shared<CRecordingDriver>();
    // The KTX2: arrival is announced first and must not open anything.
    ASSERT_TRUE(Arrive(pOther, u"KTX2:"));
    ASSERT_TRUE(Arrive(m_pDriver, u"ktx1:"));
    // Notifications are handled in order, so KTX2:'s has been seen by now.
    ASSERT_TRUE(m_pDriver->WaitForSetUps(1));
    EXPECT_TRUE(m_pDevice->IsOpen());
    EXPECT_EQ(pOther->OpenAttempts(), 0);
    EXPECT_EQ(m_pDriver->OpenAttempts(), 1);
}

TEST_F(KtxInputDevice, RemovalClosesTheDriverAndSettingsWaitForTheNextArrival) {
    OpenWithDriver();
    // The threshold event is named, so the test opens it by name; it is signalled here to show
    // that removal leaves it unsignalled.
    HANDLE hThreshold = OpenEventW(EVENT_ALL_ACCESS, FALSE, CKtxInputDevice::kThresholdEventName);
    ASSERT_NE(hThreshold, nullptr);
    ASSERT_TRUE(SetEvent(hThreshold));
    ASSERT_TRUE(DeactivateStreamDevice(u"KTX1:"));
    ASSERT_TRUE(Eventually([&] { return !m_pDevice->IsOpen(); }));
    EXPECT_EQ(m_pDriver->LiveFiles(), 0);
    EXPECT_EQ(WaitForSingleObject(hThreshold, 0), WAIT_TIMEOUT);
    CloseHandle(hThreshold);

    // Not open: no driver call at all, and nothing is touched.
    m_pDriver->ClearCalls();
    // Each call fails without reaching the driver. Out values are treated differently: the
    // register value and block buffers are left alone, while the text is emptied and the 52-byte
    // block zeroed. The sample rate still answers 44100.
    uint16_t nValue = 0x5555;
    EXPECT_FALSE(m_pDevice->WriteRegister(1, 0x1234));
    EXPECT_FALSE(m_pDevice->ReadRegister(1, &nValue));
    EXPECT_EQ(nValue, 0x5555);
    EXPECT_EQ(m_pDevice->ReadStatusRegister(), 0);
    CString strText(u"old");
    EXPECT_FALSE(m_pDevice->GetInfoText(strText));
    EXPECT_TRUE(strText.IsEmpty());
    std::array<BYTE, 52> block;
    block.fill(0xAA);
    EXPECT_FALSE(m_pDevice->GetInfoBlock(block.data()));
    EXPECT_EQ(block, (std::array<BYTE, 52>{}));
    std::array<int16_t, 4> first = {7, 7, 7, 7}, second = first;
    EXPECT_FALSE(m_pDevice->ReadBlocks(first.data(), second.data(), 8));
    EXPECT_EQ(first, (std::array<int16_t, 4>{7, 7, 7, 7}));
    EXPECT_EQ(second, first);
    EXPECT_EQ(m_pDevice->GetSampleRate(), 44100);
    m_pDevice->SetGains(20, 20);
    EXPECT_TRUE(m_pDriver->Calls().empty());

    // Back again: the gains stored meanwhile go out with the set-up.
    ASSERT_TRUE(Arrive(m_pDriver));
    ASSERT_TRUE(m_pDriver->WaitForSetUps(1));
    // The gains set while away go out, but only the mode of a fresh object, since SetInputMode was
    // never called again.
    const Lines path = {Write(1, 0x043F), Write(1, 0x063F), Write(7, 0), Write(1, 0x01C7),
                        Write(1, 0x03C7)};
    EXPECT_EQ(m_pDriver->Lines(), Concat(path, SetUpTail(0, 0, 0)));
}

TEST_F(KtxInputDevice, AnArrivalThatCannotBeOpenedAndARemovalWhileNotOpenChangeNothing) {
    // The first arrival's open is refused, so its removal finds nothing open.
    m_pDriver->SetRefuseOpen(true);
    ASSERT_TRUE(Arrive(m_pDriver));
    ASSERT_TRUE(m_pDevice->Open());
    ASSERT_TRUE(Eventually([&] { return m_pDriver->OpenAttempts() == 1; }));
    ASSERT_TRUE(DeactivateStreamDevice(u"KTX1:"));

    // A fresh arrival is handled after the removal, so once it has been
    // set up the removal has been seen.
    auto pGood = std::make_shared<CRecordingDriver>();
    ASSERT_TRUE(Arrive(pGood));
    ASSERT_TRUE(pGood->WaitForSetUps(1));
    EXPECT_TRUE(m_pDriver->Calls().empty());
    EXPECT_TRUE(m_pDevice->IsOpen());
    EXPECT_EQ(pGood->LiveFiles(), 1);
}

TEST_F(KtxInputDevice, OpenOnAnOpenObjectStartsOverWithOneDriverHandle) {
    OpenWithDriver();
    // A second Open opens the driver anew. Only one file stays live, and the set-up goes through
    // the second handle.
    ASSERT_TRUE(m_pDevice->Open());
    ASSERT_TRUE(m_pDriver->WaitForSetUps(1));
    EXPECT_TRUE(m_pDevice->IsOpen());
    EXPECT_EQ(m_pDriver->OpenAttempts(), 2);
    EXPECT_EQ(m_pDriver->LiveFiles(), 1);
    EXPECT_EQ(m_pDriver->Calls().back().nFile, 2);
}

TEST_F(KtxInputDevice, AnotherArrivalWhileOpenReplacesTheHandleAndSetsUpOnce) {
    OpenWithDriver();
    SetUpLikeTheCaptureThread(*m_pDevice);
    m_pDriver->ClearCalls();
    // The manager cannot announce a present device twice; a raw record can.
    const auto record = DetailRecord(DEVCLASS_STREAM_DRIVER, true, 10, u"KTX1:", 40);
    DevIoTesting::SendRawNotification(DEVCLASS_STREAM_DRIVER, record.data(), record.size());
    ASSERT_TRUE(m_pDriver->WaitForSetUps(1));
    EXPECT_EQ(m_pDriver->LiveFiles(), 1);
    EXPECT_EQ(m_pDriver->OpenAttempts(), 2);
    EXPECT_EQ(m_pDriver->Lines(), Concat(kCaptureSetUpPath, SetUpTail(1, 1, 4410)));
    for (const RecordedCall& call : m_pDriver->Calls()) {
        EXPECT_EQ(call.nFile, 2);
    }
}

TEST_F(KtxInputDevice, RecordsWithBadNameLengthsAreReadWithinTheMessage) {
    // Present under KTX1: but in another class, so only the raw records
    // below announce it.
    const GUID otherClass = {1, 2, 3, {4, 5, 6, 7, 8, 9, 10, 11}};
    // Present under the right name, but the manager's own notification is in another class and so
    // opens nothing.
    ASSERT_TRUE(ActivateStreamDevice(u"KTX1:", m_pDriver, otherClass));
    ASSERT_TRUE(m_pDevice->Open());

    // A whole message of name with no terminator names no device.
    const std::u16string flood(66, u'K');
    // The flood record must name no device, and the overlong one must open the driver exactly
    // once.
    const auto unterminated = DetailRecord(DEVCLASS_STREAM_DRIVER, true, 0x7FFFFFFF, flood, 160);
    DevIoTesting::SendRawNotification(DEVCLASS_STREAM_DRIVER, unterminated.data(), 160);
    // A length far past the message: the name still ends at its terminator.
    const auto overlong = DetailRecord(DEVCLASS_STREAM_DRIVER, true, 0x7FFFFFFF, u"KTX1:", 160);
    DevIoTesting::SendRawNotification(DEVCLASS_STREAM_DRIVER, overlong.data(), 160);
    ASSERT_TRUE(m_pDriver->WaitForSetUps(1));
    EXPECT_EQ(m_pDriver->OpenAttempts(), 1);
}

TEST_F(KtxInputDevice, WatchdogSetsUpAgainAfterAResetButNotAfterAFailedRead) {
    // At speed 10, 50 ms real per period means a 500 ms watchdog period in platform time.
    PlatformClock::SetSpeed(10.0); // 50 ms real per watchdog period
    OpenWithDriver();
    SetUpLikeTheCaptureThread(*m_pDevice);
    m_pDriver->ClearCalls();
    m_pDriver->SimulateReset();
    ASSERT_TRUE(m_pDriver->WaitForSetUps(1));
    // Calls() keeps the watchdog reads that Lines() leaves out, so the first line shows what
    // triggered the set-up.
    const Lines all = [&] {
        Lines lines;
        for (const RecordedCall& call : m_pDriver->Calls()) {
            lines.push_back(Describe(call));
        }
        return lines;
    }();
    // The read that saw the reset, then the whole set-up with the settings
    // in force.
    const std::string watchdogRead =
        "80002620 in[] out2 +n"; // read code of index 10, with a byte count
    ASSERT_FALSE(all.empty());
    EXPECT_EQ(all.front(), watchdogRead);
    EXPECT_EQ(m_pDriver->Lines(), Concat(kCaptureSetUpPath, SetUpTail(1, 1, 4410)));

    // With the watchdog read failing, three calls mean several periods have passed without any
    // set-up line.
    m_pDriver->SetWatchdogReadFails(true);
    m_pDriver->SimulateReset();
    m_pDriver->ClearCalls();
    ASSERT_TRUE(m_pDriver->WaitFor(
        [](const std::vector<RecordedCall>& calls) { return calls.size() >= 3; }));
    EXPECT_TRUE(m_pDriver->Lines().empty()); // only watchdog reads
}

// What a reader uses to tell two blocks of one stream from blocks on either
// side of a break that no failed read reported.
TEST_F(KtxInputDevice, StreamSerialCountsArrivalsRemovalsAndResetsOnly) {
    // Removal, arrival and a detected reset each add one; gains and failed watchdog reads add
    // none.
    PlatformClock::SetSpeed(10.0); // 50 ms real per watchdog period
    OpenWithDriver();
    SetUpLikeTheCaptureThread(*m_pDevice);
    const uint32_t n = m_pDevice->StreamSerial();
    ASSERT_TRUE(DeactivateStreamDevice(u"KTX1:"));
    ASSERT_TRUE(Eventually([&] { return !m_pDevice->IsOpen(); }));
    EXPECT_EQ(m_pDevice->StreamSerial(), n + 1);
    m_pDriver->ClearCalls();
    ASSERT_TRUE(Arrive(m_pDriver));
    ASSERT_TRUE(m_pDriver->WaitForSetUps(1));
    EXPECT_EQ(m_pDevice->StreamSerial(), n + 2);
    m_pDriver->ClearCalls();
    m_pDriver->SimulateReset();
    ASSERT_TRUE(m_pDriver->WaitForSetUps(1));
    EXPECT_EQ(m_pDevice->StreamSerial(), n + 3);
    // Settings, and watchdog reads that fail, are no break.
    m_pDevice->SetGains(10, 10);
    m_pDriver->SetWatchdogReadFails(true);
    m_pDriver->SimulateReset();
    m_pDriver->ClearCalls();
    ASSERT_TRUE(m_pDriver->WaitFor(
        [](const std::vector<RecordedCall>& calls) { return calls.size() >= 3; }));
    EXPECT_EQ(m_pDevice->StreamSerial(), n + 3);
}

TEST_F(KtxInputDevice, RemovalEndsAReadBlockedInTheDriver) {
    OpenWithDriver();
    // The reader blocks inside the driver until removal. It must return false and leave both
    // buffers as they were.
    m_pDriver->SetBlockReads(true);
    std::array<int16_t, 4> first = {7, 7, 7, 7}, second = first;
    bool bDelivered = true;
    std::thread reader([&] { bDelivered = m_pDevice->ReadBlocks(first.data(), second.data(), 8); });
    ASSERT_TRUE(m_pDriver->WaitForBlockedRead());
    ASSERT_TRUE(DeactivateStreamDevice(u"KTX1:"));
    reader.join();
    EXPECT_FALSE(bDelivered);
    EXPECT_TRUE(Eventually([&] { return !m_pDevice->IsOpen(); }));
    EXPECT_EQ(first, (std::array<int16_t, 4>{7, 7, 7, 7}));
    EXPECT_EQ(second, first);
}

TEST_F(KtxInputDevice, CloseStopsTheWatcherAndReleasesEverything) {
    OpenWithDriver();
    m_pDevice->Close();
    EXPECT_FALSE(m_pDevice->IsOpen());
    EXPECT_EQ(m_pDriver->LiveFiles(), 0);
    // Once closed, the named event no longer exists, so opening it by name gives null.
    EXPECT_EQ(OpenEventW(EVENT_ALL_ACCESS, FALSE, CKtxInputDevice::kThresholdEventName), nullptr);
    m_pDevice->Close(); // a second Close has nothing left to do

    // Without a driver the watcher is just waiting; Close still ends it.
    ASSERT_TRUE(DeactivateStreamDevice(u"KTX1:"));
    ASSERT_TRUE(m_pDevice->Open());
    m_pDevice->Close();
    EXPECT_FALSE(m_pDevice->IsOpen());
}

TEST_F(KtxInputDevice, OpenFailsAtOnceWhenTheWatcherCannotStart) {
    ASSERT_TRUE(Arrive(m_pDriver));
    // With no watcher, Open fails at once and leaves no named event; the driver is not touched
    // until a later Open succeeds.
    KernelTesting::FailThreadCreation(true);
    EXPECT_FALSE(m_pDevice->Open());
    EXPECT_FALSE(m_pDevice->IsOpen());
    EXPECT_EQ(OpenEventW(EVENT_ALL_ACCESS, FALSE, CKtxInputDevice::kThresholdEventName), nullptr);

    KernelTesting::FailThreadCreation(false);
    EXPECT_TRUE(m_pDevice->Open());
    EXPECT_TRUE(m_pDriver->WaitForSetUps(1));
}

TEST_F(KtxInputDevice, RegisterOperationsUseTheRegisterMap) {
    OpenWithDriver();
    uint16_t nValue = 0;
    // Indexes outside the register map are refused before any driver call, for writes and reads
    // alike.
    for (int nIndex : {4, 5, 11, 16, -1}) {
        EXPECT_FALSE(m_pDevice->WriteRegister(nIndex, 1)) << nIndex;
        EXPECT_FALSE(m_pDevice->ReadRegister(nIndex, &nValue)) << nIndex;
    }
    EXPECT_TRUE(m_pDriver->Lines().empty());

    // The recording driver gives back what was written, low byte first, so 0xBEEF reads as 0xBEEF.
    EXPECT_TRUE(m_pDevice->WriteRegister(15, 0xBEEF));
    EXPECT_TRUE(m_pDevice->ReadRegister(15, &nValue));
    EXPECT_EQ(nValue, 0xBEEF);
    EXPECT_EQ(m_pDriver->Lines(), (Lines{"80002430 in[EF BE] out0", "80002630 in[] out2"}));

    // The status is what the driver leaves in a value preset to 0.
    m_pDriver->ClearCalls();
    // With no status the driver writes nothing, so the preset 0 is returned.
    m_pDriver->SetStatus(std::nullopt);
    EXPECT_EQ(m_pDevice->ReadStatusRegister(), 0);
    m_pDriver->SetStatus(0x1234);
    EXPECT_EQ(m_pDevice->ReadStatusRegister(), 0x1234);
    EXPECT_EQ(m_pDriver->Lines(), (Lines{"8000261C in[] out2 +n", "8000261C in[] out2 +n"}));
}

TEST_F(KtxInputDevice, InformationTextStopsAtItsTerminatorOrTheBufferEnd) {
    OpenWithDriver();
    CString strText(u"stale");
    EXPECT_TRUE(m_pDevice->GetInfoText(strText));
    EXPECT_EQ(strText, u"Recording driver");

    // A text filling all 256 characters, into a string that held more: the
    // old characters past the buffer are not part of it.
    m_pDriver->SetUnterminatedInfoText(true);
    strText = CString(std::u16string(300, u'x'));
    EXPECT_TRUE(m_pDevice->GetInfoText(strText));
    EXPECT_EQ(strText.Str(), std::u16string(256, u'A'));
    EXPECT_EQ(m_pDriver->Lines(), (Lines{"80002000 in[] out512", "80002000 in[] out512"}));

    // The 52-byte block is copied whole, first byte 1 and last 52. A null destination is refused.
    std::array<BYTE, 52> block{};
    EXPECT_TRUE(m_pDevice->GetInfoBlock(block.data()));
    EXPECT_EQ(block[0], 1);
    EXPECT_EQ(block[51], 52);
    EXPECT_FALSE(m_pDevice->GetInfoBlock(nullptr));
}

TEST_F(KtxInputDevice, BlockReadSizesFollowTheBuffersGiven) {
    OpenWithDriver();
    std::array<int16_t, 4> first{};
    // A null second buffer goes out with size 0. A negative byte count is refused before the
    // driver, so only one line is recorded.
    m_pDevice->ReadBlocks(first.data(), nullptr, 8);       // a null buffer travels with size 0
    m_pDevice->ReadBlocks(first.data(), first.data(), -2); // never reaches the driver
    EXPECT_EQ(m_pDriver->Lines(), (Lines{"80002808 in8 out0 +n"}));
}

} // namespace
