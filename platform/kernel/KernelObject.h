// What other platform services build on to make their own waitable handles
// (message queues, device files): the object base, the handle table and the
// one kernel lock and condition that every wait sleeps on.
#pragma once

#include "platform/kernel/WinTypes.h"

#include <condition_variable>
#include <memory>
#include <mutex>

class CKernelObject {
public:
    virtual ~CKernelObject() = default;

    // Called with the kernel lock held.
    virtual bool IsSignaled() const { return false; }
    // Called with the kernel lock held when a wait is satisfied by this
    // object (an auto-reset event clears itself here).
    virtual void OnAcquired() {}
    // Called without the kernel lock when a handle to the object is closed.
    // The object itself lives on while any call still uses it.
    virtual void OnHandleClosed() {}
};

namespace Kernel {

// Every signalled state is read and written under this lock, and every
// change is announced with SignalChanged so that waiters re-check.
std::mutex& Lock();
std::condition_variable& Condition();
void SignalChanged();

// The platform deadline of a wait of dwMilliseconds from now; INFINITE lies
// beyond any time the program can reach, yet far enough from the type's
// limit that converting it to real time cannot overflow.
int64_t DeadlineAfterMs(DWORD dwMilliseconds);

HANDLE CreateHandle(std::shared_ptr<CKernelObject> pObject);
std::shared_ptr<CKernelObject> Lookup(HANDLE hObject);

template <class T> std::shared_ptr<T> LookupAs(HANDLE hObject) {
    return std::dynamic_pointer_cast<T>(Lookup(hObject));
}

} // namespace Kernel
