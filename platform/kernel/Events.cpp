/*
 * Events for the kernel layer: an unnamed event is always a new object, while named events share
 * one object through a table of weak pointers keyed by name, so a name lasts only while some
 * handle holds its event. SetEvent and ResetEvent look up the handle, change the state under the
 * kernel lock and wake waiters only on a rise to signaled. An auto-reset event clears itself when
 * a wait acquires it.
 */
#include "platform/kernel/Kernel.h"
#include "platform/kernel/KernelObject.h"

#include <map>
#include <string>

namespace {

class CEventObject final : public CKernelObject {
public:
    CEventObject(bool bManualReset, bool bSignaled)
        : m_bManualReset(bManualReset), m_bSignaled(bSignaled) {}

    bool IsSignaled() const override { return m_bSignaled; }
    // A wait that takes an auto-reset event clears it, so one Set releases one waiter; a
    // manual-reset event stays signaled until ResetEvent.
    void OnAcquired() override {
        if (!m_bManualReset) {
            m_bSignaled = false;
        }
    }
    void Set(bool bSignaled) { m_bSignaled = bSignaled; }

private:
    const bool m_bManualReset;
    bool m_bSignaled; // guarded by the kernel lock
};

// Named events are shared by name for as long as any handle holds them.
struct NameTable {
    std::mutex mutex;
    std::map<std::u16string, std::weak_ptr<CEventObject>> events;
};

NameTable& Names() {
    static NameTable* const pTable = new NameTable; // see Kernel::Lock
    return *pTable;
}

BOOL SetState(HANDLE hEvent, bool bSignaled) {
    auto pEvent = Kernel::LookupAs<CEventObject>(hEvent);
    if (!pEvent) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    {
        std::lock_guard guard(Kernel::Lock());
        pEvent->Set(bSignaled);
    }
    // Only a rise to signaled can release a waiter, so a reset wakes nobody.
    if (bSignaled) {
        Kernel::SignalChanged();
    }
    return TRUE;
}

} // namespace

HANDLE CreateEventW(LPSECURITY_ATTRIBUTES, BOOL bManualReset, BOOL bInitialState, LPCWSTR pName) {
    if (pName == nullptr) {
        SetLastError(ERROR_SUCCESS);
        return Kernel::CreateHandle(
            std::make_shared<CEventObject>(bManualReset != FALSE, bInitialState != FALSE));
    }
    NameTable& names = Names();
    std::lock_guard guard(names.mutex);
    // operator[] makes an empty slot for a new name; an expired slot means every handle to the old
    // event has closed, and a fresh event takes its place.
    std::weak_ptr<CEventObject>& slot = names.events[std::u16string(pName)];
    if (auto pExisting = slot.lock()) {
        // The platform hands out the existing event and says so; the
        // requested reset mode and state do not apply to it.
        SetLastError(ERROR_ALREADY_EXISTS);
        return Kernel::CreateHandle(pExisting);
    }
    auto pEvent = std::make_shared<CEventObject>(bManualReset != FALSE, bInitialState != FALSE);
    slot = pEvent;
    SetLastError(ERROR_SUCCESS);
    return Kernel::CreateHandle(pEvent);
}

HANDLE OpenEventW(DWORD, BOOL, LPCWSTR pName) {
    if (pName == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    NameTable& names = Names();
    std::lock_guard guard(names.mutex);
    auto it = names.events.find(std::u16string(pName));
    // A name whose event has expired counts as not found, the same as a name never created.
    auto pEvent = it == names.events.end() ? nullptr : it->second.lock();
    if (!pEvent) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return nullptr;
    }
    return Kernel::CreateHandle(pEvent);
}

BOOL SetEvent(HANDLE hEvent) {
    return SetState(hEvent, true);
}

BOOL ResetEvent(HANDLE hEvent) {
    return SetState(hEvent, false);
}
