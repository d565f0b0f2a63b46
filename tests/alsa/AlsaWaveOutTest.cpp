/*
 * Tests the ALSA wave-out backend through the platform's waveOut API. Each test registers
 * CAlsaWaveOutBackend for a PCM under the name "alsa", selects it, opens 16-bit stereo at 44100 Hz
 * with CALLBACK_THREAD, and queues prepared buffers. CDoneThread receives the MM_WOM_DONE messages
 * and records the headers in arrival order, so tests can wait for a count. Playback is checked
 * byte for byte through the file plugin and as heard in the test card's room, and failures are
 * checked as buffers handed back and as a separate open code for each cause. TearDown requires
 * every device to be closed.
 */
#include "drivers/alsa/AlsaWaveOut.h"

#include "AlsaSupport.h"
#include "TestCard.h"
#include "platform/afx/CWinThread.h"
#include "platform/clock/Clock.h"
#include "platform/waveout/WaveOut.h"
#include "platform/waveout/WaveOutBackend.h"
#include "tests/support/WaveOutChoice.h"

#include <condition_variable>
#include <cstdio>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <mutex>
#include <unistd.h>
#include <vector>

namespace {

constexpr const char* kAlsaWaveOutName = "alsa";

// The ALSA output on pcmName under "alsa", for the tests to select.
void RegisterAlsaWaveOut(const std::string& pcmName, AlsaConfigPtr pConfig) {
    // Open uses the latest registration, which is why the last test re-registers for each case.
    RegisterWaveOutBackend(kAlsaWaveOutName,
                           std::make_shared<CAlsaWaveOutBackend>(pcmName, std::move(pConfig)));
}

// At four bytes a frame, each buffer is 8000 bytes.
constexpr DWORD kFrames = 2000; // the program's buffers
constexpr UINT kHdr = sizeof(WAVEHDR);

WAVEFORMATEX Stereo16() {
    WAVEFORMATEX f{};
    f.wFormatTag = WAVE_FORMAT_PCM;
    f.nChannels = 2;
    f.nSamplesPerSec = 44100;
    f.wBitsPerSample = 16;
    // Two channels of two bytes give four bytes a frame, so the average rate is 44100 × 4 = 176400
    // bytes a second.
    f.nBlockAlign = 4;
    f.nAvgBytesPerSec = 44100 * 4;
    return f;
}

// Counts the buffers the device hands back, in order.
class CDoneThread : public CWinThread {
public:
    CDoneThread() {
        // The object is a fixture member, so the thread must not delete it when it ends.
        m_bAutoDelete = FALSE;
        // Started in the constructor so m_nThreadID is ready before the fixture opens a device
        // with it.
        EXPECT_TRUE(CreateThread());
    }
    ~CDoneThread() override {
        // Ends the message loop and waits for the thread, so no handler runs after the members are
        // destroyed.
        PostThreadMessage(WM_QUIT, 0, 0);
        WaitForSingleObject(m_hThread, INFINITE);
    }
    // Waits up to ten seconds for at least nCount headers, then returns a copy of all those
    // received; on a timeout it may hold fewer, which the tests catch by checking size or content.
    std::vector<WAVEHDR*> WaitFor(size_t nCount) {
        std::unique_lock lock(m_mutex);
        m_changed.wait_for(lock, std::chrono::seconds(10), [&] { return m_done.size() >= nCount; });
        return m_done;
    }

protected:
    // The returned header arrives in the message's LPARAM.
    void OnDone(WPARAM, LPARAM l) {
        {
            std::lock_guard lock(m_mutex);
            m_done.push_back(reinterpret_cast<WAVEHDR*>(l));
        }
        // Notified after the lock is released, so the woken waiter can take it at once.
        m_changed.notify_all();
    }
    static const AFX_THREADMSGMAP_ENTRY messageEntries[];
    static const AFX_THREADMSGMAP messageMap;
    const AFX_THREADMSGMAP* GetMessageMap() const override { return &messageMap; }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<WAVEHDR*> m_done;
};

// Routes MM_WOM_DONE to OnDone; the map chains to CWinThread's for every other message.
constinit const AFX_THREADMSGMAP_ENTRY CDoneThread::messageEntries[] = {
    ThreadMessage<&CDoneThread::OnDone>(MM_WOM_DONE),
};
constinit const AFX_THREADMSGMAP CDoneThread::messageMap{&CWinThread::messageMap, messageEntries};

struct Buffer {
    // Fills 2 × kFrames samples counting up from nFirst, e.g. Buffer(1) holds 1, 2, 3 and so on,
    // so each buffer's bytes and their order can be told apart.
    explicit Buffer(int16_t nFirst) : samples(2 * kFrames) {
        for (size_t i = 0; i < samples.size(); ++i) {
            samples[i] = static_cast<int16_t>(nFirst + static_cast<int16_t>(i));
        }
        header.lpData = reinterpret_cast<LPSTR>(samples.data());
        header.dwBufferLength = static_cast<DWORD>(samples.size() * sizeof(int16_t));
    }
    std::vector<int16_t> samples;
    WAVEHDR header{};
};

class AlsaWaveOut : public ::testing::Test {
protected:
    void SetUp() override { QuietAlsaErrors(); }
    // Every test must close each device it opens.
    void TearDown() override { EXPECT_EQ(OpenWaveOutDeviceCount(), 0); }

    HWAVEOUT Open(MMRESULT nExpected = MMSYSERR_NOERROR) {
        // Starts null, so a refused open returns null.
        HWAVEOUT hwo = nullptr;
        const WAVEFORMATEX format = Stereo16();
        // CALLBACK_THREAD sends the done messages to m_done's thread.
        EXPECT_EQ(waveOutOpen(&hwo, WAVE_MAPPER, &format, m_done.m_nThreadID, 0, CALLBACK_THREAD),
                  nExpected);
        return hwo;
    }
    void Queue(HWAVEOUT hwo, Buffer& b) {
        ASSERT_EQ(waveOutPrepareHeader(hwo, &b.header, kHdr), MMSYSERR_NOERROR);
        ASSERT_EQ(waveOutWrite(hwo, &b.header, kHdr), MMSYSERR_NOERROR);
    }
    // Headers are unprepared before the device is closed.
    void Finish(HWAVEOUT hwo, std::initializer_list<Buffer*> buffers) {
        for (Buffer* p : buffers) {
            EXPECT_EQ(waveOutUnprepareHeader(hwo, &p->header, kHdr), MMSYSERR_NOERROR);
        }
        EXPECT_EQ(waveOutClose(hwo), MMSYSERR_NOERROR);
    }

    CDoneThread m_done;
};

TEST_F(AlsaWaveOut, PlaybackLandsInAFileByteForByte) {
    char path[] = "/tmp/tarvo-alsa-out-XXXXXX";
    const int nFd = mkstemp(path);
    ASSERT_GE(nFd, 0);
    // Only the unique path is needed; the file plugin writes the played bytes to it.
    close(nFd);
    RegisterAlsaWaveOut(
        "fileout",
        TestCardConfig({}, std::string("pcm.fileout { type file slave.pcm \"null\" file \"") +
                               path + "\" format \"raw\" }\n"));
    ASSERT_TRUE(SelectWaveOutBackend(kAlsaWaveOutName));
    HWAVEOUT hwo = Open();
    ASSERT_NE(hwo, nullptr);
    Buffer a(1), b(5000), c(-7000);
    for (Buffer* p : {&a, &b, &c}) {
        Queue(hwo, *p);
    }
    const auto done = m_done.WaitFor(3);
    // Buffers come back in the order they were queued.
    EXPECT_EQ(done, (std::vector<WAVEHDR*>{&a.header, &b.header, &c.header}));
    Finish(hwo, {&a, &b, &c});

    std::ifstream file(path, std::ios::binary);
    const std::vector<char> bytes{std::istreambuf_iterator<char>(file), {}};
    std::vector<char> expected;
    for (Buffer* p : {&a, &b, &c}) {
        const auto* q = reinterpret_cast<const char*>(p->samples.data());
        expected.insert(expected.end(), q, q + p->header.dwBufferLength);
    }
    // The file must hold exactly the three buffers' bytes, back to back, with nothing added.
    EXPECT_EQ(bytes, expected);
    std::remove(path);
}

TEST_F(AlsaWaveOut, EachBufferIsHandedBackOnceTheCardHasPlayedItEvenAfterRunningDry) {
    TestCardSpec spec;
    // No delays and no gain, so the room renders the played samples as they are.
    spec.room.dRefDelayMs = 0.0;
    spec.room.dMeasDelayMs = 0.0;
    spec.room.dLevelDb = 0.0;
    auto pCard = CTestCard::Create("card", spec);
    RegisterAlsaWaveOut("card", TestCardConfig({"card"}));
    ASSERT_TRUE(SelectWaveOutBackend(kAlsaWaveOutName));
    HWAVEOUT hwo = Open();
    ASSERT_NE(hwo, nullptr);
    Buffer a(1), b(3000), late(9000);
    const int64_t nBefore = CAcousticScene::SampleNow();
    Queue(hwo, a);
    Queue(hwo, b);
    m_done.WaitFor(2);
    const int64_t nAfter = CAcousticScene::SampleNow();
    // Two buffers of 2000 frames cannot be played in less than 4000 scene samples.
    EXPECT_GE(nAfter - nBefore, 2 * static_cast<int64_t>(kFrames)) << "not before it was played";
    // The room heard both, back to back: left and right averaged.
    std::vector<int16_t> heard1(2 * kFrames), heard2(2 * kFrames);
    int64_t nStart = -1;
    // Looks one sample at a time for the first played frame, whose left 1 and right 2 average to 1
    // in integer division.
    for (int64_t n = nBefore; n < nAfter && nStart < 0; ++n) {
        pCard->Room().Render(n, heard1.data(), heard2.data(), 1);
        nStart = heard1[0] == 1 ? n : -1; // (1 + 2) / 2
    }
    ASSERT_GE(nStart, 0);
    // Renders both buffers from that point in one call.
    pCard->Room().Render(nStart, heard1.data(), heard2.data(), heard1.size());
    EXPECT_EQ(heard1[kFrames - 1], (a.samples[2 * kFrames - 2] + a.samples[2 * kFrames - 1]) / 2);
    // The end of a and the start of b must be adjacent, e.g. b's first frame, 3000 and 3001,
    // averages to 3000.
    EXPECT_EQ(heard1[kFrames], (b.samples[0] + b.samples[1]) / 2);

    PlatformClock::SleepForNs(PlatformClock::MsToNs(100)); // runs dry
    Queue(hwo, late);
    EXPECT_EQ(m_done.WaitFor(3).size(), 3u) << "recovered silently";
    Finish(hwo, {&a, &b, &late});
}

TEST_F(AlsaWaveOut, ADeviceThatLeavesHandsItsBuffersBackAndReportsTheError) {
    auto pCard = CTestCard::Create("card", TestCardSpec{});
    // "absent" is configured but has no card.
    RegisterAlsaWaveOut("card", TestCardConfig({"card", "absent"}));
    ASSERT_TRUE(SelectWaveOutBackend(kAlsaWaveOutName));
    HWAVEOUT hwo = Open();
    ASSERT_NE(hwo, nullptr);
    Buffer a(1), b(2), c(3);
    for (Buffer* p : {&a, &b, &c}) {
        Queue(hwo, *p);
    }
    // Unplugging with three buffers queued must still hand all three back.
    pCard->SetPlugged(false);
    EXPECT_EQ(m_done.WaitFor(3).size(), 3u);
    // Once the device is lost, further writes are refused with MMSYSERR_NODRIVER.
    EXPECT_EQ(waveOutWrite(hwo, &a.header, kHdr), MMSYSERR_NODRIVER);
    Finish(hwo, {&a, &b, &c});

    // Absent, busy and unknown devices at open, each with its own code.
    struct Case {
        const char* name;
        MMRESULT expected;
    };
    // Plugged in again but busy, so for "card" it is the busy state, not absence, that is
    // reported.
    pCard->SetPlugged(true);
    pCard->SetBusy(true);
    // An absent device, a busy one and an unknown name each give their own open code.
    for (const Case& k : {Case{"absent", MMSYSERR_NODRIVER}, Case{"card", MMSYSERR_ALLOCATED},
                          Case{"nosuchpcm", MMSYSERR_BADDEVICEID}}) {
        SCOPED_TRACE(k.name);
        RegisterAlsaWaveOut(k.name, TestCardConfig({"card", "absent"}));
        EXPECT_EQ(Open(k.expected), nullptr);
    }
}

} // namespace
