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
        m_ring[(m_nHead + m_nCount) % m_ring.size()] = msg;
        ++m_nCount;
    }

    MSG Pop() {
        MSG msg = m_ring[m_nHead];
        m_nHead = (m_nHead + 1) % m_ring.size();
        --m_nCount;
        return msg;
    }

    const MSG& Front() const { return m_ring[m_nHead]; }

private:
    void Grow() {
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

// Queues by thread id, guarded by the kernel lock so that GetMessageW can
// sleep on the kernel condition like every other wait.
std::unordered_map<DWORD, std::shared_ptr<CMessageRing>>& Queues() {
    using QueueMap = std::unordered_map<DWORD, std::shared_ptr<CMessageRing>>;
    static QueueMap* const pQueues = new QueueMap; // see Kernel::Lock
    return *pQueues;
}

std::shared_ptr<CMessageRing> QueueOfCurrentThreadLocked() {
    auto& pQueue = Queues()[GetCurrentThreadId()];
    if (!pQueue) {
        pQueue = std::make_shared<CMessageRing>();
    }
    return pQueue;
}

} // namespace

namespace Kernel {

void CreateThreadQueue(DWORD dwThreadId) {
    std::lock_guard guard(Lock());
    Queues()[dwThreadId] = std::make_shared<CMessageRing>();
}

void DestroyThreadQueue(DWORD dwThreadId) {
    std::lock_guard guard(Lock());
    Queues().erase(dwThreadId);
}

} // namespace Kernel

BOOL PostThreadMessageW(DWORD idThread, UINT nMsg, WPARAM wParam, LPARAM lParam) {
    {
        std::lock_guard guard(Kernel::Lock());
        auto it = Queues().find(idThread);
        if (it == Queues().end()) {
            SetLastError(ERROR_INVALID_THREAD_ID);
            return FALSE;
        }
        MSG msg{};
        msg.message = nMsg;
        msg.wParam = wParam;
        msg.lParam = lParam;
        msg.time = static_cast<DWORD>(PlatformClock::NowNs() / 1000000);
        it->second->Push(msg);
    }
    Kernel::SignalChanged();
    return TRUE;
}

BOOL GetMessageW(MSG* pMsg, HWND, UINT, UINT) {
    if (pMsg == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return -1;
    }
    std::unique_lock lock(Kernel::Lock());
    auto pQueue = QueueOfCurrentThreadLocked();
    Kernel::Condition().wait(lock, [&] { return !pQueue->Empty(); });
    *pMsg = pQueue->Pop();
    return pMsg->message == WM_QUIT ? FALSE : TRUE;
}

BOOL PeekMessageW(MSG* pMsg, HWND, UINT, UINT, UINT nRemove) {
    if (pMsg == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    std::lock_guard guard(Kernel::Lock());
    auto pQueue = QueueOfCurrentThreadLocked();
    if (pQueue->Empty()) {
        return FALSE;
    }
    *pMsg = (nRemove & PM_REMOVE) != 0 ? pQueue->Pop() : pQueue->Front();
    return TRUE;
}

void PostQuitMessage(int nExitCode) {
    PostThreadMessageW(GetCurrentThreadId(), WM_QUIT, static_cast<WPARAM>(nExitCode), 0);
}
