/*
 * Waits on one or many kernel objects until one or all are signalled or the time runs out. Every
 * check runs with the kernel lock held and is repeated each time a change is announced on the
 * kernel condition.
 */
#include "platform/clock/Clock.h"
#include "platform/kernel/Kernel.h"
#include "platform/kernel/KernelObject.h"

#include <array>

namespace {

using Objects = std::array<std::shared_ptr<CKernelObject>, MAXIMUM_WAIT_OBJECTS>;

// With the kernel lock held: the index of the object that satisfies the
// wait, or -1. A satisfied wait acquires its objects (auto-reset).
int TryAcquire(const Objects& objects, DWORD nCount, bool bWaitAll) {
    // Wait-all first checks every object before acquiring any, so that a partly satisfied wait
    // consumes no auto-reset signal.
    if (bWaitAll) {
        for (DWORD i = 0; i < nCount; ++i) {
            if (!objects[i]->IsSignaled()) {
                return -1;
            }
        }
        for (DWORD i = 0; i < nCount; ++i) {
            objects[i]->OnAcquired();
        }
        return 0;
    }
    // Wait-any takes the lowest signalled index: if handles 1 and 2 are both signalled, only 1 is
    // acquired and WAIT_OBJECT_0 + 1 is returned.
    for (DWORD i = 0; i < nCount; ++i) {
        if (objects[i]->IsSignaled()) {
            objects[i]->OnAcquired();
            return static_cast<int>(i);
        }
    }
    return -1;
}

} // namespace

DWORD WaitForMultipleObjects(DWORD nCount, const HANDLE* pHandles, BOOL bWaitAll,
                             DWORD dwMilliseconds) {
    if (nCount == 0 || nCount > MAXIMUM_WAIT_OBJECTS || pHandles == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return WAIT_FAILED;
    }
    // Objects are looked up before the lock is taken. The shared_ptrs keep them alive through the
    // wait even if their handles are closed.
    Objects objects;
    for (DWORD i = 0; i < nCount; ++i) {
        objects[i] = Kernel::Lookup(pHandles[i]);
        if (!objects[i]) {
            SetLastError(ERROR_INVALID_HANDLE);
            return WAIT_FAILED;
        }
    }
    // Computed once, so wake-ups that find nothing to acquire do not extend the wait.
    const int64_t nDeadline = Kernel::DeadlineAfterMs(dwMilliseconds);
    std::unique_lock lock(Kernel::Lock());
    int index = -1;
    PlatformClock::WaitUntil(Kernel::Condition(), lock, nDeadline, [&] {
        index = TryAcquire(objects, nCount, bWaitAll != FALSE);
        return index >= 0;
    });
    // A satisfied wait-all always reports WAIT_OBJECT_0, because TryAcquire returns 0 for it.
    return index >= 0 ? WAIT_OBJECT_0 + static_cast<DWORD>(index) : WAIT_TIMEOUT;
}

DWORD WaitForSingleObject(HANDLE hObject, DWORD dwMilliseconds) {
    return WaitForMultipleObjects(1, &hObject, FALSE, dwMilliseconds);
}
