#include "platform/kernel/Kernel.h"

// The section's state is built with the structure itself, so initialising
// and deleting have nothing left to do.
void InitializeCriticalSection(CRITICAL_SECTION*) {}

void DeleteCriticalSection(CRITICAL_SECTION*) {}

void EnterCriticalSection(CRITICAL_SECTION* pSection) {
    std::unique_lock lock(pSection->mutex);
    if (pSection->owner == std::this_thread::get_id()) {
        ++pSection->nRecursion;
        return;
    }
    const uint64_t nTicket = pSection->nNextTicket++;
    pSection->entered.wait(lock, [&] { return pSection->nServing == nTicket; });
    pSection->owner = std::this_thread::get_id();
    pSection->nRecursion = 1;
}

void LeaveCriticalSection(CRITICAL_SECTION* pSection) {
    {
        std::lock_guard guard(pSection->mutex);
        if (pSection->owner != std::this_thread::get_id() || --pSection->nRecursion > 0) {
            return;
        }
        pSection->owner = std::thread::id();
        ++pSection->nServing;
    }
    pSection->entered.notify_all();
}

BOOL TryEnterCriticalSection(CRITICAL_SECTION* pSection) {
    std::lock_guard guard(pSection->mutex);
    if (pSection->owner == std::this_thread::get_id()) {
        ++pSection->nRecursion;
        return TRUE;
    }
    // Free only when nobody holds it and nobody waits for a turn.
    if (pSection->nServing != pSection->nNextTicket) {
        return FALSE;
    }
    ++pSection->nNextTicket;
    pSection->owner = std::this_thread::get_id();
    pSection->nRecursion = 1;
    return TRUE;
}
