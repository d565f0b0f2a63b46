#include "platform/clock/Clock.h"
#include "platform/kernel/Kernel.h"
#include "platform/kernel/KernelInternal.h"
#include "platform/kernel/KernelObject.h"
#include "platform/thread/StartThread.h"

#include <atomic>
#include <thread>

namespace {

constexpr DWORD STILL_ACTIVE = 259;

// Signalled once the thread's procedure has returned. The running thread
// holds a reference, so the object outlives every handle closed early.
class CThreadObject final : public CKernelObject {
public:
    bool IsSignaled() const override { return m_bEnded; }

    bool m_bEnded = false;             // guarded by the kernel lock
    DWORD m_dwExitCode = STILL_ACTIVE; // guarded by the kernel lock
};

std::atomic<DWORD> g_nextThreadId{1};
std::atomic<bool> g_bRefuseThreadCreation{false};
thread_local DWORD t_dwThreadId = 0;

void RunThread(std::shared_ptr<CThreadObject> pThread, DWORD dwId, LPTHREAD_START_ROUTINE pfnStart,
               LPVOID pParameter) {
    Kernel::SetCurrentThreadId(dwId);
    DWORD dwExitCode = pfnStart(pParameter);
    Kernel::DestroyThreadQueue(dwId);
    std::lock_guard guard(Kernel::Lock());
    pThread->m_dwExitCode = dwExitCode;
    pThread->m_bEnded = true;
    // Announced with the lock still held: a waiter sees the thread ended
    // only after this thread is done with the kernel's condition, so the
    // waiter may return and let the process exit, destroying it.
    Kernel::SignalChanged();
}

} // namespace

namespace Kernel {

DWORD AllocateThreadId() {
    return g_nextThreadId.fetch_add(1);
}

void SetCurrentThreadId(DWORD dwThreadId) {
    t_dwThreadId = dwThreadId;
}

void RefuseThreadCreation(bool bRefuse) {
    g_bRefuseThreadCreation = bRefuse;
}

} // namespace Kernel

DWORD GetCurrentThreadId() {
    if (t_dwThreadId == 0) {
        t_dwThreadId = Kernel::AllocateThreadId();
    }
    return t_dwThreadId;
}

HANDLE CreateThread(LPSECURITY_ATTRIBUTES, size_t, LPTHREAD_START_ROUTINE pfnStart,
                    LPVOID pParameter, DWORD dwFlags, DWORD* pThreadId) {
    if (pfnStart == nullptr || (dwFlags & CREATE_SUSPENDED) != 0) {
        SetLastError(pfnStart == nullptr ? ERROR_INVALID_PARAMETER : ERROR_NOT_SUPPORTED);
        return nullptr;
    }
    if (g_bRefuseThreadCreation) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    auto pThread = std::make_shared<CThreadObject>();
    const DWORD dwId = Kernel::AllocateThreadId();
    // The queue exists before the thread runs, so a message posted to the
    // returned id is never lost.
    Kernel::CreateThreadQueue(dwId);
    // Detached: the thread keeps its own object alive, and whoever needs it
    // finished waits on its handle, which is signalled only after the
    // procedure has returned.
    std::thread thread;
    if (!StartThread(thread, [=] { RunThread(pThread, dwId, pfnStart, pParameter); })) {
        Kernel::DestroyThreadQueue(dwId);
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    thread.detach();
    if (pThreadId != nullptr) {
        *pThreadId = dwId;
    }
    return Kernel::CreateHandle(std::move(pThread));
}

BOOL GetExitCodeThread(HANDLE hThread, DWORD* pExitCode) {
    auto pThread = Kernel::LookupAs<CThreadObject>(hThread);
    if (!pThread || pExitCode == nullptr) {
        SetLastError(pThread ? ERROR_INVALID_PARAMETER : ERROR_INVALID_HANDLE);
        return FALSE;
    }
    std::lock_guard guard(Kernel::Lock());
    *pExitCode = pThread->m_dwExitCode;
    return TRUE;
}

BOOL SetThreadPriority(HANDLE hThread, int) {
    if (!Kernel::LookupAs<CThreadObject>(hThread)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    return TRUE;
}

void Sleep(DWORD dwMilliseconds) {
    if (CThreadMessageSource* pSource = Kernel::CurrentThreadSource(); pSource != nullptr) {
        pSource->BeforeSleep();
    }
    PlatformClock::SleepForNs(PlatformClock::MsToNs(dwMilliseconds));
}

DWORD GetTickCount() {
    return static_cast<DWORD>(PlatformClock::NowNs() / 1000000);
}
