/*
 * Tests the waveOut calls over their selectable backends: a silent one, a fault backend that the
 * test can script to hold, fail or drop calls, and a simulated acoustic room. Each device posts
 * its MM_WOM_OPEN, DONE and CLOSE messages to a CCallbackThread, which records them with a
 * timestamp under a mutex and lets the test block until enough have arrived. Buffers own
 * interleaved 16-bit ramps, so a render of the room shows which frame of which buffer played at
 * each sample. The fixture selects the silent backend before each test and afterwards requires
 * every device to be closed. Each test therefore follows open, prepare, write, wait, unprepare,
 * close, even on its failure paths.
 */
#include "platform/waveout/WaveOut.h"

#include "drivers/null/NullWaveOut.h"
#include "drivers/sim/SimWaveOut.h"
#include "platform/afx/CWinThread.h"
#include "platform/clock/Clock.h"
#include "platform/waveout/PacedWaveOutStream.h"
#include "platform/waveout/WaveOutBackend.h"
#include "tests/support/fault/FaultWaveOut.h"

#include <condition_variable>
#include <gtest/gtest.h>
#include <mutex>
#include <string>
#include <vector>

namespace {

constexpr DWORD kWaitMs = 10000; // only a hang should reach it
constexpr DWORD kFrames = 441;   // 10 ms at 44100
// Passed as the header size on every call; the refusal case that passes 32 instead shows that the
// size is checked.
constexpr UINT kHdr = sizeof(WAVEHDR);

// The derived fields agree with the others: 2 channels at 44100 give nBlockAlign 4 and
// nAvgBytesPerSec 176400. Tests that need a bad format start from this one and break a single
// field.
WAVEFORMATEX Pcm(WORD nChannels, DWORD nRate) {
    WAVEFORMATEX f{};
    f.wFormatTag = WAVE_FORMAT_PCM;
    f.nChannels = nChannels;
    f.nSamplesPerSec = nRate;
    f.wBitsPerSample = 16;
    f.nBlockAlign = static_cast<WORD>(2 * nChannels);
    f.nAvgBytesPerSec = nRate * f.nBlockAlign;
    return f;
}

// The defaulted equality lets a whole expected sequence be compared with one EXPECT_EQ.
struct Message {
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    friend bool operator==(const Message&, const Message&) = default;
};

// The device's callback target: a thread that records what it is told.
class CCallbackThread : public CWinThread {
public:
    // With auto-delete off, the object outlives its thread so that the destructor can wait on
    // m_hThread. The thread is started here, before the fixture's Open hands m_nThreadID to
    // waveOutOpen.
    CCallbackThread() {
        m_bAutoDelete = FALSE;
        EXPECT_TRUE(CreateThread());
    }
    // Ends the message loop and waits for the thread, so no handler can run on a member that is
    // being destroyed.
    ~CCallbackThread() override {
        PostThreadMessage(WM_QUIT, 0, 0);
        WaitForSingleObject(m_hThread, INFINITE);
    }

    // The first nCount messages, once they are there (fewer on a time-out).
    std::vector<Message> WaitFor(size_t nCount) {
        // The returned copy holds every message recorded so far, which may be more than nCount.
        // The caller can read it while the thread goes on appending.
        std::unique_lock lock(m_mutex);
        PlatformClock::WaitUntil(m_changed, lock,
                                 PlatformClock::NowNs() + PlatformClock::MsToNs(kWaitMs),
                                 [&] { return m_messages.size() >= nCount; });
        return m_messages;
    }
    // Record writes this value from the callback thread, so it is read under the same mutex.
    int64_t LastAtNs() {
        std::lock_guard lock(m_mutex);
        return m_nLastAtNs;
    }

protected:
    // Each handler records the message with the wParam and lParam it came with. In the
    // expectations below, wParam is the device handle and lParam is the header's address, or 0 for
    // open and close.
    void OnOpen(WPARAM w, LPARAM l) { Record(MM_WOM_OPEN, w, l); }
    void OnDone(WPARAM w, LPARAM l) { Record(MM_WOM_DONE, w, l); }
    void OnClose(WPARAM w, LPARAM l) { Record(MM_WOM_CLOSE, w, l); }

    static const AFX_THREADMSGMAP_ENTRY messageEntries[];
    static const AFX_THREADMSGMAP messageMap;
    // The thread's dispatch finds the handlers through this override. messageMap chains to
    // CWinThread's own map.
    const AFX_THREADMSGMAP* GetMessageMap() const override { return &messageMap; }

private:
    // The message is appended and stamped under the lock. Waiters are notified after the lock is
    // released, so a woken WaitFor can take the mutex at once.
    void Record(UINT message, WPARAM w, LPARAM l) {
        {
            std::lock_guard lock(m_mutex);
            m_messages.push_back({message, w, l});
            m_nLastAtNs = PlatformClock::NowNs();
        }
        m_changed.notify_all();
    }

    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<Message> m_messages;
    int64_t m_nLastAtNs = 0;
};

// constinit builds the table before any thread can dispatch through it.
constinit const AFX_THREADMSGMAP_ENTRY CCallbackThread::messageEntries[] = {
    ThreadMessage<&CCallbackThread::OnOpen>(MM_WOM_OPEN),
    ThreadMessage<&CCallbackThread::OnDone>(MM_WOM_DONE),
    ThreadMessage<&CCallbackThread::OnClose>(MM_WOM_CLOSE),
};
constinit const AFX_THREADMSGMAP CCallbackThread::messageMap{&CWinThread::messageMap,
                                                             messageEntries};

// A header over its own samples: value v at frame i on every channel.
struct Buffer {
    // Sample i gets nFirstValue + i / nChannels, so the channels of one frame share a value. For
    // example, with nFirstValue 1000 and 2 channels, indices 0 and 1 hold 1000 and indices 2 and 3
    // hold 1001.
    Buffer(DWORD nFrames, WORD nChannels, int16_t nFirstValue)
        : samples(static_cast<size_t>(nFrames) * nChannels) {
        for (size_t i = 0; i < samples.size(); ++i) {
            samples[i] = static_cast<int16_t>(nFirstValue + static_cast<int16_t>(i / nChannels));
        }
        // The header points into samples, so the vector must not be resized while the device may
        // read it. The length is in bytes: 441 frames × 2 channels × 2 bytes = 1764.
        header.lpData = reinterpret_cast<LPSTR>(samples.data());
        header.dwBufferLength = static_cast<DWORD>(samples.size() * sizeof(int16_t));
    }
    std::vector<int16_t> samples;
    WAVEHDR header{};
};

// This is the lParam that a DONE message carries, so the expected sequences can name which buffer
// came back.
LPARAM Arg(WAVEHDR& h) {
    return reinterpret_cast<LPARAM>(&h);
}

class WaveOut : public testing::Test {
protected:
    // m_pFault is kept so that tests which select the fault backend can script it.
    void SetUp() override {
        RegisterNullWaveOut();
        m_pFault = RegisterFaultWaveOut();
        ASSERT_TRUE(SelectWaveOutBackend(kNullWaveOutName));
    }
    // Every handle a test opens must be closed by the end of that test.
    void TearDown() override { EXPECT_EQ(OpenWaveOutDeviceCount(), 0); }

    // EXPECT is used instead of ASSERT because gtest allows ASSERT only in functions returning
    // void. Callers assert on the handle themselves.
    HWAVEOUT Open(const WAVEFORMATEX& format) {
        HWAVEOUT hwo = nullptr;
        EXPECT_EQ(
            waveOutOpen(&hwo, WAVE_MAPPER, &format, m_callback.m_nThreadID, 0, CALLBACK_THREAD),
            MMSYSERR_NOERROR);
        return hwo;
    }

    CCallbackThread m_callback;
    std::shared_ptr<CFaultWaveOutBackend> m_pFault;
};

TEST_F(WaveOut, CallbacksArriveAsThreadMessagesInOrderOncePlayed) {
    const WAVEFORMATEX format = Pcm(2, 44100);
    HWAVEOUT hwo = Open(format);
    ASSERT_NE(hwo, nullptr);
    Buffer a(kFrames, 2, 1), b(kFrames, 2, 1), c(kFrames, 2, 1);
    // Three buffers of 441 frames at 44100 take 30 ms, so the last DONE cannot come sooner than
    // that after this stamp.
    const int64_t nWrittenNs = PlatformClock::NowNs();
    for (Buffer* p : {&a, &b, &c}) {
        ASSERT_EQ(waveOutPrepareHeader(hwo, &p->header, kHdr), MMSYSERR_NOERROR);
        EXPECT_EQ(p->header.dwFlags, WHDR_PREPARED);
        ASSERT_EQ(waveOutWrite(hwo, &p->header, kHdr), MMSYSERR_NOERROR);
    }
    const auto wp = reinterpret_cast<WPARAM>(hwo);
    // OPEN plus three DONE messages. CLOSE can only come after waveOutClose.
    auto messages = m_callback.WaitFor(4);
    // Three buffers of 10 ms play one after the other.
    EXPECT_GE(m_callback.LastAtNs() - nWrittenNs, PlatformClock::MsToNs(30));
    for (Buffer* p : {&a, &b, &c}) {
        // A played header is PREPARED|DONE. Unpreparing it clears PREPARED and leaves DONE.
        EXPECT_EQ(p->header.dwFlags, WHDR_PREPARED | WHDR_DONE);
        EXPECT_EQ(waveOutUnprepareHeader(hwo, &p->header, kHdr), MMSYSERR_NOERROR);
        EXPECT_EQ(p->header.dwFlags, WHDR_DONE);
    }
    EXPECT_EQ(waveOutClose(hwo), MMSYSERR_NOERROR);
    // The fifth message is the CLOSE.
    messages = m_callback.WaitFor(5);
    const std::vector<Message> expected = {
        {MM_WOM_OPEN, wp, 0},
        {MM_WOM_DONE, wp, Arg(a.header)},
        {MM_WOM_DONE, wp, Arg(b.header)},
        {MM_WOM_DONE, wp, Arg(c.header)},
        {MM_WOM_CLOSE, wp, 0},
    };
    EXPECT_EQ(messages, expected);
}

TEST_F(WaveOut, RefusesWhatTheDeviceCannotDo) {
    ASSERT_TRUE(SelectWaveOutBackend(kFaultWaveOutName));
    m_pFault->HoldPlayed(true); // a written buffer stays out until released
    HWAVEOUT hwo = Open(Pcm(2, 44100));
    ASSERT_NE(hwo, nullptr);
    Buffer queued(kFrames, 2, 1), idle(kFrames, 2, 1);

    // A header that was never prepared is refused before anything is queued.
    EXPECT_EQ(waveOutWrite(hwo, &idle.header, kHdr), WAVERR_UNPREPARED);
    ASSERT_EQ(waveOutPrepareHeader(hwo, &queued.header, kHdr), MMSYSERR_NOERROR);
    ASSERT_EQ(waveOutWrite(hwo, &queued.header, kHdr), MMSYSERR_NOERROR);
    EXPECT_EQ(queued.header.dwFlags, WHDR_PREPARED | WHDR_INQUEUE);

    struct Case {
        const char* what;
        MMRESULT result;
        MMRESULT expected;
    };
    // The calls run while the array is built, in this order, all while the backend still holds
    // queued. Only the last case, unpreparing a header that was never prepared, succeeds.
    const Case cases[] = {
        {"write a queued header", waveOutWrite(hwo, &queued.header, kHdr), WAVERR_STILLPLAYING},
        {"unprepare a queued header", waveOutUnprepareHeader(hwo, &queued.header, kHdr),
         WAVERR_STILLPLAYING},
        {"prepare a queued header", waveOutPrepareHeader(hwo, &queued.header, kHdr),
         WAVERR_STILLPLAYING},
        {"close with a buffer out", waveOutClose(hwo), WAVERR_STILLPLAYING},
        {"header size of the handheld", waveOutPrepareHeader(hwo, &idle.header, 32),
         MMSYSERR_INVALPARAM},
        {"no header", waveOutWrite(hwo, nullptr, kHdr), MMSYSERR_INVALPARAM},
        {"no device", waveOutWrite(nullptr, &idle.header, kHdr), MMSYSERR_INVALHANDLE},
        {"unprepare an unprepared header", waveOutUnprepareHeader(hwo, &idle.header, kHdr),
         MMSYSERR_NOERROR},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.result, c.expected) << c.what;
    }
    // None of the refused calls touched the queued header's flags.
    EXPECT_EQ(queued.header.dwFlags, WHDR_PREPARED | WHDR_INQUEUE) << "refusals change nothing";

    // Releasing the one held buffer yields its DONE. WaitFor(2) covers OPEN and that DONE, and
    // only then can the close go through.
    ASSERT_TRUE(m_pFault->WaitUntilHeld(1, kWaitMs));
    EXPECT_EQ(m_pFault->ReleasePlayed(), 1);
    m_callback.WaitFor(2);
    EXPECT_EQ(waveOutClose(hwo), MMSYSERR_NOERROR)
        << "prepared but returned headers do not hold it";
    // After a close the handle is no longer valid, so a second close and an unprepare on it both
    // report INVALHANDLE.
    EXPECT_EQ(waveOutClose(hwo), MMSYSERR_INVALHANDLE);
    EXPECT_EQ(waveOutUnprepareHeader(hwo, &queued.header, kHdr), MMSYSERR_INVALHANDLE);
}

TEST_F(WaveOut, ADeviceThatLeavesHandsEveryQueuedBufferBackAndRefusesMore) {
    ASSERT_TRUE(SelectWaveOutBackend(kFaultWaveOutName));
    m_pFault->HoldPlayed(true); // nothing plays out by itself
    HWAVEOUT hwo = Open(Pcm(2, 44100));
    ASSERT_NE(hwo, nullptr);
    Buffer a(kFrames, 2, 1), b(kFrames, 2, 1), c(kFrames, 2, 1);
    for (Buffer* p : {&a, &b, &c}) {
        ASSERT_EQ(waveOutPrepareHeader(hwo, &p->header, kHdr), MMSYSERR_NOERROR);
        ASSERT_EQ(waveOutWrite(hwo, &p->header, kHdr), MMSYSERR_NOERROR);
    }
    // This is raised while all three buffers are held. The expectation below shows that they all
    // come back as DONE, in write order.
    m_pFault->FailPlaying(MMSYSERR_NODRIVER);

    const auto messages = m_callback.WaitFor(4);
    const WPARAM wp = reinterpret_cast<WPARAM>(hwo);
    const std::vector<Message> expected = {
        {MM_WOM_OPEN, wp, 0},
        {MM_WOM_DONE, wp, Arg(a.header)},
        {MM_WOM_DONE, wp, Arg(b.header)},
        {MM_WOM_DONE, wp, Arg(c.header)},
    };
    EXPECT_EQ(messages, expected) << "in order, none kept";
    // Later writes return the code given to FailPlaying.
    EXPECT_EQ(waveOutWrite(hwo, &a.header, kHdr), MMSYSERR_NODRIVER);
    EXPECT_EQ(a.header.dwFlags, WHDR_PREPARED | WHDR_DONE) << "a refused write changes nothing";
    for (Buffer* p : {&a, &b, &c}) {
        EXPECT_EQ(waveOutUnprepareHeader(hwo, &p->header, kHdr), MMSYSERR_NOERROR);
    }
    // Closing still works after the device has failed.
    EXPECT_EQ(waveOutClose(hwo), MMSYSERR_NOERROR) << "a device that left still closes";
    m_pFault->ClearFaults();
    m_pFault->HoldPlayed(false);
}

TEST_F(WaveOut, OpenChecksTheDeviceTheFormatAndTheFlags) {
    // Changes a copy of f, so each bad case differs from good only in the fields its lambda sets.
    auto with = [](WAVEFORMATEX f, auto change) {
        change(f);
        return f;
    };
    const WAVEFORMATEX good = Pcm(2, 44100);
    struct Case {
        const char* what;
        WAVEFORMATEX format;
    };
    // Each case breaks one rule. The 8-bit case keeps its derived fields consistent with itself (2
    // × 1 byte = 2, 44100 × 2 = 88200), so only the depth is wrong. The rates lie just below 8000
    // and just above 48000. Block align 2 and byte rate 44100 disagree with 2 channels of 16 bits.
    const Case badFormats[] = {
        {"8-bit", with(good,
                       [](auto& f) {
                           f.wBitsPerSample = 8;
                           f.nBlockAlign = 2;
                           f.nAvgBytesPerSec = 88200;
                       })},
        {"three channels", Pcm(3, 44100)},
        {"too slow", Pcm(2, 7999)},
        {"too fast", Pcm(2, 48001)},
        {"block align", with(good, [](auto& f) { f.nBlockAlign = 2; })},
        {"byte rate", with(good, [](auto& f) { f.nAvgBytesPerSec = 44100; })},
        {"not PCM", with(good, [](auto& f) { f.wFormatTag = 3; })},
    };
    // The handle starts out non-null, so the null check below proves that a failed open clears it.
    HWAVEOUT hwo = reinterpret_cast<HWAVEOUT>(1);
    for (const Case& c : badFormats) {
        EXPECT_EQ(waveOutOpen(&hwo, WAVE_MAPPER, &c.format, 0, 0, CALLBACK_NULL), WAVERR_BADFORMAT)
            << c.what;
        EXPECT_EQ(hwo, nullptr) << c.what;
    }
    const WAVEFORMATEX mono8k = Pcm(1, 8000);
    // A query needs no handle pointer, while the same null pointer in a real open is refused
    // below.
    EXPECT_EQ(waveOutOpen(nullptr, WAVE_MAPPER, &mono8k, 0, 0, WAVE_FORMAT_QUERY),
              MMSYSERR_NOERROR);
    // Device 1 is refused here, while device 0 is accepted by the query under the simulated
    // backend.
    EXPECT_EQ(waveOutOpen(&hwo, 1, &good, 0, 0, CALLBACK_NULL), MMSYSERR_BADDEVICEID);
    EXPECT_EQ(waveOutOpen(&hwo, WAVE_MAPPER, &good, 0, 0, CALLBACK_FUNCTION),
              MMSYSERR_NOTSUPPORTED);
    // 0x100 is not one of the open flags this layer accepts.
    EXPECT_EQ(waveOutOpen(&hwo, WAVE_MAPPER, &good, 0, 0, 0x100), MMSYSERR_INVALFLAG);
    EXPECT_EQ(waveOutOpen(&hwo, WAVE_MAPPER, nullptr, 0, 0, CALLBACK_NULL), MMSYSERR_INVALPARAM);
    EXPECT_EQ(waveOutOpen(nullptr, WAVE_MAPPER, &good, 0, 0, CALLBACK_NULL), MMSYSERR_INVALPARAM);

    // The simulated room has one timeline, at 44100.
    RegisterSimWaveOut(std::make_shared<CAcousticScene>(SceneParams{}));
    ASSERT_TRUE(SelectWaveOutBackend(kSimWaveOutName));
    const WAVEFORMATEX at48k = Pcm(2, 48000);
    // The simulated backend refuses 48000 because its room runs at 44100.
    EXPECT_EQ(waveOutOpen(&hwo, WAVE_MAPPER, &at48k, 0, 0, CALLBACK_NULL), WAVERR_BADFORMAT);
    EXPECT_EQ(waveOutOpen(nullptr, 0, &good, 0, 0, WAVE_FORMAT_QUERY), MMSYSERR_NOERROR);
    EXPECT_EQ(OpenWaveOutDeviceCount(), 0) << "a query opens nothing";

    // A failed select leaves the previous backend selected.
    EXPECT_FALSE(SelectWaveOutBackend("alsa:default"));
    EXPECT_EQ(SelectedWaveOutBackend(), kSimWaveOutName);
    RegisterWaveOutBackend("gone", std::make_shared<CNullWaveOutBackend>());
    ASSERT_TRUE(SelectWaveOutBackend("gone"));
    // Unregistering the selected backend leaves no driver behind it, so the next open reports
    // NODRIVER.
    ASSERT_TRUE(UnregisterWaveOutBackend("gone"));
    EXPECT_EQ(waveOutOpen(&hwo, WAVE_MAPPER, &good, 0, 0, CALLBACK_NULL), MMSYSERR_NODRIVER);
}

TEST(WaveOutGetErrorText, GivesEachCodeItsOwnTextTruncatedToTheBuffer) {
    const MMRESULT codes[] = {
        MMSYSERR_NOERROR,      MMSYSERR_ERROR,       MMSYSERR_BADDEVICEID, MMSYSERR_NOTENABLED,
        MMSYSERR_ALLOCATED,    MMSYSERR_INVALHANDLE, MMSYSERR_NODRIVER,    MMSYSERR_NOMEM,
        MMSYSERR_NOTSUPPORTED, MMSYSERR_BADERRNUM,   MMSYSERR_INVALFLAG,   MMSYSERR_INVALPARAM,
        WAVERR_BADFORMAT,      WAVERR_STILLPLAYING,  WAVERR_UNPREPARED,    WAVERR_SYNC,
    };
    std::vector<std::u16string> texts;
    for (MMRESULT code : codes) {
        // Each code must give a text longer than five characters that differs from every earlier
        // one.
        WCHAR sz[100];
        ASSERT_EQ(waveOutGetErrorText(code, sz, 100), MMSYSERR_NOERROR) << code;
        const std::u16string text(sz);
        EXPECT_GT(text.size(), 5u) << code;
        EXPECT_EQ(std::count(texts.begin(), texts.end(), text), 0) << code;
        texts.push_back(text);
    }
    // The buffer is prefilled with 'x', so the truncated result must write its own terminator.
    // Five WCHARs hold four characters plus '\0'.
    WCHAR sz[5] = {u'x', u'x', u'x', u'x', u'x'};
    ASSERT_EQ(waveOutGetErrorText(WAVERR_BADFORMAT, sz, 5), MMSYSERR_NOERROR);
    EXPECT_EQ(std::u16string(sz), u"The ");
    // An unknown code reports BADERRNUM and leaves an empty string.
    EXPECT_EQ(waveOutGetErrorText(99, sz, 5), MMSYSERR_BADERRNUM);
    EXPECT_EQ(sz[0], u'\0');
    // A missing buffer or a zero size is refused.
    EXPECT_EQ(waveOutGetErrorText(WAVERR_BADFORMAT, nullptr, 5), MMSYSERR_INVALPARAM);
    EXPECT_EQ(waveOutGetErrorText(WAVERR_BADFORMAT, sz, 0), MMSYSERR_INVALPARAM);
}

TEST_F(WaveOut, FaultDeviceFailsTheChosenCallsAndLeavesTheDeviceAsItWas) {
    ASSERT_TRUE(SelectWaveOutBackend(kFaultWaveOutName));
    const WAVEFORMATEX format = Pcm(2, 44100);
    HWAVEOUT hwo = nullptr;
    // This fails only the next open: nothing is counted as open, and the next open succeeds.
    m_pFault->FailCall(WaveOutOp::Open, MMSYSERR_ALLOCATED);
    EXPECT_EQ(waveOutOpen(&hwo, WAVE_MAPPER, &format, 0, 0, CALLBACK_NULL), MMSYSERR_ALLOCATED);
    EXPECT_EQ(OpenWaveOutDeviceCount(), 0);

    hwo = Open(format);
    ASSERT_NE(hwo, nullptr);
    Buffer a(kFrames, 2, 1);
    m_pFault->FailCall(WaveOutOp::Prepare, MMSYSERR_NOMEM);
    EXPECT_EQ(waveOutPrepareHeader(hwo, &a.header, kHdr), MMSYSERR_NOMEM);
    // A failed prepare leaves the flags untouched at 0.
    EXPECT_EQ(a.header.dwFlags, 0u);
    ASSERT_EQ(waveOutPrepareHeader(hwo, &a.header, kHdr), MMSYSERR_NOERROR) << "failed once";
    // After this, the first write plays, WaitFor(2) waits for its DONE, and each following write
    // fails.
    m_pFault->FailCall(WaveOutOp::Write, MMSYSERR_ERROR, 1, -1); // after one success, for good
    ASSERT_EQ(waveOutWrite(hwo, &a.header, kHdr), MMSYSERR_NOERROR);
    m_callback.WaitFor(2);
    EXPECT_EQ(waveOutWrite(hwo, &a.header, kHdr), MMSYSERR_ERROR);
    EXPECT_EQ(waveOutWrite(hwo, &a.header, kHdr), MMSYSERR_ERROR);
    // The refused writes did not queue the header.
    EXPECT_EQ(a.header.dwFlags & WHDR_INQUEUE, 0u) << "a refused write is not queued";
    m_pFault->FailCall(WaveOutOp::Unprepare, MMSYSERR_INVALHANDLE);
    EXPECT_EQ(waveOutUnprepareHeader(hwo, &a.header, kHdr), MMSYSERR_INVALHANDLE);
    // A failed unprepare leaves the header prepared.
    EXPECT_NE(a.header.dwFlags & WHDR_PREPARED, 0u);
    m_pFault->FailCall(WaveOutOp::Close, MMSYSERR_ERROR);
    EXPECT_EQ(waveOutClose(hwo), MMSYSERR_ERROR);
    // After a failed close the device still counts as open, so the second close is needed for
    // TearDown to pass.
    EXPECT_EQ(OpenWaveOutDeviceCount(), 1) << "a device that failed to close is still open";
    EXPECT_EQ(waveOutClose(hwo), MMSYSERR_NOERROR);
    EXPECT_EQ(m_pFault->LastOpenFormat().nSamplesPerSec, 44100u);
}

// Where on channel 2 (heard without delay) the first sound is, from nFrom.
int64_t FirstSound(const CAcousticScene& scene, int64_t nFrom, size_t nCount,
                   std::vector<int16_t>& heard) {
    // Renders nCount samples from sample nFrom into heard and returns the absolute index of the
    // first nonzero sample, or -1 if all are silent. heard stays filled so that the caller can
    // read values relative to nFrom.
    heard.assign(nCount, 0);
    scene.Render(nFrom, nullptr, heard.data(), nCount);
    for (size_t i = 0; i < nCount; ++i) {
        if (heard[i] != 0) {
            return nFrom + static_cast<int64_t>(i);
        }
    }
    return -1;
}

TEST_F(WaveOut, SimDevicePlaysBackToBackOrAfterALeadWhenDry) {
    SceneParams params;
    // With no delay, unity level and no noise, the render holds the written values and silence is
    // exactly 0.
    params.dRefDelayMs = 0.0;
    params.dLevelDb = 0.0;
    params.bNoise = false;
    auto pScene = std::make_shared<CAcousticScene>(params);
    ASSERT_TRUE(RegisterSimWaveOut(pScene));
    ASSERT_TRUE(SelectWaveOutBackend(kSimWaveOutName));
    HWAVEOUT hwo = Open(Pcm(1, 44100));
    ASSERT_NE(hwo, nullptr);
    // The first buffer lasts about 450 ms, so that the second is written
    // while it still plays however slowly this thread is scheduled.
    constexpr DWORD kLongFrames = 20000;
    // The ramps start at different values, so each heard value identifies its buffer and frame:
    // first runs 1 to 20000, second 1000 to 1440, late from 5000.
    Buffer first(kLongFrames, 1, 1), second(kFrames, 1, 1000), late(kFrames, 1, 5000);
    for (Buffer* p : {&first, &second, &late}) {
        ASSERT_EQ(waveOutPrepareHeader(hwo, &p->header, kHdr), MMSYSERR_NOERROR);
    }
    const int64_t nBefore = CAcousticScene::SampleNow();
    ASSERT_EQ(waveOutWrite(hwo, &first.header, kHdr), MMSYSERR_NOERROR);
    ASSERT_EQ(waveOutWrite(hwo, &second.header, kHdr), MMSYSERR_NOERROR);
    // OPEN plus both DONE messages means the device has run dry. nDry is stamped only after that.
    m_callback.WaitFor(3);
    const int64_t nDry = CAcousticScene::SampleNow();
    ASSERT_EQ(waveOutWrite(hwo, &late.header, kHdr), MMSYSERR_NOERROR);
    m_callback.WaitFor(4);

    std::vector<int16_t> heard;
    // kStartLeadMs converted to samples at 44100.
    const int64_t nLead = 44100 * CPacedWaveOutStream::kStartLeadMs / 1000;
    const int64_t nStart = FirstSound(*pScene, nBefore, 44100, heard);
    ASSERT_GE(nStart, nBefore + nLead);
    constexpr int64_t kBoth = kLongFrames + kFrames;
    // second must follow first with no gap: position kLongFrames holds 1000, right after first's
    // 20000.
    for (int64_t i = 0; i < kBoth; ++i) {
        const int16_t expect =
            static_cast<int16_t>(i < kLongFrames ? 1 + i : 1000 + (i - kLongFrames));
        ASSERT_EQ(heard[static_cast<size_t>(nStart - nBefore + i)], expect) << i;
    }
    // Silence follows straight after the two buffers.
    EXPECT_EQ(heard[static_cast<size_t>(nStart - nBefore + kBoth)], 0);
    // late was written after the device went dry, so it starts at least a lead after nDry rather
    // than back to back. The search window begins at nStart + kBoth, so indices are taken relative
    // to that.
    const int64_t nLate = FirstSound(*pScene, nStart + kBoth, 44100, heard);
    EXPECT_GE(nLate, nDry + nLead);
    EXPECT_EQ(heard[static_cast<size_t>(nLate - nStart - kBoth)], 5000);

    for (Buffer* p : {&first, &second, &late}) {
        EXPECT_EQ(waveOutUnprepareHeader(hwo, &p->header, kHdr), MMSYSERR_NOERROR);
    }
    EXPECT_EQ(waveOutClose(hwo), MMSYSERR_NOERROR);
}

} // namespace

namespace {

// A device says whether anything can hear it: the silent output and a
// faulty one over it cannot, the simulated room can; a closed device is no
// device at all.
TEST_F(WaveOut, ADeviceSaysWhetherItMakesSound) {
    // The fault backend registered here wraps a simulated room, so under its name the device makes
    // sound.
    RegisterSimWaveOut(std::make_shared<CAcousticScene>(SceneParams{}));
    RegisterFaultWaveOut(
        std::make_shared<CSimWaveOutBackend>(std::make_shared<CAcousticScene>(SceneParams{})));
    struct Case {
        const char* pBackend;
        std::shared_ptr<CWaveOutBackend> pRegister; // registered under pBackend first, if set
        bool bSound;
    };
    const Case cases[] = {
        {kNullWaveOutName, nullptr, false},
        {kSimWaveOutName, nullptr, true},
        {kFaultWaveOutName, nullptr, true},
        {"fault over silence", std::make_shared<CFaultWaveOutBackend>(), false},
    };
    const WAVEFORMATEX format = Pcm(2, 44100);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pBackend);
        // The case is registered under its own name before it is selected.
        if (c.pRegister) {
            RegisterWaveOutBackend(c.pBackend, c.pRegister);
        }
        ASSERT_TRUE(SelectWaveOutBackend(c.pBackend));
        HWAVEOUT hwo = Open(format);
        EXPECT_EQ(WaveOutMakesSound(hwo), c.bSound);
        EXPECT_EQ(waveOutClose(hwo), MMSYSERR_NOERROR);
        // After the close, the same handle no longer reports sound, and neither does a null
        // handle.
        EXPECT_FALSE(WaveOutMakesSound(hwo));
    }
    EXPECT_FALSE(WaveOutMakesSound(nullptr));
}

} // namespace
