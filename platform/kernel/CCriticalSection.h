// A critical-section object: a re-entrant lock that the owning thread may
// take again. Lock/Unlock are the framework's names (its own header forwards
// here); lock/unlock let std::lock_guard hold it for a scope.
#pragma once

#include "platform/kernel/Kernel.h"

class CCriticalSection {
public:
    CCriticalSection() { InitializeCriticalSection(&m_section); }
    ~CCriticalSection() { DeleteCriticalSection(&m_section); }
    CCriticalSection(const CCriticalSection&) = delete;
    CCriticalSection& operator=(const CCriticalSection&) = delete;

    BOOL Lock() {
        EnterCriticalSection(&m_section);
        return TRUE;
    }
    BOOL Unlock() {
        LeaveCriticalSection(&m_section);
        return TRUE;
    }

    void lock() { Lock(); }
    void unlock() { Unlock(); }

private:
    CRITICAL_SECTION m_section;
};
