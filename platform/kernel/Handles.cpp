#include "platform/clock/Clock.h"
#include "platform/kernel/Kernel.h"
#include "platform/kernel/KernelInternal.h"
#include "platform/kernel/KernelObject.h"

#include <unordered_map>

namespace Kernel {
namespace {

struct HandleTable {
    std::mutex mutex;
    std::unordered_map<uintptr_t, std::shared_ptr<CKernelObject>> objects;
    // Handle values are never reused, so a stale handle can never reach a
    // newer object. They start high and step by 4, as the platform's do.
    uintptr_t next = 0x1000;
};

HandleTable& Table() {
    static HandleTable* const pTable = new HandleTable; // see Lock
    return *pTable;
}

} // namespace

// The kernel's shared state lives for the whole process and is never
// destroyed: a detached thread may still be finishing (announcing its end,
// dropping its queue) while the process exits and runs static destructors.
std::mutex& Lock() {
    static std::mutex* const pMutex = new std::mutex;
    return *pMutex;
}

std::condition_variable& Condition() {
    static std::condition_variable* const pCondition = new std::condition_variable;
    return *pCondition;
}

void SignalChanged() {
    Condition().notify_all();
}

int64_t DeadlineAfterMs(DWORD dwMilliseconds) {
    if (dwMilliseconds == INFINITE) {
        return INT64_MAX / 2;
    }
    return PlatformClock::NowNs() + PlatformClock::MsToNs(dwMilliseconds);
}

HANDLE CreateHandle(std::shared_ptr<CKernelObject> pObject) {
    HandleTable& t = Table();
    std::lock_guard guard(t.mutex);
    uintptr_t value = t.next;
    t.next += 4;
    t.objects.emplace(value, std::move(pObject));
    return reinterpret_cast<HANDLE>(value);
}

std::shared_ptr<CKernelObject> Lookup(HANDLE hObject) {
    HandleTable& t = Table();
    std::lock_guard guard(t.mutex);
    auto it = t.objects.find(reinterpret_cast<uintptr_t>(hObject));
    return it == t.objects.end() ? nullptr : it->second;
}

} // namespace Kernel

namespace {
thread_local DWORD t_dwLastError = ERROR_SUCCESS;
}

DWORD GetLastError() {
    return t_dwLastError;
}

void SetLastError(DWORD dwError) {
    t_dwLastError = dwError;
}

BOOL CloseHandle(HANDLE hObject) {
    std::shared_ptr<CKernelObject> pObject;
    {
        Kernel::HandleTable& t = Kernel::Table();
        std::lock_guard guard(t.mutex);
        auto it = t.objects.find(reinterpret_cast<uintptr_t>(hObject));
        if (it != t.objects.end()) {
            pObject = std::move(it->second);
            t.objects.erase(it);
        }
    }
    if (!pObject) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    pObject->OnHandleClosed();
    return TRUE;
}

size_t Kernel::OpenHandleCount() {
    Kernel::HandleTable& t = Kernel::Table();
    std::lock_guard guard(t.mutex);
    return t.objects.size();
}
