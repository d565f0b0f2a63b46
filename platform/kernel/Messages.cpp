/*
 * Keeps each thread's posted messages in a growable ring and hands them to GetMessageW and
 * PeekMessageW, with every queue and every thread's message source read and written under the
 * kernel lock. PostMessageToThread stamps a message with the time, stores it in the target's ring,
 * wakes the target's message source if it has one and then announces the change on the kernel
 * condition. A thread that has registered a source through SetThreadMessageSource reads through
 * that source. Any other thread reads its posted ring directly, and GetMessageW sleeps on the
 * kernel condition until something arrives. Queues are made by CreateThreadQueue before a thread
 * runs, or on first use for a thread that never went through it.
 */
#include "platform/clock/Clock.h"
#include "platform/kernel/Kernel.h"
#include "platform/kernel/KernelInternal.h"
#include "platform/kernel/KernelObject.h"

#include <memory>
#include <unordered_map>
#include <vector>

namespace {

// A ring that grows only when full, so a steady stream of messages
// (a buffer handed back every 45 ms) allocates nothing once warmed up.
class CMessageRing {
public:
    bool Empty() const { return m_nCount == 0; }

    void Push(const MSG& msg) {
        if (m_nCount == m_ring.size()) {
            Grow();
        }
        // The slot after the newest message, wrapping around: with head 14, count 3 and size 16 it
        // is (14 + 3) % 16 = 1.
        m_ring[(m_nHead + m_nCount) % m_ring.size()] = msg;
        ++m_nCount;
    }

    // The ring must not be empty; every caller checks Empty first, under the kernel lock.
    MSG Pop() {
        MSG msg = m_ring[m_nHead];
        m_nHead = (m_nHead + 1) % m_ring.size();
        --m_nCount;
        return msg;
    }

    const MSG& Front() const { return m_ring[m_nHead]; }

private:
    void Grow() {
        // The first growth makes 16 slots and each later one doubles. Copying oldest first into
        // slot 0 keeps the order, which is why the head goes back to 0.
        std::vector<MSG> bigger(m_ring.empty() ? 16 : m_ring.size() * 2);
        for (size_t i = 0; i < m_nCount; ++i) {
            bigger[i] = m_ring[(m_nHead + i) % m_ring.size()];
        }
        m_ring.swap(bigger);
        m_nHead = 0;
    }

    std::vector<MSG> m_ring;
    size_t m_nHead = 0;
    size_t m_nCount = 0;
};

// A thread's queue: the messages posted to it and, on a thread with
// windows, the loop that makes the rest of its messages.
struct ThreadQueue {
    CMessageRing posted;
    CThreadMessageSource* pSource = nullptr; // guarded by the kernel lock
};

// Queues by thread id, guarded by the kernel lock so that GetMessageW can
// sleep on the kernel condition like every other wait.
std::unordered_map<DWORD, std::shared_ptr<ThreadQueue>>& Queues() {
    using QueueMap = std::unordered_map<DWORD, std::shared_ptr<ThreadQueue>>;
    // Made with new and never deleted, so no destructor runs on it at process exit.
    static QueueMap* const pQueues = new QueueMap; // see Kernel::Lock
    return *pQueues;
}

std::shared_ptr<ThreadQueue> QueueOfCurrentThreadLocked() {
    // operator[] inserts a null entry for an unknown id, which is filled at once. This is how a
    // thread that never went through CreateThreadQueue, such as the first one, gets its queue.
    auto& pQueue = Queues()[GetCurrentThreadId()];
    if (!pQueue) {
        pQueue = std::make_shared<ThreadQueue>();
    }
    return pQueue;
}

} // namespace

namespace Kernel {

void CreateThreadQueue(DWORD dwThreadId) {
    std::lock_guard guard(Lock());
    // Replaces any queue already stored for this id, dropping its messages.
    Queues()[dwThreadId] = std::make_shared<ThreadQueue>();
}

void DestroyThreadQueue(DWORD dwThreadId) {
    std::lock_guard guard(Lock());
    // Messages still queued are dropped, and later posts to this id fail with
    // ERROR_INVALID_THREAD_ID. A reader that holds the shared_ptr keeps the queue object itself
    // alive.
    Queues().erase(dwThreadId);
}

BOOL PostMessageToThread(DWORD idThread, const MSG& msgIn) {
    {
        std::lock_guard guard(Kernel::Lock());
        auto it = Queues().find(idThread);
        if (it == Queues().end()) {
            SetLastError(ERROR_INVALID_THREAD_ID);
            return FALSE;
        }
        MSG msg = msgIn;
        // Milliseconds from the platform clock cut to 32 bits, so the stamp wraps after about 49.7
        // days, like GetTickCount.
        msg.time = static_cast<DWORD>(PlatformClock::NowNs() / 1000000);
        it->second->posted.Push(msg);
        if (it->second->pSource != nullptr) {
            // Called under the kernel lock because pSource may be changed by
            // SetThreadMessageSource at the same moment.
            it->second->pSource->Wake();
        }
    }
    // Announced after the lock is released, so that a GetMessageW sleeping on the condition wakes
    // and re-checks its ring.
    Kernel::SignalChanged();
    return TRUE;
}

} // namespace Kernel

namespace {
// A per-thread copy of the queue's pSource, so CurrentThreadSource needs no lock on every read.
thread_local CThreadMessageSource* t_pSource = nullptr;
}

CThreadMessageSource* Kernel::CurrentThreadSource() {
    return t_pSource;
}

void SetThreadMessageSource(CThreadMessageSource* pSource) {
    std::lock_guard guard(Kernel::Lock());
    // Passing null detaches the source, and reads go back to the posted ring.
    QueueOfCurrentThreadLocked()->pSource = pSource;
    t_pSource = pSource;
}

BOOL PostThreadMessageW(DWORD idThread, UINT nMsg, WPARAM wParam, LPARAM lParam) {
    MSG msg{};
    msg.message = nMsg;
    msg.wParam = wParam;
    msg.lParam = lParam;
    return Kernel::PostMessageToThread(idThread, msg);
}

bool TakePostedMessage(MSG& msg, bool bRemove) {
    std::lock_guard guard(Kernel::Lock());
    const auto pQueue = QueueOfCurrentThreadLocked();
    if (pQueue->posted.Empty()) {
        return false;
    }
    // Peeking without removing copies the front message and leaves it queued.
    msg = bRemove ? pQueue->posted.Pop() : pQueue->posted.Front();
    return true;
}

BOOL GetMessageW(MSG* pMsg, HWND, UINT, UINT) {
    if (pMsg == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return -1;
    }
    if (CThreadMessageSource* pSource = Kernel::CurrentThreadSource(); pSource != nullptr) {
        (void)pSource->NextMessage(*pMsg, true, true); // waits until there is one
    } else {
        std::unique_lock lock(Kernel::Lock());
        const auto pQueue = QueueOfCurrentThreadLocked();
        // The predicate is tested again after every SignalChanged. The local shared_ptr keeps the
        // queue alive even if DestroyThreadQueue erases it meanwhile.
        Kernel::Condition().wait(lock, [&] { return !pQueue->posted.Empty(); });
        *pMsg = pQueue->posted.Pop();
    }
    // WM_QUIT gives FALSE to end the loop. With -1 for a null pMsg, the BOOL carries three
    // results.
    return pMsg->message == WM_QUIT ? FALSE : TRUE;
}

BOOL PeekMessageW(MSG* pMsg, HWND, UINT, UINT, UINT nRemove) {
    if (pMsg == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // PM_NOREMOVE is 0, so any value without bit 0 only peeks.
    const bool bRemove = (nRemove & PM_REMOVE) != 0;
    if (CThreadMessageSource* pSource = Kernel::CurrentThreadSource(); pSource != nullptr) {
        return pSource->NextMessage(*pMsg, false, bRemove) ? TRUE : FALSE;
    }
    return TakePostedMessage(*pMsg, bRemove) ? TRUE : FALSE;
}

void PostQuitMessage(int nExitCode) {
    // The exit code travels in wParam. A negative code becomes a large unsigned value that
    // converts back to the same int.
    PostThreadMessageW(GetCurrentThreadId(), WM_QUIT, static_cast<WPARAM>(nExitCode), 0);
}
