/*
 * Tests the Win32-style kernel layer that the program runs on. It checks manual- and auto-reset
 * events, named events shared between handles, handles that are rejected after closing, waits on
 * one or several objects with time limits, threads with exit codes and message queues, critical
 * sections that are re-entrant and serve waiters in order, and sleeps and waits scaled by the
 * platform clock's speed. KernelTesting hooks force a thread-creation failure.
 */
#include "platform/kernel/Kernel.h"

#include "platform/clock/Clock.h"
#include "tests/support/KernelTesting.h"

#include <atomic>
#include <chrono>
#include <gtest/gtest.h>
#include <thread>

namespace {

// Closes a handle at the end of a test, whatever the test's outcome.
struct HandleCloser {
    HANDLE h;
    // The destructor runs even when an ASSERT returns early. A null handle from a failed create is
    // skipped.
    ~HandleCloser() {
        if (h != nullptr) {
            CloseHandle(h);
        }
    }
};

// A zero timeout only polls. A manual-reset event stays signalled through any number of waits
// until ResetEvent.
TEST(Events, ManualResetStaysSignalledUntilReset) {
    HANDLE h = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    HandleCloser closer{h};
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(WaitForSingleObject(h, 0), WAIT_TIMEOUT);
    SetEvent(h);
    EXPECT_EQ(WaitForSingleObject(h, 0), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(h, 0), WAIT_OBJECT_0);
    ResetEvent(h);
    EXPECT_EQ(WaitForSingleObject(h, 0), WAIT_TIMEOUT);
}

// The event is created signalled, so the first wait succeeds and also clears it, which makes the
// second wait time out.
TEST(Events, AutoResetReleasesOneWait) {
    HANDLE h = CreateEventW(nullptr, FALSE, TRUE, nullptr);
    HandleCloser closer{h};
    EXPECT_EQ(WaitForSingleObject(h, 0), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(h, 0), WAIT_TIMEOUT);
}

// A second create with the same name opens the same event and reports ERROR_ALREADY_EXISTS.
// GetLastError must therefore be read straight after each create. Setting the event through any of
// the three handles signals all of them.
TEST(Events, NamedEventIsSharedAndSaysSo) {
    HANDLE a = CreateEventW(nullptr, TRUE, FALSE, u"evShared");
    HandleCloser ca{a};
    EXPECT_EQ(GetLastError(), ERROR_SUCCESS);
    HANDLE b = CreateEventW(nullptr, TRUE, FALSE, u"evShared");
    HandleCloser cb{b};
    EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
    HANDLE c = OpenEventW(EVENT_ALL_ACCESS, FALSE, u"evShared");
    HandleCloser cc{c};
    ASSERT_NE(c, nullptr);
    SetEvent(c);
    EXPECT_EQ(WaitForSingleObject(a, 0), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(b, 0), WAIT_OBJECT_0);
}

// Closing the only handle frees the name. An event created later under that name starts in its own
// non-signalled state, not in the old signalled one.
TEST(Events, NameIsFreedWithTheLastHandle) {
    HANDLE a = CreateEventW(nullptr, TRUE, TRUE, u"evGone");
    CloseHandle(a);
    EXPECT_EQ(OpenEventW(EVENT_ALL_ACCESS, FALSE, u"evGone"), nullptr);
    HANDLE b = CreateEventW(nullptr, TRUE, FALSE, u"evGone");
    HandleCloser cb{b};
    EXPECT_EQ(GetLastError(), ERROR_SUCCESS);
    EXPECT_EQ(WaitForSingleObject(b, 0), WAIT_TIMEOUT);
}

// Once closed, a handle value is rejected by close, wait and set alike, and so is
// INVALID_HANDLE_VALUE.
TEST(Handles, ClosedOrUnknownHandleFails) {
    HANDLE h = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    EXPECT_TRUE(CloseHandle(h));
    EXPECT_FALSE(CloseHandle(h));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    EXPECT_EQ(WaitForSingleObject(h, 0), WAIT_FAILED);
    EXPECT_FALSE(SetEvent(h));
    EXPECT_FALSE(CloseHandle(INVALID_HANDLE_VALUE));
}

TEST(Waits, AnyReturnsTheFirstSignalledIndex) {
    HANDLE h[3] = {CreateEventW(nullptr, TRUE, FALSE, nullptr),
                   CreateEventW(nullptr, TRUE, FALSE, nullptr),
                   CreateEventW(nullptr, TRUE, FALSE, nullptr)};
    HandleCloser c0{h[0]}, c1{h[1]}, c2{h[2]};
    SetEvent(h[2]);
    SetEvent(h[1]);
    // Handles 1 and 2 are both set, and wait-any returns the lowest signalled index, 1, even
    // though 2 was set first.
    EXPECT_EQ(WaitForMultipleObjects(3, h, FALSE, 0), WAIT_OBJECT_0 + 1);
    // Wait-all times out until all three events are set.
    EXPECT_EQ(WaitForMultipleObjects(3, h, TRUE, 0), WAIT_TIMEOUT);
    SetEvent(h[0]);
    EXPECT_EQ(WaitForMultipleObjects(3, h, TRUE, 0), WAIT_OBJECT_0);
}

TEST(Waits, TimeLimitIsHonoured) {
    HANDLE h = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    HandleCloser c{h};
    const int64_t start = PlatformClock::NowNs();
    EXPECT_EQ(WaitForSingleObject(h, 50), WAIT_TIMEOUT);
    // Only a lower bound is checked, since a wait may end late but never early.
    EXPECT_GE(PlatformClock::NowNs() - start, PlatformClock::MsToNs(50));
}

TEST(Waits, WakesWhenAnotherThreadSignals) {
    HANDLE h = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    HandleCloser c{h};
    std::thread setter([h] {
        Sleep(20);
        SetEvent(h);
    });
    EXPECT_EQ(WaitForSingleObject(h, INFINITE), WAIT_OBJECT_0);
    setter.join();
}

// A count of zero and a count one past MAXIMUM_WAIT_OBJECTS both give WAIT_FAILED.
TEST(Waits, BadArgumentsFail) {
    HANDLE h = nullptr;
    EXPECT_EQ(WaitForMultipleObjects(0, &h, FALSE, 0), WAIT_FAILED);
    EXPECT_EQ(WaitForMultipleObjects(MAXIMUM_WAIT_OBJECTS + 1, &h, FALSE, 0), WAIT_FAILED);
}

// The thread's parameter comes back as its exit code, so 42 passed in is read back through
// GetExitCodeThread.
DWORD ReturnParameter(LPVOID p) {
    return static_cast<DWORD>(reinterpret_cast<uintptr_t>(p));
}

TEST(Threads, HandleSignalsAtExitWithTheExitCode) {
    DWORD id = 0;
    HANDLE h = CreateThread(nullptr, 0, ReturnParameter, reinterpret_cast<LPVOID>(42), 0, &id);
    HandleCloser c{h};
    ASSERT_NE(h, nullptr);
    EXPECT_NE(id, 0u);
    EXPECT_EQ(WaitForSingleObject(h, 5000), WAIT_OBJECT_0);
    DWORD code = 0;
    EXPECT_TRUE(GetExitCodeThread(h, &code));
    EXPECT_EQ(code, 42u);
}

TEST(Threads, IdsAreDistinctAndStable) {
    DWORD mine = GetCurrentThreadId();
    EXPECT_EQ(GetCurrentThreadId(), mine);
    DWORD theirs = 0;
    std::thread([&] { theirs = GetCurrentThreadId(); }).join();
    EXPECT_NE(theirs, mine);
}

TEST(Threads, CreationFailureIsReported) {
    // The failure hook is switched off again straight after the one call, before any check, so
    // later tests can still create threads.
    KernelTesting::FailThreadCreation(true);
    HANDLE h = CreateThread(nullptr, 0, ReturnParameter, nullptr, 0, nullptr);
    KernelTesting::FailThreadCreation(false);
    EXPECT_EQ(h, nullptr);
    EXPECT_EQ(GetLastError(), ERROR_NOT_ENOUGH_MEMORY);
}

// Each message is posted back to the sender as message + 1 with the same parameters. GetMessageW
// returns 0 for WM_QUIT, and that message's wParam becomes the exit code.
DWORD EchoMessages(LPVOID pReplyTo) {
    const DWORD dwReplyTo = static_cast<DWORD>(reinterpret_cast<uintptr_t>(pReplyTo));
    MSG msg;
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
        PostThreadMessageW(dwReplyTo, msg.message + 1, msg.wParam, msg.lParam);
    }
    return static_cast<DWORD>(msg.wParam);
}

TEST(ThreadMessages, ArriveInOrderAndQuitEndsTheLoop) {
    const DWORD me = GetCurrentThreadId();
    MSG msg;
    PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE); // makes this thread's queue
    DWORD id = 0;
    HANDLE h =
        CreateThread(nullptr, 0, EchoMessages, reinterpret_cast<LPVOID>(uintptr_t{me}), 0, &id);
    HandleCloser c{h};
    // Negating lParam checks that signed values arrive intact. Receiving 0 to 39 in turn checks
    // the order.
    for (WPARAM i = 0; i < 40; ++i) {
        ASSERT_TRUE(PostThreadMessageW(id, WM_USER, i, -static_cast<LPARAM>(i)));
    }
    for (WPARAM i = 0; i < 40; ++i) {
        ASSERT_EQ(GetMessageW(&msg, nullptr, 0, 0), TRUE);
        EXPECT_EQ(msg.message, WM_USER + 1);
        EXPECT_EQ(msg.wParam, i);
        EXPECT_EQ(msg.lParam, -static_cast<LPARAM>(i));
    }
    // The 7 in WM_QUIT becomes the thread's exit code.
    PostThreadMessageW(id, WM_QUIT, 7, 0);
    EXPECT_EQ(WaitForSingleObject(h, 5000), WAIT_OBJECT_0);
    DWORD code = 0;
    GetExitCodeThread(h, &code);
    EXPECT_EQ(code, 7u);
    // The ended thread's queue is gone.
    EXPECT_FALSE(PostThreadMessageW(id, WM_USER, 0, 0));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_THREAD_ID);
}

TEST(CriticalSections, AreReentrantAndExclusive) {
    CRITICAL_SECTION cs;
    InitializeCriticalSection(&cs);
    {
        // The same thread enters twice without blocking. While it holds the section, another
        // thread's TryEnter fails, and once both guards are gone it succeeds.
        CCriticalSectionGuard outer(cs);
        CCriticalSectionGuard inner(cs);
        bool bOtherGotIn = true;
        std::thread([&] { bOtherGotIn = TryEnterCriticalSection(&cs) != FALSE; }).join();
        EXPECT_FALSE(bOtherGotIn);
    }
    bool bOtherGotIn = false;
    std::thread([&] {
        bOtherGotIn = TryEnterCriticalSection(&cs) != FALSE;
        if (bOtherGotIn) {
            LeaveCriticalSection(&cs);
        }
    }).join();
    EXPECT_TRUE(bOtherGotIn);
    DeleteCriticalSection(&cs);
}

// A thread that leaves and at once wants in again (reads in a loop under the
// section) must not keep out one that was already waiting.
TEST(CriticalSections, AWaitingThreadEntersBeforeTheLeaverComesBack) {
    CRITICAL_SECTION cs;
    InitializeCriticalSection(&cs);
    EnterCriticalSection(&cs);
    std::atomic<bool> bOtherIn{false};
    std::thread other([&] {
        EnterCriticalSection(&cs);
        bOtherIn = true;
        LeaveCriticalSection(&cs);
    });
    // Until the other thread has taken its turn in the queue.
    for (;;) {
        // The count is read under the section's own mutex. Reaching 2 is taken as the other thread
        // having joined the queue behind the owner.
        std::lock_guard guard(cs.mutex);
        if (cs.nNextTicket == 2) {
            break;
        }
    }
    LeaveCriticalSection(&cs);
    // Its turn comes first: the section is not free for this thread until
    // the other one has been in.
    const bool bGotIn = TryEnterCriticalSection(&cs) != FALSE;
    // TryEnter may fail, or may succeed only after the other thread has already been in. It must
    // never jump the queue.
    EXPECT_TRUE(!bGotIn || bOtherIn);
    if (!bGotIn) {
        EnterCriticalSection(&cs);
    }
    EXPECT_TRUE(bOtherIn);
    LeaveCriticalSection(&cs);
    other.join();
    DeleteCriticalSection(&cs);
}

TEST(Clock, SpeedScalesSleepsAndWaits) {
    // At speed 20 the 400 ms Sleep and the 400 ms wait add up to 800 platform ms. The speed is set
    // back to 1.0 before any check, so a failure cannot leave the clock running fast for later
    // tests.
    PlatformClock::SetSpeed(20.0);
    const auto realStart = std::chrono::steady_clock::now();
    const int64_t start = PlatformClock::NowNs();
    Sleep(400);
    HANDLE h = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    EXPECT_EQ(WaitForSingleObject(h, 400), WAIT_TIMEOUT);
    CloseHandle(h);
    const auto realElapsed = std::chrono::steady_clock::now() - realStart;
    PlatformClock::SetSpeed(1.0);
    EXPECT_GE(PlatformClock::NowNs() - start, PlatformClock::MsToNs(800));
    // 800 platform ms at 20x are 40 real ms; anything near 800 real ms means
    // the speed was ignored.
    EXPECT_LT(realElapsed, std::chrono::milliseconds(600));
}

} // namespace
