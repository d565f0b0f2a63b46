// The wave-out thread against the fault-injecting output, which plays in
// real time through the silent one and can hold returned buffers back so
// that each step can be watched.
#include "audio/WaveOutThread.h"

#include "platform/clock/Clock.h"
#include "platform/waveout/WaveOutBackend.h"
#include "tests/audio/WaveOutTestSupport.h"
#include "tests/support/Eventually.h"
#include "tests/support/KernelTesting.h"
#include "tests/support/fault/FaultWaveOut.h"

#include <algorithm>
#include <future>
#include <gtest/gtest.h>
#include <memory>
#include <set>
#include <thread>

namespace {

constexpr const char* kNoMemText = "There is not enough memory for the audio device.";
constexpr const char* kErrorText = "The audio device reported an unspecified error.";

class WaveOutThread : public testing::Test {
protected:
    void SetUp() override {
        m_pFault = RegisterFaultWaveOut();
        ASSERT_TRUE(SelectWaveOutBackend(kFaultWaveOutName));
        AfxSetMessageBoxPresenter(&m_boxes);
        m_pThread = std::make_unique<CWaveOutThread>();
        ASSERT_NE(m_pThread->ThreadId(), 0u);
    }
    void TearDown() override {
        // Whatever a test left playing or held: the destructor drains it.
        m_pFault->HoldPlayed(false);
        m_pThread.reset();
        EXPECT_EQ(OpenWaveOutDeviceCount(), 0);
        AfxSetMessageBoxPresenter(nullptr);
    }

    void SetFill() { m_pThread->SetFill(&CFillRecorder::Fill, &m_fills); }
    // Starts with returned buffers held back.
    void StartHeld(const WAVEFORMATEX* pwfx = nullptr) {
        SetFill();
        m_pFault->HoldPlayed(true);
        ASSERT_TRUE(m_pThread->start(pwfx));
    }
    // Lets one held buffer go and returns once the streaming thread has
    // dealt with it: the unprepare is the first thing it does with a returned
    // buffer, under the fill lock, and AddOutputBufferToQueue takes that lock
    // too (and, given nothing, queues nothing).
    int ReturnOne() {
        const int nBefore = m_pFault->Count(WaveOutOp::Unprepare);
        EXPECT_TRUE(m_pFault->WaitUntilHeld(1, kWaitMs));
        EXPECT_EQ(m_pFault->ReleasePlayed(1), 1);
        EXPECT_TRUE(m_pFault->WaitUntilCount(WaveOutOp::Unprepare, nBefore + 1, kWaitMs));
        return m_pThread->AddOutputBufferToQueue(nullptr);
    }
    // The boxes shown so far, once every error already found is shown: a
    // box comes up just after the fill lock that ReturnOne waits for is
    // released.
    std::vector<std::string> Boxes() {
        if (m_pThread != nullptr) { // a destroyed one has shown all of its own
            EXPECT_TRUE(Eventually([&] { return !m_pThread->ErrorsPending(); }));
        }
        return m_boxes.Texts();
    }

    CBoxRecorder m_boxes;
    CFillRecorder m_fills;
    std::shared_ptr<CFaultWaveOutBackend> m_pFault;
    std::unique_ptr<CWaveOutThread> m_pThread;
};

std::string Box(const char* hex, const char* text, const char* context) {
    return std::string("WAVEOUT:") + hex + ":" + text + " " + context;
}

TEST_F(WaveOutThread, StartsOnlyWithCallbackAndContextAndNotWhileStreaming) {
    m_pThread->stop(); // while idle: nothing to do
    EXPECT_FALSE(m_pThread->start(nullptr)) << "no callback";
    m_pThread->SetFill(&CFillRecorder::Fill, nullptr);
    EXPECT_FALSE(m_pThread->start(nullptr)) << "no context";
    m_pThread->SetFill(nullptr, &m_fills);
    EXPECT_FALSE(m_pThread->start(nullptr)) << "no callback";
    EXPECT_EQ(m_pFault->Count(WaveOutOp::Open), 0);
    EXPECT_FALSE(m_pThread->IsPlaying());
    EXPECT_TRUE(m_pThread->IsIdle());

    StartHeld();
    EXPECT_TRUE(m_pThread->IsPlaying());
    EXPECT_EQ(m_pThread->QueuedCount(), 3);
    WAVEFORMATEX mono = m_pThread->Format();
    mono.nChannels = 1;
    EXPECT_FALSE(m_pThread->start(&mono)) << "streaming already";
    EXPECT_FALSE(m_pThread->start(nullptr));
    EXPECT_EQ(m_pThread->Format().nChannels, 2) << "a refused start stores nothing";
    EXPECT_EQ(m_pFault->Count(WaveOutOp::Open), 1);
    EXPECT_EQ(m_fills.Calls().size(), 3u);
    EXPECT_EQ(m_pThread->QueuedCount(), 3);
    EXPECT_TRUE(Boxes().empty());
}

TEST_F(WaveOutThread, FillsWholeBuffersFirstOnTheCallerThenOnTheStreamingThread) {
    // Plays in real time; the sixth fill ends streaming.
    SetFill();
    m_fills.m_nEndOnCall = 6;
    ASSERT_TRUE(m_pThread->start(nullptr));
    ASSERT_TRUE(m_pThread->WaitUntilIdle(kWaitMs));

    const auto calls = m_fills.Calls();
    ASSERT_EQ(calls.size(), 6u) << "no fill after the one that ended streaming";
    for (size_t i = 0; i < calls.size(); ++i) {
        EXPECT_EQ(calls[i].nSize, 8000) << i;
        EXPECT_EQ(calls[i].dwThread, i < 3 ? GetCurrentThreadId() : m_pThread->ThreadId()) << i;
    }
    // Three primed, two refilled; the ending buffer is released at once and
    // the other two as they come back, then the device closes.
    EXPECT_EQ(m_pFault->Count(WaveOutOp::Write), 5);
    EXPECT_EQ(m_pFault->Count(WaveOutOp::Unprepare), 5);
    std::set<uintptr_t> headers;
    for (const WaveOutRecord& r : m_pFault->Records()) {
        if (r.op == WaveOutOp::Write) {
            headers.insert(r.nHeaderTag);
        }
    }
    EXPECT_EQ(headers.size(), 3u) << "a refill goes out in the header it came back in";
    EXPECT_EQ(m_pFault->Count(WaveOutOp::Close), 1);
    EXPECT_EQ(m_pFault->Records().back().op, WaveOutOp::Close);
    EXPECT_FALSE(m_pThread->IsPlaying());
    EXPECT_TRUE(Boxes().empty());
}

TEST_F(WaveOutThread, StopLetsTheQueuedBuffersPlayOutAndClosesAfterTheLast) {
    StartHeld();
    m_pThread->stop();
    EXPECT_FALSE(m_pThread->IsPlaying());
    for (int nLeft = 2; nLeft >= 0; --nLeft) {
        EXPECT_EQ(ReturnOne(), nLeft);
        EXPECT_EQ(m_pFault->Count(WaveOutOp::Close), nLeft == 0 ? 1 : 0) << nLeft;
    }
    EXPECT_TRUE(m_pThread->IsIdle());
    EXPECT_EQ(m_fills.Calls().size(), 3u) << "released, not refilled";
    EXPECT_EQ(m_pFault->Count(WaveOutOp::Write), 3);
    EXPECT_EQ(OpenWaveOutDeviceCount(), 0);
}

TEST_F(WaveOutThread, KeepsAFormatGivenToStartForLaterStarts) {
    WAVEFORMATEX mono = m_pThread->Format();
    mono.nChannels = 1;
    mono.nBlockAlign = 2;
    mono.nAvgBytesPerSec = 88200;
    StartHeld(&mono);
    m_pThread->stop();
    m_pFault->HoldPlayed(false);
    ASSERT_TRUE(m_pThread->WaitUntilIdle(kWaitMs));
    ASSERT_TRUE(m_pThread->start(nullptr));
    EXPECT_EQ(m_pFault->Count(WaveOutOp::Open), 2);
    EXPECT_EQ(m_pFault->LastOpenFormat().nChannels, 1);
    EXPECT_EQ(m_pFault->LastOpenFormat().nBlockAlign, 2);
    for (const FillCall& call : m_fills.Calls()) {
        EXPECT_EQ(call.nSize, 4000); // 2000 mono frames
    }
}

TEST_F(WaveOutThread, StartWhileTheLastRunDrainsWaitsForItsDeviceToClose) {
    StartHeld();
    m_pThread->stop();
    ASSERT_TRUE(m_pFault->WaitUntilHeld(1, kWaitMs));
    std::thread releaser([&] {
        Sleep(50); // start is waiting by now, most likely; either way it must not overlap
        m_pFault->HoldPlayed(false);
    });
    const bool bStarted = m_pThread->start(nullptr);
    releaser.join();
    ASSERT_TRUE(bStarted);
    const auto records = m_pFault->Records();
    const auto close = std::find_if(records.begin(), records.end(), [](const WaveOutRecord& r) {
        return r.op == WaveOutOp::Close;
    });
    const auto reopen = std::find_if(
        close, records.end(), [](const WaveOutRecord& r) { return r.op == WaveOutOp::Open; });
    EXPECT_NE(close, records.end());
    EXPECT_NE(reopen, records.end()) << "opened again only after the first device closed";
    EXPECT_EQ(m_pFault->Count(WaveOutOp::Open), 2);
}

TEST_F(WaveOutThread, StartGivesUpOnARunThatNeverDrains) {
    StartHeld();
    m_pThread->stop();
    PlatformClock::SetSpeed(50.0); // the wait is long in platform time only
    EXPECT_FALSE(m_pThread->start(nullptr));
    PlatformClock::SetSpeed(1.0);
    EXPECT_EQ(m_pFault->Count(WaveOutOp::Open), 1);
    EXPECT_EQ(m_pThread->QueuedCount(), 3);
}

TEST_F(WaveOutThread, FailedOpenShowsItsBoxAndLeavesTheThreadIdle) {
    SetFill();
    m_pFault->FailCall(WaveOutOp::Open, MMSYSERR_ALLOCATED);
    EXPECT_FALSE(m_pThread->start(nullptr));
    EXPECT_FALSE(m_pThread->IsPlaying());
    // A format the device cannot play is refused, and stays stored.
    WAVEFORMATEX eightBit = m_pThread->Format();
    eightBit.wBitsPerSample = 8;
    EXPECT_FALSE(m_pThread->start(&eightBit));
    EXPECT_FALSE(m_pThread->start(nullptr));
    EXPECT_EQ(m_pThread->Format().wBitsPerSample, 8);
    const std::vector<std::string> expected = {
        Box("4", "The audio device is already in use.", "in start()"),
        Box("20", "The audio device cannot play this format.", "in start()"),
        Box("20", "The audio device cannot play this format.", "in start()"),
    };
    EXPECT_EQ(Boxes(), expected);
    for (UINT nType : m_boxes.Types()) {
        EXPECT_EQ(nType, MB_ICONEXCLAMATION);
    }
    for (UINT nHelp : m_boxes.HelpIds()) {
        EXPECT_EQ(nHelp, 0u);
    }
    EXPECT_TRUE(m_fills.Calls().empty());
    EXPECT_TRUE(m_pThread->IsIdle());
}

TEST_F(WaveOutThread, FailedPrepareWhilePrimingDropsThatBufferAndStreamsTheOthers) {
    m_pFault->FailCall(WaveOutOp::Prepare, MMSYSERR_NOMEM, 1); // the second buffer
    StartHeld();
    EXPECT_EQ(Boxes(),
              std::vector<std::string>{Box("7", kNoMemText, "in AddOutputBufferToQueue()")});
    EXPECT_EQ(m_pThread->QueuedCount(), 2);
    EXPECT_EQ(m_pFault->Count(WaveOutOp::Write), 2);
    EXPECT_EQ(ReturnOne(), 2) << "refilled and queued again";
    m_pThread->stop();
    EXPECT_EQ(ReturnOne(), 1);
    EXPECT_EQ(ReturnOne(), 0);
    EXPECT_TRUE(m_pThread->IsIdle()) << "closed after the last of the two";
}

TEST_F(WaveOutThread, FailedWriteOfARefillFreesThatBufferAndStreamsTheOthers) {
    m_pFault->FailCall(WaveOutOp::Write, MMSYSERR_ERROR, 3); // the first refill
    StartHeld();
    EXPECT_EQ(ReturnOne(), 2);
    EXPECT_EQ(Boxes(),
              std::vector<std::string>{Box("1", kErrorText, "in AddOutputBufferToQueue()")});
    const auto records = m_pFault->Records();
    ASSERT_GE(records.size(), 2u);
    EXPECT_EQ(records[records.size() - 2].op, WaveOutOp::Write);
    EXPECT_EQ(records.back().op, WaveOutOp::Unprepare) << "undone before it is freed";
    EXPECT_TRUE(m_pThread->IsPlaying());
    EXPECT_EQ(ReturnOne(), 2) << "the other two stream on";
    m_pThread->stop();
    EXPECT_EQ(ReturnOne(), 1);
    EXPECT_EQ(ReturnOne(), 0);
    EXPECT_TRUE(m_pThread->IsIdle());
}

TEST_F(WaveOutThread, WhenEveryRefillIsLostStreamingStopsAndTheDeviceCloses) {
    m_pFault->FailCall(WaveOutOp::Write, MMSYSERR_INVALPARAM, 3, 3); // all three refills
    StartHeld();
    EXPECT_EQ(ReturnOne(), 2) << "lost, not requeued";
    EXPECT_EQ(ReturnOne(), 1);
    EXPECT_TRUE(m_pThread->IsPlaying()) << "one buffer is still in the device";
    EXPECT_EQ(ReturnOne(), 0);
    EXPECT_FALSE(m_pThread->IsPlaying());
    EXPECT_TRUE(m_pThread->IsIdle());
    EXPECT_EQ(m_pFault->Count(WaveOutOp::Close), 1);
    // The code has a letter digit: it is written in lower-case hexadecimal.
    const std::string box = Box("b", "A parameter passed to the audio device is not valid.",
                                "in AddOutputBufferToQueue()");
    EXPECT_EQ(Boxes(), std::vector<std::string>(3, box));
}

TEST_F(WaveOutThread, FailedUnprepareKeepsTheDeviceOpenUntilTheNextStart) {
    m_pFault->FailCall(WaveOutOp::Unprepare, MMSYSERR_INVALHANDLE);
    StartHeld();
    m_pThread->stop();
    EXPECT_EQ(ReturnOne(), 3) << "neither released nor counted down";
    EXPECT_EQ(Boxes(), std::vector<std::string>{
                           Box("5", "The audio device handle is not valid.", "in OnWOM_DONE()")});
    EXPECT_EQ(ReturnOne(), 2);
    EXPECT_EQ(ReturnOne(), 1);
    EXPECT_EQ(m_pFault->Count(WaveOutOp::Close), 0) << "not closed after stop";
    EXPECT_FALSE(m_pThread->IsIdle());

    // The next start closes what the last run left, frees its buffer and
    // opens the device anew.
    ASSERT_TRUE(m_pThread->start(nullptr));
    EXPECT_EQ(m_pFault->Count(WaveOutOp::Close), 1);
    EXPECT_EQ(m_pFault->Count(WaveOutOp::Open), 2);
    EXPECT_EQ(m_pThread->QueuedCount(), 3);
    EXPECT_EQ(OpenWaveOutDeviceCount(), 1);
}

TEST_F(WaveOutThread, FailedCloseIsShownAndTriedAgainByTheNextStart) {
    m_pFault->FailCall(WaveOutOp::Close, MMSYSERR_ERROR);
    StartHeld();
    m_pThread->stop();
    for (int i = 0; i < 3; ++i) {
        ReturnOne();
    }
    EXPECT_EQ(Boxes(), std::vector<std::string>{Box("1", kErrorText, "in stop()")});
    EXPECT_EQ(OpenWaveOutDeviceCount(), 1);
    ASSERT_TRUE(m_pThread->start(nullptr));
    EXPECT_EQ(m_pFault->Count(WaveOutOp::Close), 2);
    EXPECT_EQ(m_pFault->Count(WaveOutOp::Open), 2);
    EXPECT_EQ(OpenWaveOutDeviceCount(), 1);
}

TEST_F(WaveOutThread, StartThatQueuesNothingClosesTheDeviceAndFails) {
    SetFill();
    m_pFault->FailCall(WaveOutOp::Write, MMSYSERR_NOMEM, 0, -1);
    EXPECT_FALSE(m_pThread->start(nullptr));
    EXPECT_EQ(Boxes().size(), 3u);
    EXPECT_FALSE(m_pThread->IsPlaying());
    EXPECT_EQ(m_pFault->Count(WaveOutOp::Close), 1);
    EXPECT_TRUE(m_pThread->IsIdle());

    // Bytes that cannot be had are neither filled nor queued.
    m_pFault->ClearFaults();
    m_pThread->SetFramesPerBuffer(0x40000000); // 4 GiB per buffer
    EXPECT_FALSE(m_pThread->start(nullptr));
    EXPECT_EQ(m_fills.Calls().size(), 3u) << "only those of the first start";
    EXPECT_EQ(m_pFault->Count(WaveOutOp::Prepare), 3);
    EXPECT_TRUE(m_pThread->IsIdle());
}

TEST_F(WaveOutThread, QueuedRecordsGiveTheirBytesToTheHeader) {
    StartHeld();
    OutputBuffer none(0, true);
    EXPECT_EQ(none.m_pData, nullptr);
    EXPECT_EQ(m_pThread->AddOutputBufferToQueue(&none), 3) << "nothing to queue";
    OutputBuffer owning(8000, true);
    EXPECT_EQ(m_pThread->AddOutputBufferToQueue(&owning), 3);
    EXPECT_FALSE(owning.m_bOwnsData) << "the header frees them, not the record";
    EXPECT_EQ(m_pThread->QueuedCount(), 4);
    EXPECT_EQ(m_pFault->Count(WaveOutOp::Prepare), 4);
}

TEST_F(WaveOutThread, ReportErrorNamesAnUnknownCodeWithoutText) {
    m_pThread->ReportError(0x63, u"in test");
    m_pThread->ReportError(0xBEEF, u"in test");
    EXPECT_EQ(Boxes(), (std::vector<std::string>{"WAVEOUT:63: in test", "WAVEOUT:beef: in test"}));
}

TEST_F(WaveOutThread, DestroyedWhileStreamingItDrainsClosesAndEndsItsThread) {
    SetFill();
    ASSERT_TRUE(m_pThread->start(nullptr));
    const HANDLE hThread = m_pThread->m_hThread;
    ASSERT_EQ(WaitForSingleObject(hThread, 0), WAIT_TIMEOUT);
    m_pThread.reset();
    EXPECT_EQ(OpenWaveOutDeviceCount(), 0);
    EXPECT_EQ(m_pFault->Count(WaveOutOp::Close), 1);
    EXPECT_EQ(m_pFault->Count(WaveOutOp::Unprepare), m_pFault->Count(WaveOutOp::Write));
    EXPECT_TRUE(Boxes().empty());
}

TEST(WaveOutThreadWithoutThread, RefusesToStartWhenItsThreadCouldNotBeCreated) {
    RegisterFaultWaveOut();
    ASSERT_TRUE(SelectWaveOutBackend(kFaultWaveOutName));
    KernelTesting::FailThreadCreation(true);
    CWaveOutThread thread;
    KernelTesting::FailThreadCreation(false);
    EXPECT_EQ(thread.m_hThread, nullptr);
    CFillRecorder fills;
    thread.SetFill(&CFillRecorder::Fill, &fills);
    // Nobody would take the device's buffers back: nothing is opened.
    EXPECT_FALSE(thread.start(nullptr));
    EXPECT_EQ(OpenWaveOutDeviceCount(), 0);
    EXPECT_TRUE(fills.Calls().empty());
}

} // namespace

// A box waits for a person: while it is up, the fill lock must be free, or
// the streaming thread (and the UI thread's next start) would wait too.
class CLockProbe : public CMessageBoxPresenter {
public:
    explicit CLockProbe(CWaveOutThread& thread) : m_thread(thread) {}
    int Show(const CString&, UINT, UINT) override {
        // AddOutputBufferToQueue(nullptr) only takes the fill lock.
        auto probe = std::async(std::launch::async,
                                [this] { return m_thread.AddOutputBufferToQueue(nullptr); });
        m_bLockFree.push_back(probe.wait_for(std::chrono::seconds(10)) ==
                              std::future_status::ready);
        probe.wait();
        return IDOK;
    }
    CWaveOutThread& m_thread;
    std::vector<bool> m_bLockFree;
};

TEST_F(WaveOutThread, ErrorBoxesAreShownWithTheFillLockReleased) {
    CLockProbe probe(*m_pThread);
    AfxSetMessageBoxPresenter(&probe);
    SetFill();
    m_pFault->FailCall(WaveOutOp::Open, MMSYSERR_ALLOCATED);
    EXPECT_FALSE(m_pThread->start(nullptr));                   // found inside start, under the lock
    m_pFault->FailCall(WaveOutOp::Prepare, MMSYSERR_NOMEM, 1); // while priming
    m_pFault->HoldPlayed(true);
    EXPECT_TRUE(m_pThread->start(nullptr));
    AfxSetMessageBoxPresenter(&m_boxes);
    EXPECT_EQ(probe.m_bLockFree, (std::vector<bool>{true, true}));
}
