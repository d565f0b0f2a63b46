/*
 * Tests CWinThread and AfxBeginThread. The cases cover dispatch through chained thread message
 * maps, an InitInstance that fails, self-deleting objects, suspended and owned workers, and thread
 * creation that fails. A test that keeps its object sets m_bAutoDelete to FALSE before the thread
 * can end, so the object and its handle stay usable for waiting. kWaitMs bounds every wait.
 */
#include "platform/afx/CWinThread.h"

#include "tests/support/KernelTesting.h"

#include <atomic>
#include <gtest/gtest.h>
#include <mutex>
#include <vector>

namespace {

constexpr UINT WM_FIRST = WM_USER + 1;
constexpr UINT WM_SECOND = WM_USER + 2;
// Has no entry in either map, so it must reach no handler.
constexpr UINT WM_UNMAPPED = WM_USER + 3;
constexpr DWORD kWaitMs = 10000; // generous: only a hang should reach it

// The defaulted == lets the recorded calls be compared as a whole vector.
struct Call {
    const char* handler;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    friend bool operator==(const Call&, const Call&) = default;
};

// A thread with a map of two handlers; what each handler saw is recorded.
class CRecordingThread : public CWinThread {
public:
    void OnFirst(WPARAM wParam, LPARAM lParam) { Record("first", WM_FIRST, wParam, lParam); }
    void OnSecond(WPARAM wParam, LPARAM lParam) { Record("second", WM_SECOND, wParam, lParam); }

    // Records which thread ran it, to show it runs on the new thread. Its return value decides
    // whether the message loop runs at all.
    BOOL InitInstance() override {
        m_nInitThread = GetCurrentThreadId();
        return m_bInitSucceeds;
    }
    // Passes the base class's result on unchanged.
    int ExitInstance() override {
        m_bExited = true;
        return CWinThread::ExitInstance();
    }

    // Returns a copy taken under the lock, because the handlers append from the thread.
    std::vector<Call> Calls() {
        std::lock_guard guard(m_mutex);
        return m_calls;
    }

    BOOL m_bInitSucceeds = TRUE;
    // Atomic, because these are written on the thread and read by the test.
    std::atomic<DWORD> m_nInitThread{0};
    std::atomic<bool> m_bExited{false};

protected:
    void Record(const char* handler, UINT message, WPARAM wParam, LPARAM lParam) {
        std::lock_guard guard(m_mutex);
        m_calls.push_back({handler, message, wParam, lParam});
    }

    static const AFX_THREADMSGMAP_ENTRY messageEntries[];
    static const AFX_THREADMSGMAP messageMap;
    // Makes dispatch start at this class's map.
    const AFX_THREADMSGMAP* GetMessageMap() const override { return &messageMap; }

private:
    std::mutex m_mutex;
    std::vector<Call> m_calls;
};

constinit const AFX_THREADMSGMAP_ENTRY CRecordingThread::messageEntries[] = {
    ThreadMessage<&CRecordingThread::OnFirst>(WM_FIRST),
    ThreadMessage<&CRecordingThread::OnSecond>(WM_SECOND),
};
constinit const AFX_THREADMSGMAP CRecordingThread::messageMap{&CWinThread::messageMap,
                                                              messageEntries};

// Its own entry for WM_SECOND (a protected handler) comes before the base's;
// WM_FIRST still reaches the base class's handler through the chain.
class CDerivedThread : public CRecordingThread {
protected:
    void OnSecondHere(WPARAM wParam, LPARAM lParam) {
        Record("derived second", WM_SECOND, wParam, lParam);
    }

    static const AFX_THREADMSGMAP_ENTRY messageEntries[];
    static const AFX_THREADMSGMAP messageMap;
    // Each class overrides GetMessageMap, so dispatch starts at the most derived map.
    const AFX_THREADMSGMAP* GetMessageMap() const override { return &messageMap; }
};

constinit const AFX_THREADMSGMAP_ENTRY CDerivedThread::messageEntries[] = {
    ThreadMessage<&CDerivedThread::OnSecondHere>(WM_SECOND),
};
// Chains derived to recording to CWinThread. A lookup takes the first entry it meets, so WM_SECOND
// stops here.
constinit const AFX_THREADMSGMAP CDerivedThread::messageMap{&CRecordingThread::messageMap,
                                                            messageEntries};

// Uses EXPECT rather than ASSERT, because ASSERT cannot return from a function that returns a
// value.
DWORD ExitCodeOf(HANDLE hThread) {
    DWORD dwCode = 0;
    EXPECT_TRUE(GetExitCodeThread(hThread, &dwCode));
    return dwCode;
}

TEST(CWinThread, DispatchesThroughTheChainedMapsInOrderUntilQuit) {
    CDerivedThread thread;
    // The object lives on the stack, so it must not delete itself.
    thread.m_bAutoDelete = FALSE;
    ASSERT_TRUE(thread.CreateThread());
    ASSERT_NE(thread.m_hThread, nullptr);
    // Posted at once: the queue exists before the thread runs its loop.
    EXPECT_TRUE(thread.PostThreadMessage(WM_FIRST, 1, -1));
    EXPECT_TRUE(thread.PostThreadMessage(WM_UNMAPPED, 2, -2));
    EXPECT_TRUE(thread.PostThreadMessage(WM_SECOND, 3, -3));
    EXPECT_TRUE(thread.PostThreadMessage(WM_FIRST, 4, -4));
    // The quit message's wParam, 42, becomes the thread's exit code.
    EXPECT_TRUE(thread.PostThreadMessage(WM_QUIT, 42, 0));
    ASSERT_EQ(WaitForSingleObject(thread.m_hThread, kWaitMs), WAIT_OBJECT_0);

    // WM_UNMAPPED is absent, and WM_SECOND reached only the derived handler.
    const std::vector<Call> expected = {
        {"first", WM_FIRST, 1, -1},
        {"derived second", WM_SECOND, 3, -3},
        {"first", WM_FIRST, 4, -4},
    };
    EXPECT_EQ(thread.Calls(), expected);
    EXPECT_EQ(thread.m_nInitThread, thread.m_nThreadID);
    EXPECT_TRUE(thread.m_bExited);
    EXPECT_EQ(ExitCodeOf(thread.m_hThread), 42u); // the quit message's code
    EXPECT_FALSE(thread.CreateThread()) << "one thread per object";
}

TEST(CWinThread, FailedInitInstanceEndsTheThreadWithoutItsLoop) {
    CRecordingThread thread;
    thread.m_bAutoDelete = FALSE;
    thread.m_bInitSucceeds = FALSE;
    ASSERT_TRUE(thread.CreateThread());
    ASSERT_EQ(WaitForSingleObject(thread.m_hThread, kWaitMs), WAIT_OBJECT_0);
    // InitInstance ran, but its FALSE kept the loop from starting.
    EXPECT_NE(thread.m_nInitThread, 0u);
    EXPECT_TRUE(thread.m_bExited);
    EXPECT_TRUE(thread.Calls().empty());
    EXPECT_FALSE(thread.PostThreadMessage(WM_FIRST, 0, 0)) << "its queue has gone";
}

// Tells the test that it has been destroyed, by the thread that ran it.
class CSelfDeletingThread : public CWinThread {
public:
    explicit CSelfDeletingThread(HANDLE hDestroyed) : m_hDestroyed(hDestroyed) {}
    // A manual-reset event, so the wait sees it however late it starts.
    ~CSelfDeletingThread() override { SetEvent(m_hDestroyed); }

private:
    HANDLE m_hDestroyed;
};

TEST(CWinThread, AutoDeletingObjectFreesItselfWhenItsThreadEnds) {
    HANDLE hDestroyed = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    // On the heap with the default auto-delete, so the object frees itself when its thread ends.
    auto* pThread = new CSelfDeletingThread(hDestroyed);
    ASSERT_TRUE(pThread->CreateThread());
    ASSERT_TRUE(pThread->PostThreadMessage(WM_QUIT, 0, 0));
    // Not touched again: it may be gone already.
    EXPECT_EQ(WaitForSingleObject(hDestroyed, kWaitMs), WAIT_OBJECT_0);
    CloseHandle(hDestroyed);
}

struct WorkerArgs {
    std::atomic<DWORD> nRanOn{0};
    HANDLE hRan = nullptr;
};

// Records its thread and signals the event if there is one. Its return value 7 becomes the exit
// code.
UINT Worker(LPVOID pParam) {
    auto* pArgs = static_cast<WorkerArgs*>(pParam);
    pArgs->nRanOn = GetCurrentThreadId();
    if (pArgs->hRan != nullptr) {
        SetEvent(pArgs->hRan);
    }
    return 7;
}

TEST(AfxBeginThread, SuspendedWorkerCanBeKeptAndWaitedFor) {
    WorkerArgs args;
    CWinThread* pThread =
        AfxBeginThread(Worker, &args, THREAD_PRIORITY_NORMAL, 0, CREATE_SUSPENDED);
    ASSERT_NE(pThread, nullptr);
    // Suspended: it has not run, so clearing the flag cannot race its end.
    EXPECT_EQ(WaitForSingleObject(pThread->m_hThread, 0), WAIT_TIMEOUT);
    EXPECT_EQ(args.nRanOn, 0u);
    pThread->m_bAutoDelete = FALSE;
    // ResumeThread returns the previous suspend count: 1 the first time, then 0 once the thread is
    // already running.
    EXPECT_EQ(pThread->ResumeThread(), 1u);
    EXPECT_EQ(pThread->ResumeThread(), 0u);
    ASSERT_EQ(WaitForSingleObject(pThread->m_hThread, kWaitMs), WAIT_OBJECT_0);
    EXPECT_EQ(args.nRanOn, pThread->m_nThreadID);
    EXPECT_EQ(ExitCodeOf(pThread->m_hThread), 7u);
    delete pThread;
}

TEST(AfxBeginThread, OwnedWorkerStaysForItsOwnerToWaitOn) {
    WorkerArgs args;
    // The owned variant leaves m_bAutoDelete FALSE, so the caller deletes the object.
    CWinThread* pThread = AfxBeginThreadOwned(Worker, &args);
    ASSERT_NE(pThread, nullptr);
    EXPECT_FALSE(pThread->m_bAutoDelete);
    ASSERT_EQ(WaitForSingleObject(pThread->m_hThread, kWaitMs), WAIT_OBJECT_0);
    EXPECT_EQ(args.nRanOn, pThread->m_nThreadID);
    EXPECT_EQ(ExitCodeOf(pThread->m_hThread), 7u);
    delete pThread;
}

TEST(AfxBeginThread, RunningWorkerDeletesItsObjectWhenDone) {
    WorkerArgs args;
    args.hRan = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    // Not kept: the object is gone once the worker returns (a leak would
    // show under the address sanitizer).
    ASSERT_NE(AfxBeginThread(Worker, &args), nullptr);
    // Waits on the event, not on m_hThread, because the object and its handle may already be gone.
    EXPECT_EQ(WaitForSingleObject(args.hRan, kWaitMs), WAIT_OBJECT_0);
    EXPECT_NE(args.nRanOn, 0u);
    CloseHandle(args.hRan);
}

TEST(AfxBeginThread, NoThreadNoObject) {
    WorkerArgs args;
    // A null function yields no object.
    EXPECT_EQ(AfxBeginThread(nullptr, &args), nullptr);
    // Makes thread creation fail until it is switched back, which happens before the test ends.
    KernelTesting::FailThreadCreation(true);
    EXPECT_EQ(AfxBeginThread(Worker, &args), nullptr);
    EXPECT_EQ(AfxBeginThreadOwned(Worker, &args), nullptr);
    CRecordingThread thread;
    EXPECT_FALSE(thread.CreateThread());
    EXPECT_EQ(thread.m_hThread, nullptr);
    // 0xFFFFFFFF is ResumeThread's failure value, since no thread exists.
    EXPECT_EQ(thread.ResumeThread(), 0xFFFFFFFFu);
    KernelTesting::FailThreadCreation(false);
    // Worker never ran in any of the failed cases.
    EXPECT_EQ(args.nRanOn, 0u);
}

} // namespace
